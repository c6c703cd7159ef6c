// The library manager's menus, panes and commands as a signed-in user meets them against the
// store simulator: every command from the main menu, the top bar and the keyboard, the left
// pane's lists and shelves, the list pane, the download-error list, and the book commands that
// wait on the network without blocking the window.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <set>

#include "LibraryProgramFixture.h"
#include "common/controls/AboutBoxEx.h"
#include "common/controls/KitHooks.h"
#include "common/controls/KitResources.h"
#include "common/controls/LBEditorWnd.h"
#include "common/controls/SkinEdit.h"
#include "common/controls/SystemMenu.h"
#include "common/controls/ThemeMenu.h"
#include "platform/PowerEvents.h"
#include "viewer/core/Notices.h"
#include "viewer/core/Shelves.h"
#include "viewer/windows/LayoutTopDlg.h"
#include "viewer/windows/LogoutDlg.h"
#include "viewer/windows/MsgBox.h"
#include "viewer/windows/SettingLogoDlg.h"
#include "viewer/windows/TransparentBook.h"

using namespace signintest;
using namespace lks::viewer;
using lks::kit::CTransparentListBox;
using lks::platform::IDCANCEL;
using lks::platform::IDOK;

namespace {

// Types text as an input method hands it over: Hangul arrives as committed syllables.
void TypeText(QWidget* w, const QString& text)
{
    for (const QChar ch : text) {
        QInputMethodEvent e;
        e.setCommitString(QString(ch));
        QApplication::sendEvent(w, &e);
    }
}

// Counts the paints a widget gets.
struct PaintCounter : QObject {
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++count;
        return false;
    }
    int count = 0;
};

// Sends a mouse event with the given buttons to w at a screen point.
void SendMouse(QWidget* w, QEvent::Type type, const QPoint& global, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent ev(type, QPointF(w->mapFromGlobal(global)), QPointF(global), button, buttons,
                   Qt::NoModifier);
    QApplication::sendEvent(w, &ev);
}

// Message boxes recorded and answered by their text (OK unless told otherwise).
class ScriptedBoxes {
public:
    ScriptedBoxes()
    {
        lks::platform::SetMessageBoxHandler(
            [this](const QString&, const QString& text, unsigned, QWidget*) {
                std::function<int(const QString&)> answer;
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_texts << text;
                    answer = m_answer;
                }
                return answer ? answer(text) : int(IDOK);
            });
    }
    ~ScriptedBoxes() { lks::platform::SetMessageBoxHandler({}); }
    void Answer(std::function<int(const QString&)> fn)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answer = std::move(fn);
    }
    QStringList Texts()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_texts;
    }
    bool Has(const QString& text) { return Texts().contains(text); }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_texts.clear();
    }

private:
    std::mutex m_mutex;
    QStringList m_texts;
    std::function<int(const QString&)> m_answer;
};

// The action of a menu (and its sub-menus) that carries a command id.
QAction* FindAction(QMenu* menu, int id)
{
    for (QAction* a : menu->actions()) {
        if (a->menu()) {
            if (QAction* found = FindAction(a->menu(), id))
                return found;
        } else if (a->data().toInt() == id) {
            return a;
        }
    }
    return nullptr;
}

// Closes the next modal dialog of type T that opens (and records that it did).
template <class T>
void CloseNextModal(bool* pSeen)
{
    QTimer::singleShot(50, [pSeen] {
        if (auto* dlg = qobject_cast<T*>(QApplication::activeModalWidget())) {
            *pSeen = true;
            dlg->reject();
        } else {
            CloseNextModal<T>(pSeen);
        }
    });
}

class LibraryWindows : public LibraryProgram {
protected:
    void SetUp() override
    {
        // Each test starts from a new user: nothing downloaded by an earlier test of the run.
        QDir(DataRoot()).removeRecursively();
        LibraryProgram::SetUp();
        SetRegValue(QStringLiteral("WriteLog"), QStringLiteral("true"));
    }
    int CountRequests(const QString& pathOrCode)
    {
        int n = 0;
        for (const auto& r : m_sim.Requests())
            if (r.code == pathOrCode || r.path == pathOrCode)
                ++n;
        return n;
    }
    QStringList OpenedUrls()
    {
        QFile f(lks::platform::SystemRoot() + "/urls.log");
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    // A book of the page that is not downloaded (an EPUB without a download limit).
    QString FreshBook()
    {
        for (const QString& key : View()->PageKeys()) {
            const ST_CONTENT_INFO& b = m_pApp->m_mapLibrary[0][key];
            if (b.downCntPolicy == 0 && !m_pDlg->BookActions()->HasDownloadInfo(key) &&
                !m_pDlg->BookActions()->IsDownloading(key))
                return key;
        }
        return {};
    }
    void Select(const QString& key)
    {
        CTransparentStatic* tile = View()->TileOfKey(key);
        ASSERT_NE(tile, nullptr);
        QTest::mouseClick(tile->Book(), Qt::LeftButton, {}, QPoint(70, 90));
        ASSERT_EQ(m_pDlg->m_strSelectedKey, key);
    }
    void Download(const QString& key)
    {
        Select(key);
        m_pDlg->BookActions()->SetNoOpenAfterDownload(true);
        m_pDlg->OnMainCommand(ID_MENU_MYBOOK_DOWNLOAD);
        WAIT_TRUE(m_pDlg->BookActions()->HasDownloadInfo(key) &&
                  !m_pDlg->BookActions()->IsDownloading(key));
    }
    CLayoutLeftDlg* Left() { return m_pApp->m_pLayoutLeftDlg; }
    // Clicks a row of one of the left pane's lists.
    void ClickRow(lks::kit::CTransparentListBox* list, int row)
    {
        list->EnsureVisible(row);
        QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(40, list->GetRowRect(row).top + 15));
        QApplication::processEvents();
    }
    // The shelf-name editor open over the shelf list, if any.
    lks::kit::CLBEditorWnd* OpenEditor()
    {
        for (auto* e : Left()->m_listMyFolder->findChildren<lks::kit::CLBEditorWnd*>())
            if (!e->m_bEnded)
                return e;
        return nullptr;
    }
    // Right-clicks a shelf row and chooses item `index` of the menu that opens.
    void ChooseInShelfMenu(int row, int index)
    {
        lks::kit::CTransparentListBox* list = Left()->m_listMyFolder;
        bool chosen = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            poll.stop();
            menu->setActiveAction(menu->actions().value(index));
            QTest::keyClick(menu, Qt::Key_Return);
            chosen = true;
        });
        poll.start();
        list->EnsureVisible(row);
        QTest::mouseClick(list, Qt::RightButton, {}, QPoint(40, list->GetRowRect(row).top + 15));
        poll.stop();
        QApplication::processEvents();
        EXPECT_TRUE(chosen);
    }
    // Ends every shelf-name editor of the left pane as Enter would.
    void EndEditors()
    {
        for (auto* e : Left()->m_listMyFolder->findChildren<lks::kit::CLBEditorWnd*>())
            if (!e->m_bEnded)
                e->EndEdit(true);
        QApplication::processEvents();
    }
    // Runs open, and chooses the item of a command in the menu that sender's menuShown signal
    // announces; false when that menu has no such item.
    template <class Sender>
    bool ChooseWhenShown(Sender* sender, void (Sender::*menuShown)(QMenu*), int id,
                         const std::function<void()>& open)
    {
        bool chosen = false;
        auto conn = QObject::connect(sender, menuShown, m_pDlg.get(), [&](QMenu* shown) {
            QTimer::singleShot(0, shown, [&, shown] {
                QAction* a = FindAction(shown, id);
                chosen = a != nullptr;
                shown->close();
                if (a)
                    a->trigger();
            });
        });
        open();
        QObject::disconnect(conn);
        return chosen;
    }
    // Opens the main menu with its button and chooses the item of a command.
    bool ChooseFromMainMenu(int id)
    {
        return ChooseWhenShown(m_pDlg.get(), &COrvexBooksReaderDlg::menuShown, id, [this] {
            QTest::mouseClick(m_pDlg->FrameButton(1031), Qt::LeftButton);
        });
    }
    // Opens the window menu with open and chooses the item of a command.
    bool ChooseFromWindowMenu(int id, const std::function<void()>& open)
    {
        return ChooseWhenShown(m_pDlg->SystemMenu(), &lks::kit::CSystemMenu::menuShown, id, open);
    }
    CReportDlg* Report() { return m_pApp->m_pReportDlg; }
};

}  // namespace

