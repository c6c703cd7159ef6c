// The book view's reading data: the PDF per-book file, annotations and bookmarks mirrored into
// the side panel, the contents tree from the outline, the search, and sharing selected text.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTreeWidgetItem>
#include <cmath>

#include "common/controls/SkinEdit.h"
#include "engines/epub/EpubCtrl.h"
#include "engines/pdf/OrvexPDFSDK.h"
#include "platform/MessageBox.h"
#include "platform/ShellOpen.h"
#include "reader/IpdFile.h"
#include "reader/MainDlg.h"
#include "reader/ReaderTexts.h"
#include "reader/Sharing.h"
#include "reader/SidePanel.h"
#include "reader/ViewCtrlDlg.h"

namespace lks::reader {

namespace {

// Author name stamped on every annotation and bookmark that LoadIpdFile and ToggleBookmark create.
const QString kAuthor = QStringLiteral("Larkspire");

// True only when all four coordinates are finite. A single NaN or infinite value read from the
// per-book file makes the entry count as dropped instead of being placed on a page.
bool UsableRect(double l, double t, double r, double b)
{
    return std::isfinite(l) && std::isfinite(t) && std::isfinite(r) && std::isfinite(b);
}

// A list text: at most 50 characters, no line breaks.
QString ListText(const QString& text)
{
    // The cut to 50 characters comes before the breaks are removed, so the result can be shorter.
    // For example, 50 characters holding one "\r\n" pair come back as 48, with the two lines
    // joined without a space.
    QString t = text.left(50);
    t.remove(QLatin1Char('\r'));
    t.remove(QLatin1Char('\n'));
    return t;
}

// The kind number given to the memo list: Note is 1, Underline is 2, and anything else (Highlight
// here) is 0. EditMemo treats only kind 1 as editable.
int MemoKind(const QString& type)
{
    if (type == QLatin1String("Note"))
        return 1;
    if (type == QLatin1String("Underline"))
        return 2;
    return 0;
}

// These three types make up the memo list; "Image" annotations are bookmarks, and any other type
// appears in neither list.
bool IsMemoType(const QString& type)
{
    return type == QLatin1String("Note") || type == QLatin1String("Highlight") ||
           type == QLatin1String("Underline");
}

// Returns nullptr when the side panel has not been created or the page is not one of the three
// lists, so every caller must handle a missing list.
CTransparentListBox* PanelList(int page)
{
    CTabCtrlDlg* panel = CTabCtrlDlg::Instance();
    if (!panel)
        return nullptr;
    switch (page) {
        case CTabCtrlDlg::kBookmarks:
            return panel->Bookmarks()->List();
        case CTabCtrlDlg::kMemos:
            return panel->Memos()->List();
        case CTabCtrlDlg::kSearch:
            return panel->Search()->List();
        default:
            return nullptr;
    }
}

}  // namespace

// --- per-book file ---------------------------------------------------------------------------

void CViewCtrlDlg::LoadPdfReadingData()
{
    // EPUB books keep no per-book file here.
    if (!m_bDocumentOpen || !m_bPdfActive)
        return;
    // The outline (a long one takes a while) is read once the first page is on screen, or
    // when the side panel is wanted before that.
    if (m_bPagePainted) {
        LoadPdfOutline();
    } else {
        // Clears the previous book's outline keys so GoToOutline cannot reach them;
        // FlushDeferredOutline reads the outline later.
        m_nOutlineCount = 0;
        m_mapOutline.clear();
        if (CTabCtrlDlg* panel = CTabCtrlDlg::Instance())
            panel->Contents()->Tree()->clear();
        m_bOutlinePending = true;
    }
    // LoadIpdFile clears m_bSuppressIpdWrite on each of its return paths; it is cleared again here
    // whatever the result.
    LoadIpdFile(m_strIpdPath);
    m_bSuppressIpdWrite = false;
    if (QFileInfo::exists(m_strIpdPath)) {
        // A file that is there is not rewritten merely because the book was opened.
        RefreshAnnotationLists(false);
        m_bIpdSavePending = false;
    } else {
        // A book without one gets it started from what the control shows; writing it (synced
        // to the disk) is no reason to keep the first page waiting.
        RefreshAnnotationLists(m_bPagePainted);
    }
    // Hits of a previous book or search are dropped together with their rows.
    m_mapFindResult.clear();
    m_nFindCount = 0;
    if (CTransparentListBox* list = PanelList(CTabCtrlDlg::kSearch))
        list->ResetItems(true);
}

// The flag is saved and restored, so a notice shown from inside another one leaves it set.
// OnNoticeClosed is called only once the outermost notice is closed.
void CViewCtrlDlg::TellIpdMovedAside(const QString& movedTo)
{
    // The store's answer may come while this is open: its question follows once this is read,
    // rather than opening over it.
    const bool bNested = m_bNoticeOpen;
    m_bNoticeOpen = true;
    // With an empty movedTo the short message without a path is shown; otherwise the moved file's
    // path is added in native form.
    lks::platform::ShowMessageBox(
        movedTo.isEmpty()
            ? QStringLiteral("메모와 책갈피 파일을 읽을 수 없습니다.")
            : QStringLiteral("메모와 책갈피 파일을 읽을 수 없어 따로 보관했습니다.\n%1")
                  .arg(QDir::toNativeSeparators(movedTo)),
        QStringLiteral("tessaly PC"), lks::platform::MB_OK, this);
    m_bNoticeOpen = bNested;
    if (!m_bNoticeOpen && m_pMainDlg)
        m_pMainDlg->OnNoticeClosed();
}

// Returns true only when the file was read and applied. The maps and memo counter are emptied
// first so no pointer from the previous book survives; FillAnnotationLists fills them again from
// the pages. m_bSuppressIpdWrite stays true while the load runs.
bool CViewCtrlDlg::LoadIpdFile(const QString& path)
{
    m_mapMemoAnnot.clear();
    m_mapBookmarkAnnot.clear();
    m_nMemoCount = 0;
    m_bSuppressIpdWrite = true;
    m_nIpdLastPage = 0;  // never the previous book's page
    m_bIpdLossy = false;
    SIpdData data;
    if (!m_bDocumentOpen || !m_bPdfActive) {
        m_bSuppressIpdWrite = false;
        return false;
    }
    QString movedTo;
    // MovedAside means the file could not be read and was moved away; the user is told where it
    // went. Any other failure returns quietly.
    const IpdLoad state = LoadIpdData(path, &data, &movedTo);
    if (state != IpdLoad::Loaded) {
        m_bSuppressIpdWrite = false;
        if (state == IpdLoad::MovedAside)
            TellIpdMovedAside(movedTo);
        return false;
    }
    // A negative last page means none was stored; the jump comes before any annotation is added.
    if (data.nLastPage >= 0) {
        m_nIpdLastPage = data.nLastPage;
        m_pPdf->GoToPage(data.nLastPage);
    }
    const int pages = m_pPdf->GetPageCount();
    int dropped = 0;
    for (const SIpdAnnotation& a : data.arrAnnotations) {
        // An entry pointing past the book's pages (page 400 of a 300-page book), or with an
        // unusable rectangle, gets no page and is counted as dropped.
        const lks::pdf::PdfPagePtr page =
            a.nPage >= 0 && a.nPage < pages && UsableRect(a.l, a.t, a.r, a.b)
                ? m_pPdf->GetPage(a.nPage)
                : nullptr;
        const lks::pdf::PdfAnnotationPtr annot =
            page ? page->AddAnnotation(nullptr, a.strType, float(a.l), float(a.t), float(a.r),
                                       float(a.b))
                 : nullptr;
        // AddAnnotation may also refuse a rectangle; that counts as a drop too.
        if (!annot) {
            ++dropped;
            continue;
        }
        annot->SetColor(a.nColor);
        // The stored opacity is narrowed to short for the control.
        annot->SetOpacity(short(a.nOpacity));
        annot->SetAuthor(kAuthor);
        annot->SetSubject(a.strSubject);
        annot->SetContents(a.strContents);
    }
    // Install folder plus the same relative path that InstallFolderPictures paints.
    const QString picture = (m_pMainDlg ? m_pMainDlg->m_folders.strInstallDir : QString()) +
                            QStringLiteral("/module/bookmark.bmp");
    for (const SIpdBookmark& m : data.arrBookmarks) {
        const lks::pdf::PdfPagePtr page =
            m.nPage >= 0 && m.nPage < pages && UsableRect(m.l, m.t, m.r, m.b)
                ? m_pPdf->GetPage(m.nPage)
                : nullptr;
        const lks::pdf::PdfAnnotationPtr annot =
            page ? page->AddAnnotation(nullptr, QStringLiteral("Image"), float(m.l), float(m.t),
                                       float(m.r), float(m.b))
                 : nullptr;
        if (!annot) {
            ++dropped;
            continue;
        }
        annot->SetColor(0xFFFFFF);
        annot->SetPopupOpen(false);
        annot->SetImage(picture);
        annot->SetAuthor(kAuthor);
        annot->SetContents(m.strContents);
    }
    // Any single drop marks the load as lossy, so SaveIpdFile keeps a copy of the old file before
    // overwriting it with fewer entries.
    m_bIpdLossy = dropped > 0;
    m_bSuppressIpdWrite = false;
    return true;
}

// Rebuilds the whole file from the two maps that FillAnnotationLists fills, not from the pages, so
// the maps must be current before a save.
void CViewCtrlDlg::SaveIpdFile()
{
    m_bIpdSavePending = false;
    if (!m_bDocumentOpen || !m_bPdfActive || m_strIpdPath.isEmpty())
        return;
    SIpdData data;
    data.nLastPage = m_pPdf->GetCurrentPage();
    data.nPageCount = m_pPdf->GetPageCount();
    // Both maps are walked themselves: a page with two bookmarks has one entry, and rows and
    // entries need not line up.
    for (const auto& [key, annot] : m_mapMemoAnnot) {
        // An annotation removed from its page after the map was filled is left out.
        if (!annot || !annot->IsAttached())
            continue;
        SIpdAnnotation a;
        a.strType = annot->GetType();
        // Memos take their page from the annotation itself; bookmarks take it from their map key.
        a.nPage = annot->PageIndex();
        float l = 0, t = 0, r = 0, b = 0;
        annot->GetRect(&l, &t, &r, &b);
        a.l = l, a.t = t, a.r = r, a.b = b;
        a.nColor = annot->GetColor();
        a.nOpacity = annot->GetOpacity();
        a.strAuthor = annot->GetAuthor();
        a.strSubject = annot->GetSubject();
        a.strContents = annot->GetContents();
        data.arrAnnotations.push_back(a);
    }
    for (const auto& [page, annot] : m_mapBookmarkAnnot) {
        if (!annot || !annot->IsAttached())
            continue;
        SIpdBookmark m;
        m.nPage = page;
        float l = 0, t = 0, r = 0, b = 0;
        annot->GetRect(&l, &t, &r, &b);
        m.l = l, m.t = t, m.r = r, m.b = b;
        m.strContents = annot->GetContents();
        data.arrBookmarks.push_back(m);
    }
    // If the copy fails, nothing is written and m_bIpdLossy stays set, so the fuller file on disk
    // remains and the next save tries the copy again.
    if (m_bIpdLossy && QFileInfo::exists(m_strIpdPath)) {
        // The file as it was stays beside the book before a write that holds less than it.
        if (!QFile::copy(m_strIpdPath, MovedAsidePath(m_strIpdPath)))
            return;
        m_bIpdLossy = false;
    }
    SaveIpdData(m_strIpdPath, data);  // a failed save is not reported
}

// The timer is stopped on every call. With a full save pending for the page on screen, the whole
// file is written; otherwise only the last page goes into the existing file.
void CViewCtrlDlg::SaveLastPageToIpd(int nPage)
{
    m_timerIpd.stop();
    if (!m_bPdfActive || m_strIpdPath.isEmpty())
        return;
    if (m_bIpdSavePending && m_bDocumentOpen && nPage == m_pPdf->GetCurrentPage()) {
        SaveIpdFile();  // the whole file, this page included
        return;
    }
    WriteIpdLastPage(m_strIpdPath, nPage, m_pPdf->GetPageCount());
}

// --- contents --------------------------------------------------------------------------------

void CViewCtrlDlg::LoadPdfOutline()
{
    // Keys restart at 0 so they match the items of the tree being rebuilt.
    m_nOutlineCount = 0;
    m_mapOutline.clear();
    CTabCtrlDlg* panel = CTabCtrlDlg::Instance();
    if (!panel) {
        m_bOutlinePending = true;  // read when the panel is first shown
        return;
    }
    m_bOutlinePending = false;
    VividTree* tree = panel->Contents()->Tree();
    // m_bLoadingContents is raised only while the tree is cleared and refilled.
    if (m_pMainDlg)
        m_pMainDlg->m_bLoadingContents = true;
    tree->clear();
    // A null parent entry asks for the outline's first top-level entry.
    AddOutlineItems(m_pPdf->GetOutlineFirstChild(nullptr), nullptr);
    if (m_pMainDlg)
        m_pMainDlg->m_bLoadingContents = false;
}

void CViewCtrlDlg::FlushDeferredOutline()
{
    // Only into a panel that is there: one never shown never needs the outline.
    if (!m_bOutlinePending || !CTabCtrlDlg::Instance())
        return;
    // The flag is cleared even when no PDF is open, so a later book must set it again.
    m_bOutlinePending = false;
    if (m_bDocumentOpen && m_bPdfActive)
        LoadPdfOutline();
}

// Walks the outline depth first, each entry before its children. An outline A(A1, A2), B gets keys
// A=0, A1=1, A2=2, B=3, stored both in the item's KeyRole and in m_mapOutline. Requires the side
// panel to exist; a null parentItem adds top-level items.
void CViewCtrlDlg::AddOutlineItems(const lks::pdf::PdfOutlineEntryPtr& first, void* parentItem)
{
    VividTree* tree = CTabCtrlDlg::Instance()->Contents()->Tree();
    auto* parent = static_cast<QTreeWidgetItem*>(parentItem);
    for (lks::pdf::PdfOutlineEntryPtr e = first; e; e = m_pPdf->GetOutlineNextSibling(e)) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, e->GetTitle());
        item->setData(0, VividTree::KeyRole, m_nOutlineCount);
        m_mapOutline[m_nOutlineCount++] = e;
        if (lks::pdf::PdfOutlineEntryPtr child = m_pPdf->GetOutlineFirstChild(e))
            AddOutlineItems(child, item);
    }
}

