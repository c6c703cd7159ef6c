// The library on screen: the bookshelf's host, the rebuild of the shown list, the commands of
// the book menu and the open button, sorting, the cover download and the reader's signal.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include "common/net/Connectivity.h"
#include "common/net/HttpForm.h"
#include "platform/GuiBridge.h"
#include "platform/MessageBox.h"
#include "platform/ShellOpen.h"
#include "viewer/core/BookActions.h"
#include "viewer/core/MainDlgBookshelfHost.h"
#include "viewer/core/MainDlgLibraryHost.h"
#include "viewer/core/OrvexBooksReaderApp.h"
#include "viewer/core/OrvexBooksReaderDlg.h"
#include "viewer/core/Shelves.h"
#include "viewer/core/ViewerIds.h"
#include "viewer/core/ViewerMessageBox.h"
#include "viewer/core/ViewerTexts.h"
#include "viewer/core/WorkerStop.h"
#include "viewer/windows/DragDropPictureDlg.h"
#include "viewer/windows/LayoutLeftDlg.h"
#include "viewer/windows/LayoutRightDlg.h"
#include "viewer/windows/LibraryLayout.h"
#include "viewer/windows/RefreshDlg.h"
#include "viewer/windows/ReportDlg.h"
#include "viewer/windows/ThumbnailView.h"
#include "viewer/windows/TransparentBook.h"
#include "viewer/windows/TransparentStatic.h"

using namespace lks::viewer;

namespace {

// The tile's index in the application's pool, or -1.
int PoolIndex(const COrvexBooksReaderApp* app, const CTransparentStatic* tile)
{
    // Gives -1 for a null tile or a missing pool; otherwise the pointer difference from the pool's
    // start is the index, so a tile three past the start gives 3, and a difference below 0 or at
    // or above kTilePoolSize gives -1.
    if (!tile || !app->m_pTransparentStatic)
        return -1;
    const std::ptrdiff_t i = tile - app->m_pTransparentStatic;
    return i >= 0 && i < kTilePoolSize ? int(i) : -1;
}

// The title shared by every message box this file shows.
QString Caption()
{
    return QString::fromUtf8(kMainTitle);
}

// The library's lock, held while the view walks the lists (none without the application).
std::unique_lock<std::recursive_mutex> LockLibrary()
{
    // Without the application the lock owns no mutex, so callers go on unlocked. The mutex is
    // recursive, so a holder such as OnRefreshLibrary can call RelayoutView, which locks it again.
    COrvexBooksReaderApp* app = GetTheApp();
    return app ? std::unique_lock<std::recursive_mutex>(app->m_csLibrary)
               : std::unique_lock<std::recursive_mutex>();
}

}  // namespace

// ---- the bookshelf's host ----------------------------------------------------------------

