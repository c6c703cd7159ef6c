#include "engines/pdf/PdfOutlineEntry.h"

#include "engines/pdf/OrvexPDFSDK.h"

namespace lks::pdf {

CPdfOutlineEntry::CPdfOutlineEntry(COrvexPDFSDK* pOwner, int nGeneration, QString strTitle,
                                   int nPage)
    : m_pOwner(pOwner), m_nGeneration(nGeneration), m_strTitle(std::move(strTitle)), m_nPage(nPage)
{
}

void CPdfOutlineEntry::GoTo() const
{
    // An entry of a document that has since been closed goes nowhere.
    if (m_pOwner && m_pOwner->DocumentGeneration() == m_nGeneration && m_nPage >= 0)
        m_pOwner->GoToPage(m_nPage);
}

}  // namespace lks::pdf