// nKey is an item's KeyRole value; an unknown key or a null entry does nothing.
void CViewCtrlDlg::GoToOutline(int nKey)
{
    if (!m_bDocumentOpen || !m_bPdfActive)
        return;
    const auto it = m_mapOutline.find(nKey);
    if (it != m_mapOutline.end() && it->second)
        it->second->GoTo();
}

// --- annotations and bookmarks ---------------------------------------------------------------

void CViewCtrlDlg::RefreshAnnotationLists(bool bSaveNow)
{
    // Rebuilds the lists, then writes at once or leaves the write for FlushIpdSave or
    // SaveLastPageToIpd.
    if (!m_bDocumentOpen || !m_bPdfActive)
        return;
    FillAnnotationLists();
    if (bSaveNow)
        SaveIpdFile();
    else
        m_bIpdSavePending = true;
}

// Visits pages in order and each page's annotations by index, so memo keys number memos in reading
// order. The lists are frozen while they refill and repainted once at the end.
void CViewCtrlDlg::FillAnnotationLists()
{
    if (!m_bDocumentOpen || !m_bPdfActive)
        return;
    m_mapMemoAnnot.clear();
    m_mapBookmarkAnnot.clear();
    m_nMemoCount = 0;
    CTransparentListBox* memos = PanelList(CTabCtrlDlg::kMemos);
    CTransparentListBox* marks = PanelList(CTabCtrlDlg::kBookmarks);
    for (CTransparentListBox* list : {memos, marks})
        if (list) {
            list->m_bFreeze = true;
            list->ResetItems(false);
        }
    const int pages = m_pPdf->GetPageCount();
    for (int i = 0; i < pages; ++i) {
        const lks::pdf::PdfPagePtr page = m_pPdf->GetPage(i);
        if (!page)
            continue;
        const int count = page->GetAnnotationCount();
        for (int j = 0; j < count; ++j) {
            const lks::pdf::PdfAnnotationPtr annot = page->GetAnnotation(j);
            if (!annot)
                continue;
            const QString type = annot->GetType();
            if (IsMemoType(type)) {
                // Rows are added only when the panel exists, but the maps are filled anyway, so
                // SaveIpdFile works without a panel.
                if (memos)
                    CTabCtrlDlg::Instance()->Memos()->AddItem(annot->GetContents(), i,
                                                              MemoKind(type), m_nMemoCount);
                // The same key goes into the row and the map; DeleteMemo, EditMemo and GoToMemo
                // find the annotation through the row's memoKey.
                m_mapMemoAnnot[m_nMemoCount++] = annot;
            } else if (type == QLatin1String("Image")) {
                if (marks)
                    CTabCtrlDlg::Instance()->Bookmarks()->AddItem(annot->GetContents(), i);
                // Keyed by page: of two Image annotations on one page, both get rows but only the
                // later one stays in the map.
                m_mapBookmarkAnnot[i] = annot;
            }
        }
    }
    for (CTransparentListBox* list : {memos, marks})
        if (list) {
            list->m_bFreeze = false;
            list->update();
        }
}

