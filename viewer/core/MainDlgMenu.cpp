// The main window's menus and commands: the main menu behind the menu button, the table of
// command ids with the work of each, the exit confirmation and the search box's keys.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFutureWatcher>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QWindow>
#include <QtConcurrent/QtConcurrentRun>

#include "common/controls/AboutBoxEx.h"
#include "common/controls/HoverButton.h"
#include "common/controls/KitHooks.h"
#include "common/controls/SkinEdit.h"
#include "common/controls/SkinMenu.h"
#include "common/controls/ThemeListCtrl.h"
#include "common/net/Connectivity.h"
#include "common/net/ProcessControl.h"
#include "platform/GuiBridge.h"
#include "platform/MessageBox.h"
#include "platform/ShellOpen.h"
#include "viewer/core/BookActions.h"
#include "viewer/core/MainDlgLibraryHost.h"
#include "viewer/core/Notices.h"
#include "viewer/core/OrvexBooksReaderApp.h"
#include "viewer/core/OrvexBooksReaderDlg.h"
#include "viewer/core/Shelves.h"
#include "viewer/core/ViewerIds.h"
#include "viewer/core/ViewerMessageBox.h"
#include "viewer/core/ViewerTexts.h"
#include "viewer/core/WorkerStop.h"
#include "viewer/windows/LayoutLeftDlg.h"
#include "viewer/windows/LayoutTopDlg.h"
#include "viewer/windows/LibraryLayout.h"
#include "viewer/windows/RefreshDlg.h"
#include "viewer/windows/SettingLogoDlg.h"
#include "viewer/windows/SpinDlg.h"
#include "viewer/windows/ThumbnailView.h"

using namespace lks::viewer;

namespace {

const char* const kExitText =
    "PC뷰어를 종료 하시겠습니까?\n\n\n공공장소(PC방, 도서관 등)에서 사용 중이었다면 반드시 \n"
    "등록해지 후 종료하시기 바랍니다. (menu->등록해지)";
const char* const kTextNoBrowser =
    "웹 브라우저를 실행할 수 없습니다.\n기본 웹 브라우저 설정을 확인해 주세요.";
const char* const kTextRefreshOffline = "네트워크 오류로 구매목록을 동기화할 수 없습니다.";
const char* const kTextSelectToAdd = "책을 선택 후 추가 해 주세요.";
const char* const kTextAlreadyOnShelf = "이미 등록된 책 입니다.";
const char* const kTextBusy = "잠시만 기다려 주세요...";

QString Caption()
{
    return QString::fromUtf8(kMainTitle);
}

// The search box's keys and messages, the notice ticker and the panes' buttons reach the
// window through the kit's hooks.
class CMainDlgKitHooks : public lks::kit::CKitHooks {
public:
    explicit CMainDlgKitHooks(COrvexBooksReaderDlg* dlg) : m_pDlg(dlg) {}

