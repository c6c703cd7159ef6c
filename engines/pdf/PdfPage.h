#pragma once

#include <QPointer>
#include <memory>

#include "engines/pdf/PdfAnnotation.h"

namespace lks::pdf {

class CPdfAnnotationStore;

// A page of the open document as the host sees it: its annotations. A page object kept past the
// close of its document answers as an empty page.
class CPdfPage {
public:
    CPdfPage(CPdfAnnotationStore* pStore, int nPage);

    PdfAnnotationPtr GetAnnotation(int nIndex) const;                                       // 1
    PdfAnnotationPtr AddAnnotation(const PdfAnnotationPtr& pAfter, const QString& strType,  // 2
                                   float l, float t, float r, float b);
    int RemoveAnnotation(const PdfAnnotationPtr& annot);          // 3
    int GetAnnotationIndex(const PdfAnnotationPtr& annot) const;  // 4
    int GetAnnotationCount() const;                               // 5

    int PageIndex() const { return m_nPage; }

private:
    CPdfAnnotationStore* Store() const;
    QPointer<CPdfAnnotationStore> m_pStore;
    int m_nGeneration;
    int m_nPage;
};

using PdfPagePtr = std::shared_ptr<CPdfPage>;

}  // namespace lks::pdf