void CViewCtrlDlg::FlushIpdSave()
{
    if (m_bIpdSavePending)
        SaveIpdFile();
}

// A bookmark already mapped to the current page is removed (only if it is still on the page)
// instead of being added again. This function leaves the maps unchanged.
void CViewCtrlDlg::ToggleBookmark()
{
    if (!m_bDocumentOpen)
        return;
    if (!m_bPdfActive) {
        m_pEpub->ToggleBookmark();
        return;
    }
    const int c = m_pPdf->GetCurrentPage();
    const lks::pdf::PdfPagePtr page = m_pPdf->GetPage(c);
    if (!page)
        return;
    if (const auto it = m_mapBookmarkAnnot.find(c); it != m_mapBookmarkAnnot.end()) {
        if (page->GetAnnotationIndex(it->second) != -1)
            page->RemoveAnnotation(it->second);
        return;
    }
    // 36.75 by 57.75 in the top-right corner, 1 unit in from the edges. On a 612 x 792 page: l
    // 574.25, t 791, r 611, b 733.25.
    const float w = m_pPdf->GetPageWidth(short(c));
    const float h = m_pPdf->GetPageHeight(short(c));
    const lks::pdf::PdfAnnotationPtr annot = page->AddAnnotation(
        nullptr, QStringLiteral("Image"), w - 36.75f - 1, h - 1, w - 1, h - 57.75f - 1);
    if (!annot)
        return;
    annot->SetColor(0xFFFFFF);
    annot->SetAuthor(kAuthor);
    // The list shows up to 50 characters of the page's text.
    annot->SetContents(ListText(m_pPdf->GetPageText(c)));
    annot->SetLocked(true);
    annot->SetPopupOpen(false);
    annot->SetImage((m_pMainDlg ? m_pMainDlg->m_folders.strInstallDir : QString()) +
                    QStringLiteral("/module/bookmark.bmp"));
}