    void SearchMessage(int message) override
    {
        if (message == UM_MESSAGE_SEARCH_FOCUS)
            m_pDlg->OnSearchFocus();
        else if (message == UM_MESSAGE_SEARCH_KILLFOCUS)
            m_pDlg->OnSearchKillFocus();
        // Changes of the text come from the box's own change signal.
    }
    void SearchEnter() override
    {
        m_pDlg->m_strSelectedKey.clear();
        m_pDlg->OnMainCommand(1026);
    }
    void SearchClear() override { m_pDlg->OnMainCommand(1032); }
    QWidget* MainWindow() const override { return m_pDlg; }
    void BringMainWindowToFront() override
    {
        // Never over a question or dialog the user has to answer first.
        if (!QApplication::activeModalWidget())
            m_pDlg->raise();
    }
    int NoticeCount() const override
    {
        return m_pDlg->NoticeBoard() ? m_pDlg->NoticeBoard()->NoticeCount() : 0;
    }
    QString CurrentNoticeLink() const override
    {
        return m_pDlg->NoticeBoard() ? m_pDlg->NoticeBoard()->NoticeLink() : QString();
    }
    int BookDownloadState(const QString& key) const override
    {
        if (!m_pDlg->BookActions() || key.isEmpty())
            return lks::kit::BOOK_UNKNOWN;
        const SBookViewState state = m_pDlg->BookActions()->ViewState(key);
        if (state.bDownloading)
            return lks::kit::BOOK_DOWNLOADING;
        return state.bDownloaded ? lks::kit::BOOK_DOWNLOADED : lks::kit::BOOK_WAITING;
    }
    // Enter on a hover button: the right pane's keys see it first.
    void RightPaneEnterKey() override
    {
        if (CThumbnailView* view = m_pDlg->ThumbnailView())
            view->EnterFromButton();
    }
    void LeftPaneRefresh() override
    {
        if (CLayoutLeftDlg* left = CLayoutLeftDlg::Instance())
            left->OnBnClickedButtonRefresh();
    }
    void RepaintLeftPane() override
    {
        if (CLayoutLeftDlg* left = CLayoutLeftDlg::Instance())
            left->update();
    }
    void SetShelfRenaming(bool on) override { m_pDlg->m_bShelfRenaming = on; }
    void SetLeftPaneRenaming(bool on) override
    {
        if (CLayoutLeftDlg* left = CLayoutLeftDlg::Instance())
            left->m_bRenaming = on;
    }
    int ShelfCount() const override
    {
        CLayoutLeftDlg* left = CLayoutLeftDlg::Instance();
        return left ? left->ShelfCount() : 0;
    }
    QString ShelfKey(int index) const override
    {
        const QStringList keys = m_pDlg->Shelves() ? m_pDlg->Shelves()->Keys() : QStringList();
        return index >= 0 && index < keys.size() ? keys[index] : QString();
    }
    void SetNewShelfName(const QString& name) override
    {
        if (CLayoutLeftDlg* left = CLayoutLeftDlg::Instance())
            left->m_strNewFolderName = name;
    }
    // The shelves are written when the editor's end reaches the left pane.
    void WriteAndReloadShelves() override {}
    // The left pane's lists: the counts on their rows, the shelf menu and the wheel.
    int BookListCount(int list) const override
    {
        COrvexBooksReaderApp* app = GetTheApp();
        if (!app)
            return 0;
        std::lock_guard<std::recursive_mutex> lock(app->m_csLibrary);
        return int(app->m_mapLibrary.ListSize(list));
    }
    int DownloadedBookCount() const override { return BookListCount(1); }
    int CurrentListKind() const override { return GetTheApp() ? GetTheApp()->m_nLibraryKind : 0; }
    bool ShelfRenaming() const override { return m_pDlg->m_bShelfRenaming; }
    void BookshelfWheel(int delta) override
    {
        if (CLayoutLeftDlg* left = CLayoutLeftDlg::Instance())
            left->OnMouseWheel(delta);
    }
    bool LoadMenuResource(int id, QMenu* into) override
    {
        if (id == lks::kit::IDR_THEME_MENU) {
            CLayoutTopDlg::LoadMenuResource(into);
            return true;
        }
        if (id != lks::kit::IDR_SHELF_MENU)
            return false;
        CLayoutLeftDlg::LoadShelfMenu(into);
        return true;
    }

private:
    COrvexBooksReaderDlg* m_pDlg;
};

struct SMenuItem {
    int id;  // 0: separator; -1: sub-menu start; -2: sub-menu end
    const char* text;
};

// The main menu, item by item; sub-menus open with -1 and close with -2.
const SMenuItem kMainMenu[] = {
    {-1, "내 서재    "},
    {32805, "선택된 책 삭제"},
    {32806, "선택된 책 다운로드"},
    {32867, "책 전체 다운로드"},
    {32880, "서재 목록 업데이트"},
    {-2, nullptr},
    {0, nullptr},
    {-1, "내 책장    "},
    {32824, "새 책장"},
    {32825, "책장 이름 바꾸기"},
    {32826, "책장 삭제"},
    {-1, "내 책장에 추가    "},
    {-2, nullptr},
    {-2, nullptr},
    {0, nullptr},
    {-1, "보기    "},
    {32808, "책장형으로 보기"},
    {32809, "목록형으로 보기"},
    {0, nullptr},
    {-1, "정렬    "},
    {32810, "최근 읽은 순서"},
    {32900, "최근 구매 순서"},
    {32812, "제목"},
    {32901, "저자"},
    {-2, nullptr},
    {-2, nullptr},
    {0, nullptr},
    {-1, "eBook store    "},
    {32814, "공지사항"},
    {32815, "store 바로가기"},
    {32881, "My eBook 바로가기"},
    {32816, "선택된 책 리뷰쓰기"},
    {-2, nullptr},
    {0, nullptr},
    {-1, "설정    "},
    {-1, "개인정보 동기화    "},
    {32820, "PC로 동기화"},
    {32821, "서버로 동기화"},
    {-2, nullptr},
    {0, nullptr},
    {32822, "업데이트"},
    {32823, "텍스트 로고 설정"},
    {-2, nullptr},
    {0, nullptr},
    {32827, "등록해지"},
    {0, nullptr},
    {32902, "사용안내"},
    {1062, "프로그램 정보"},
    {0, nullptr},
    {32807, "프로그램 종료"},
};

const QString kAddToShelfName = QStringLiteral("addToShelf");

}  // namespace

