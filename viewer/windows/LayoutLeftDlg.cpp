/*
 * Builds the left pane: three selectable list boxes (whole library, download states, shelves), a
 * recommendation list, a two-banner event list, and the refresh and add-shelf buttons with a frame
 * animation. AttachToMainWindow ties the pane to the main window's shelves, notice board and
 * thumbnail view. After that, a row choice goes through OnSelectList to the main window, and
 * SyncMarks reads the main window's choice back to mark one list and clear the others. Shelf rows
 * are rebuilt from the main window's shelves by RefillShelves, except while an in-place editor is
 * open, and new names go back through OnEditEnded. The pane also serves as the drop-target list
 * for dragged books and passes wheel turns to the bookshelf view.
 */
#include "viewer/windows/LayoutLeftDlg.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <utility>

#include "common/controls/KitResources.h"
#include "common/controls/LBEditorWnd.h"
#include "common/controls/SkinEdit.h"
#include "common/controls/ThemeDraw.h"
#include "common/net/Connectivity.h"
#include "platform/MessageBox.h"
#include "platform/ShellOpen.h"
#include "viewer/core/BookActions.h"
#include "viewer/core/Notices.h"
#include "viewer/core/OrvexBooksReaderApp.h"
#include "viewer/core/OrvexBooksReaderDlg.h"
#include "viewer/core/Shelves.h"
#include "viewer/core/ViewerMessageBox.h"
#include "viewer/core/ViewerTexts.h"
#include "viewer/windows/LibraryLayout.h"
#include "viewer/windows/ThumbnailView.h"

using namespace lks::kit;
using namespace lks::viewer;

namespace lks::viewer {
// From the sign-in dialog: runs work off the GUI thread, then done on it.
void RunOffGuiThread(QObject* owner, std::function<QByteArray()> work,
                     std::function<void(const QByteArray&)> done);
}  // namespace lks::viewer

namespace {

QColor Ref(COLORREF c)
{
    return ColorFromRef(c);
}

COrvexBooksReaderDlg* MainDlg()
{
    COrvexBooksReaderApp* app = GetTheApp();
    // Null while there is no application or main window; the callers check it.
    return app ? app->m_pMainDlg : nullptr;
}

void OpenWebLink(const QString& url)
{
    if (!lks::platform::IsWebAddress(url))
        return;  // only http and https links from the server open
    // Prefers the main window's own page viewer; without one, the link goes to the system.
    if (COrvexBooksReaderDlg* dlg = MainDlg())
        dlg->OpenWebPage(url);
    else
        lks::platform::ShellOpenUrl(url);
}

}  // namespace

// ---- picture lists ---------------------------------------------------------------------------

void CBestSellerListBox::SetItems(const std::vector<std::pair<QString, QString>>& items)
{
    m_items = items;
    // The last row starts out chosen; an empty list has none (-1).
    m_nCurSel = items.empty() ? -1 : int(items.size()) - 1;
    update();
}

void CBestSellerListBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Ref(0xF5F5F5));
    QFont normal = MakeKitFont(QStringLiteral("맑은 고딕"), 16, false);
    QFont number = normal;
    number.setBold(true);
    number.setItalic(true);
    const QColor text = isEnabled() ? Ref(0x626262) : Ref(0x8C8C8C);
    // Stops at the first row that would start below the widget: with kItemHeight 20 and height
    // 104, rows 0 to 5 are drawn.
    for (int i = 0; i < Count() && i * kItemHeight < height(); ++i) {
        const QRect r(0, i * kItemHeight, width(), kItemHeight);
        p.fillRect(r, i == m_nCurSel ? Ref(0xCCD1D3) : Ref(0xF5F5F5));
        p.setPen(text);
        p.setFont(number);
        p.drawText(QRect(r.left() + 10, r.top() + 4, 10, r.height() - 4),
                   Qt::AlignLeft | Qt::TextSingleLine, QStringLiteral("%1.").arg(i + 1));
        p.setFont(normal);
        // Names without a leading space get eight spaces so they start past the number; a name
        // already starting with a space is drawn as it is.
        p.drawText(QRect(r.left(), r.top() + 5, r.width(), r.height() - 5),
                   Qt::AlignLeft | Qt::TextSingleLine | Qt::TextExpandTabs,
                   m_items[size_t(i)].first.startsWith(QLatin1Char(' '))
                       ? m_items[size_t(i)].first
                       : QStringLiteral("        ") + m_items[size_t(i)].first);
    }
}