// Row, then memoKey, then annotation; it is removed only if it is still found on the row's page
// (index -1 means it is not there).
void CViewCtrlDlg::DeleteMemo(int nRow)
{
    if (!m_bDocumentOpen)
        return;
    if (!m_bPdfActive) {
        m_pEpub->DeleteMemo(nRow);
        return;
    }
    CTransparentListBox* list = PanelList(CTabCtrlDlg::kMemos);
    const ST_MEMO_ITEM* item = list ? list->GetMemo(nRow) : nullptr;
    if (!item)
        return;
    const auto it = m_mapMemoAnnot.find(item->memoKey);
    const lks::pdf::PdfPagePtr page = m_pPdf->GetPage(item->page);
    if (it == m_mapMemoAnnot.end() || !page)
        return;
    if (page->GetAnnotationIndex(it->second) != -1)
        page->RemoveAnnotation(it->second);
}

void CViewCtrlDlg::EditMemo(int nRow)
{
    if (!m_bDocumentOpen)
        return;
    if (!m_bPdfActive) {
        m_pEpub->EditMemo(nRow);
        return;
    }
    CTransparentListBox* list = PanelList(CTabCtrlDlg::kMemos);
    const ST_MEMO_ITEM* item = list ? list->GetMemo(nRow) : nullptr;
    // Only Note memos (kind 1) open an editor.
    if (!item || item->isNote != 1)
        return;
    const auto it = m_mapMemoAnnot.find(item->memoKey);
    if (it == m_mapMemoAnnot.end())
        return;
    const lks::pdf::PdfAnnotationPtr note =
        it->second;  // the refresh that follows rebuilds the map
    // The note is brought into view first, then edited.
    GoToMemo(*item);
    m_pPdf->EditNote(note);
}