void COrvexBooksReaderDlg::CreateMenuControl()
{
    if (!m_pKitHooks) {
        m_pKitHooks = new CMainDlgKitHooks(this);
        lks::kit::SetKitHooks(m_pKitHooks);
    }
    if (CLayoutLeftDlg* left = CLayoutLeftDlg::Instance())
        left->AttachToMainWindow(this);
    if (m_pMainMenu)
        return;
    // The top bar's menus and buttons send the same commands.
    if (CLayoutTopDlg* top = CLayoutTopDlg::Instance())
        connect(top, &CLayoutTopDlg::command, this, &COrvexBooksReaderDlg::OnMainCommand);
    m_pMainMenu = new QMenu(this);
    std::vector<QMenu*> stack{m_pMainMenu};
    for (const SMenuItem& item : kMainMenu) {
        QMenu* menu = stack.back();
        if (item.id == 0) {
            menu->addSeparator();
        } else if (item.id == -1) {
            QMenu* sub = menu->addMenu(QString::fromUtf8(item.text));
            if (QString::fromUtf8(item.text).startsWith(QStringLiteral("내 책장에 추가")))
                sub->setObjectName(kAddToShelfName);
            stack.push_back(sub);
        } else if (item.id == -2) {
            stack.pop_back();
        } else {
            QAction* a = menu->addAction(QString::fromUtf8(item.text));
            a->setData(item.id);
            const int id = item.id;
            connect(a, &QAction::triggered, this, [this, id] { OnMainCommand(id); });
        }
    }
}

void COrvexBooksReaderDlg::FillAddToShelfMenu(const QStringList& shelves)
{
    if (!m_pMainMenu)
        return;
    QMenu* menu = m_pMainMenu->findChild<QMenu*>(kAddToShelfName);
    if (!menu)
        return;
    menu->clear();
    for (int row = 0; row < shelves.size() && row <= ID_ADD_TO_FOLDER_LAST - ID_ADD_TO_FOLDER_FIRST;
         ++row) {
        // Shelf names carry four blanks, as the menu's other sub-menu titles do.
        QAction* a = menu->addAction(shelves[row] + QStringLiteral("    "));
        const int id = ID_ADD_TO_FOLDER_FIRST + row;
        a->setData(id);
        connect(a, &QAction::triggered, this, [this, id] { OnMainCommand(id); });
    }
}

void COrvexBooksReaderDlg::TrackMainMenu()
{
    lks::kit::CHoverButton* button = FrameButton(1031);
    if (!button || !m_pMainMenu)
        return;
    // "내 책장에 추가" lists the shelves as they are now.
    FillAddToShelfMenu(m_pShelves ? m_pShelves->Names() : QStringList());
    lks::kit::SkinMenuPoolCount = 0;
    lks::kit::CSkinMenu menu(this);
    menu.LoadFromMenu(m_pMainMenu);
    emit menuShown(&menu);
    menu.exec(button->mapToGlobal(QPoint(0, button->height())));
}