TEST_F(LibraryWindows, EveryMenuCommandReachesItsHandlerFromMenuTopBarAndKeys)
{
    ScriptedBoxes boxes;
    StartSignedIn(QStringLiteral("0"));
    QMenu* menu = m_pDlg->MainMenu();
    ASSERT_NE(menu, nullptr);
    CLayoutTopDlg* top = m_pApp->m_pLayoutTopDlg;
    ASSERT_NE(top, nullptr);
    ASSERT_FALSE(FreshBook().isEmpty());

    // How each command is reached: the main menu's item, the top bar's menu item, or a key.
    enum Via { MAIN_MENU, TOP_BAR };
    struct Case {
        int id;
        const char* shows;  // what it does, for the trace
        std::function<void()> before;
        std::function<bool()> done;
    };
    const auto sortIs = [this](int mode, const char* stored) {
        return View()->SortMode() == mode &&
               m_pDlg->m_mapUserOption[QStringLiteral("sort")] == QLatin1String(stored);
    };
    const auto boxShown = [&boxes](const char* text) {
        return [&boxes, text] { return boxes.Has(QString::fromUtf8(text)); };
    };
    const auto urlOpened = [this](const char* code) {
        return [this, code] {
            const QString url = m_pDlg->InterfaceAddress(QString::fromLatin1(code));
            return !url.isEmpty() && OpenedUrls().contains(url);
        };
    };
    bool aboutSeen = false, logoSeen = false, logoutSeen = false;
    int updates = 0;
    int shelves = 0;  // before the new one (synchronising to the PC may bring the store's)
    QObject::connect(m_pDlg.get(), &COrvexBooksReaderDlg::updateChecked, m_pDlg.get(),
                     [&updates] { ++updates; });
    std::vector<Case> cases = {
        {32805, "delete without a book", [this] { m_pDlg->m_strSelectedKey.clear(); },
         boxShown("책을 선택 후 삭제 해 주세요.")},
        {32806, "download the selected book",
         [&] {
             Select(FreshBook());  // one not downloaded by an earlier round
             m_pDlg->BookActions()->SetNoOpenAfterDownload(true);
         },
         [this] { return CountRequests(QStringLiteral("/ebook/download.do")) > 0; }},
        {32867, "download all asks first",
         [&boxes] {
             boxes.Answer([](const QString& t) {
                 return t == QStringLiteral("다운로드 하시겠습니까?") ? int(IDCANCEL) : int(IDOK);
             });
         },
         boxShown("다운로드 하시겠습니까?")},
        {32824, "a new shelf", [&] { shelves = Left()->ShelfCount(); },
         [&] { return Left()->ShelfCount() == shelves + 1; }},
        {32825, "rename the shelf",
         [this] {
             EndEditors();
             Left()->OnSelectList(2, 0);
         },
         [this] { return Left()->m_bRenaming; }},
        {32826, "delete the shelf (the shown one)",
         [this] {
             EndEditors();
             Left()->OnSelectList(2, 0);
         },
         [&] { return Left()->ShelfCount() == shelves; }},
        {32809, "list view", {}, [this] { return !m_pDlg->m_bShelfView && Report()->isVisible(); }},
        {32808, "bookshelf view", {}, [this] { return m_pDlg->m_bShelfView; }},
        {32812, "sort by title", {}, [=] { return sortIs(SORT_TITLE, "2"); }},
        {32901, "sort by author", {}, [=] { return sortIs(SORT_AUTHOR, "3"); }},
        {32900, "sort by purchase", {}, [=] { return sortIs(SORT_RECENT_BUY, "1"); }},
        {32810, "sort by reading", {}, [=] { return sortIs(SORT_RECENT_READ, "0"); }},
        {32815, "store page", {}, urlOpened("PCVIEWER_0035")},
        {32881, "my eBook page", {}, urlOpened("PCVIEWER_0041")},
        {32816, "review without a book", [this] { m_pDlg->m_strSelectedKey.clear(); },
         boxShown("책을 선택 후 사용 해 주세요.")},
        {32902, "guide page", {}, urlOpened("PCVIEWER_0042")},
        {32823, "text-logo dialog", [&] { CloseNextModal<CSettingLogoDlg>(&logoSeen); },
         [&] { return logoSeen; }},
        {1062, "about box", [&] { CloseNextModal<CAboutBoxEx>(&aboutSeen); },
         [&] { return aboutSeen; }},
        {32880,
         "refresh the purchase list",
         {},
         [this] { return CountRequests(QStringLiteral("PCVIEWER_0001")) > 0; }},
        {32814, "notice page",
         [this] { WAIT_TRUE(m_pDlg->NoticeBoard() && m_pDlg->NoticeBoard()->NoticeCount() > 0); },
         [this] {
             const QString link = m_pDlg->NoticeBoard()->NoticeLink();
             return !link.isEmpty() && OpenedUrls().contains(link);
         }},
        {32820, "synchronise to the PC", [this] { m_pDlg->ClearLastSyncResult(); },
         [&] {
             return boxes.Has(QStringLiteral("PC로 동기화 하시겠습니까?")) &&
                    !m_pDlg->LastSyncResult().isEmpty() && boxes.Has(m_pDlg->LastSyncResult());
         }},
        {32821, "synchronise to the server", [this] { m_pDlg->ClearLastSyncResult(); },
         [&] {
             return boxes.Has(QStringLiteral("서버로 동기화 하시겠습니까?")) &&
                    !m_pDlg->LastSyncResult().isEmpty() &&
                    CountRequests(QStringLiteral("PCVIEWER_0031")) > 0;
         }},
        {32822, "update check", [&] { updates = 0; },
         [&] { return updates > 0 && CountRequests(QStringLiteral("PCVIEWER_0027")) > 0; }},
        {32827, "sign-out offers the deregistration dialog",
         [&] { CloseNextModal<CLogoutDlg>(&logoutSeen); }, [&] { return logoutSeen; }},
        {32807, "exit asks first",
         [&boxes] {
             boxes.Answer([](const QString& t) {
                 return t.startsWith(QStringLiteral("PC뷰어를 종료")) ? int(IDCANCEL) : int(IDOK);
             });
         },
         [&] {
             return boxes.Texts().filter(QStringLiteral("PC뷰어를 종료")).size() > 0 &&
                    !m_pDlg->IsEnded();
         }},
    };
    // The top bar carries all but the first menu's last part and the program items.
    const std::set<int> onTopBar = {32805, 32806, 32867, 32880, 32824, 32825, 32826, 32809,
                                    32808, 32812, 32901, 32900, 32810, 32814, 32815, 32881,
                                    32816, 32820, 32821, 32822, 32823, 32827};
    for (Via via : {MAIN_MENU, TOP_BAR}) {
        for (Case& c : cases) {
            if (via == TOP_BAR && !onTopBar.count(c.id))
                continue;
            SCOPED_TRACE(std::string(via == MAIN_MENU ? "main menu: " : "top bar: ") + c.shows);
            boxes.Clear();
            boxes.Answer({});
            aboutSeen = logoSeen = logoutSeen = false;
            QFile::remove(lks::platform::SystemRoot() + "/urls.log");
            m_sim.ClearRequests();
            if (c.before)
                c.before();
            if (via == MAIN_MENU) {
                // The menu button opens the skinned copy; the item is chosen in it.
                EXPECT_TRUE(ChooseFromMainMenu(c.id));
            } else {
                // The theme menu of the sub-menu that holds the item opens; the item is clicked.
                bool chosen = false;
                for (int n = 0; n < 4 && !chosen; ++n) {
                    lks::kit::CThemeMenu* menu = top->Menu(n);
                    const auto& items = menu->Menu().sub.at(size_t(n)).sub;
                    int pos = -1;
                    for (size_t i = 0; i < items.size(); ++i)
                        if (items[i].id == c.id)
                            pos = int(i);
                    if (pos < 0)
                        continue;
                    menu->PopupAt(top, QPoint(0, 0));
                    lks::kit::CBaseMenu* popup = menu->Popup(0);
                    ASSERT_NE(popup, nullptr);
                    const QPoint at =
                        popup->mapToGlobal(lks::kit::ToQRect(popup->GetItemRect(pos)).center());
                    SendMouse(popup, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
                    SendMouse(popup, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
                    SendMouse(popup, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
                    chosen = true;
                }
                EXPECT_TRUE(chosen);
            }
            WAIT_TRUE(c.done());
            WAIT_TRUE(lks::platform::CWorkerRegistry::Instance().RunningCount() == 0);
        }
    }

    // Keys: Alt+F4 asks the exit question; the close button asks the same.
    boxes.Clear();
    boxes.Answer([](const QString&) { return int(IDCANCEL); });
    QTest::keyClick(m_pDlg.get(), Qt::Key_F4, Qt::AltModifier);
    QTest::mouseClick(m_pDlg->FrameButton(1020), Qt::LeftButton);
    EXPECT_EQ(boxes.Texts().filter(QStringLiteral("PC뷰어를 종료")).size(), 2);
    EXPECT_FALSE(m_pDlg->IsEnded());
    // The sort menu's own ids (1030's menu) sort too, without a stored value for download.
    m_pDlg->OnMainCommand(32865);
    EXPECT_EQ(View()->SortMode(), SORT_TITLE);
    m_pDlg->OnMainCommand(32864);
    EXPECT_EQ(View()->SortMode(), SORT_DOWNLOAD);
    EXPECT_EQ(m_pDlg->m_mapUserOption[QStringLiteral("sort")], QStringLiteral("2"));
    // The window menu: Alt+Space opens it and its last item is the about box; a right click
    // on the header opens it too, and its close asks the exit question.
    aboutSeen = false;
    CloseNextModal<CAboutBoxEx>(&aboutSeen);
    EXPECT_TRUE(ChooseFromWindowMenu(
        16, [this] { QTest::keyClick(m_pDlg.get(), Qt::Key_Space, Qt::AltModifier); }));
    WAIT_TRUE(aboutSeen);
    boxes.Clear();
    boxes.Answer([](const QString&) { return int(IDCANCEL); });
    EXPECT_TRUE(ChooseFromWindowMenu(lks::kit::SC_CLOSE, [this] {
        QTest::mouseClick(m_pDlg.get(), Qt::RightButton, {}, QPoint(m_pDlg->width() / 2 + 120, 15));
    }));
    EXPECT_EQ(boxes.Texts().filter(QStringLiteral("PC뷰어를 종료")).size(), 1);
    EXPECT_FALSE(m_pDlg->IsEnded());
    // Sleep and wake: written to the daily log, and the left pane is shown again.
    emit lks::platform::CPowerEvents::Instance().powerEvent(
        lks::platform::CPowerEvents::PBT_APMRESUMESUSPEND);
    EXPECT_TRUE(LogText().contains(QStringLiteral("OnPowerBroadcast")));
    EXPECT_TRUE(Left()->isVisible());
    // And OK on the exit question ends the program through its close path.
    boxes.Answer([](const QString&) { return int(IDOK); });
    QTest::keyClick(m_pDlg.get(), Qt::Key_F4, Qt::AltModifier);
    WAIT_TRUE(m_pDlg->IsEnded());
}

TEST_F(LibraryWindows, LeftPaneListsAndShelvesChooseWhatBothViewsShow)
{
    ScriptedBoxes boxes;
    StartSignedIn(QStringLiteral("2"));
    const int all = View()->ListCount();
    const QString book = FreshBook();
    Download(book);
    CTransparentListBox* library = Left()->m_listLibrary;
    CTransparentListBox* downloads = Left()->m_listDownload;
    CTransparentListBox* shelves = Left()->m_listMyFolder;
    EXPECT_EQ(library->GetText(0), QStringLiteral(" 내 모든 책"));
    EXPECT_EQ(downloads->GetText(1), QStringLiteral(" 다운로드대기"));
    // Each row's badge counts the books behind it.
    const int books = int(m_pApp->m_mapLibrary[0].size());
    EXPECT_EQ(library->BadgeText(0), QString::number(books));
    EXPECT_EQ(downloads->BadgeText(0), QStringLiteral("1"));
    EXPECT_EQ(downloads->BadgeText(1), QString::number(books - 1));
    // The wheel over the library lists scrolls the bookshelf, and the window keeps where.
    {
        const int before = View()->VScrollPos();
        QWheelEvent wheel(QPointF(40, 15), library->mapToGlobal(QPointF(40, 15)), {},
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(library, &wheel);
        EXPECT_GT(View()->VScrollPos(), before);
        EXPECT_EQ(m_pDlg->m_bMaximized ? m_pDlg->m_nScrollPosMaximized : m_pDlg->m_nScrollPos,
                  View()->VScrollPos());
        View()->SetVScrollPos(before);
    }

    // A search is ended by choosing a list; the list shows from its first page.
    m_pDlg->SearchBox()->SetText(m_pApp->m_mapLibrary[0][book].ebFileName.trimmed());
    EXPECT_LT(View()->ListCount(), all);
    ClickRow(downloads, 0);
    EXPECT_EQ(m_pApp->m_nLibraryKind, 1);
    EXPECT_EQ(m_pDlg->GetCurSelLibrary(), 1);
    EXPECT_TRUE(m_pDlg->SearchBox()->GetText().isEmpty());
    EXPECT_FALSE(m_pDlg->m_bSearching);
    EXPECT_EQ(View()->PageKeys(), QStringList{book});
    EXPECT_EQ(Report()->m_pList->GetItemCount(), 1);
    EXPECT_EQ(Report()->KeyOfRow(0), book);
    // Only the chosen row is marked.
    EXPECT_EQ(library->GetCurSel(), -1);
    EXPECT_FALSE(library->m_bHighlight);
    EXPECT_EQ(downloads->GetCurSel(), 0);
    EXPECT_TRUE(downloads->m_bHighlight);

    ClickRow(downloads, 1);  // waiting books
    EXPECT_EQ(m_pDlg->GetCurSelLibrary(), 2);
    EXPECT_EQ(View()->ListCount(), all - 1);
    EXPECT_FALSE(View()->PageKeys().contains(book));

    // Shelves: two new ones named by typing into the row, a book added from the menu's
    // command, shown when chosen.
    for (const char* name : {"소설", "만화"}) {
        QTest::mouseClick(&Left()->m_btnAddFolder, Qt::LeftButton);
        lks::kit::CLBEditorWnd* editor = OpenEditor();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->text(), QStringLiteral(" 새 책장"));
        EXPECT_EQ(editor->geometry().top(), shelves->GetRowRect(shelves->GetCount() - 1).top - 1);
        TypeText(editor, QString::fromUtf8(name));  // replaces the chosen text
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
    }
    EXPECT_EQ(Left()->Shelves(), (QStringList{QStringLiteral("소설"), QStringLiteral("만화")}));
    EXPECT_EQ(m_pDlg->Shelves()->Names(), Left()->Shelves());
    // Esc on a new row makes no shelf, and the row goes again.
    QTest::mouseClick(&Left()->m_btnAddFolder, Qt::LeftButton);
    ASSERT_NE(OpenEditor(), nullptr);
    EXPECT_EQ(shelves->GetCount(), 3);
    QTest::keyClick(OpenEditor(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(Left()->Shelves(), (QStringList{QStringLiteral("소설"), QStringLiteral("만화")}));
    EXPECT_EQ(m_pDlg->Shelves()->Names(), Left()->Shelves());
    ClickRow(library, 0);
    m_pDlg->m_strSelectedKey = book;
    EXPECT_TRUE(ChooseFromMainMenu(ID_ADD_TO_FOLDER_FIRST + 1));  // "만화"
    m_pDlg->m_strSelectedKey = book;
    EXPECT_TRUE(ChooseFromMainMenu(ID_ADD_TO_FOLDER_FIRST + 1));  // twice: refused
    EXPECT_TRUE(boxes.Has(QStringLiteral("이미 등록된 책 입니다.")));
    m_pDlg->m_strSelectedKey.clear();
    m_pDlg->OnMainCommand(ID_ADD_TO_FOLDER_FIRST);
    EXPECT_TRUE(boxes.Has(QStringLiteral("책을 선택 후 추가 해 주세요.")));
    m_pDlg->OnMainCommand(ID_ADD_TO_FOLDER_FIRST + 7);  // no such shelf: nothing
    ClickRow(shelves, 1);
    EXPECT_EQ(m_pApp->m_nLibraryKind, 2);
    EXPECT_EQ(m_pDlg->GetCurSelLibrary(), 4);
    EXPECT_EQ(View()->PageKeys(), QStringList{book});
    EXPECT_EQ(shelves->BadgeText(0), QStringLiteral("0"));
    EXPECT_EQ(shelves->BadgeText(1), QStringLiteral("1"));

    // The book dragged from its tile onto the first shelf's row: the row is marked while the
    // book is over it, and the drop adds the book there.
    {
        CTransparentBook* cover = View()->TileOfKey(book)->Book();
        const QPoint press = cover->mapToGlobal(QPoint(70, 90));
        const QPoint row0 = shelves->mapToGlobal(QPoint(40, 15));
        SendMouse(cover, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
        SendMouse(cover, QEvent::MouseMove, press + QPoint(-150, 150), Qt::NoButton,
                  Qt::LeftButton);
        SendMouse(cover, QEvent::MouseMove, row0, Qt::NoButton, Qt::LeftButton);
        EXPECT_TRUE(shelves->m_bDragHover);
        EXPECT_EQ(shelves->m_nDragHoverRow, 0);
        EXPECT_EQ(shelves->grab().toImage().pixel(4, 4) & 0xFFFFFF, 0xD3D1CCu);
        SendMouse(cover, QEvent::MouseButtonRelease, row0, Qt::LeftButton, Qt::NoButton);
        EXPECT_FALSE(shelves->m_bDragHover);
        QApplication::processEvents();
        EXPECT_EQ(m_pDlg->Shelves()->Snapshot()[0].books, (std::set<QString>{book}));
        EXPECT_EQ(shelves->BadgeText(0), QStringLiteral("1"));
    }

    // A second click on the chosen shelf renames it in place; a Hangul name typed and Enter.
    ClickRow(shelves, 0);
    EXPECT_EQ(m_pDlg->GetCurSelLibrary(), 3);
    EXPECT_EQ(OpenEditor(), nullptr);
    ClickRow(shelves, 0);
    lks::kit::CLBEditorWnd* editor = OpenEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(Left()->m_bRenaming);
    EXPECT_EQ(editor->text(), QStringLiteral(" 소설"));
    editor->selectAll();
    TypeText(editor, QStringLiteral("장편 소설"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(Left()->m_bRenaming);
    EXPECT_EQ(m_pDlg->Shelves()->Names(),
              (QStringList{QStringLiteral("장편 소설"), QStringLiteral("만화")}));
    EXPECT_EQ(shelves->GetText(0), QStringLiteral(" 장편 소설"));

    // The row menu's rename opens the editor on the row clicked; Esc keeps the name.
    ChooseInShelfMenu(1, 0);  // "이름 바꾸기"
    EXPECT_EQ(m_pDlg->GetCurSelLibrary(), 4);
    editor = OpenEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral(" 만화"));
    QTest::keyClick(editor, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(Left()->Shelves(),
              (QStringList{QStringLiteral("장편 소설"), QStringLiteral("만화")}));

    // Deleting: without a chosen shelf nothing is asked; the row menu deletes the row it opened
    // on, and the last shelf gone shows the library.
    ClickRow(library, 0);
    boxes.Clear();
    m_pDlg->OnMainCommand(32826);
    EXPECT_TRUE(boxes.Texts().isEmpty());
    EXPECT_EQ(Left()->ShelfCount(), 2);
    ChooseInShelfMenu(1, 1);  // "삭제"
    EXPECT_TRUE(boxes.Has(QStringLiteral("삭제 하시겠습니까?")));
    EXPECT_EQ(Left()->Shelves(), QStringList{QStringLiteral("장편 소설")});
    EXPECT_EQ(m_pDlg->GetCurSelLibrary(), 3);  // the remaining shelf is shown
    EXPECT_EQ(View()->PageKeys(), QStringList{book});
    ChooseInShelfMenu(0, 1);
    EXPECT_EQ(Left()->ShelfCount(), 0);
    EXPECT_EQ(m_pDlg->GetCurSelLibrary(), 0);
    EXPECT_EQ(View()->ListCount(), all);
    EXPECT_EQ(library->GetCurSel(), 0);
    EXPECT_FALSE(ChooseFromMainMenu(ID_ADD_TO_FOLDER_FIRST));

    // A finished download repaints the counts on the download rows.
    {
        PaintCounter paints(downloads);
        Download(FreshBook());
        WAIT_TRUE(paints.count > 0);
        EXPECT_EQ(downloads->BadgeText(0), QStringLiteral("2"));
    }

    // The refresh button: offline it says so and does not animate.
    qputenv("LARKSPIRE_PROBE_URL", "http://127.0.0.1:9/");
    QTest::mouseClick(&Left()->m_btnRefresh, Qt::LeftButton);
    WAIT_TRUE(boxes.Has(QStringLiteral("인터넷 연결 오류")));
    EXPECT_FALSE(Left()->m_bRefreshing);
    // At rest the animation's first frame stands behind the refresh button: its rim shows
    // around the button.
    {
        const QImage frame = lks::kit::LoadBitmapResource(274);
        ASSERT_EQ(frame.size(), QSize(18, 18));
        const QImage pane = Left()->grab(QRect(188, 11, 18, 18)).toImage();
        int rim = 0;
        for (int y = 0; y < 18; ++y)
            for (int x = 0; x < 18; ++x) {
                if (QRect(2, 2, 13, 14).contains(x, y))
                    continue;  // under the button
                EXPECT_EQ(pane.pixel(x, y) & 0xFFFFFF, frame.pixel(x, y) & 0xFFFFFF)
                    << x << "," << y;
                rim += (frame.pixel(x, y) & 0xFFFFFF) != 0xF5F5F5;
            }
        EXPECT_GT(rim, 0) << "the frame's rim would not tell it from the background";
    }
    // The animation steps through its 17 frames while it runs and ends when told.
    Left()->StartRefreshAnimation();
    EXPECT_FALSE(Left()->m_btnRefresh.isVisible());
    WAIT_TRUE(Left()->m_nAnimFrame >= 3);
    m_pDlg->StopLeftPaneAnimation();
    EXPECT_TRUE(Left()->m_btnRefresh.isVisible());
    EXPECT_EQ(Left()->m_nAnimFrame, 0);

    // Recommendations and events: numbered rows, banners that turn, links only to web pages.
    Left()->m_listBestSeller->SetItems(
        {{QStringLiteral("첫 책"), QStringLiteral("http://127.0.0.1:9/a")},
         {QStringLiteral("둘째 책"), QStringLiteral("javascript:x")}});
    QFile::remove(lks::platform::SystemRoot() + "/urls.log");
    QTest::mouseClick(Left()->m_listBestSeller, Qt::LeftButton, {}, QPoint(30, 5));
    QTest::mouseClick(Left()->m_listBestSeller, Qt::LeftButton, {}, QPoint(30, 25));
    EXPECT_TRUE(OpenedUrls().contains(QStringLiteral("http://127.0.0.1:9/a")));
    EXPECT_TRUE(OpenedUrls().filter(QStringLiteral("javascript")).isEmpty());
    CEventListBox* events = Left()->m_listEvent;
    // Without banners the list is bare: no empty grey boxes.
    const QColor bare(0xF5, 0xF5, 0xF5);
    events->Clear();
    EXPECT_EQ(events->Count(), 0);
    {
        const QImage empty = events->grab().toImage();
        for (const QPoint at : {QPoint(100, 30), QPoint(100, 68 + 30), QPoint(9, 2)})
            EXPECT_EQ(empty.pixelColor(at), bare) << at.x() << "," << at.y();
    }
    // The banners come from the notice board: the pair it shows fills the two boxes, the shown
    // one on top, and turns with it; a click opens the link of the banner clicked; a banner
    // that cannot be read leaves its box grey.
    lks::viewer::CNoticeBoard* board = m_pDlg->NoticeBoard();
    ASSERT_TRUE(board);
    WAIT_TRUE(!board->IsFetching());
    const auto& catalogue = m_sim.Catalogue().books;
    ASSERT_GE(catalogue.size(), 3u);
    const QStringList links = {QStringLiteral("http://127.0.0.1:9/e1"),
                               QStringLiteral("https://127.0.0.1:9/e2"),
                               QStringLiteral("http://127.0.0.1:9/e3")};
    using lks::storesim::SSimNotice;
    m_sim.SetNotices(
        {SSimNotice{QStringLiteral("알림"), QStringLiteral("http://127.0.0.1:9/n"), {}}}, {},
        {SSimNotice{QStringLiteral("행사 1"), links[0], catalogue[0].cover},
         SSimNotice{QStringLiteral("행사 2"), links[1], catalogue[1].cover},
         SSimNotice{QStringLiteral("행사 3"), links[2], catalogue[2].cover}});
    const int fetches = board->Fetches();
    ASSERT_TRUE(board->Fetch());
    WAIT_TRUE(board->Fetches() == fetches + 1 && !board->IsFetching() && board->BannersLoaded());
    board->Stop();  // the pair turns only when the test says
    const QColor colours[] = {QColor(200, 40, 40), QColor(40, 40, 200), QColor(40, 160, 40)};
    for (int i = 0; i < 3; ++i) {
        QImage img(95, 33, QImage::Format_RGB32);
        img.fill(colours[i]);
        ASSERT_TRUE(img.save(board->BannerFile(i), "PNG"));
    }
    board->RefreshTessaly();
    std::pair<int, int> pair = board->BannerPair();
    ASSERT_GE(pair.first, 0);
    // While the library loads the list stays bare, banners or not.
    m_pDlg->m_bLibraryReady = false;
    QImage shot = events->grab().toImage();
    EXPECT_EQ(shot.pixelColor(100, 30), bare);
    EXPECT_EQ(shot.pixelColor(100, 68 + 30), bare);
    m_pDlg->m_bLibraryReady = true;
    shot = events->grab().toImage();
    EXPECT_EQ(shot.pixelColor(100, 30), colours[pair.first]);
    EXPECT_EQ(shot.pixelColor(100, 68 + 30), colours[pair.second]);
    QTest::mouseClick(events, Qt::LeftButton, {}, QPoint(50, 68 + 10));
    EXPECT_EQ(OpenedUrls().filter(QStringLiteral("127.0.0.1:9/e")),
              QStringList{links[pair.second]});
    board->RefreshTessaly();
    const std::pair<int, int> turned = board->BannerPair();
    ASSERT_NE(turned.first, pair.first);
    shot = events->grab().toImage();
    EXPECT_EQ(shot.pixelColor(100, 30), colours[turned.first]);
    EXPECT_EQ(shot.pixelColor(100, 68 + 30), colours[turned.second]);
    pair = {(turned.first + 2) % 3, (turned.first + 3) % 3};  // the next pair
    ASSERT_TRUE(QFile::remove(board->BannerFile(pair.first)));
    board->RefreshTessaly();
    ASSERT_EQ(board->BannerPair(), pair);
    shot = events->grab().toImage();
    EXPECT_EQ(shot.pixelColor(100, 30), QColor(0xC8, 0xC8, 0xC8));
    EXPECT_EQ(shot.pixelColor(100, 68 + 30), colours[pair.second]);
}

TEST_F(LibraryWindows, ListPaneRowsSortAndFollowDownloadsByKey)
{
    ScriptedBoxes boxes;
    StartSignedIn(QStringLiteral("0"));
    QTest::mouseClick(m_pDlg->FrameButton(1021), Qt::LeftButton);
    EXPECT_TRUE(Report()->isVisible());
    EXPECT_TRUE(m_pDlg->m_bReportFilled);
    lks::kit::CThemeListCtrl* list = Report()->m_pList;
    ASSERT_EQ(list->GetItemCount(), View()->ListCount());
    ASSERT_GT(list->GetItemCount(), 2);
    EXPECT_EQ(list->m_header.Cell(0, 1)->text, QStringLiteral("제목"));
    EXPECT_EQ(list->m_header.Cell(0, 10)->text, QStringLiteral("다운로드"));
    EXPECT_EQ(list->GetColumnWidth(CReportDlg::kKeyColumn), 0);
    // Title and author of each row belong to the row's key.
    auto column = [list](int c) {
        QStringList out;
        for (int i = 0; i < list->GetItemCount(); ++i) out << list->GetItemText(i, c);
        return out;
    };
    auto checkRows = [&] {
        for (int i = 0; i < list->GetItemCount(); ++i) {
            const ST_CONTENT_INFO& b = m_pApp->m_mapLibrary[0][Report()->KeyOfRow(i)];
            EXPECT_EQ(list->GetItemText(i, 1), b.prdNm) << i;
            EXPECT_EQ(list->GetItemText(i, 2), b.writer) << i;
        }
    };
    checkRows();
    const QStringList pageOrder = column(CReportDlg::kKeyColumn);
    // A double click on the title heading sorts by title, again the other way; the rows keep
    // their keys, and a refill builds them in page order again.
    auto sortByTitle = [list] {
        QTest::mouseDClick(&list->m_header, Qt::LeftButton, {},
                           QPoint(list->ColumnEdges()[1] + 20, list->m_header.height() / 2));
    };
    auto sortedTitles = [&](bool ascending) {
        QStringList sorted = column(1);
        std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
            return lks::kit::CHeadCtrl::CompareItems(a, b, 4) == 1;
        });
        return ascending ? sorted : QStringList(sorted.rbegin(), sorted.rend());
    };
    sortByTitle();
    EXPECT_EQ(column(1), sortedTitles(true));
    checkRows();
    sortByTitle();
    EXPECT_EQ(column(1), sortedTitles(false));
    checkRows();
    // A refill of the same rows builds them in page order and keeps the selected book and the
    // scroll position.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      QPoint(150, lks::kit::ToQRect(list->GetItemRect(2)).center().y()));
    const QString chosen = Report()->KeyOfRow(2);
    ASSERT_GE(list->verticalScrollBar()->maximum(), 1);
    list->verticalScrollBar()->setValue(1);
    View()->RecalButtonPos(false);
    EXPECT_EQ(column(CReportDlg::kKeyColumn), pageOrder);
    EXPECT_EQ(list->GetSelectedItem(), Report()->RowOfKey(chosen));
    EXPECT_EQ(m_pDlg->m_strSelectedKey, chosen);
    EXPECT_EQ(list->GetTopIndex(), 1);
    sortByTitle();  // no row stays selected after a sort
    EXPECT_EQ(column(1), sortedTitles(true));
    EXPECT_EQ(list->GetSelectedItem(), -1);

    // A double click below the rows does nothing (the downloaded list is empty yet).
    Left()->OnSelectList(1, 0);
    ASSERT_EQ(list->GetItemCount(), 0);
    m_sim.ClearRequests();
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(50, 40));
    EXPECT_EQ(m_pApp->m_nSelectedTile, -1);
    EXPECT_TRUE(m_pDlg->m_strSelectedKey.isEmpty());
    EXPECT_EQ(lks::platform::CWorkerRegistry::Instance().RunningCount(), 0);
    Left()->OnSelectList(0, 0);

    // A click selects the row's own book; arrows move the selection; Enter does nothing (a
    // download could use up one of the book's downloads).
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      QPoint(150, lks::kit::ToQRect(list->GetItemRect(0)).center().y()));
    EXPECT_EQ(m_pDlg->m_strSelectedKey, Report()->KeyOfRow(0));
    QTest::keyClick(list, Qt::Key_Down);
    const int row = list->GetSelectedItem();
    EXPECT_EQ(row, 1);
    const QString key = Report()->KeyOfRow(row);
    EXPECT_EQ(m_pDlg->m_strSelectedKey, key);
    m_pDlg->BookActions()->SetNoOpenAfterDownload(true);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(lks::platform::CWorkerRegistry::Instance().RunningCount(), 0);
    QTest::qWait(100);
    EXPECT_FALSE(m_pDlg->BookActions()->IsDownloading(key));
    EXPECT_FALSE(m_pDlg->BookActions()->HasDownloadInfo(key));
    // Enter on a hover button goes to the bookshelf's keys first, in either view: the selected
    // book is downloaded, once.
    lks::kit::CHoverButton* store = m_pDlg->FrameButton(1027);
    store->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(store, Qt::Key_Return);
    WAIT_TRUE(list->GetItemText(Report()->RowOfKey(key), 10) == QStringLiteral("완료"));
    WAIT_TRUE(m_pDlg->BookActions()->HasDownloadInfo(key));

    // Back to the bookshelf and to the list again: the shelf keeps its scroll position.
    QTest::mouseClick(m_pDlg->FrameButton(1022), Qt::LeftButton);
    EXPECT_TRUE(m_pDlg->m_bShelfView);
    View()->SetVScrollPos(300);
    const int before = View()->VScrollPos();
    ASSERT_GT(before, 0);
    QTest::mouseClick(m_pDlg->FrameButton(1021), Qt::LeftButton);
    QTest::mouseClick(m_pDlg->FrameButton(1022), Qt::LeftButton);
    EXPECT_EQ(View()->VScrollPos(), before);
}

TEST_F(LibraryWindows, ListPaneRowsOpenTheBookMenuAndDropOntoAShelf)
{
    ScriptedBoxes boxes;
    StartSignedIn(QStringLiteral("0"));
    m_pDlg->OnMainCommand(32824);  // a new shelf
    EndEditors();
    ASSERT_EQ(m_pDlg->Shelves()->Count(), 1);
    QTest::mouseClick(m_pDlg->FrameButton(1021), Qt::LeftButton);
    lks::kit::CThemeListCtrl* list = Report()->m_pList;
    ASSERT_GT(list->GetItemCount(), 2);
    QWidget* vp = list->viewport();
    const auto rowPoint = [list, vp](int row) {
        return vp->mapToGlobal(QPoint(150, lks::kit::ToQRect(list->GetItemRect(row)).center().y()));
    };
    const auto send = [vp](QEvent::Type type, const QPoint& global, Qt::MouseButton button,
                           Qt::MouseButtons held) {
        QMouseEvent ev(type, QPointF(vp->mapFromGlobal(global)), QPointF(global), button, held,
                       Qt::NoModifier);
        QApplication::sendEvent(vp, &ev);
    };

    // A right click selects the row's book and opens the book menu.
    QStringList items;
    QObject::connect(View(), &CThumbnailView::menuShown, View(), [&](QMenu* menu) {
        for (QAction* a : menu->actions()) items << a->text();
        QTimer::singleShot(0, menu, [menu] { menu->close(); });
    });
    const QString fresh = FreshBook();
    const int freshRow = Report()->RowOfKey(fresh);
    ASSERT_GE(freshRow, 0);
    QTest::mouseClick(vp, Qt::RightButton, {}, vp->mapFromGlobal(rowPoint(freshRow)));
    EXPECT_EQ(m_pDlg->m_strSelectedKey, fresh);
    EXPECT_TRUE(items.contains(QStringLiteral("다운로드"))) << items.join('|').toStdString();
    // A double click downloads the row's book; while it runs, a right click shows no menu.
    lks::storesim::SFault slow;
    slow.match = QStringLiteral("/ebook/download.do");
    slow.delayMs = 1500;
    m_sim.AddFaults({slow});
    m_pDlg->BookActions()->SetNoOpenAfterDownload(true);
    QTest::mouseDClick(vp, Qt::LeftButton, {}, vp->mapFromGlobal(rowPoint(freshRow)));
    WAIT_TRUE(m_pDlg->BookActions()->IsDownloading(fresh));
    items.clear();
    QTest::mouseClick(vp, Qt::RightButton, {}, vp->mapFromGlobal(rowPoint(freshRow)));
    EXPECT_TRUE(items.isEmpty()) << items.join('|').toStdString();
    EXPECT_EQ(m_pDlg->m_strSelectedKey, fresh);
    WAIT_TRUE(m_pDlg->BookActions()->HasDownloadInfo(fresh) &&
              lks::platform::CWorkerRegistry::Instance().RunningCount() == 0);

    // A row dragged onto the shelf row is added to that shelf; a drop beside the list is not.
    const QRect shelves = View()->Host()->ShelfListScreenRect();
    ASSERT_FALSE(shelves.isEmpty());
    auto drag = [&](int row, const QPoint& to) {
        send(QEvent::MouseButtonPress, rowPoint(row), Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, rowPoint(row) + QPoint(0, 30), Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        EXPECT_TRUE(Report()->m_bDragging);
        EXPECT_TRUE(m_pApp->m_pDragDropPictureDlg->isVisible());
        const int over = Report()->m_drag.nDropRow;
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        EXPECT_FALSE(Report()->m_bDragging);
        EXPECT_FALSE(m_pApp->m_pDragDropPictureDlg->isVisible());
        return over;
    };
    const QString first = Report()->KeyOfRow(0);
    EXPECT_EQ(drag(0, shelves.topLeft() + QPoint(20, 5)), 0);
    EXPECT_EQ(m_pDlg->m_strSelectedKey, first);
    EXPECT_EQ(drag(1, shelves.topLeft() + QPoint(shelves.width() + 40, 5)), -1);
    EXPECT_EQ(m_pDlg->Shelves()->Snapshot().at(0).books, std::set<QString>{first});
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('|').toStdString();
}

// The status column shows the list's own texts for the three states (exactly "다운로드중...",
// whatever the percent), and the download code's own text (a failure) as it stands.
TEST(ListPane, StatusColumnTakesTheListsTextsThroughSetDownloadStatus)
{
    struct Hooks : lks::kit::CKitHooks {
        std::map<QString, int> states;
        int BookDownloadState(const QString& key) const override
        {
            auto it = states.find(key);
            return it == states.end() ? lks::kit::BOOK_UNKNOWN : it->second;
        }
    } hooks;
    lks::kit::SetKitHooks(&hooks);
    CReportDlg report;
    std::vector<SReportRow> rows;
    for (const char* key : {"1_1", "2_1", "3_1"}) {
        SReportRow row;
        for (int c = 1; c <= 10; ++c) row.texts << QStringLiteral("c%1").arg(c);
        row.texts << QString::fromLatin1(key);
        rows.push_back(row);
    }
    report.FillRows(rows);
    struct Case {
        QString key;
        int listState;
        SBookViewState state;
        QString shown;
    };
    const Case cases[] = {
        {"1_1",
         lks::kit::BOOK_DOWNLOADING,
         {false, true, 40, 40, 0, "다운로드중..."},
         "다운로드중..."},
        {"2_1", lks::kit::BOOK_DOWNLOADED, {true, false, 100, 100, 0, "완료"}, "완료"},
        {"3_1", lks::kit::BOOK_WAITING, {false, false, 0, 0, 0, "대기"}, "대기"},
        {"1_1", lks::kit::BOOK_WAITING, {false, false, 0, 0, 0, "실패"}, "실패"},
    };
    for (const Case& c : cases) {
        hooks.states[c.key] = c.listState;
        report.SetRowState(c.key, c.state);
        EXPECT_EQ(report.m_pList->GetItemText(report.RowOfKey(c.key), CReportDlg::kStatusColumn),
                  c.shown)
            << c.key.toStdString() << " " << c.shown.toStdString();
    }
    lks::kit::SetKitHooks(nullptr);
}

TEST(ResultList, ListsFailuresOnlyAndKeepsEachRowsKeyThroughASort)
{
    CResultDlg dlg;
    // The list ends with its one button.
    EXPECT_EQ(dlg.findChildren<QAbstractButton*>(), QList<QAbstractButton*>{dlg.OkButton()});
    dlg.SetErrors({{"k1", "OK"}, {"k2", "OK"}}, {});
    EXPECT_EQ(dlg.List()->GetItemCount(), 0);

    // Rows in key order; a book the library does not hold has no title.
    dlg.SetErrors({{"k1", "오류 B"}, {"k2", "OK"}, {"k3", "오류 A"}, {"k9", "오류 C"}},
                  {{"k1", "나 책"}, {"k3", "가 책"}});
    lks::kit::CThemeListCtrl* list = dlg.List();
    auto column = [list](int c) {
        QStringList out;
        for (int i = 0; i < list->GetItemCount(); ++i) out << list->GetItemText(i, c);
        return out;
    };
    EXPECT_EQ(column(0), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(column(1), (QStringList{"나 책", "가 책", ""}));
    EXPECT_EQ(column(2), (QStringList{"오류 B", "오류 A", "오류 C"}));
    dlg.show();
    QTest::mouseDClick(&list->m_header, Qt::LeftButton, {}, QPoint(70, 5));  // "제목"
    EXPECT_EQ(column(1), (QStringList{"", "가 책", "나 책"}));
    EXPECT_EQ((QStringList{dlg.KeyOfRow(0), dlg.KeyOfRow(1), dlg.KeyOfRow(2)}),
              (QStringList{"k9", "k3", "k1"}));
    // Enter is OK wherever the focus is: the list, or the button itself.
    for (QWidget* focus : {static_cast<QWidget*>(list), static_cast<QWidget*>(dlg.OkButton())}) {
        dlg.show();
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_Return);
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
    }
}

// The list is centred on its owner once it is shown (on the screen without a shown owner), with
// the size it shows at.
TEST(ResultList, OpensCentredOnItsOwner)
{
    QWidget owner;
    owner.setGeometry(60, 40, 1000, 700);
    struct Case {
        bool ownerShown;
        QRect area;
    };
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const Case& c : {Case{true, QRect()}, Case{false, screen}}) {
        owner.setVisible(c.ownerShown);
        const QRect area = c.ownerShown ? owner.frameGeometry() : c.area;
        CResultDlg dlg(&owner);
        dlg.SetErrors({{"k1", "오류"}}, {});
        dlg.show();
        EXPECT_LE((dlg.geometry().center() - area.center()).manhattanLength(), 2)
            << c.ownerShown << " " << dlg.geometry().x() << "," << dlg.geometry().y();
        dlg.hide();
    }
}

// Frameless boxes move from any point no control and no resize zone covers.
TEST(ResultList, TheListAndTheMessageBoxDragFromTheirGround)
{
    CResultDlg result;
    result.SetErrors({{"k1", "오류"}}, {});
    CMsgBox::SetMsgBoxValues(lks::platform::MB_OK, QStringLiteral("tessaly PC"),
                             QStringLiteral("본문"));
    CMsgBox box;
    box.OnInitDialog();
    struct Case {
        lks::kit::CThemeDialog* dlg;
        QWidget* target;
        QPoint at;
        bool drags;
    };
    const Case cases[] = {
        {&result, &result, {150, 20}, true},                    // the title strip
        {&result, &result, {300, 240}, true},                   // beside the button
        {&result, &result, {3, 3}, false},                      // the border zone
        {&result, result.List()->viewport(), {40, 40}, false},  // the list takes its own press
        {&box, &box, {150, 40}, true},
        {&box, &box, {150, 157}, false},  // the bottom border zone
    };
    for (const Case& c : cases) {
        c.dlg->show();
        int drags = 0;
        const auto conn =
            QObject::connect(c.dlg, &lks::kit::CThemeDialog::dragRequested, [&drags] { ++drags; });
        QTest::mousePress(c.target, Qt::LeftButton, {}, c.at);
        QTest::mouseRelease(c.target, Qt::LeftButton, {}, c.at);
        QObject::disconnect(conn);
        EXPECT_EQ(drags, c.drags ? 1 : 0) << c.at.x() << "," << c.at.y();
    }
    result.hide();
    box.hide();
}

TEST_F(LibraryWindows, DownloadAllListsRefusedBooksAndTheNextDownloadAllRetriesThem)
{
    ScriptedBoxes boxes;
    StartSignedIn(QStringLiteral("2"));
    lks::storesim::SFault refuse;
    refuse.match = QStringLiteral("/ebook/download.do");
    refuse.resultCode = 551;
    refuse.count = 2;
    m_sim.AddFaults({refuse});
    QPointer<QDialog> shown;
    QStringList titles, texts, keys;
    int lists = 0;
    QStringList listedAgain;
    QObject::connect(m_pDlg.get(), &COrvexBooksReaderDlg::resultShown, m_pDlg.get(),
                     [&](QDialog* dlg) {
                         auto* result = static_cast<CResultDlg*>(dlg);
                         if (lists++ > 0) {
                             // After the retry: what still failed, and OK.
                             for (int i = 0; i < result->List()->GetItemCount(); ++i)
                                 listedAgain << result->KeyOfRow(i);
                             QTimer::singleShot(0, dlg, [dlg] { dlg->accept(); });
                             return;
                         }
                         shown = dlg;
                         for (int i = 0; i < result->List()->GetItemCount(); ++i) {
                             titles << result->List()->GetItemText(i, 1);
                             texts << result->List()->GetItemText(i, 2);
                             keys << result->KeyOfRow(i);
                         }
                         QTimer::singleShot(
                             0, dlg, [dlg] { static_cast<CResultDlg*>(dlg)->OkButton()->click(); });
                     });
    m_pDlg->OnMainCommand(ID_MENU_MYBOOK_DOWNLOAD_ALL);
    LKS_WAIT_TRUE_MS(!shown.isNull(), 60000);
    LKS_WAIT_TRUE_MS(!shown->isVisible(), 60000);
    WAIT_TRUE(lks::platform::CWorkerRegistry::Instance().RunningCount() == 0);
    // The two refused books (and any the store limits) are listed with the code's text.
    const QString refused = m_pDlg->GetErrorText(QStringLiteral("551"));
    ASSERT_FALSE(refused.isEmpty());
    ASSERT_GE(texts.count(refused), 2) << texts.join('|').toStdString();
    for (int i = 0; i < texts.size(); ++i) {
        EXPECT_FALSE(texts[i].contains(QStringLiteral("<RESULT>")));
        EXPECT_FALSE(titles[i].isEmpty());
    }
    // "책 전체 다운로드" again retries what failed: the refused books are downloaded now.
    m_pDlg->OnMainCommand(ID_MENU_MYBOOK_DOWNLOAD_ALL);
    WAIT_TRUE(lks::platform::CWorkerRegistry::Instance().RunningCount() == 0);
    // (a book the store limits stays refused)
    WAIT_TRUE(std::count_if(keys.begin(), keys.end(), [&](const QString& k) {
                  return texts[keys.indexOf(k)] == refused &&
                         m_pDlg->BookActions()->HasDownloadInfo(k);
              }) >= 2);
    // As a download of all books: no reader opens for them, the list is rebuilt once at the
    // end of each run, and what failed again (the books the store limits) is listed again.
    EXPECT_FALSE(LogText().contains(QStringLiteral("AfxBeginThread OnRunTessaly")));
    EXPECT_EQ(LogText().count(QStringLiteral("THREAD::OnSingleDownloadFile::OnRefreshLibrary\r\n")),
              2);
    for (int i = 0; i < keys.size(); ++i)
        EXPECT_EQ(listedAgain.contains(keys[i]), !m_pDlg->BookActions()->HasDownloadInfo(keys[i]))
            << texts[i].toStdString();
}

// The counts on the download rows used to stay as they were until the last book of a
// download of all books had arrived: the lists are split again only by that final rebuild.
TEST_F(LibraryWindows, DownloadAllRepaintsTheDownloadCountsAsEachBookArrives)
{
    ScriptedBoxes boxes;
    StartSignedIn(QStringLiteral("2"));
    lks::storesim::SFault slow;
    slow.match = QStringLiteral("/ebook/download.do");
    slow.delayMs = 300;
    slow.count = 0;
    m_sim.AddFaults({slow});
    CTransparentListBox* downloads = Left()->m_listDownload;
    const QString before = downloads->BadgeText(0);
    // The count each paint of the download rows drew.
    struct SPainted : QObject {
        CTransparentListBox* list;
        QStringList counts;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                counts << list->BadgeText(0);
            return false;
        }
    } painted;
    painted.list = downloads;
    downloads->installEventFilter(&painted);
    const auto running = [] { return lks::platform::CWorkerRegistry::Instance().RunningCount(); };
    const auto drawnNew = [&] {
        return std::any_of(painted.counts.begin(), painted.counts.end(),
                           [&](const QString& c) { return c != before; });
    };
    // The books the store limits are listed at the end.
    QObject::connect(m_pDlg.get(), &COrvexBooksReaderDlg::resultShown, m_pDlg.get(),
                     [](QDialog* dlg) { QTimer::singleShot(0, dlg, [dlg] { dlg->accept(); }); });
    m_pDlg->OnMainCommand(ID_MENU_MYBOOK_DOWNLOAD_ALL);
    LKS_WAIT_TRUE_MS(drawnNew() || running() == 0, 60000);
    // Drawn with the new count while the other books are still on their way.
    EXPECT_GT(running(), 0) << painted.counts.join(',').toStdString();
    m_sim.ClearFaults();
    WAIT_TRUE(running() == 0);
}

// A download of all books left every arrived book in the waiting view (and out of the
// downloaded one) until the last book had arrived: only that final rebuild moved them.
TEST_F(LibraryWindows, DownloadAllMovesEachArrivedBookBetweenTheDownloadViewsAtOnce)
{
    ScriptedBoxes boxes;
    StartSignedIn(QStringLiteral("2"));
    lks::storesim::SFault slow;
    slow.match = QStringLiteral("/ebook/download.do");
    slow.delayMs = 400;
    slow.count = 0;
    m_sim.AddFaults({slow});
    QObject::connect(m_pDlg.get(), &COrvexBooksReaderDlg::resultShown, m_pDlg.get(),
                     [](QDialog* dlg) { QTimer::singleShot(0, dlg, [dlg] { dlg->accept(); }); });
    CTransparentListBox* downloads = Left()->m_listDownload;
    ClickRow(downloads, 1);  // waiting books
    const QStringList waiting = View()->PageKeys();
    ASSERT_GE(waiting.size(), 3);
    const auto running = [] { return lks::platform::CWorkerRegistry::Instance().RunningCount(); };
    const auto arrived = [&] {
        QStringList keys;
        for (const QString& key : waiting)
            if (m_pDlg->BookActions()->HasDownloadInfo(key))
                keys << key;
        return keys;
    };
    const auto tileHidden = [&](const QString& key) {
        CTransparentStatic* tile = View()->TileOfKey(key);
        return tile && tile->isHidden();
    };
    m_pDlg->OnMainCommand(ID_MENU_MYBOOK_DOWNLOAD_ALL);
    LKS_WAIT_TRUE_MS(!arrived().isEmpty() || running() == 0, 60000);
    ASSERT_GT(running(), 0);
    // The first book's tile has left the waiting view while the others are still on their way;
    // the other tiles keep their places, also when the view scrolls.
    const QString first = arrived().first();
    LKS_WAIT_TRUE_MS(tileHidden(first) || running() == 0, 60000);
    EXPECT_GT(running(), 0);
    EXPECT_TRUE(tileHidden(first));
    EXPECT_EQ(View()->PageKeys(), waiting);
    View()->SetVScrollPos(1);
    View()->SetVScrollPos(0);
    EXPECT_TRUE(tileHidden(first));
    for (const QString& key : waiting) {
        if (key != first && !m_pDlg->BookActions()->HasDownloadInfo(key)) {
            EXPECT_FALSE(tileHidden(key)) << key.toStdString();
        }
    }

    // In the downloaded view each arriving book joins it as it arrives.
    ClickRow(downloads, 0);
    const int shown = View()->ListCount();
    const int done = int(arrived().size());
    LKS_WAIT_TRUE_MS(int(arrived().size()) > done || running() == 0, 60000);
    ASSERT_GT(running(), 0);
    LKS_WAIT_TRUE_MS(View()->ListCount() > shown || running() == 0, 60000);
    EXPECT_GT(running(), 0);
    EXPECT_GT(View()->ListCount(), shown);
    // After the run the waiting view is laid out again without the books that arrived.
    ClickRow(downloads, 1);
    m_sim.ClearFaults();
    WAIT_TRUE(running() == 0);
    const auto anyHidden = [&] {
        const QStringList keys = View()->PageKeys();
        return std::any_of(keys.begin(), keys.end(), tileHidden);
    };
    WAIT_TRUE(!anyHidden());
    EXPECT_FALSE(View()->PageKeys().contains(first));
}

TEST_F(LibraryWindows, BookCommandsNeverBlockTheWindowNorRunTwice)
{
    ScriptedBoxes boxes;
    StartSignedIn(QStringLiteral("2"));
    const QString book = FreshBook();
    Select(book);
    m_pDlg->BookActions()->SetNoOpenAfterDownload(true);
    lks::storesim::SFault slow;
    slow.match = QStringLiteral("/ebook/download.do");
    slow.delayMs = 1500;
    m_sim.AddFaults({slow});
    m_sim.ClearRequests();
    // Two double clicks and the menu: one download, one completion report.
    CTransparentStatic* tile = View()->TileOfKey(book);
    QTest::mouseDClick(tile->Book(), Qt::LeftButton, {}, QPoint(70, 90));
    QTest::mouseDClick(tile->Book(), Qt::LeftButton, {}, QPoint(70, 90));
    m_pDlg->OnMainCommand(ID_MENU_MYBOOK_DOWNLOAD);
    WAIT_TRUE(m_pDlg->BookActions()->HasDownloadInfo(book) &&
              lks::platform::CWorkerRegistry::Instance().RunningCount() == 0);
    EXPECT_EQ(CountRequests(QStringLiteral("/ebook/download.do")), 1);
    EXPECT_EQ(CountRequests(QStringLiteral("PCVIEWER_0011")), 1);

    // A delete that gets no answer in time says so and deletes nothing; meanwhile the window
    // goes on (the busy window shows) and the command returned at once.
    lks::storesim::SFault stall;
    stall.match = QStringLiteral("PCVIEWER_0024");
    stall.delayMs = 8000;
    m_sim.AddFaults({stall});
    QElapsedTimer timer;
    timer.start();
    m_pDlg->OnMainCommand(ID_BOOK_REMOVE);
    EXPECT_LT(timer.elapsed(), 1000);
    WAIT_TRUE(m_pApp->m_pSpinDlg->isVisible());
    WAIT_TRUE(boxes.Has(QStringLiteral("네트워크 오류로 삭제할 수 없습니다.")));
    EXPECT_FALSE(m_pApp->m_pSpinDlg->isVisible());
    EXPECT_TRUE(QFileInfo::exists(BookFilePath(m_pDlg->m_strContentsDir, book)));
    EXPECT_TRUE(m_pDlg->BookActions()->HasDownloadInfo(book));
}

TEST_F(LibraryWindows, TermSignalDuringAQuestionAnswersCancelAndCloses)
{
    StartSignedIn(QStringLiteral("2"));
    const QString book = FreshBook();
    {
        ScriptedBoxes boxes;
        Download(book);
    }
    ScriptedBoxes boxes;
    // The user leaves the delete question open; SIGTERM arrives; then OK is clicked anyway.
    boxes.Answer([this](const QString& text) {
        if (text == QStringLiteral("삭제 하시겠습니까?")) {
            m_pDlg->CloseFromOutside();
            QApplication::processEvents();
        }
        return int(IDOK);
    });
    m_sim.ClearRequests();
    Select(book);
    m_pDlg->OnMainCommand(ID_BOOK_REMOVE);
    WAIT_TRUE(m_pDlg->IsEnded());
    WAIT_TRUE(lks::platform::CWorkerRegistry::Instance().RunningCount() == 0);
    EXPECT_EQ(CountRequests(QStringLiteral("PCVIEWER_0024")), 0);
    EXPECT_TRUE(QFileInfo::exists(BookFilePath(m_pDlg->m_strContentsDir, book)));
}

// A close from outside while a dialog runs its own loop (the about box here) closed the window
// and left the program in that loop, with the dialog still on screen.
TEST_F(LibraryWindows, TermSignalWhileADialogIsOpenEndsTheDialogAndTheProgram)
{
    ScriptedBoxes boxes;
    StartSignedIn(QStringLiteral("2"));
    bool aboutReturned = false;
    bool rescued = false;  // the box had to be ended by the test, or the test would hang
    QTimer::singleShot(5000, m_pDlg.get(), [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dlg = qobject_cast<QDialog*>(w); dlg && dlg->isVisible() && dlg->isModal())
                rescued = true, dlg->done(QDialog::Rejected);
    });
    QTimer::singleShot(0, m_pDlg.get(), [&] {
        QTimer::singleShot(200, m_pDlg.get(), [&] {
            ASSERT_NE(QApplication::activeModalWidget(), nullptr);
            m_pDlg->CloseFromOutside();
        });
        m_pDlg->OnMenuAbout();
        aboutReturned = true;
    });
    WAIT_TRUE(aboutReturned);
    EXPECT_FALSE(rescued);
    WAIT_TRUE(m_pDlg->IsEnded());
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QDialog*>(w) && w != m_pDlg.get() && w->isVisible())
            << w->metaObject()->className();
}

TEST_F(LibraryWindows, SearchBoxKeysAndBrowserFailure)
{
    ScriptedBoxes boxes;
    StartSignedIn(QStringLiteral("2"));
    // A book whose title starts with Latin letters, typed key by key.
    QString book;
    for (const QString& key : View()->PageKeys()) {
        const QString t = m_pApp->m_mapLibrary[0][key].ebFileName.trimmed();
        if (t.size() >= 3 && t[0].isLetter() && t[0].unicode() < 0x80 && t[1].unicode() < 0x80 &&
            t[2].unicode() < 0x80 && !m_pDlg->BookActions()->HasDownloadInfo(key) &&
            m_pApp->m_mapLibrary[0][key].downCntPolicy == 0)
            book = key;
    }
    ASSERT_FALSE(book.isEmpty());
    Select(book);
    m_sim.ClearRequests();
    QLineEdit* edit = m_pDlg->SearchBox()->InnerEdit();
    QTest::mouseClick(edit, Qt::LeftButton);
    const QString title = m_pApp->m_mapLibrary[0][book].ebFileName.trimmed();
    QTest::keyClicks(edit, title.left(3));
    EXPECT_LT(View()->ListCount(), int(m_pApp->m_mapLibrary[0].size()));
    // Enter searches: it empties the selection and downloads or opens nothing. It runs the
    // search button, which writes no line of the text's change handler.
    const int found = View()->ListCount();
    const auto changeLines = [] {
        return LogText().count(QStringLiteral("] COrvexBooksReaderDlg::OnSearchChange"));
    };
    const qsizetype changes = changeLines();
    const qsizetype rebuilds =
        LogText().count(QStringLiteral("] COrvexBooksReaderDlg::OnRefreshLibrary\r\n"));
    QTest::keyClick(edit, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(changeLines(), changes);
    EXPECT_EQ(LogText().count(QStringLiteral("] COrvexBooksReaderDlg::OnRefreshLibrary\r\n")),
              rebuilds + 1);
    EXPECT_EQ(View()->ListCount(), found);
    EXPECT_TRUE(m_pDlg->m_strSelectedKey.isEmpty());
    EXPECT_EQ(CountRequests(QStringLiteral("/ebook/download.do")), 0);
    EXPECT_EQ(lks::platform::CWorkerRegistry::Instance().RunningCount(), 0);
    EXPECT_TRUE(LogText().contains(QStringLiteral("COrvexBooksReaderDlg::OnSearchFocus")));
    EXPECT_TRUE(LogText().contains(
        QStringLiteral("COrvexBooksReaderDlg::OnSearchChange::OnRefreshLibrary TRUE")));
    // Esc clears the search and the whole library comes back.
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_TRUE(m_pDlg->SearchBox()->GetText().isEmpty());
    EXPECT_EQ(View()->ListCount(), int(m_pApp->m_mapLibrary[0].size()));
    EXPECT_FALSE(m_pDlg->IsEnded());
    // Tab clears it too.
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClicks(edit, title.left(2));
    EXPECT_LT(View()->ListCount(), int(m_pApp->m_mapLibrary[0].size()));
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_TRUE(m_pDlg->SearchBox()->GetText().isEmpty());
    EXPECT_EQ(View()->ListCount(), int(m_pApp->m_mapLibrary[0].size()));

    // Arrows and Enter on the tiles: Enter downloads the selected book.
    Select(book);
    m_pDlg->BookActions()->SetNoOpenAfterDownload(true);
    View()->setFocus();
    QTest::keyClick(View(), Qt::Key_Right);
    EXPECT_NE(m_pDlg->m_strSelectedKey, book);
    QTest::keyClick(View(), Qt::Key_Left);
    EXPECT_EQ(m_pDlg->m_strSelectedKey, book);
    QTest::keyClick(View(), Qt::Key_Return);
    WAIT_TRUE(m_pDlg->BookActions()->HasDownloadInfo(book));

    // No browser can start: the user is told.
    qputenv("LARKSPIRE_URL_LOG", "/nonexistent-folder/urls.log");
    m_pDlg->OnMainCommand(32815);
    EXPECT_TRUE(boxes.Has(QStringLiteral(
        "웹 브라우저를 실행할 수 없습니다.\n기본 웹 브라우저 설정을 확인해 주세요.")));
    qputenv("LARKSPIRE_URL_LOG", (lks::platform::SystemRoot() + "/urls.log").toUtf8());
}