void CViewCtrlDlg::DeleteBookmark(int nRow)
{
    if (!m_bDocumentOpen)
        return;
    if (!m_bPdfActive) {
        m_pEpub->DeleteBookmark(nRow);
        return;
    }
    CTransparentListBox* list = PanelList(CTabCtrlDlg::kBookmarks);
    if (!list || nRow < 0 || nRow >= list->GetCount())
        return;
    // Bookmark rows carry their page number as item data, which is also the map key.
    const int p = int(list->GetItemData(nRow));
    const auto it = m_mapBookmarkAnnot.find(p);
    const lks::pdf::PdfPagePtr page = m_pPdf->GetPage(p);
    if (it == m_mapBookmarkAnnot.end() || !page)
        return;
    if (page->GetAnnotationIndex(it->second) != -1)
        page->RemoveAnnotation(it->second);
}

// EPUB jumps to the row's page; PDF shows the annotation's left/top corner on that page.
void CViewCtrlDlg::GoToMemo(const ST_MEMO_ITEM& item)
{
    if (!m_bDocumentOpen)
        return;
    if (!m_bPdfActive) {
        GoToPage(item.page);
        return;
    }
    const auto it = m_mapMemoAnnot.find(item.memoKey);
    if (it == m_mapMemoAnnot.end() || !it->second)
        return;
    float l = 0, t = 0, r = 0, b = 0;
    it->second->GetRect(&l, &t, &r, &b);
    m_pPdf->ShowPoint(item.page, l, t);
}

