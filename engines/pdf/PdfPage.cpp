/*
 * Forwards each annotation call for one page number to the annotation store, but only while the
 * store exists and reports the generation saved at construction; otherwise reads answer empty
 * (null, -1 or 0) and writes fail.
 */
#include "engines/pdf/PdfPage.h"

#include <cmath>

#include "engines/pdf/PdfAnnotationStore.h"

namespace lks::pdf {

CPdfPage::CPdfPage(CPdfAnnotationStore* pStore, int nPage)
    : m_pStore(pStore), m_nGeneration(pStore ? pStore->Generation() : -1), m_nPage(nPage)
{
}

CPdfAnnotationStore* CPdfPage::Store() const
{
    // A null pointer means the store was destroyed; a changed generation means it no longer holds
    // the document this page was made for.
    if (!m_pStore || m_pStore->Generation() != m_nGeneration)
        return nullptr;
    return m_pStore;
}

PdfAnnotationPtr CPdfPage::GetAnnotation(int nIndex) const
{
    auto* s = Store();
    return s ? s->At(m_nPage, nIndex) : nullptr;
}

PdfAnnotationPtr CPdfPage::AddAnnotation(const PdfAnnotationPtr& /*pAfter*/, const QString& strType,
                                         float l, float t, float r, float b)
{
    auto* s = Store();
    if (!s || strType.isEmpty())
        return nullptr;
    // NaN or infinite coordinates are refused before they reach the store.
    if (!std::isfinite(l) || !std::isfinite(t) || !std::isfinite(r) || !std::isfinite(b))
        return nullptr;
    return s->Add(m_nPage, strType, PdfRect{l, t, r, b});
}

int CPdfPage::RemoveAnnotation(const PdfAnnotationPtr& annot)
{
    auto* s = Store();
    // 0 on success, -1 when the store is gone or refuses the removal.
    return (s && s->Remove(m_nPage, annot)) ? 0 : -1;
}

int CPdfPage::GetAnnotationIndex(const PdfAnnotationPtr& annot) const
{
    auto* s = Store();
    return s ? s->IndexOf(m_nPage, annot) : -1;
}

int CPdfPage::GetAnnotationCount() const
{
    auto* s = Store();
    return s ? s->Count(m_nPage) : 0;
}

}  // namespace lks::pdf