void CBestSellerListBox::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // Row from the y position: y 45 / 20 gives row 2. Clicks below the last item fall outside
    // Count and are ignored.
    const int row = e->position().toPoint().y() / kItemHeight;
    if (row < 0 || row >= Count())
        return;
    m_nCurSel = row;
    update();
    emit rowClicked(row);
    // rowClicked always fires; linkClicked fires only for items with a link, and
    // AttachToMainWindow fills the items with empty links.
    if (!m_items[size_t(row)].second.isEmpty())
        emit linkClicked(m_items[size_t(row)].second);
}

void CEventListBox::OpenBanner(lks::kit::CPics* picture, const QString& path)
{
    // A banner that could not be downloaded has no file: its box stays empty, without a word.
    if (QFileInfo(path).isFile())
        picture->OpenFile(path);
}

void CEventListBox::Clear()
{
    m_current.Release();
    m_next.Release();
    m_nItems = 0;
    update();
}

void CEventListBox::ShowPair(const QString& current, const QString& next)
{
    m_current.Release();
    m_next.Release();
    // Both rows count even when a file is missing; such a row draws only its grey box.
    m_nItems = 2;
    OpenBanner(&m_current, current);
    OpenBanner(&m_next, next);
    update();
}

void CEventListBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Ref(0xF5F5F5));
    // Without banners, and while the library loads, the list stays bare.
    if (m_fnShowBanners && !m_fnShowBanners())
        return;
    for (int i = 0; i < m_nItems; ++i) {
        // Row i's grey box starts at y 68 * i, so banner 1 begins at y 68.
        const QRect r(8, i * 68, 192, 67);
        p.fillRect(r, Ref(0xC8C8C8));
        const lks::kit::CPics& banner = i == 0 ? m_current : m_next;
        if (banner.HasPicture())  // a banner not fetched yet leaves the grey box
            banner.Draw(&p, {9, 1 + i * 68, 199, 66 + i * 68});
    }
}

void CEventListBox::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // 68 pixels a row: y 0 to 67 is banner 0 and y 68 to 135 is banner 1. The index is not checked
    // against m_nItems here.
    emit itemClicked(e->position().toPoint().y() / 68);
}

// ---- the pane --------------------------------------------------------------------------------