namespace lks::viewer {

LibraryMap& CMainDlgBookshelfHost::Library()
{
    // Lets the method return a reference even without the application.
    static LibraryMap empty;
    COrvexBooksReaderApp* app = GetTheApp();
    return app ? app->m_mapLibrary : empty;
}

std::unique_lock<std::recursive_mutex> CMainDlgBookshelfHost::LockLibrary()
{
    return ::LockLibrary();
}

// The index of the list on screen is whatever the main window's selection reports, read on each
// call.
int CMainDlgBookshelfHost::ShownListIndex() const
{
    return m_pDlg->GetCurSelLibrary();
}

int CMainDlgBookshelfHost::LibraryKind() const
{
    // Kind 0 is the one SelectWholeLibrary sets, and it is also the answer without the
    // application.
    COrvexBooksReaderApp* app = GetTheApp();
    return app ? app->m_nLibraryKind : 0;
}

DownloadInfoMap CMainDlgBookshelfHost::ReadDownloadInfo()
{
    // Prefers the actions' reload; only without actions is the XML under the book directory parsed
    // straight into a fresh map.
    if (CBookActions* actions = m_pDlg->BookActions())
        return actions->ReloadDownloadInfo(false);  // the relayout splits lists 1 and 2 next
    DownloadInfoMap map;
    ReadDownloadInfoXml(DownloadXmlPath(m_pDlg->m_strMyebookDir), &map);
    return map;
}

QByteArray CMainDlgBookshelfHost::DownloadInfoStamp() const
{
    // Stamps the same XML file that ReadDownloadInfo parses when there are no actions.
    return FileStamp(DownloadXmlPath(m_pDlg->m_strMyebookDir));
}

SBookViewState CMainDlgBookshelfHost::BookState(const QString& key) const
{
    CBookActions* actions = m_pDlg->BookActions();
    // Without actions every book gets a default-constructed state.
    return actions ? actions->ViewState(key) : SBookViewState();
}

QString CMainDlgBookshelfHost::ThumbDir() const
{
    return m_pDlg->m_strThumbDir;
}

QString CMainDlgBookshelfHost::ContentsDir() const
{
    return m_pDlg->m_strContentsDir;
}

bool CMainDlgBookshelfHost::IsParked() const
{
    // The view counts as parked while the main window has not yet had its first show.
    return m_pDlg->m_bFirstShow;
}

bool CMainDlgBookshelfHost::IsLibraryReady() const
{
    return m_pDlg->m_bLibraryReady;
}

bool CMainDlgBookshelfHost::GetSelectedKey(QString* key) const
{
    *key = m_pDlg->m_strSelectedKey;
    // Always succeeds; the key handed back may be empty when nothing is selected.
    return true;
}

void CMainDlgBookshelfHost::SetSelectedBook(const QString& key, const QString& fileNo,
                                            const QString& url)
{
    // Stores key, file number and address together, then caches the selected tile's pool index. An
    // empty key, a missing view or a key with no tile leaves the index at -1. OnOpenSelectedBook
    // checks this cache before searching by key.
    m_pDlg->m_strSelectedKey = key;
    m_pDlg->m_strSelectedFileNo = fileNo;
    m_pDlg->m_strSelectedUrl = url;
    if (COrvexBooksReaderApp* app = GetTheApp()) {
        CThumbnailView* view = m_pDlg->ThumbnailView();
        app->m_nSelectedTile =
            PoolIndex(app, view && !key.isEmpty() ? view->TileOfKey(key) : nullptr);
    }
}

void CMainDlgBookshelfHost::SetPageLabel(const QString& text, bool bShown)
{
    m_pDlg->SetPageLabel(text, bShown);
}

void CMainDlgBookshelfHost::SaveScrollPos(int pos)
{
    (m_pDlg->m_bMaximized ? m_pDlg->m_nScrollPosMaximized : m_pDlg->m_nScrollPos) = pos;
}

void CMainDlgBookshelfHost::SendCommand(int id)
{
    m_pDlg->OnLibraryCommand(id);
}

void CMainDlgBookshelfHost::OpenBook(const QString& key)
{
    // Opens on the caller's thread, with no check that the book was downloaded.
    if (CBookActions* actions = m_pDlg->BookActions())
        actions->RunTessaly(key);
}

void CMainDlgBookshelfHost::DownloadBook(const QString& key)
{
    // Must come before the command, because OnLibraryCommand downloads whatever m_strSelectedKey
    // holds.
    m_pDlg->m_strSelectedKey = key;
    m_pDlg->OnLibraryCommand(ID_MENU_MYBOOK_DOWNLOAD);
}

void CMainDlgBookshelfHost::DeleteBook(const QString& key)
{
    // Unlike the menu's remove, this call runs directly rather than through RunBookCommand.
    if (CBookActions* actions = m_pDlg->BookActions())
        actions->OnMenuMybookRemove(key);
}

void CMainDlgBookshelfHost::SetNoOpenAfterDownload()
{
    if (CBookActions* actions = m_pDlg->BookActions())
        actions->SetNoOpenAfterDownload(true);
}

void CMainDlgBookshelfHost::BringMainWindowToFront()
{
    m_pDlg->raise();
}

void CMainDlgBookshelfHost::HideLeftPane(bool bHide)
{
    m_pDlg->HideWnd(bHide, false);
}

void CMainDlgBookshelfHost::FillReportRows(const std::vector<SReportRow>& rows)
{
    // With no report dialog open, the rows are dropped and the flag stays as it was.
    if (CReportDlg* report = CReportDlg::Instance()) {
        report->FillRows(rows);
        // The list holds the page: switching to it and back keeps the shelf's scroll.
        m_pDlg->m_bReportFilled = true;
    }
}

}  // namespace lks::viewer