// --- search ----------------------------------------------------------------------------------

int CViewCtrlDlg::SearchText(const QString& text)
{
    // Returns the EPUB engine's result, but always 0 for PDF, whose hits arrive later.
    // m_bSearchHasResults is cleared first; a blank EPUB text returns 0 without searching.
    if (!m_bDocumentOpen)
        return 0;
    m_bSearchHasResults = false;
    const QString needle = text.trimmed();
    CSearchResultModel* rows = SearchRows();
    if (!m_bPdfActive) {
        if (needle.isEmpty())
            return 0;
        // The engine searches on a worker; its batches of hits grow the list as they come.
        if (rows)
            rows->SetReader(CSearchResultModel::kEpub, EpubSearchRow());
        const int r = m_pEpub->Search(needle);
        // A result of 0 with hits already counted marks the search as having results.
        if (r == 0 && m_pEpub->GetSearchResultCount() != 0)
            m_bSearchHasResults = true;
        return r;
    }
    m_mapFindResult.clear();
    m_nFindCount = 0;
    if (rows)
        rows->SetReader(CSearchResultModel::kPdf, [this](int row, QString* text, int* page) {
            const auto it = m_mapFindResult.find(row);
            if (it == m_mapFindResult.end() || !it->second)
                return false;
            *text = ListText(it->second->GetText());
            *page = it->second->GetPage();
            return true;
        });
    // Returns at once; the hits come in batches (OnPdfSearchHits). A blank text only ends the
    // search under way.
    m_pPdf->StartSearch(needle, false, false);
    return 0;
}

// Hits nFirst to nFirst + nCount - 1 are appended under consecutive keys. Null hits are skipped,
// so rows stay gapless: nFirst 10, nCount 5 with one null adds 4 rows. The row count changes only
// while the model reads PDF rows.
void CViewCtrlDlg::OnPdfSearchHits(int nFirst, int nCount)
{
    if (!m_bDocumentOpen || !m_bPdfActive)
        return;
    for (int i = nFirst; i < nFirst + nCount; ++i) {
        if (lks::pdf::PdfSearchHitPtr hit = m_pPdf->SearchHitAt(i))
            m_mapFindResult[m_nFindCount++] = std::move(hit);
    }
    if (CSearchResultModel* rows = SearchRows();
        rows && rows->GetSource() == CSearchResultModel::kPdf)
        rows->SetRowCount(m_nFindCount);
}

void CViewCtrlDlg::OnEpubSearchHits()
{
    if (!m_bDocumentOpen || m_bPdfActive)
        return;
    SyncEpubSearchRows();
    if (m_pEpub->GetSearchResultCount() > 0)
        m_bSearchHasResults = true;
}

void CViewCtrlDlg::EndSearch()
{
    if (!m_bDocumentOpen)
        return;
    // Only a search still running is stopped.
    if (m_bPdfActive && m_pPdf->IsSearching())
        m_pPdf->StartSearch(QString(), false, false);  // a blank text only ends the last
    else if (!m_bPdfActive && m_pEpub->IsSearching())
        m_pEpub->ClearSearch();
}