CLayoutLeftDlg::CLayoutLeftDlg(QWidget* parent) : QDialog(parent)
{
    // Each frame button is parented, given its frame bitmap and control id, and given a tooltip
    // when one is passed.
    auto button = [this](CHoverButton& b, int id, int bitmap, const char* tip) {
        b.setParent(this);
        b.LoadFrameBitmap(bitmap);
        SetCtrlId(&b, id);
        if (tip)
            b.SetTipText(QString::fromUtf8(tip));
    };
    button(m_btnLibraryTitle, IDC_LIBRARY_TITLE, 168, nullptr);
    button(m_btnRefresh, IDC_REFRESH, 148, "새로고침");
    button(m_btnFolderTitle, IDC_FOLDER_TITLE, 169, nullptr);
    button(m_btnAddFolder, IDC_ADD_FOLDER, 139, "내 책장 추가");
    // The two title buttons show no hand cursor.
    m_btnLibraryTitle.m_bHandCursor = 0;
    m_btnFolderTitle.m_bHandCursor = 0;
    m_btnLibraryTitle.setGeometry(10, 13, 63, 14);
    m_btnRefresh.setGeometry(190, 13, 13, 14);
    m_btnFolderTitle.setGeometry(10, 163, 63, 14);
    m_btnAddFolder.setGeometry(190, 163, 13, 14);
    connect(&m_btnRefresh, &QAbstractButton::clicked, this, [this] { OnBnClickedButtonRefresh(); });
    connect(&m_btnAddFolder, &QAbstractButton::clicked, this,
            [this] { OnBnClickedButtonAddFolder(); });

    // MakeList connects each list's selChange to OnSelectList with its own kind.
    m_listLibrary = MakeList(IDC_LIST_LIBRARY, LIST_LIBRARY);
    m_listLibrary->AddItem(QStringLiteral(" 내 모든 책"), 0, false);
    m_listDownload = MakeList(IDC_LIST_DOWNLOAD, LIST_DOWNLOADS);
    m_listDownload->AddItem(QStringLiteral(" 다운로드완료"), 0, false);
    m_listDownload->AddItem(QStringLiteral(" 다운로드대기"), 0, true);
    m_listMyFolder = MakeList(IDC_LIST_MYFOLDER, LIST_SHELVES);
    // The shelf list's own clicks: a right click chooses the shelf, then its menu acts on it;
    // a second click on the chosen shelf renames it in place.
    connect(m_listMyFolder, &CTransparentListBox::shelfSelected, this,
            [this](int row) { OnSelectList(LIST_SHELVES, row); });
    connect(m_listMyFolder, &CTransparentListBox::menuCommand, this,
            &CLayoutLeftDlg::OnShelfMenuCommand);
    connect(m_listMyFolder, &CTransparentListBox::renameRequested, this,
            &CLayoutLeftDlg::BeginRenameFolder);
    // Only the whole library is marked until the main window chooses.
    m_listLibrary->SetCurSel(0);
    // No download row is chosen at first.
    m_listDownload->SetCurSel(-1);
    m_listDownload->Refresh();

    m_listBestSeller = new CBestSellerListBox(this);
    SetCtrlId(m_listBestSeller, IDC_LIST_BESTSELLER);
    m_listEvent = new CEventListBox(this);
    SetCtrlId(m_listEvent, IDC_LIST_EVENT);
    m_listBestSeller->setCursor(Qt::PointingHandCursor);
    m_listEvent->setCursor(Qt::PointingHandCursor);
    // Without a main window the banners are drawn; otherwise they are drawn only once its library
    // is ready.
    m_listEvent->m_fnShowBanners = [] {
        const COrvexBooksReaderDlg* dlg = MainDlg();
        return !dlg || dlg->m_bLibraryReady;
    };
    connect(m_listBestSeller, &CBestSellerListBox::linkClicked, this, &CLayoutLeftDlg::OpenLink);

    // The refresh animation: one of 17 frames every 90 ms while the refresh runs.
    m_animTimer.setInterval(90);
    connect(&m_animTimer, &QTimer::timeout, this, [this] {
        if (!m_bRefreshing) {
            StopRefreshAnimation();
            return;
        }
        // Frames 0 to 16 cycle, 17 in all; only the 18-by-18 area behind the refresh button is
        // repainted.
        m_nAnimFrame = m_nAnimFrame >= 16 ? 0 : m_nAnimFrame + 1;
        update(188, 11, 18, 18);
    });
    m_animStopTimer.setSingleShot(true);
    connect(&m_animStopTimer, &QTimer::timeout, this, [this] { StopRefreshAnimation(); });
    setMinimumWidth(150);
    hide();
}

CLayoutLeftDlg::~CLayoutLeftDlg() = default;

CTransparentListBox* CLayoutLeftDlg::MakeList(int id, int kind)
{
    auto* list = new CTransparentListBox(this);
    SetCtrlId(list, id);
    list->m_nListKind = kind;
    list->SetAppearance(QStringLiteral("맑은 고딕"), 0x626262, 0xD5D9DB, 0, 1, 1);
    connect(list, &CTransparentListBox::selChange, this,
            [this, kind](int row) { OnSelectList(kind, row); });
    return list;
}

CTransparentListBox* CLayoutLeftDlg::List(int kind) const
{
    // Any kind other than 0 or 1 maps to the shelf list.
    return kind == LIST_LIBRARY     ? m_listLibrary
           : kind == LIST_DOWNLOADS ? m_listDownload
                                    : m_listMyFolder;
}