void COrvexBooksReaderDlg::OnMainCommand(int id)
{
    if (id >= ID_ADD_TO_FOLDER_FIRST && id <= ID_ADD_TO_FOLDER_LAST) {
        OnMenuAddToFolder(id);
        return;
    }
    CLayoutLeftDlg* left = CLayoutLeftDlg::Instance();
    switch (id) {
        case 1017:
            showMinimized();
            break;
        case 1018:
            showNormal();
            break;
        case 1019:
            showMaximized();
            break;
        case 1020:
        case 32807:
            OnMenuExit();
            break;
        case 1021:
        case ID_VIEW_REPORT:
            OnBnClickedButtonSwitchReport();
            break;
        case 1022:
        case ID_VIEW_SHELF:
            OnBnClickedButtonSwitchView();
            break;
        case 1026:
            OnBnClickedButtonSearch();
            break;
        case 1032:
            OnBnClickedButtonSearchClear();
            break;
        case 1030:
            ShowSortMenu();
            break;
        case 1031:
            TrackMainMenu();
            break;
        case 1034: {
            // The filter reads "eBook Files (*.epub;*.pdf)"; the hidden second list is the one
            // Qt matches with (it splits patterns at blanks, not at semicolons).
            const QString path = QFileDialog::getOpenFileName(
                this, QString(), QDir::homePath(),
                QStringLiteral("eBook Files (*.epub;*.pdf) (*.epub *.pdf)"), nullptr,
                QFileDialog::HideNameFilterDetails);
            if (!path.isEmpty() && m_pBookActions)
                m_pBookActions->OpenLocalFile(path);
            break;
        }
        case 1035:
            OnOpenSelectedBook();
            break;
        case 1027:
        case 32815:
            OnMenuStore();
            break;
        case 32881:
            OpenWebPage(InterfaceAddress(QStringLiteral("PCVIEWER_0041")));
            break;
        case 32902:
            OpenWebPage(InterfaceAddress(QStringLiteral("PCVIEWER_0042")));
            break;
        case 32814:
            OnMenuNotice();
            break;
        case 1062:
            OnMenuAbout();
            break;
        case 32880:
            OnMenuMybookRefresh();
            break;
        case 32824:
            if (left)
                left->OnBnClickedButtonAddFolder();
            break;
        case 32825:
            if (left)
                left->BeginRenameFolder(left->SelectedShelfRow());
            break;
        case 32826:
            if (left)
                left->OnMenuFolderDelete();
            break;
        case 32820:
            OnMenuSyncToPC();
            break;
        case 32821:
            OnMenuSyncToServer();
            break;
        case 32822:
            OnMenuUpdate();
            break;
        case 32823:
            OnMenuOption();
            break;
        case 32827:
            OnMenuMybookLogout();
            break;
        default:
            OnLibraryCommand(id);
            break;
    }
}

bool COrvexBooksReaderDlg::OpenWebPage(const QString& url)
{
    // A code missing from the interface table opens nothing.
    if (url.trimmed().isEmpty())
        return false;
    if (lks::platform::ShellOpenUrl(url))
        return true;
    ViewerMessageBox(QString::fromUtf8(kTextNoBrowser), Caption(), lks::platform::MB_OK, this);
    return false;
}

void COrvexBooksReaderDlg::ShowBusy(bool bShow)
{
    ShowSpinWindow(this, bShow && isVisible(), QString::fromUtf8(kTextBusy));
}

QRect lks::viewer::SpinWindowRect(const QRect& ownerWindow, const QSize& client)
{
    const int x = ownerWindow.left() + client.width() / 2 - 108;
    const int y = int(ownerWindow.top() + client.height() / 2.0 - 24.5);
    return QRect(x, y, 216, 49);
}

void COrvexBooksReaderDlg::ShowSpinWindow(QWidget* pOwner, bool bShow, const QString& strText)
{
    CSpinDlg* spin = CSpinDlg::Instance();
    if (!spin)
        return;
    if (!bShow) {
        spin->hide();
        return;
    }
    spin->SetText(strText);
    const QWidget* owner = pOwner ? pOwner : this;
    // A window manager that places a transient window itself centres it on this owner, not on
    // whichever window was active last (a message box that just closed).
    spin->winId();
    if (QWindow* handle = spin->windowHandle(); handle && owner->window()->windowHandle())
        handle->setTransientParent(owner->window()->windowHandle());
    // The owner's place as the window system has it: a window maximised by the window manager
    // may still report the place it had before.
    const QRect rect =
        SpinWindowRect(QRect(owner->mapToGlobal(QPoint(0, 0)), owner->size()), owner->size());
    spin->setGeometry(rect);
    spin->show();
    spin->raise();
}

void COrvexBooksReaderDlg::RunBookCommand(const char* name, std::function<void()> fn)
{
    if (!m_pLibraryHost)
        return;
    m_pLibraryHost->StartWorker(name, [fn = std::move(fn)](const std::atomic<bool>& stop) {
        CWorkerStopScope scope(stop);
        fn();
    });
}