void CViewCtrlDlg::SyncEpubSearchRows()
{
    CSearchResultModel* rows = SearchRows();
    if (!rows)
        return;
    // The reader is reinstalled only after a switch from the PDF source.
    if (rows->GetSource() != CSearchResultModel::kEpub)
        rows->SetReader(CSearchResultModel::kEpub, EpubSearchRow());
    rows->SetRowCount(m_pEpub->GetSearchResultCount());
}

CSearchResultModel::RowReader CViewCtrlDlg::EpubSearchRow() const
{
    // The engine pointer is copied into the reader. Spine, offsets and the reserved value are
    // thrown away; a return of 0 means the row was read.
    return [epub = m_pEpub](int row, QString* text, int* page) {
        quint8 spine = 0, reserved = 0;
        int start = 0, length = 0;
        return epub->GetSearchResult(row, text, &spine, &start, &reserved, &length, page) == 0;
    };
}

CSearchResultModel* CViewCtrlDlg::SearchRows() const
{
    CTabCtrlDlg* panel = CTabCtrlDlg::Instance();
    return panel ? panel->Search()->Results() : nullptr;
}

void CViewCtrlDlg::GoToSearchResult(int nRow)
{
    if (!m_bDocumentOpen)
        return;
    if (m_bPdfActive) {
        CTransparentListBox* list = PanelList(CTabCtrlDlg::kSearch);
        const auto it = m_mapFindResult.find(nRow);
        // A hit opens only while the search list has rows and the row has a hit.
        if (list && list->GetCount() > 0 && it != m_mapFindResult.end())
            m_pPdf->ShowSearchHit(it->second);
        return;
    }
    // m_bRestorePending is cleared before the EPUB engine moves to the result.
    m_bRestorePending = false;
    m_pEpub->ShowSearchResult(nRow);
}

void CViewCtrlDlg::OnEpubSearchDone(const QString& text)
{
    if (!m_bDocumentOpen || m_bPdfActive || !m_pMainDlg)
        return;
    // Puts the text into both search boxes, marks results when the list has rows, and brings the
    // side panel's search tab forward.
    CTabCtrlDlg* panel = m_pMainDlg->SidePanel();
    m_pMainDlg->LoadSearchResults();
    m_pMainDlg->SearchBox()->InnerEdit()->setText(text);
    panel->Search()->Edit()->InnerEdit()->setText(text);
    if (panel->Search()->List()->GetCount() > 0) {
        panel->Search()->ShowResultState(text);
        m_bSearchHasResults = true;
    }
    if (m_pMainDlg->m_bSidePanelHidden)
        m_pMainDlg->HideSidePanel(false);
    panel->OnSearchTab();
}

// --- sharing ---------------------------------------------------------------------------------

void CViewCtrlDlg::SendTextToSns(const QString& text)
{
    // The SNS address needs the main dialog's SNS address and book identifiers.
    if (!m_pMainDlg)
        return;
    OpenSharePage(ShareAddress(ShareTarget::Sns, m_pMainDlg->m_interface.strSnsUrl, text,
                               m_pMainDlg->m_strEbFileNo, m_pMainDlg->m_bLibraryBook));
}

void CViewCtrlDlg::LookUpDictionary(const QString& text)
{
    // The dictionary, web search and search engine pages each use their own host and the selected
    // text.
    OpenSharePage(ShareAddress(ShareTarget::Dictionary, ShareHost(ShareTarget::Dictionary), text));
}

void CViewCtrlDlg::WebSearch(const QString& text)
{
    OpenSharePage(ShareAddress(ShareTarget::WebSearch, ShareHost(ShareTarget::WebSearch), text));
}

void CViewCtrlDlg::WebSearch2(const QString& text)
{
    OpenSharePage(
        ShareAddress(ShareTarget::SearchEngine, ShareHost(ShareTarget::SearchEngine), text));
}

void CViewCtrlDlg::OpenSharePage(const QString& url)
{
    // The user asked for the page: without a browser to show it, say so.
    if (!lks::platform::ShellOpenUrl(url))
        lks::platform::ShowMessageBox(QString::fromUtf8(kTextNoBrowser),
                                      QString::fromUtf8(kCaption), lks::platform::MB_OK,
                                      m_pMainDlg ? static_cast<QWidget*>(m_pMainDlg) : this);
}

}  // namespace lks::reader