void CLayoutLeftDlg::AttachToMainWindow(COrvexBooksReaderDlg* dlg)
{
    // Without shelves, nothing is connected or filled.
    if (!dlg || !dlg->Shelves())
        return;
    dlg->SetShelfListView(this);
    // The notice code's recommendations and banners; a click opens the item's page.
    if (CNoticeBoard* board = dlg->NoticeBoard()) {
        connect(board, &CNoticeBoard::recommendationsChanged, this,
                [this](const QStringList& rows) {
                    std::vector<std::pair<QString, QString>> items;
                    // Recommendation rows carry no link, so their clicks reach the board through
                    // rowClicked.
                    for (const QString& row : rows) items.emplace_back(row, QString());
                    m_listBestSeller->SetItems(items);
                });
        connect(m_listBestSeller, &CBestSellerListBox::rowClicked, board,
                [board](int row) { board->OpenRecommendation(row); });
        connect(board, &CNoticeBoard::bannersChanged, this, [this, board](int first, int second) {
            // A negative first index means there are no banners to show.
            if (first < 0)
                m_listEvent->Clear();
            else
                m_listEvent->ShowPair(board->BannerFile(first), board->BannerFile(second));
        });
        connect(m_listEvent, &CEventListBox::itemClicked, board,
                [board](int item) { board->OpenBanner(item); });
    }
    // A download, a delete or a refresh changes the counts on the rows.
    if (CThumbnailView* view = dlg->ThumbnailView())
        connect(view, &CThumbnailView::listsCounted, this, &CLayoutLeftDlg::RepaintLists,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    // Queued, so the rows are rebuilt after the shelf change returns, not inside it.
    connect(
        dlg->Shelves(), &CShelves::changed, this,
        [this] {
            RefillShelves();
            SyncMarks();
        },
        Qt::QueuedConnection);
    RefillShelves();
}

void CLayoutLeftDlg::RepaintLists()
{
    for (int k = LIST_LIBRARY; k <= LIST_SHELVES; ++k) List(k)->update();
}

void CLayoutLeftDlg::ClearOtherMarks(int kind)
{
    for (int k = LIST_LIBRARY; k <= LIST_SHELVES; ++k) {
        if (k == kind)
            continue;
        // No chosen row stays behind the mark: a shelf command then has nothing to act on,
        // and the next click on a shelf is a first click, not a rename.
        CTransparentListBox* list = List(k);
        list->SetCurSel(-1);
        list->m_nLastClicked = -1;
        list->Refresh();
    }
}

void CLayoutLeftDlg::SyncMarks()
{
    COrvexBooksReaderDlg* dlg = MainDlg();
    COrvexBooksReaderApp* app = GetTheApp();
    if (!dlg || !app)
        return;
    // The library kind is clamped to 0..2; 5, for example, becomes the shelf list.
    const int kind = std::clamp(app->m_nLibraryKind, 0, 2);
    // The whole library is always row 0; for the other kinds the main window says which row it
    // shows.
    const int row = kind == 0 ? 0 : kind == 1 ? dlg->DownloadListRow() : dlg->ShelfListRow();
    CTransparentListBox* list = List(kind);
    // A row out of range, such as -1, leaves this list as it is, but the other lists are still
    // cleared below.
    if (row >= 0 && row < list->GetCount()) {
        if (list->GetCurSel() != row)
            list->SetCurSel(row);
        list->m_bHighlight = 1;
        list->update();
    }
    ClearOtherMarks(kind);
    m_nCurLibrary = dlg->GetCurSelLibrary();
}

void CLayoutLeftDlg::OnSelectList(int kind, int row)
{
    COrvexBooksReaderDlg* dlg = MainDlg();
    // Rejects unknown kinds, rows outside the list, and a missing main window.
    if (kind < LIST_LIBRARY || kind > LIST_SHELVES || row < 0 || row >= List(kind)->GetCount() ||
        !dlg)
        return;
    // The whole library comes to the front only once it is ready.
    const bool raiseAndScroll = kind != 0 || dlg->m_bLibraryReady;
    if (raiseAndScroll)
        dlg->raise();
    dlg->m_nCurPage = 0;
    // The main window ends any search, empties the selection and shows the list's first page.
    dlg->SelectLibraryList(kind, row);
    if (CHoverButton* b = dlg->FrameButton(1026))
        b->setVisible(true);
    if (CHoverButton* b = dlg->FrameButton(1032))
        b->setVisible(false);
    // The marks follow the main window's resulting choice, not the row passed in.
    SyncMarks();
    if (CThumbnailView* view = dlg->ThumbnailView(); view && raiseAndScroll)
        view->ScrollToTop();
}

void CLayoutLeftDlg::RefillShelves()
{
    COrvexBooksReaderDlg* dlg = MainDlg();
    if (m_bRenaming || !dlg || !dlg->Shelves())
        return;  // the editor's row stays until it ends
    const QStringList names = dlg->Shelves()->Names();
    // The selection, scroll position and last click are saved so the rebuild neither jumps nor
    // turns the next click into a first click.
    const int row = m_listMyFolder->GetCurSel();
    const int top = m_listMyFolder->GetTopIndex();
    const int lastClicked = m_listMyFolder->m_nLastClicked;
    m_listMyFolder->ResetContent();
    // Each name gets one leading space, like the fixed rows; Shelves() trims it off again.
    for (const QString& name : names) m_listMyFolder->AddItem(QStringLiteral(" ") + name, 0, true);
    m_listMyFolder->SetTopIndex(top);
    // The selection comes back only if that row still exists, and the last click comes back with
    // it.
    if (row >= 0 && row < names.size()) {
        m_listMyFolder->SetCurSel(row);
        m_listMyFolder->m_nLastClicked = lastClicked;
    }
}

QStringList CLayoutLeftDlg::Shelves() const
{
    QStringList names;
    for (int i = 0; i < m_listMyFolder->GetCount(); ++i)
        names << m_listMyFolder->GetText(i).trimmed();
    return names;
}

int CLayoutLeftDlg::ShelfCount() const
{
    return m_listMyFolder->GetCount();
}

int CLayoutLeftDlg::SelectedShelfRow() const
{
    return m_listMyFolder->GetCurSel();
}

void CLayoutLeftDlg::OnBnClickedButtonAddFolder()
{
    if (COrvexBooksReaderDlg* dlg = MainDlg())
        dlg->raise();
    // An open editor is committed before the blank row is added.
    for (auto* open : m_listMyFolder->findChildren<CLBEditorWnd*>())
        if (!open->m_bEnded)
            open->EndEdit(true);
    // The new row starts empty; BeginRenameFolder on the last row opens the editor over it.
    m_listMyFolder->AddItem(QString(), 0, false);
    m_bNewShelfRow = true;
    BeginRenameFolder(m_listMyFolder->GetCount() - 1);
}

void CLayoutLeftDlg::BeginRenameFolder(int row)
{
    // One editor at a time: an open one ends as Enter would end it.
    for (auto* open : m_listMyFolder->findChildren<CLBEditorWnd*>())
        if (!open->m_bEnded)
            open->EndEdit(true);
    // The new-row flag is cleared so a later edit is not taken for a new shelf.
    if (row < 0 || row >= m_listMyFolder->GetCount()) {
        m_bNewShelfRow = false;
        return;  // no shelf chosen: nothing to rename
    }
    auto* editor = new CLBEditorWnd(m_listMyFolder);
    m_nRenameRow = row;
    connect(editor, &CLBEditorWnd::ended, this, &CLayoutLeftDlg::OnEditEnded);
    // A failed Edit clears the flag as well; the editor's ended signal is already connected.
    if (!editor->Edit(row)) {
        m_bNewShelfRow = false;
        return;
    }
    editor->setSelection(0, 200);
    // While this is set, RefillShelves leaves the rows alone.
    m_bRenaming = true;
    // The row's own text and badge stay hidden under the editor.
    m_listMyFolder->m_nRenameMark = row;
    m_listMyFolder->repaint();
    update();
}

void CLayoutLeftDlg::OnEditEnded(bool committed, const QString& name)
{
    // Both flags are taken and reset first, so a cancel and a commit both leave no rename state.
    m_bRenaming = false;
    const bool bNew = std::exchange(m_bNewShelfRow, false);
    const int row = std::exchange(m_nRenameRow, -1);
    COrvexBooksReaderDlg* dlg = MainDlg();
    if (committed && dlg) {
        m_strNewFolderName = name;
        if (bNew)
            dlg->CreateShelf(name);
        else
            dlg->RenameShelf(row, name);
    }
    // The rows are the shelves again (a cancelled new row goes, a refused name comes back).
    RefillShelves();
    SyncMarks();
}

void CLayoutLeftDlg::OnMenuFolderDelete()
{
    const int row = m_listMyFolder->GetCurSel();
    COrvexBooksReaderDlg* dlg = MainDlg();
    if (row < 0 || row >= m_listMyFolder->GetCount() || !dlg)
        return;  // no shelf chosen: nothing is asked and nothing deleted
    COrvexBooksReaderApp* app = GetTheApp();
    // Read before DeleteShelf. When kind 2 is the current list, the choice below is skipped.
    const bool shown = app && app->m_nLibraryKind == 2;
    // A delete that returns false leaves the rows and marks untouched.
    if (!dlg->DeleteShelf(row, true))
        return;
    RefillShelves();
    m_nCurLibrary = 0;
    // The first remaining shelf, or the whole library when none is left.
    if (!shown) {
        if (m_listMyFolder->GetCount() > 0)
            OnSelectList(2, 0);
        else
            OnSelectList(0, 0);
    }
    SyncMarks();
}

void CLayoutLeftDlg::LoadShelfMenu(QMenu* into)
{
    // Rename and delete sit in one untitled submenu; their data hold the ids that
    // OnShelfMenuCommand compares.
    QMenu* sub = into->addMenu(QString());
    sub->addAction(QStringLiteral("이름 바꾸기"))->setData(ID_SHELF_RENAME);
    sub->addAction(QStringLiteral("삭제"))->setData(ID_SHELF_DELETE);
}

void CLayoutLeftDlg::OnShelfMenuCommand(int command, int row)
{
    if (row < 0 || row >= m_listMyFolder->GetCount())
        return;
    if (command == ID_SHELF_RENAME)
        BeginRenameFolder(row);  // OnMenuFolderRename
    else if (command == ID_SHELF_DELETE)
        OnMenuFolderDelete();
}

QRect CLayoutLeftDlg::ScreenRect() const
{
    // The shelf list's area in screen coordinates, for matching global pointer positions.
    return QRect(m_listMyFolder->mapToGlobal(QPoint(0, 0)), m_listMyFolder->size());
}

int CLayoutLeftDlg::TopIndex() const
{
    return m_listMyFolder->GetTopIndex();
}

void CLayoutLeftDlg::MarkDropRow(int row)
{
    // The row counts from the list's top row, as the drop command does.
    if (row == m_nDropRow)
        return;
    m_nDropRow = row;
    // The hover is turned off for -1, with the row kept at 0 or above.
    m_listMyFolder->SetDragHover(row >= 0 ? 1 : 0, std::max(row, 0));
}

void CLayoutLeftDlg::OnBnClickedButtonRefresh()
{
    // Not while a refresh works; its animation's last turns after the end do not count.
    if (m_bRefreshing && !m_animStopTimer.isActive())
        return;
    // The probe waits on the network: off this thread.
    RunOffGuiThread(
        this, [] { return QByteArray(lks::net::CheckInternetConnection() != 0 ? "1" : "0"); },
        [this](const QByteArray& online) {
            // Anything but "1" shows the connection error and stops there.
            if (online != "1") {
                ViewerMessageBox(QStringLiteral("인터넷 연결 오류"), QString::fromUtf8(kMainTitle),
                                 lks::platform::MB_OK, MainDlg());
                return;
            }
            COrvexBooksReaderDlg* dlg = MainDlg();
            if (dlg)
                dlg->raise();
            // A refresh while any book downloads is ignored.
            if (dlg && dlg->BookActions()) {
                COrvexBooksReaderApp* app = GetTheApp();
                QStringList keys;
                if (app) {
                    // Keys are copied under the library lock and checked only after it is
                    // released.
                    std::lock_guard<std::recursive_mutex> lock(app->m_csLibrary);
                    // Only library map 0 is checked for downloads.
                    for (const auto& [key, book] : app->m_mapLibrary[0]) keys << key;
                }
                for (const QString& key : keys)
                    if (dlg->BookActions()->IsDownloading(key))
                        return;
            }
            // The main window starts the refresh and its animation (UM_MESSAGE_START_REFRESH).
            if (dlg)
                dlg->OnStartRefresh();
        });
}

void CLayoutLeftDlg::StartRefreshAnimation()
{
    // A pending delayed stop is cancelled so it cannot end this new run.
    m_animStopTimer.stop();
    m_bRefreshing = true;
    m_nAnimFrame = 0;
    m_btnRefresh.hide();
    m_animTimer.start();
    update(188, 11, 18, 18);
    m_listEvent->update();  // the library is not ready while it refreshes
}

void CLayoutLeftDlg::StopRefreshAnimation(int delayMs)
{
    // The delayed stop is armed only while an animation runs. m_bRefreshing stays true until it
    // fires, and OnBnClickedButtonRefresh accepts clicks during that tail.
    if (delayMs > 0) {
        if (m_bRefreshing)
            m_animStopTimer.start(delayMs);
        return;
    }
    m_animStopTimer.stop();
    m_bRefreshing = false;
    m_animTimer.stop();
    m_nAnimFrame = 0;
    update(188, 11, 18, 18);
    m_btnRefresh.show();
}

void CLayoutLeftDlg::OpenLink(const QString& url)
{
    OpenWebLink(url);
}

void CLayoutLeftDlg::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    const int cx = width();
    const int cy = height();
    m_listLibrary->setGeometry(35, 35, cx - 35, 30);
    m_listDownload->setGeometry(35, 81, cx - 35, 60);
    // The shelf list gets the height left above the lower lists, at least 30 pixels: a height of
    // 600 gives 71.
    m_listMyFolder->setGeometry(35, 188, cx - 35, std::max(cy - 529, 30));
    // The two lower lists keep fixed offsets from the bottom edge, at 293 and 147 pixels above it.
    m_listBestSeller->setGeometry(1, cy - 293, cx, 104);
    m_listEvent->setGeometry(3, cy - 147, cx, 136);
}

void CLayoutLeftDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int cx = width();
    const int cy = height();
    p.fillRect(rect(), Ref(0xF5F5F5));
    auto etched = [&](int x, int y, int len) {
        p.fillRect(x, y, len, 1, Ref(0xC0C0C0));
        p.fillRect(x, y + 1, len, 1, Qt::white);
    };
    etched(38, 73, cx - 43);
    etched(4, 149, cx);
    // These separators follow the bottom edge, like the lower lists in resizeEvent.
    etched(4, cy - 328, cx);
    etched(4, cy - 184, cx);
    p.drawImage(10, cy - 313, LoadPngResource(201));
    p.drawImage(10, cy - 170, LoadPngResource(200));
    // The animation's frame stands behind the refresh button, its first frame at rest.
    p.drawImage(188, 11, LoadBitmapResource(274 + m_nAnimFrame));
}

void CLayoutLeftDlg::keyPressEvent(QKeyEvent* e)
{
    // Esc, Enter and Alt+F4 never close the pane.
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter ||
        (e->key() == Qt::Key_F4 && (e->modifiers() & Qt::AltModifier))) {
        e->accept();
        return;
    }
    // Any other key gets QDialog's default handling.
    QDialog::keyPressEvent(e);
}

void CLayoutLeftDlg::mousePressEvent(QMouseEvent* e)
{
    COrvexBooksReaderDlg* dlg = MainDlg();
    // The main window is not raised while it flags a shelf rename.
    if (dlg && !dlg->m_bShelfRenaming)
        dlg->raise();
    QDialog::mousePressEvent(e);
}

void CLayoutLeftDlg::OnMouseWheel(int delta)
{
    COrvexBooksReaderDlg* dlg = MainDlg();
    CThumbnailView* view = dlg ? dlg->ThumbnailView() : nullptr;
    if (!view)
        return;
    // A positive delta lowers the position: 120 moves it from 500 to 380. The result is then
    // stored for the current window state.
    view->SetVScrollPos(view->VScrollPos() - delta);
    (dlg->m_bMaximized ? dlg->m_nScrollPosMaximized : dlg->m_nScrollPos) = view->VScrollPos();
}

void CLayoutLeftDlg::wheelEvent(QWheelEvent* e)
{
    // The wheel over the pane scrolls the bookshelf.
    OnMouseWheel(e->angleDelta().y());
    // Accepted so the turn does not go on to the parent.
    e->accept();
}