// ---- the main window's library ------------------------------------------------------------

CThumbnailView* COrvexBooksReaderDlg::ThumbnailView() const
{
    COrvexBooksReaderApp* app = GetTheApp();
    // Null without the application, its right pane, or the pane's view; every caller below returns
    // or skips on null.
    return app && app->m_pLayoutRightDlg ? app->m_pLayoutRightDlg->m_pThumbnailView : nullptr;
}

void COrvexBooksReaderDlg::CreateLibraryParts()
{
    COrvexBooksReaderApp* app = GetTheApp();
    // Each part is built only if missing, so repeated calls are harmless. The library host must
    // exist first, because the actions keep a reference to it.
    if (!m_pLibraryHost)
        m_pLibraryHost = new CMainDlgLibraryHost(this);
    if (!m_pBookActions)
        m_pBookActions = new CBookActions(*m_pLibraryHost, app ? &app->m_csDownload : nullptr);
    if (!m_pBookshelfHost)
        m_pBookshelfHost = new CMainDlgBookshelfHost(this);
    if (CThumbnailView* view = ThumbnailView()) {
        view->SetHost(m_pBookshelfHost);
        // A missing pool is passed with size 0, so the view never indexes a null array.
        if (app)
            view->SetTilePool(app->m_pTransparentStatic,
                              app->m_pTransparentStatic ? kTilePoolSize : 0);
    }
}

void COrvexBooksReaderDlg::DestroyLibraryParts()
{
    // Detaching the view first stops it from calling into the host that is about to be deleted.
    if (CThumbnailView* view = ThumbnailView())
        view->SetHost(nullptr);
    // The actions go before the library host they refer to.
    delete m_pBookActions;
    m_pBookActions = nullptr;
    delete m_pLibraryHost;
    m_pLibraryHost = nullptr;
    delete m_pBookshelfHost;
    m_pBookshelfHost = nullptr;
}

void COrvexBooksReaderDlg::OnRefreshLibrary(bool bReset)
{
    WriteLog(QStringLiteral("COrvexBooksReaderDlg::OnRefreshLibrary"));
    CThumbnailView* view = ThumbnailView();
    if (!view)
        return;
    // A reset scrolls to the top before the relayout, so the first page is rebuilt.
    if (bReset)
        view->ScrollToTop();
    // Held through the relayout so the lists cannot change while the view walks them.
    const std::unique_lock<std::recursive_mutex> lock = LockLibrary();
    // The relayout empties the list pane, hides the tiles of the list shown last, and shows
    // the chosen list's page.
    WriteLog(QStringLiteral("COrvexBooksReaderDlg::OnRefreshLibrary::1111"));
    WriteLog(QStringLiteral("COrvexBooksReaderDlg::OnRefreshLibrary::2222"));
    WriteLog(QStringLiteral("COrvexBooksReaderDlg::OnRefreshLibrary::3333"));
    WriteLog(
        QStringLiteral("COrvexBooksReaderDlg::OnRefreshLibrary::THEAPP->m_pLayoutRightDlg->"
                       "m_pThumbnailView->RecalButtonPos"));
    RelayoutView();
    WriteLog(QStringLiteral("COrvexBooksReaderDlg::OnRefreshLibrary::SendMessage WM_SIZE"));
}

void COrvexBooksReaderDlg::RelayoutView()
{
    CThumbnailView* view = ThumbnailView();
    if (!view)
        return;
    const std::unique_lock<std::recursive_mutex> lock = LockLibrary();
    // Counts rebuilds. The horizontal origin is zeroed before positions are recomputed; afterward
    // the page and list count are copied from the view so the window's fields match what is on
    // screen.
    ++m_nRebuilds;
    view->m_nOriginX = 0;
    view->RecalButtonPos(false);
    m_nCurPage = view->CurPage();
    m_nListCount = view->ListCount();
}

