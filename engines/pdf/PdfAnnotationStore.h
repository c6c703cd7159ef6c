#pragma once

#include <QObject>
#include <QSizeF>
#include <vector>

#include "engines/pdf/PdfAnnotation.h"

namespace lks::pdf {

// The annotations of the open document, page by page. Every change made through it or through
// an attached annotation raises Changed() once.
class CPdfAnnotationStore : public QObject {
    Q_OBJECT
public:
    explicit CPdfAnnotationStore(QObject* parent = nullptr);
    ~CPdfAnnotationStore() override;

    // Starts a new document: detaches every annotation and bumps the generation, so page
    // objects handed out for the previous document turn empty.
    void Reset(int nPages);
    int Generation() const { return m_nGeneration; }
    int PageCount() const { return static_cast<int>(m_arrPages.size()); }

    int Count(int nPage) const;
    PdfAnnotationPtr At(int nPage, int nIndex) const;
    PdfAnnotationPtr Add(int nPage, const QString& strType, const PdfRect& rect);
    int IndexOf(int nPage, const PdfAnnotationPtr& annot) const;
    bool Remove(int nPage, const PdfAnnotationPtr& annot);
    const std::vector<PdfAnnotationPtr>& OnPage(int nPage) const;

    void NotifyChanged() { emit Changed(); }

signals:
    void Changed();

private:
    void DetachAll();
    std::vector<std::vector<PdfAnnotationPtr>> m_arrPages;
    int m_nGeneration = 0;
};

}  // namespace lks::pdf
