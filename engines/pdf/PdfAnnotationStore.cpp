/*
 * Holds annotations as one vector per page. Add attaches each new one by giving it this store and
 * its page; Remove, DetachAll and Reset detach by clearing both. Callers keep the shared pointers,
 * so a detached annotation stays valid but reports not attached. Add and Remove each emit
 * Changed() once.
 */
#include "engines/pdf/PdfAnnotationStore.h"

#include <algorithm>

namespace lks::pdf {

CPdfAnnotationStore::CPdfAnnotationStore(QObject* parent) : QObject(parent) {}

CPdfAnnotationStore::~CPdfAnnotationStore()
{
    DetachAll();
}

void CPdfAnnotationStore::DetachAll()
{
    for (auto& page : m_arrPages)
        for (auto& a : page) {
            a->m_pStore = nullptr;
            a->m_nPage = -1;
        }
}

void CPdfAnnotationStore::Reset(int nPages)
{
    DetachAll();
    m_arrPages.clear();
    // std::max keeps a negative page count from becoming a huge unsigned size; it yields no pages
    // instead.
    m_arrPages.resize(std::max(0, nPages));
    ++m_nGeneration;
}

int CPdfAnnotationStore::Count(int nPage) const
{
    if (nPage < 0 || nPage >= PageCount())
        return 0;
    return static_cast<int>(m_arrPages[nPage].size());
}

PdfAnnotationPtr CPdfAnnotationStore::At(int nPage, int nIndex) const
{
    // Count returns 0 for a page out of range, so this one test also rejects a bad page: At(-1, 0)
    // gives 0 >= 0 and returns null.
    if (nIndex < 0 || nIndex >= Count(nPage))
        return nullptr;
    return m_arrPages[nPage][nIndex];
}

PdfAnnotationPtr CPdfAnnotationStore::Add(int nPage, const QString& strType, const PdfRect& rect)
{
    if (nPage < 0 || nPage >= PageCount())
        return nullptr;
    auto annot = std::make_shared<CPdfAnnotation>(strType, rect);
    annot->m_pStore = this;
    annot->m_nPage = nPage;
    m_arrPages[nPage].push_back(annot);
    emit Changed();
    return annot;
}

int CPdfAnnotationStore::IndexOf(int nPage, const PdfAnnotationPtr& annot) const
{
    if (!annot || nPage < 0 || nPage >= PageCount())
        return -1;
    const auto& page = m_arrPages[nPage];
    // Compares pointers, so only that very object is found.
    const auto it = std::find(page.begin(), page.end(), annot);
    return it == page.end() ? -1 : static_cast<int>(it - page.begin());
}

bool CPdfAnnotationStore::Remove(int nPage, const PdfAnnotationPtr& annot)
{
    const int i = IndexOf(nPage, annot);
    if (i < 0)
        return false;
    auto& page = m_arrPages[nPage];
    // Detached before erase, which may drop the last reference to it.
    page[i]->m_pStore = nullptr;
    page[i]->m_nPage = -1;
    page.erase(page.begin() + i);
    emit Changed();
    return true;
}

const std::vector<PdfAnnotationPtr>& CPdfAnnotationStore::OnPage(int nPage) const
{
    // A static empty vector lets a bad page get a lasting reference instead of a temporary's.
    static const std::vector<PdfAnnotationPtr> kNone;
    if (nPage < 0 || nPage >= PageCount())
        return kNone;
    return m_arrPages[nPage];
}

}  // namespace lks::pdf