void COrvexBooksReaderDlg::OnBookStateChanged(const QString& key)
{
    // Three places show a book's state: its tile, the report row (only when both the report and
    // the actions exist), and the left pane's counts.
    if (CThumbnailView* view = ThumbnailView())
        view->RefreshBookState(key);
    if (CReportDlg* report = CReportDlg::Instance(); report && m_pBookActions)
        report->SetRowState(key, m_pBookActions->ViewState(key));
    // A book of a download of all books moves to the downloaded list as it arrives, before
    // the one rebuild at the end: the counts on the left pane's rows follow it.
    if (CLayoutLeftDlg* left = CLayoutLeftDlg::Instance())
        left->RepaintLists();
}

void COrvexBooksReaderDlg::OnDownloadAllBookEnded(const QString& key)
{
    CThumbnailView* view = ThumbnailView();
    if (!view || !m_pBookActions)
        return;
    // Whether the finished book now has stored download info decides its tile's fate in the list
    // on screen.
    const bool bStored = m_pBookActions->HasDownloadInfo(key);
    switch (GetCurSelLibrary()) {
        case 1:  // downloaded books
            // On the downloaded list a stored book needs a rebuild to appear; a book without info
            // has its tile hidden.
            if (bStored)
                OnRefreshLibrary(false);
            else
                view->HideBookTile(key);
            break;
        case 2:  // waiting books
            // On the waiting list a stored book has left the list, so only its tile is hidden.
            // Other lists are not touched.
            if (bStored)
                view->HideBookTile(key);
            break;
        default:
            break;
    }
}

void COrvexBooksReaderDlg::ApplySortOption(const QString& strSort)
{
    // A negative mode means the stored option names no known order.
    const int mode = SortModeFromOption(strSort);
    if (mode < 0)
        return;  // an unknown stored order keeps the button's label and the view's order
    if (CThumbnailView* view = ThumbnailView())
        view->SetSortMode(mode);
    SetSortButtonText(mode);
}

void COrvexBooksReaderDlg::OnSortCommand(int id)
{
    // Each order is reached by two ids; for example 32812 and 32865 both give SORT_TITLE. Any
    // other id returns with nothing stored or changed.
    int mode = -1;
    switch (id) {
        case 32810:
        case 32863:
            mode = SORT_RECENT_READ;
            break;
        case 32900:
        case 32891:
            mode = SORT_RECENT_BUY;
            break;
        case 32812:
        case 32865:
            mode = SORT_TITLE;
            break;
        case 32901:
        case 32883:
            mode = SORT_AUTHOR;
            break;
        case 32811:
        case 32864:
            mode = SORT_DOWNLOAD;
            break;
        case 32813:
        case 32866:
            mode = SORT_GENRE;
            break;
        default:
            return;
    }
    const QString stored = SortOptionOfMode(mode);
    // The option is saved only when the mode maps to a non-empty stored name, but the button label
    // is updated either way.
    if (!stored.isEmpty()) {
        SetUserOption(QStringLiteral("sort"), stored);
        SetUserOptionXML();
    }
    SetSortButtonText(mode);
    CThumbnailView* view = ThumbnailView();
    if (!view)
        return;
    // Only the download and genre orders restart from the top; the other orders keep the scroll
    // position.
    if (mode == SORT_DOWNLOAD || mode == SORT_GENRE)
        view->ScrollToTop();
    view->SetSortMode(mode);
    // The rebuild runs without a reset, since any scroll-to-top was already done above.
    OnRefreshLibrary(false);
}

void COrvexBooksReaderDlg::SetViewReady(bool bReady)
{
    if (CThumbnailView* view = ThumbnailView())
        view->SetReady(bReady);
}

