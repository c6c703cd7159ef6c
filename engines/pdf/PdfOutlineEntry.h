/*
 * One outline entry: a title and a target page, linked into a tree by shared children and a weak
 * parent; GoTo acts only while the owner lives and reports the same document generation.
 */
#pragma once

#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

namespace lks::pdf {

class COrvexPDFSDK;

// One entry of the document outline, read once when the document opens.
class CPdfOutlineEntry {
public:
    CPdfOutlineEntry(COrvexPDFSDK* pOwner, int nGeneration, QString strTitle, int nPage);

    void GoTo() const;                               // 1
    QString GetTitle() const { return m_strTitle; }  // 2

    int Page() const { return m_nPage; }
    std::vector<std::shared_ptr<CPdfOutlineEntry>> arrChildren;
    std::weak_ptr<CPdfOutlineEntry> pParent;
    int nIndexInParent = 0;

private:
    // Becomes null once the owner object is destroyed, which makes GoTo do nothing.
    QPointer<COrvexPDFSDK> m_pOwner;
    int m_nGeneration;
    QString m_strTitle;
    int m_nPage;
};

using PdfOutlineEntryPtr = std::shared_ptr<CPdfOutlineEntry>;

}  // namespace lks::pdf