void COrvexBooksReaderDlg::OnMenuExit()
{
    if (m_bEnded)
        return;
    if (ViewerMessageBox(QString::fromUtf8(kExitText), Caption(), lks::platform::MB_OKCANCEL,
                         this) != lks::platform::IDOK)
        return;
    m_bExitConfirmed = true;
    hide();
    // Readers first: each is asked to close (it saves its page), and what is left after the
    // bounded wait is ended. The wait runs off this thread so queued work keeps moving.
    QFutureWatcher<int> watcher;
    QEventLoop loop;
    connect(&watcher, &QFutureWatcher<int>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run([] {
        return lks::net::CloseThenTerminateProcessByName(
            QString::fromLatin1(lks::net::kReaderImageName));
    }));
    if (!watcher.isFinished())
        loop.exec();
    close();
}

void COrvexBooksReaderDlg::CloseFromOutside()
{
    // Any question still open is answered as Cancel: nothing it asked for happens.
    lks::platform::EndEverythingOpen(this);
    m_bExitConfirmed = true;
    close();
}

void COrvexBooksReaderDlg::OnMenuAbout()
{
    CAboutBoxEx about(this);
    about.exec();
}

void COrvexBooksReaderDlg::OnMenuOption()
{
    GetUserOptionParseXML(m_strOptionPath);
    CSettingLogoDlg dlg(
        m_mapUserOption,
        [this] {
            UpdateTextLogo();
            update(0, 0, width(), 67);
            SetUserOptionXML();
        },
        this);
    dlg.exec();
}

void COrvexBooksReaderDlg::OnMenuMybookRefresh()
{
    // The probe waits on the network: off this thread, with the waiting window.
    RunBookCommand("OnMenuMybookRefresh", [this] {
        lks::platform::GuiPost([this] { ShowBusy(true); });
        const bool online = lks::net::CheckInternetConnection() != 0;
        lks::platform::GuiPost([this] { ShowBusy(false); });
        if (!online) {
            ViewerMessageBox(QString::fromUtf8(kTextRefreshOffline), Caption(),
                             lks::platform::MB_OK, this);
            return;
        }
        WriteLog(
            QStringLiteral("COrvexBooksReaderDlg::OnMenuMybookRefresh::THEAPP->"
                           "m_pLayoutLeftDlg->OnBnClickedButtonRefresh()"));
        lks::platform::GuiPost([] {
            if (CLayoutLeftDlg* left = CLayoutLeftDlg::Instance())
                left->OnBnClickedButtonRefresh();
        });
    });
}

void COrvexBooksReaderDlg::OnBnClickedButtonSearch()
{
    if (!m_pSearchEdit)
        return;
    const QString text = m_pSearchEdit->GetText().trimmed();
    m_strSearch = text;
    if (text.isEmpty())
        return;
    // The list filtered by the box's text again, from its top; not a change of the text.
    m_bSearching = true;
    if (CThumbnailView* view = ThumbnailView())
        view->SetSearch(true, text);
    OnRefreshLibrary(true);
}

void COrvexBooksReaderDlg::OnSearchFocus()
{
    WriteLog(QStringLiteral("COrvexBooksReaderDlg::OnSearchFocus"));
    // The box shows its cue as a placeholder: there is no cue text to take out of it.
    if (m_pSearchEdit)
        m_strSearch = m_pSearchEdit->GetText().trimmed();
    m_bSearching = true;
    CThumbnailView* view = ThumbnailView();
    if (!view)
        return;
    view->ScrollToTop();
    if (view->IsReady())
        view->RecalButtonPos(false);
}

void COrvexBooksReaderDlg::OnSearchKillFocus()
{
    // Typing goes on to the window's buttons, not into a box that was left.
    if (lks::kit::CHoverButton* store = FrameButton(1027))
        store->setFocus(Qt::OtherFocusReason);
    if (m_pSearchEdit && m_pSearchEdit->GetText().trimmed().isEmpty())
        m_bSearching = false;
    // A list longer than one page has its pager back.
    CThumbnailView* view = ThumbnailView();
    if (view && view->Pager() && view->ListCount() > kBooksPerPage) {
        view->Pager()->raise();
        view->Pager()->show();
    }
}

void COrvexBooksReaderDlg::StartLeftPaneAnimation()
{
    if (CLayoutLeftDlg* left = CLayoutLeftDlg::Instance())
        left->StartRefreshAnimation();
}

void COrvexBooksReaderDlg::StopLeftPaneAnimation(int delayMs)
{
    if (CLayoutLeftDlg* left = CLayoutLeftDlg::Instance())
        left->StopRefreshAnimation(delayMs);
}