void COrvexBooksReaderDlg::SelectWholeLibrary()
{
    // Clears both left-pane rows and the page, so nothing from a previous list survives into the
    // whole library.
    if (COrvexBooksReaderApp* app = GetTheApp())
        app->m_nLibraryKind = 0;
    m_nDownloadListRow = -1;
    m_nShelfListRow = -1;
    m_nCurPage = 0;
    if (CThumbnailView* view = ThumbnailView())
        view->ResetPages();
    // The window comes on screen first, so the tiles are laid out at its real width.
    ShowMainWindowFirstTime();
    OnRefreshLibrary(true);
    if (CLayoutLeftDlg* left = CLayoutLeftDlg::Instance())
        left->SyncMarks();
}

void COrvexBooksReaderDlg::RestoreLibrarySelection(const std::function<void(ERestoreStep)>& logStep)
{
    // The remembered list number decides what to restore. A value below kFirstShelfList is a
    // downloaded-kind row (list - 1), so list 3 gives row 2. From kFirstShelfList up it is a shelf
    // row, so kFirstShelfList + 2 gives row 2 and needs at least three shelves.
    const int list = m_nRestoreLibrary;
    const int kind = list < kFirstShelfList ? 1 : 2;
    const int row = kind == 1 ? list - 1 : list - kFirstShelfList;
    // Zero or negative, or a shelf row with no shelves or past their count, falls back to the
    // whole library.
    if (list <= 0 || (kind == 2 && (!m_pShelves || row >= m_pShelves->Count()))) {
        SelectWholeLibrary();
        return;
    }
    // An empty logging function is allowed; each step then logs nothing.
    const auto log = [&logStep](ERestoreStep step) {
        if (logStep)
            logStep(step);
    };
    // The relayout shows the remembered list, whatever the left pane had marked.
    m_bUseRestoreLibrary = true;
    if (CThumbnailView* view = ThumbnailView())
        view->ScrollToTop();
    SetLibrarySelection(kind, row);
    ShowMainWindowFirstTime();
    log(ERestoreStep::Relayout);
    RelayoutView();
    // The relayout placed the tiles for the view's present size already.
    log(ERestoreStep::SizeMessage);
    log(ERestoreStep::RememberList);
    if (CLayoutLeftDlg* left = CLayoutLeftDlg::Instance())
        left->SyncMarks();
    m_bUseRestoreLibrary = false;
}

void COrvexBooksReaderDlg::OnLibraryReady()
{
    // The pager is placed only while the library is ready: now it is. The shelf was laid out
    // just before; only the pager is missing.
    if (CThumbnailView* view = ThumbnailView())
        view->PlacePager();
    // The event banners are drawn only while the library is ready.
    if (CLayoutLeftDlg* left = CLayoutLeftDlg::Instance())
        left->m_listEvent->update();
}

void COrvexBooksReaderDlg::OnCopyDataSignal()
{
    // Each book's tile follows the state change with the value just read.
    if (m_pBookActions)
        m_pBookActions->OnCopyData();
}

void COrvexBooksReaderDlg::OnOpenSelectedBook()
{
    if (m_strSelectedKey.isEmpty()) {
        ViewerMessageBox(QStringLiteral("책을 선택 해 주세요."), Caption(), lks::platform::MB_OK,
                         this);
        return;
    }
    // The selected tile of the pool, while it still shows the selected book.
    COrvexBooksReaderApp* app = GetTheApp();
    CTransparentStatic* tile = nullptr;
    // The cached index is trusted only if it is in the pool's range and its tile still shows the
    // selected key; otherwise the tile is looked up by key again.
    if (app && app->m_pTransparentStatic && app->m_nSelectedTile >= 0 &&
        app->m_nSelectedTile < kTilePoolSize)
        tile = &app->m_pTransparentStatic[app->m_nSelectedTile];
    if (!tile || tile->BookKey() != m_strSelectedKey) {
        CThumbnailView* view = ThumbnailView();
        tile = view ? view->TileOfKey(m_strSelectedKey) : nullptr;
    }
    // A selection with no tile on screen does nothing and shows no message.
    if (!tile)
        return;
    // A downloaded book opens in the reader; any other book goes through the download command
    // instead.
    if (tile->Book()->m_bDownloaded) {
        if (m_pBookActions)
            m_pBookActions->RunTessaly(m_strSelectedKey);
    } else {
        OnLibraryCommand(ID_MENU_MYBOOK_DOWNLOAD);
    }
}

void COrvexBooksReaderDlg::OnLibraryCommand(int id)
{
    // The add-to-folder range is checked first, so those ids never reach the switch.
    if (id >= ID_ADD_TO_FOLDER_FIRST && id <= ID_ADD_TO_FOLDER_LAST) {
        OnMenuAddToFolder(id);
        return;
    }
    // Download, download all and delete wait on the network: each runs on a worker with the
    // book it was given for, and the window stays responsive.
    CBookActions* actions = m_pBookActions;
    // Copied by value into each worker's closure, so changing the selection later does not
    // redirect a command already started.
    const QString key = m_strSelectedKey;
    switch (id) {
        case ID_BOOK_DOWNLOAD:
        case ID_MENU_MYBOOK_DOWNLOAD:
            if (!actions)
                return;
            // An empty key skips this check and still starts a download run.
            if (!key.isEmpty() && actions->IsDownloading(key))
                return;  // its download runs already
            RunBookCommand("OnMenuMybookDownload",
                           [actions, key] { actions->OnMenuMybookDownload(key); });
            break;
        case ID_MENU_MYBOOK_DOWNLOAD_ALL:
            if (actions)
                RunBookCommand("OnMenuMybookDownloadAll",
                               [actions] { actions->OnMenuMybookDownloadAll(); });
            break;
        case ID_BOOK_REMOVE:
            if (actions)
                RunBookCommand("OnMenuEbookRemove",
                               [actions, key] { actions->OnMenuEbookRemove(key); });
            break;
        case ID_MENU_MYBOOK_REMOVE:
            if (actions)
                RunBookCommand("OnMenuMybookRemove",
                               [actions, key] { actions->OnMenuMybookRemove(key); });
            break;
        case ID_BOOK_REVIEW:
        case ID_MENU_REVIEW: {
            if (m_strSelectedKey.isEmpty()) {
                ViewerMessageBox(QStringLiteral("책을 선택 후 사용 해 주세요."), Caption(),
                                 lks::platform::MB_OK, this);
                return;
            }
            // A key missing from list 0 leaves file number 0, which is still sent in the page
            // address.
            int fileNo = 0;
            if (COrvexBooksReaderApp* app = GetTheApp()) {
                std::lock_guard<std::recursive_mutex> lock(app->m_csLibrary);
                const ContentMap& all = app->m_mapLibrary[0];
                auto it = all.find(m_strSelectedKey);
                if (it != all.end())
                    fileNo = it->second.ebFileNo;
            }
            const QString base = InterfaceAddress(QStringLiteral("PCVIEWER_0038"));
            // An empty interface address opens nothing and gives no message.
            if (!base.isEmpty())
                OpenWebPage(base + QStringLiteral("&ebFileNo=") + QString::number(fileNo));
            break;
        }
        default:
            // Every id not handled above is tried as a sort command, which ignores ids it does not
            // know.
            OnSortCommand(id);
            break;
    }
}

void COrvexBooksReaderDlg::ShowDownloadResult(const std::map<QString, QString>& errors)
{
    // A run with no errors shows nothing.
    if (errors.empty())
        return;
    std::map<QString, QString> titles;
    if (COrvexBooksReaderApp* app = GetTheApp()) {
        std::lock_guard<std::recursive_mutex> lock(app->m_csLibrary);
        const ContentMap& all = app->m_mapLibrary[0];
        // Titles come from list 0 under the library lock; errors whose key is not there get no
        // title.
        for (const auto& [key, text] : errors) {
            auto it = all.find(key);
            if (it != all.end())
                titles[key] = it->second.ebFileName;
        }
    }
    // One list for the whole run, shown again by every download of all books.
    static QPointer<CResultDlg> s_result;
    // The guarded pointer goes null if the dialog is destroyed, and a new one is then made;
    // otherwise the same dialog is refilled.
    if (!s_result)
        s_result = new CResultDlg(this);
    s_result->SetErrors(errors, titles);
    // Listeners get the dialog before the modal run starts, since exec blocks until it closes.
    emit resultShown(s_result);
    s_result->exec();
}
