// The library's upkeep in the running program against the store simulator: refresh, covers and
// shelves through the main window's entry points.
#include <QFileInfo>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <functional>
#include <thread>

#include "../library/LibraryProgramFixture.h"
#include "../viewer-common/DailyLogSteps.h"
#include "common/controls/LBEditorWnd.h"
#include "common/controls/SkinEdit.h"
#include "common/controls/ThemeStatic.h"
#include "platform/AtomicFile.h"
#include "viewer/core/BookActions.h"
#include "viewer/core/Notices.h"
#include "viewer/core/Shelves.h"
#include "viewer/windows/BookshelfHost.h"
#include "viewer/windows/LayoutLeftDlg.h"
#include "viewer/windows/RefreshDlg.h"
#include "viewer/windows/TransparentBook.h"
#include "viewer/windows/TransparentStatic.h"

using namespace signintest;
using namespace lks::viewer;
using lks::kit::CLBEditorWnd;

namespace {

void SendMouse(QWidget* w, QEvent::Type type, const QPoint& global, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent ev(type, QPointF(w->mapFromGlobal(global)), QPointF(global), button, buttons,
                   Qt::NoModifier);
    QApplication::sendEvent(w, &ev);
}

// A shelf list somewhere on the screen, 30-pixel rows, as the left pane offers it.
class FakeShelfList : public CShelfListView {
public:
    QRect ScreenRect() const override { return rect; }
    int TopIndex() const override { return 0; }
    void MarkDropRow(int row) override { marked = row; }
    QRect rect;
    int marked = -1;
};

class Manager : public LibraryProgram {
protected:
    void StartDemo(const QString& sort = QStringLiteral("2"))
    {
        ASSERT_TRUE(RegisterDevice(kPuid));
        WriteSignedInSettings();
        const QString user = DataRoot() + QStringLiteral("/ebook/USER/demo");
        ASSERT_TRUE(QDir().mkpath(user));
        ASSERT_TRUE(WriteUserOptions(user + QStringLiteral("/Option.xml"),
                                     {{QStringLiteral("sort"), sort}}));
        StartWithPanes();
    }

    // Ends the program with its tiles, as the application object does, so that StartDemo can
    // start it again.
    void StopDemo()
    {
        CTransparentStatic* pool = m_pApp ? m_pApp->m_pTransparentStatic : nullptr;
        if (CThumbnailView* view = m_pDlg->ThumbnailView())
            view->SetTilePool(nullptr, 0);  // the panes outlive the program
        if (pool)
            for (int i = 0; i < kTilePoolSize; ++i) pool[i].setParent(nullptr);
        StopProgram();
        delete[] pool;
    }

    // Starts a refresh and waits for its end and for its covers.
    void Refresh()
    {
        QSignalSpy ended(m_pDlg.get(), &COrvexBooksReaderDlg::refreshEnded);
        ASSERT_TRUE(m_pDlg->OnStartRefresh());
        EXPECT_FALSE(m_pDlg->OnStartRefresh());  // one at a time
        WAIT_TRUE(ended.count() == 1);
        WAIT_TRUE(LibraryShown(m_pDlg.get()));
    }

    QString Cover(const QString& key) const
    {
        return m_pDlg->m_strThumbDir + QLatin1Char('/') + key + QStringLiteral(".jpg");
    }
    QString BookKey(int i) const { return m_sim.Catalogue().books[size_t(i)].Key(); }
    // The n-th book of the catalogue that has a cover.
    QString KeyWithCover(int n) const
    {
        for (const auto& b : m_sim.Catalogue().books)
            if (!b.cover.isEmpty() && n-- == 0)
                return b.Key();
        return {};
    }
    CShelves* Shelves() { return m_pDlg->Shelves(); }
};

// The daily log is written while the object lives.
struct SDailyLogOn {
    SDailyLogOn() { SetRegValue(QStringLiteral("WriteLog"), QStringLiteral("true")); }
    ~SDailyLogOn() { SetRegValue(QStringLiteral("WriteLog"), QStringLiteral("false")); }
};

// The first step of steps not found as a whole log line after the one before it ("" when
// all are there in that order).
QString FirstMissingInOrder(const QString& log, const QStringList& steps)
{
    qsizetype at = 0;
    for (const QString& step : steps) {
        const QString line = QStringLiteral("내서재] ") + step + QStringLiteral("\r\n");
        const qsizetype found = log.indexOf(line, at);
        if (found < 0)
            return step;
        at = found + line.size();
    }
    return {};
}

}  // namespace

TEST_F(Manager, RefreshAddsTheNewBookReturnsToTheShelfAndKeepsTheRemovedOne)
{
    const QString added = KeyWithCover(3);
    const QString removed = KeyWithCover(5);
    m_sim.SetHiddenBooks({added});
    StartDemo();
    WAIT_TRUE(LibraryShown(m_pDlg.get()));
    EXPECT_EQ(m_pApp->m_mapLibrary[0].count(added), 0u);
    EXPECT_FALSE(QFileInfo::exists(Cover(added)));

    // A shelf is shown, with a search running.
    ASSERT_TRUE(m_pDlg->CreateShelf(QStringLiteral("읽을 책")));
    m_pDlg->m_strSelectedKey = BookKey(0);
    m_pDlg->OnLibraryCommand(ID_ADD_TO_FOLDER_FIRST);
    m_pDlg->SelectLibraryList(2, 0);
    EXPECT_EQ(m_pDlg->GetCurSelLibrary(), 3);
    m_pDlg->SearchBox()->SetText(QStringLiteral("zz"));
    EXPECT_TRUE(m_pDlg->m_bSearching);

    m_sim.SetHiddenBooks({removed});
    QApplication::processEvents();  // what the sign-in left queued
    const int rebuilds = m_pDlg->RebuildCount();
    Refresh();
    EXPECT_EQ(m_pDlg->RebuildCount() - rebuilds, 1);
    {
        std::lock_guard lock(m_pApp->m_csLibrary);
        const ContentMap& all = m_pApp->m_mapLibrary[0];
        ASSERT_EQ(all.count(added), 1u);
        EXPECT_EQ(all.at(added).firstDate, "00000000000000");
        EXPECT_EQ(all.at(added).lastDate, "00000000000000");
        EXPECT_EQ(all.count(removed), 1u);  // until the next sign-in
        EXPECT_EQ(m_pApp->m_mapLibrary[3].size(), 1u);
    }
    EXPECT_EQ(m_pDlg->GetCurSelLibrary(), 3);
    EXPECT_FALSE(m_pDlg->m_bSearching);
    EXPECT_TRUE(m_pDlg->SearchBox()->GetText().isEmpty());
    EXPECT_FALSE(m_pDlg->FrameButton(1032)->isVisible());
    EXPECT_EQ(m_pDlg->ThumbnailView()->ListCount(), 1);
    EXPECT_TRUE(m_pDlg->m_strSelectedKey.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(Cover(added)));
    EXPECT_TRUE(m_boxes.Texts().isEmpty()) << m_boxes.Texts().join('|').toStdString();

    // Nothing new and nothing gone: no rebuild at all.
    m_sim.SetHiddenBooks({});
    const int again = m_pDlg->RebuildCount();
    Refresh();
    EXPECT_EQ(m_pDlg->RebuildCount(), again);
}

// The refresh lays the list out while the library is not ready, when the pager is left alone:
// a list that grew past one page had no pager, so its later pages could not be reached.
TEST_F(Manager, ARefreshThatGrowsTheListPastOnePageShowsThePager)
{
    const QString added = KeyWithCover(3);
    m_sim.SetHiddenBooks({added});
    StartDemo();
    WAIT_TRUE(LibraryShown(m_pDlg.get()));
    CThumbnailView* view = m_pDlg->ThumbnailView();
    ASSERT_TRUE(view->Pager());
    EXPECT_FALSE(view->Pager()->isVisible());
    {
        // Books the store no longer lists stay until the next sign-in; with the new one the
        // list needs a second page.
        std::lock_guard lock(m_pApp->m_csLibrary);
        ContentMap& all = m_pApp->m_mapLibrary[0];
        for (int i = int(all.size()); i < 200; ++i) {
            ST_CONTENT_INFO b;
            b.ebFileNo = 900000 + i;
            b.stackNo = 1;
            b.ebFileName = QStringLiteral("Extra %1").arg(i);
            all[b.Key()] = b;
        }
    }
    m_sim.SetHiddenBooks({});
    Refresh();
    QApplication::processEvents();
    EXPECT_EQ(view->ListCount(), 201);
    EXPECT_TRUE(view->Pager()->isVisible());
    EXPECT_EQ(view->Pager()->m_nPageCount, 2);
    EXPECT_TRUE(view->Pager()->PageButton(1)->isVisible());
}

// Offline, a refresh only says so and the next one runs. Online, a purchase list that cannot be
// had ends the program, as at sign-in: the store refused it, or it arrived but cannot be stored
// (a full disk; here a folder where the file goes). The cached list stays as it was.
TEST_F(Manager, AFailedRefreshSaysSoAndAFailedPurchaseListEndsTheProgram)
{
    StartDemo();
    WAIT_TRUE(LibraryShown(m_pDlg.get()));
    const QByteArray probe = qgetenv("LARKSPIRE_PROBE_URL");
    qputenv("LARKSPIRE_PROBE_URL", "http://127.0.0.1:9/");
    Refresh();
    EXPECT_TRUE(
        m_boxes.Has(QStringLiteral("인터넷 연결 오류입니다. 네트워크 연결 설정을 확인하십시오.")));
    qputenv("LARKSPIRE_PROBE_URL", probe);
    m_sim.ClearRequests();
    Refresh();
    EXPECT_TRUE(RequestCodes().contains(QStringLiteral("PCVIEWER_0004")));
    EXPECT_FALSE(m_pDlg->IsEnded());
    StopDemo();

    const QString fetchFailed = QStringLiteral("구매목록 리스트를 가져오지 못했습니다.");
    const QString notSaved =
        QStringLiteral("구매목록 리스트를 저장하지 못했습니다. 디스크 공간을 확인하십시오.");
    const struct {
        const char* name;
        int httpStatus;  // 0: the file cannot be written
        QString text;
    } cases[] = {{"refused", 503, fetchFailed}, {"not stored", 0, notSaved}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartDemo();
        WAIT_TRUE(LibraryShown(m_pDlg.get()));
        const QString contents = m_pDlg->ContentsXmlPath();
        WAIT_TRUE(QFileInfo(contents).isFile());  // the sign-in saves it after the first paint
        QFile cached(contents);
        ASSERT_TRUE(cached.open(QIODevice::ReadOnly));
        const QByteArray before = cached.readAll();
        cached.close();
        if (c.httpStatus) {
            lks::storesim::SFault fault;
            fault.match = QStringLiteral("PCVIEWER_0004");
            fault.httpStatus = c.httpStatus;
            m_sim.AddFaults({fault});
        } else {
            ASSERT_TRUE(QFile::remove(contents));
            ASSERT_TRUE(QDir().mkpath(contents + QStringLiteral("/in-the-way")));
        }
        const qsizetype shown = m_boxes.Texts().size();
        ASSERT_TRUE(m_pDlg->OnStartRefresh());
        WAIT_TRUE(m_pDlg->IsEnded());
        EXPECT_EQ(m_boxes.Texts().mid(shown), QStringList{c.text});
        if (c.httpStatus) {
            ASSERT_TRUE(cached.open(QIODevice::ReadOnly));
            EXPECT_EQ(cached.readAll(), before);
            cached.close();
        } else {
            ASSERT_TRUE(QDir(contents).removeRecursively());
        }
        StopDemo();
        m_sim.ClearFaults();
    }
}

// A device deregistered elsewhere (512 or 522) while the library is open: the member number
// goes, the sign-in dialog asks, and a cancel ends the program, taking the signed-out
// account's library off the screen first.
TEST_F(Manager, DeregisteredDuringARefreshThenCancelledEndsTheProgramWithNothingShown)
{
    const SDailyLogOn logOn;
    for (const int code : {512, 522}) {
        SCOPED_TRACE(code);
        QDir(DataRoot() + QStringLiteral("/log")).removeRecursively();
        StartDemo();
        WAIT_TRUE(LibraryShown(m_pDlg.get()));
        ASSERT_TRUE(m_pDlg->CreateShelf(QStringLiteral("읽을 책")));
        ASSERT_GT(m_pDlg->ThumbnailView()->ListCount(), 0);
        m_sim.AddFaults({ResultFault("PCVIEWER_0001", code)});
        ASSERT_TRUE(m_pDlg->OnStartRefresh());
        WAIT_TRUE(LoginDialog() && LoginDialog()->isVisible());
        EXPECT_FALSE(CLayoutLeftDlg::Instance()->m_bRefreshing);  // no refresh behind the dialog
        EXPECT_EQ(ReadSettings()["memberNo"], "");
        EXPECT_EQ(m_pDlg->LocalInfo(QStringLiteral("memberNo")), "");
        const QString t = QStringLiteral("THREAD::OnRefreshContents::");
        EXPECT_EQ(
            FirstMissingInOrder(LogText(), {t + "GetDeviceInfoParseXML", t + "단말기 인증 실패",
                                            t + "단말기 인증 실패::SetLocalInfoXML",
                                            t + "단말기 인증 실패::ShowSplashWindow FALSE",
                                            t + "ShowSpinWindow", t + "InitInterfaceXmlList"}),
            QString());
        EXPECT_EQ(viewertest::FirstEntryNotAStep(LogText()), QString());
        LoginDialog()->reject();
        WAIT_TRUE(m_pDlg->IsEnded());
        EXPECT_TRUE(Library0Keys().isEmpty());
        EXPECT_EQ(m_pDlg->ThumbnailView()->ListCount(), 0);
        for (int i = 0; i < kTilePoolSize; ++i)
            EXPECT_FALSE(m_pApp->m_pTransparentStatic[i].isVisible()) << i;
        EXPECT_EQ(Shelves()->Count(), 0);
        EXPECT_EQ(CLayoutLeftDlg::Instance()->ShelfCount(), 0);
        EXPECT_TRUE(m_pDlg->m_strSelectedKey.isEmpty());
        StopDemo();  // its tiles too: the next round starts a new pool
        m_sim.ClearFaults();
    }
}

// Another account signed in from a refresh gets its own library, loaded whole: a book the store
// no longer lists is gone (a refresh keeps it until the next sign-in), and so are the first
// account's shelves.
TEST_F(Manager, ARefreshThatSignsInAnotherAccountLoadsThatAccountsLibrary)
{
    StartDemo();
    WAIT_TRUE(LibraryShown(m_pDlg.get()));
    ASSERT_TRUE(m_pDlg->CreateShelf(QStringLiteral("읽을 책")));
    const QString gone = BookKey(1);
    m_sim.SetHiddenBooks({gone});
    m_sim.AddFaults({ResultFault("PCVIEWER_0001", 512)});
    m_sim.ClearRequests();
    ASSERT_TRUE(m_pDlg->OnStartRefresh());
    WAIT_TRUE(LoginDialog() && LoginDialog()->isVisible());
    SignIn(QStringLiteral("globaldemo"), QStringLiteral("demo1234"), true);
    const auto listOfTheNewAccount = [this] {
        for (const auto& r : m_sim.Requests())
            if (r.code == QLatin1String("PCVIEWER_0004") && QueryValue(r, "memberNo") == "200001")
                return true;
        return false;
    };
    WAIT_TRUE(listOfTheNewAccount() && LibraryShown(m_pDlg.get()));
    EXPECT_EQ(m_pDlg->LocalInfo(QStringLiteral("userID")), "globaldemo");
    QStringList expected = StoreKeys();
    expected.removeAll(gone);
    EXPECT_EQ(Library0Keys(), expected);
    EXPECT_EQ(Shelves()->Count(), 0);
    EXPECT_TRUE(m_pDlg->m_strMyebookDir.endsWith(QStringLiteral("GLOBAL_USER/globaldemo/Myebook")))
        << m_pDlg->m_strMyebookDir.toStdString();
    EXPECT_FALSE(m_pDlg->IsEnded());
}

// A refresh whose device check sends the user to the sign-in dialog (deregistered, or refused
// with no cached list to fall back on): the same account signing in again goes on with the
// refresh, which keeps a book the store no longer lists (a new sign-in's load would drop it).
TEST_F(Manager, ARefreshWhoseDeviceCheckFailsGoesOnWhenTheSameAccountSignsInAgain)
{
    const struct {
        int code;
        bool removeCache;
        QStringList boxes;
    } cases[] = {{512, false, {QStringLiteral("해지된 단말기입니다.")}},
                 {519,
                  true,
                  {QStringLiteral("비밀번호 오류입니다."),
                   QStringLiteral("구매목록 리스트를 찾지 못했습니다.")}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        StartDemo();
        WAIT_TRUE(LibraryShown(m_pDlg.get()));
        ASSERT_TRUE(m_pDlg->CreateShelf(QStringLiteral("읽을 책")));
        const int shelves = Shelves()->Count();
        const QString contents = m_pDlg->ContentsXmlPath();
        WAIT_TRUE(QFileInfo(contents).isFile());  // saved after the first paint
        if (c.removeCache)
            ASSERT_TRUE(QFile::remove(contents));
        m_sim.AddFaults({ResultFault("PCVIEWER_0001", c.code)});
        m_sim.SetHiddenBooks({BookKey(1)});
        m_sim.ClearRequests();
        const qsizetype shown = m_boxes.Texts().size();
        QSignalSpy ended(m_pDlg.get(), &COrvexBooksReaderDlg::refreshEnded);
        ASSERT_TRUE(m_pDlg->OnStartRefresh());
        WAIT_TRUE(LoginDialog() && LoginDialog()->isVisible());
        EXPECT_EQ(m_boxes.Texts().mid(shown), c.boxes);
        EXPECT_EQ(ReadSettings()["memberNo"], c.code == 512 ? "" : "100001");

        SignIn(QStringLiteral("demo"), QStringLiteral("demo1234"));
        WAIT_TRUE(ended.count() == 1 && LibraryShown(m_pDlg.get()));
        EXPECT_EQ(RequestCodes(), (QStringList{"PCVIEWER_0001", "PCVIEWER_0002", "PCVIEWER_0004"}));
        EXPECT_EQ(ReadSettings()["memberNo"], "100001");
        EXPECT_EQ(Library0Keys(), StoreKeys());
        EXPECT_EQ(Shelves()->Count(), shelves);
        EXPECT_FALSE(m_pDlg->IsEnded());
        EXPECT_TRUE(m_pDlg->isEnabled());
        StopDemo();
        m_sim.ClearFaults();
        m_sim.SetHiddenBooks({});
    }
}

// The refresh animation turns while a refresh works and a little beyond its end; a device check
// that fails stops it at once, as neither the sign-in dialog nor the cached list is a refresh
// at work.
TEST_F(Manager, TheRefreshAnimationOutlastsARefreshButNotAFailedDeviceCheck)
{
    StartDemo();
    WAIT_TRUE(LibraryShown(m_pDlg.get()));
    CLayoutLeftDlg* left = CLayoutLeftDlg::Instance();
    bool turningAtEnd = false;
    const QMetaObject::Connection seen =
        QObject::connect(m_pDlg.get(), &COrvexBooksReaderDlg::refreshEnded, left,
                         [&] { turningAtEnd = left->m_bRefreshing; });
    const struct {
        const char* name;
        int deviceResult;  // 0: confirmed
        bool turning;
    } cases[] = {{"finished", 0, true}, {"device check refused, cached list", 519, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.deviceResult)
            m_sim.AddFaults({ResultFault("PCVIEWER_0001", c.deviceResult)});
        Refresh();
        EXPECT_EQ(turningAtEnd, c.turning);
        WAIT_TRUE(!left->m_bRefreshing);
        EXPECT_TRUE(left->m_btnRefresh.isVisible());
    }
    QObject::disconnect(seen);
}

// A refresh that changes the lists ends a tile drag under way: the picture goes and the tile no
// longer drags, so the release that follows drops the book nowhere.
TEST_F(Manager, ARefreshEndsATileDrag)
{
    const QString added = KeyWithCover(3);
    m_sim.SetHiddenBooks({added});
    StartDemo();
    WAIT_TRUE(LibraryShown(m_pDlg.get()));
    CTransparentBook* cover = m_pDlg->ThumbnailView()->Tile(2)->Book();
    const QPoint press = cover->mapToGlobal(QPoint(70, 90));
    SendMouse(cover, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    SendMouse(cover, QEvent::MouseMove, press + QPoint(150, 150), Qt::NoButton, Qt::LeftButton);
    ASSERT_TRUE(cover->m_bDragging);
    ASSERT_FALSE(m_pDlg->m_strSelectedKey.isEmpty());
    ASSERT_TRUE(CDragDropPictureDlg::Instance()->isVisible());
    m_sim.SetHiddenBooks({});
    Refresh();
    ASSERT_EQ(m_pApp->m_mapLibrary[0].count(added), 1u);
    EXPECT_FALSE(cover->m_bDragging);
    EXPECT_FALSE(CDragDropPictureDlg::Instance()->isVisible());
}

// The list shown when a refresh began comes back at the next sign-in (after a sign-out);
// without a refresh since start-up the sign-in shows the whole library.
TEST_F(Manager, TheListOfTheLastRefreshIsShownAgainAtTheNextSignIn)
{
    const struct {
        int kind, row, list;
    } cases[] = {{1, 0, 1}, {1, 1, 2}, {2, 1, 4}, {0, 0, 0}};
    StartDemo();
    WAIT_TRUE(LibraryShown(m_pDlg.get()));
    EXPECT_EQ(m_pDlg->GetCurSelLibrary(), 0);
    ASSERT_TRUE(m_pDlg->CreateShelf(QStringLiteral("첫 책장")));
    ASSERT_TRUE(m_pDlg->CreateShelf(QStringLiteral("둘째 책장")));
    m_pDlg->m_strSelectedKey = BookKey(2);
    m_pDlg->OnLibraryCommand(ID_ADD_TO_FOLDER_FIRST + 1);
    CLayoutLeftDlg* left = CLayoutLeftDlg::Instance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        left->OnSelectList(c.kind, c.row);
        ASSERT_EQ(m_pDlg->GetCurSelLibrary(), c.list);
        Refresh();
        left->OnSelectList(0, 0);  // something else is shown when the account signs out

        m_pDlg->OnRegister();  // the sign-in again, as after a sign-out
        WAIT_TRUE(LibraryShown(m_pDlg.get()) && !Library0Keys().isEmpty() &&
                  m_pDlg->m_bLibraryReady);
        QApplication::processEvents();
        EXPECT_EQ(m_pDlg->GetCurSelLibrary(), c.list);
        EXPECT_FALSE(m_pDlg->m_bUseRestoreLibrary);
        EXPECT_EQ(m_pApp->m_nLibraryKind, c.kind);
        if (c.kind == 2) {
            EXPECT_EQ(left->SelectedShelfRow(), c.row);
            EXPECT_EQ(m_pDlg->ThumbnailView()->ListCount(), 1);
        }
        EXPECT_TRUE(m_pDlg->m_strSelectedKey.isEmpty());
    }
}

// Books whole in their place cost no second download, whatever became of their record: at
// sign-in they are known as downloaded, and a download.xml set aside as damaged is said once.
TEST_F(Manager, BooksWholeOnDiskAreKnownAtSignInAndADamagedListIsSaidOnce)
{
    const QString user = DataRoot() + QStringLiteral("/ebook/USER/demo");
    const QString contents = user + QStringLiteral("/Contents");
    const QString xml = user + QStringLiteral("/Myebook/download.xml");
    ASSERT_TRUE(QDir().mkpath(contents));
    ASSERT_TRUE(QDir().mkpath(user + QStringLiteral("/Myebook")));
    const auto& books = m_sim.Catalogue().books;
    for (int i = 0; i < 3; ++i) {
        QFile served(m_sim.Catalogue().dir + QLatin1Char('/') + books[size_t(i)].file);
        ASSERT_TRUE(served.open(QIODevice::ReadOnly));
        // The third was cut short: it is no book.
        const QByteArray bytes = i < 2 ? served.readAll() : served.read(100);
        ASSERT_TRUE(
            lks::text::WriteFileAtomic(BookFilePath(contents, books[size_t(i)].Key()), bytes));
    }
    const QByteArray damaged = "<?xml version=\"1.0\"?>\n<DownloadedContents><MyContents><ebF";
    ASSERT_TRUE(lks::text::WriteFileAtomic(xml, damaged));

    StartDemo();
    const QString said =
        QStringLiteral("다운로드 목록을 읽을 수 없어 따로 보관했습니다.\n") + xml + ".broken";
    WAIT_TRUE(m_pDlg->m_bLibraryReady && m_boxes.Has(said));
    EXPECT_EQ(viewertest::ReadAll(xml + ".broken"), damaged);
    CBookActions* actions = m_pDlg->BookActions();
    EXPECT_TRUE(actions->HasDownloadInfo(BookKey(0)));
    EXPECT_TRUE(actions->HasDownloadInfo(BookKey(1)));
    EXPECT_FALSE(actions->HasDownloadInfo(BookKey(2)));
    DownloadInfoMap recorded;
    ASSERT_TRUE(ReadDownloadInfoXml(xml, &recorded));
    EXPECT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[BookKey(1)].fileVer, books[1].fileVer);
    // The tiles show them downloaded, the one cut short not.
    WAIT_TRUE(actions->ViewState(BookKey(0)).bDownloaded &&
              actions->ViewState(BookKey(1)).bDownloaded);
    EXPECT_FALSE(actions->ViewState(BookKey(2)).bDownloaded);

    // The next sign-in has nothing more to say.
    m_pDlg->OnRegister();
    WAIT_TRUE(LibraryShown(m_pDlg.get()) && !Library0Keys().isEmpty() && m_pDlg->m_bLibraryReady);
    QApplication::processEvents();
    EXPECT_EQ(m_boxes.Texts().count(said), 1);
    for (const auto& r : m_sim.Requests())
        EXPECT_NE(r.path, QStringLiteral("/ebook/download.do")) << r.query.constData();
}

// Entering the search box lays the shelf out from its top and marks a search; leaving it hands
// the keyboard to the store button and gives a list of more than one page its pager back.
TEST_F(Manager, TheSearchBoxFocusRelaysTheShelfAndLeavingItRestoresThePager)
{
    StartDemo();
    WAIT_TRUE(LibraryShown(m_pDlg.get()));
    {
        // More books than one page holds.
        std::lock_guard lock(m_pApp->m_csLibrary);
        ContentMap& all = m_pApp->m_mapLibrary[0];
        for (int i = 0; i < 250; ++i) {
            ST_CONTENT_INFO b;
            b.ebFileNo = 900000 + i;
            b.stackNo = 1;
            b.ebFileName = QStringLiteral("Extra %1").arg(i);
            all[b.Key()] = b;
        }
    }
    m_pDlg->OnRefreshLibrary(true);
    CThumbnailView* view = m_pDlg->ThumbnailView();
    ASSERT_GT(view->ListCount(), 200);
    ASSERT_TRUE(view->Pager() && view->Pager()->isVisible());
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    ASSERT_GT(view->verticalScrollBar()->value(), 0);

    m_pDlg->activateWindow();
    QLineEdit* edit = m_pDlg->SearchBox()->InnerEdit();
    QTest::mouseClick(edit, Qt::LeftButton);
    edit->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(m_pDlg->m_bSearching);
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);
    EXPECT_EQ(view->ListCount(), int(Library0Keys().size()));  // nothing typed: all shown
    view->Pager()->hide();                                     // whatever hid it meanwhile

    view->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), m_pDlg->FrameButton(1027));
    EXPECT_FALSE(m_pDlg->m_bSearching);
    EXPECT_TRUE(view->Pager()->isVisible());

    // A search starts from the top; emptying the box leaves the shelf where the user was.
    m_pDlg->SearchBox()->SetText(QStringLiteral("extra"));
    EXPECT_EQ(view->ListCount(), 250);
    const int middle = view->verticalScrollBar()->maximum() / 2;
    ASSERT_GT(middle, 0);
    view->verticalScrollBar()->setValue(middle);
    m_pDlg->SearchBox()->SetText(QString());
    EXPECT_EQ(view->ListCount(), int(Library0Keys().size()));
    EXPECT_EQ(view->verticalScrollBar()->value(), middle);
}

// The selected book's tile is known by its index in the pool, and the open command acts on
// that tile.
// The bookshelf's whole columns are counted when a sign-in lays the library out, and not again
// when the window's width changes later.
TEST_F(Manager, TheColumnsAreCountedAtSignInOnly)
{
    StartDemo();
    WAIT_TRUE(LibraryShown(m_pDlg.get()));
    CThumbnailView* view = m_pDlg->ThumbnailView();
    m_pDlg->OnRegister();  // a sign-in with the window on screen
    WAIT_TRUE(LibraryShown(m_pDlg.get()) && !Library0Keys().isEmpty());
    const int counted = view->m_nColumnCount;
    EXPECT_GT(counted, 0);
    EXPECT_EQ(counted, ColumnCount(view->viewport()->width()));
    m_pDlg->resize(m_pDlg->width() / 2, m_pDlg->height());
    QApplication::processEvents();
    EXPECT_EQ(view->m_nColumnCount, counted);
}

TEST_F(Manager, TheSelectedTileIsKnownByItsPoolIndex)
{
    StartDemo();
    WAIT_TRUE(LibraryShown(m_pDlg.get()));
    CThumbnailView* view = m_pDlg->ThumbnailView();
    EXPECT_EQ(m_pApp->m_nSelectedTile, -1);
    CTransparentStatic* tile = view->Tile(3);
    ASSERT_TRUE(tile);
    QTest::mouseClick(tile->Book(), Qt::LeftButton, {}, QPoint(70, 90));
    const int index = int(tile - m_pApp->m_pTransparentStatic);
    EXPECT_EQ(m_pApp->m_nSelectedTile, index);
    EXPECT_EQ(m_pDlg->m_strSelectedKey, tile->BookKey());
    // Not downloaded: the open command downloads it.
    m_pDlg->BookActions()->SetNoOpenAfterDownload(true);
    m_pDlg->OnMainCommand(1035);
    WAIT_TRUE(m_pDlg->BookActions()->HasDownloadInfo(tile->BookKey()));
    EXPECT_EQ(m_pApp->m_nSelectedTile, index);
}

// Support reads the daily log as the record of what the program did: a refresh that finds a
// new book while a shelf is shown, the sign-out's reset and the next sign-in write their steps
// in the order they take them.
TEST_F(Manager, TheDailyLogRecordsTheRefreshAndTheResetStepByStep)
{
    QDir(DataRoot() + QStringLiteral("/log")).removeRecursively();
    const SDailyLogOn logOn;
    const QString added = KeyWithCover(4);
    m_sim.SetHiddenBooks({added});
    StartDemo();
    WAIT_TRUE(LibraryShown(m_pDlg.get()));
    ASSERT_TRUE(m_pDlg->CreateShelf(QStringLiteral("읽을 책")));
    m_pDlg->SelectLibraryList(2, 0);
    m_sim.SetHiddenBooks({});
    QDir(DataRoot() + QStringLiteral("/log")).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(DataRoot() + QStringLiteral("/log")));
    Refresh();
    WAIT_TRUE(LogText().contains(QStringLiteral("THREAD::OnNotice::RefreshNotice ")) &&
              lks::platform::CWorkerRegistry::Instance().RunningCount() == 0);
    const QString refresh = LogText();
    // Steps only: nothing but the step texts reaches the log.
    EXPECT_EQ(viewertest::FirstEntryNotAStep(refresh), QString());
    const QString t = QStringLiteral("THREAD::OnRefreshContents");
    const QString d = QStringLiteral("COrvexBooksReaderDlg::");
    const QString view = QStringLiteral("THEAPP->m_pLayoutRightDlg->m_pThumbnailView->");
    EXPECT_EQ(FirstMissingInOrder(refresh, {d + "AfxBeginThread OnRefreshContents",
                                            t,
                                            t + "::IsUpdateSoftware",
                                            t + "::GetDeviceInfoParseXML",
                                            t + "::RefreshMyContents",
                                            d + "RefreshMyContents",
                                            d + "RefreshMyContents::GetContentsParseXML",
                                            t + "::DOWNLOAD THUMBNAIL JPG",
                                            t + "::DOWNLOAD THUMBNAIL JPG: " + added,
                                            t + "::SetTimer NOTICE EVENT",
                                            t + "::SendMessage UM_MESSAGE_REFRESH_CONTENTS",
                                            d + "OnRefreshItem::REMOVED",
                                            d + "OnRefreshItem::00000000000000",
                                            d + "OnRefreshItem::UpdateDownloadedContents",
                                            t + "::GetMyFolderXML",
                                            d + "GetMyFolderXML",
                                            t + "::UpdateUserFolder",
                                            t + "::UpdateNewFolder",
                                            d + "UpdateNewFolder",
                                            t + "::" + view + "RecalButtonPos",
                                            d + "GetCurSelLibrary",
                                            d + "GetCurSelLibrary 3",
                                            t + "::SendMessage WM_SIZE",
                                            t + "::GetCurSelLibrary",
                                            d + "GetCurSelLibrary",
                                            d + "GetCurSelLibrary 3"}),
              QString());
    // The list of the refresh's start is laid out at its steps, not through a rebuild.
    EXPECT_FALSE(refresh.contains(d + "OnRefreshLibrary"));
    // The cover of the new book, and the notices that the refresh fetched.
    EXPECT_TRUE(refresh.contains(d + "DownloadFile: http"));
    EXPECT_EQ(FirstMissingInOrder(refresh, {"THREAD::OnNotice"}), QString());
    EXPECT_TRUE(refresh.contains(QStringLiteral("내서재] GetNoticeXML:\r\n<?xml")));
    EXPECT_EQ(
        FirstMissingInOrder(refresh, {"THREAD::OnNotice::RefreshTessaly ", d + "RefreshTessaly",
                                      "THREAD::OnNotice::RefreshNotice "}),
        QString());
    EXPECT_FALSE(refresh.contains(d + "OnStartRefresh"));

    // Each shelf change, and the shelves that "PC로 동기화" brings, log myfolder.xml's steps in
    // the order they are taken.
    const QString set = d + "SetMyFolderXML", get = d + "GetMyFolderXML",
                  menu = d + "UpdateNewFolder";
    const QString toPC = QStringLiteral("THREAD::OnSyncToPC");
    const struct {
        const char* what;
        std::function<void()> change;
        QStringList steps;
    } changes[] = {
        {"new",
         [&] { EXPECT_TRUE(m_pDlg->CreateShelf(QStringLiteral("둘째"))); },
         {set, get, menu}},
        {"add a book",
         [&] {
             m_pDlg->m_strSelectedKey = BookKey(0);
             m_pDlg->OnLibraryCommand(ID_ADD_TO_FOLDER_FIRST + 1);
         },
         {set, get}},
        {"rename",
         [&] { EXPECT_TRUE(m_pDlg->RenameShelf(1, QStringLiteral("셋째"))); },
         {set, get, menu}},
        {"delete", [&] { EXPECT_TRUE(m_pDlg->DeleteShelf(1, false)); }, {set, get, menu}},
        {"PC로 동기화",
         [&] {
             // The store gets this PC's shelves first, so that it has some to send back.
             QSignalSpy synced(m_pDlg.get(), &COrvexBooksReaderDlg::syncEnded);
             ASSERT_TRUE(m_pDlg->StartSync(false));
             WAIT_TRUE(synced.count() == 1);
             QDir(DataRoot() + QStringLiteral("/log")).removeRecursively();
             ASSERT_TRUE(QDir().mkpath(DataRoot() + QStringLiteral("/log")));
             ASSERT_TRUE(m_pDlg->StartSync(true));
             WAIT_TRUE(synced.count() == 2);
         },
         {toPC, set, menu}},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        QDir(DataRoot() + QStringLiteral("/log")).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(DataRoot() + QStringLiteral("/log")));
        c.change();
        QStringList steps;
        for (const QString& e : viewertest::DailyLogEntries(LogText()))
            if (e == set || e == get || e == menu || e == toPC ||
                e.contains(QStringLiteral("Folder")))
                steps << e;
        EXPECT_EQ(steps, c.steps);
    }

    // The sign-out's reset and the next sign-in.
    QDir(DataRoot() + QStringLiteral("/log")).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(DataRoot() + QStringLiteral("/log")));
    m_pDlg->OnRegister();
    WAIT_TRUE(LibraryShown(m_pDlg.get()) && !Library0Keys().isEmpty());
    const QString t2 = QStringLiteral("THREAD::OnLogIn");
    EXPECT_EQ(
        FirstMissingInOrder(
            LogText(),
            {d + "OnRegister::OnUpdateLibrary", d + "OnUpdateLibrary", d + "OnUpdateLibrary::1111",
             d + "OnUpdateLibrary::2222", d + "OnUpdateLibrary::3333", d + "OnUpdateLibrary::4444",
             d + "OnUpdateLibrary::5555", d + "OnUpdateLibrary::" + view + "RecalButtonPos",
             d + "OnUpdateLibrary::" + view + "RecalScrollBars", d + "AfxBeginThread OnLogIn", t2,
             t2 + "::InitLocalXmlList", t2 + "::LoadMyContents", d + "LoadThumbnails",
             t2 + "::SendMessage UM_MESSAGE_REFRESH", t2 + "::GetMyFolderXML",
             t2 + "::UpdateUserFolder", t2 + "::UpdateNewFolder",
             t2 + "::" + view + "RecalButtonPos(FALSE)"}),
        QString());
    // The list of the last refresh is laid out at that step, not through a rebuild.
    const QString signIn = LogText();
    EXPECT_FALSE(signIn.mid(signIn.indexOf(t2 + "::" + view + "RecalButtonPos(FALSE)"))
                     .contains(d + "OnRefreshLibrary"));
    EXPECT_EQ(viewertest::FirstEntryNotAStep(LogText()), QString());
    EXPECT_EQ(m_pDlg->GetCurSelLibrary(), 3);
}

TEST_F(Manager, TheWindowShowsBeforeAnyCoverArrives)
{
    lks::storesim::SFault slow;
    slow.match = QStringLiteral("/img/");
    slow.delayMs = 700;
    slow.count = 0;
    m_sim.AddFaults({slow});
    // No cover of an earlier test of this process.
    QDir(DataRoot() + QStringLiteral("/ebook/USER/demo/Thumb")).removeRecursively();
    StartDemo();
    WAIT_TRUE(m_pDlg->m_bLibraryReady && m_pDlg->isVisible());
    int covers = 0;
    for (const auto& b : m_sim.Catalogue().books) covers += QFileInfo::exists(Cover(b.Key()));
    EXPECT_EQ(covers, 0);
    EXPECT_GT(m_pDlg->CoverFetchesRunning(), 0);
    // The notices show with the banners, once their pictures are in.
    WAIT_TRUE(!m_pDlg->NoticeLine()->GetText().isEmpty());
    EXPECT_TRUE(m_pDlg->NoticeBoard()->BannersLoaded());
    WAIT_TRUE(LibraryShown(m_pDlg.get()));
    for (const auto& b : m_sim.Catalogue().books) {
        if (!b.cover.isEmpty()) {
            EXPECT_TRUE(QFileInfo::exists(Cover(b.Key()))) << b.Key().toStdString();
        }
    }
}

// A book without a picture gets the image server's default picture as its cover file; covers
// that could not be had at the sign-in (the image server did not answer) are fetched at the
// next refresh, though no book is new.
TEST_F(Manager, DefaultCoversAndCoversMissedAtSignInComeWithTheNextRefresh)
{
    QDir(DataRoot() + QStringLiteral("/ebook/USER/demo/Thumb")).removeRecursively();
    QString error;
    ASSERT_TRUE(m_sim.AddFaults("/img/ close count=0\n/2004/ close count=0", &error))
        << error.toStdString();
    StartDemo();
    WAIT_TRUE(LibraryShown(m_pDlg.get()));
    int covers = 0;
    for (const auto& b : m_sim.Catalogue().books) covers += QFileInfo::exists(Cover(b.Key()));
    EXPECT_EQ(covers, 0);

    m_sim.ClearFaults();
    m_sim.ClearRequests();
    Refresh();
    WAIT_TRUE(m_pDlg->CoverFetchesRunning() == 0);
    QString bare;
    for (const auto& b : m_sim.Catalogue().books) {
        EXPECT_TRUE(QFileInfo::exists(Cover(b.Key()))) << b.Key().toStdString();
        if (b.cover.isEmpty())
            bare = b.Key();
    }
    ASSERT_FALSE(bare.isEmpty()) << "the catalogue has a book without a picture";
    EXPECT_EQ(viewertest::ReadAll(Cover(bare)),
              viewertest::ReadAll(m_sim.Catalogue().dir + "/" + m_sim.Catalogue().noimage));
    int defaults = 0;
    for (const auto& r : m_sim.Requests()) defaults += r.path == "/2004/images/noimage_200.gif";
    EXPECT_GE(defaults, 1);

    // Stored like any other cover: the next refresh asks for none of them again.
    m_sim.ClearRequests();
    Refresh();
    WAIT_TRUE(m_pDlg->CoverFetchesRunning() == 0);
    for (const auto& r : m_sim.Requests())  // the event banners are fetched anew, not covers
        EXPECT_FALSE((r.path.startsWith("/img/") && !r.path.startsWith("/img/banners/")) ||
                     r.path.startsWith("/2004/"))
            << r.path.toStdString();
}

TEST_F(Manager, ShelvesThroughTheMainWindowAndADropOnAShelf)
{
    // Shelves kept on this PC (and fetched from the store earlier) are read at sign-in.
    const QString myebook = UserMyebook();
    ASSERT_TRUE(QDir().mkpath(myebook));
    std::vector<SShelf> stored = {{QStringLiteral("서버 책장"), {BookKey(1), "99999_9"}}};
    ASSERT_TRUE(lks::text::WriteFileAtomic(myebook + "/myfolder.xml", ShelvesToXml(stored)));
    StartDemo();
    WAIT_TRUE(LibraryShown(m_pDlg.get()));
    EXPECT_EQ(Shelves()->Names(), QStringList{QStringLiteral("서버 책장")});
    {
        std::lock_guard lock(m_pApp->m_csLibrary);
        EXPECT_EQ(m_pApp->m_mapLibrary[3].size(), 1u);  // the unknown book is dropped
    }

    // The left pane's name editor on a new row: Esc stores nothing; Enter makes the shelf,
    // trimmed; a second shelf of the same name is a shelf of its own.
    CLayoutLeftDlg* left = CLayoutLeftDlg::Instance();
    ASSERT_NE(left, nullptr);
    const auto newShelf = [left](const QString& text, int key) {
        left->OnBnClickedButtonAddFolder();
        CLBEditorWnd* editor = nullptr;
        for (CLBEditorWnd* e : left->findChildren<CLBEditorWnd*>())
            if (!e->m_bEnded)
                editor = e;
        ASSERT_NE(editor, nullptr);
        editor->setText(text);
        QTest::keyClick(editor, Qt::Key(key));
    };
    const QByteArray file = viewertest::ReadAll(myebook + "/myfolder.xml");
    newShelf(QStringLiteral("버릴 책장"), Qt::Key_Escape);
    EXPECT_EQ(Shelves()->Count(), 1);
    EXPECT_EQ(left->ShelfCount(), 1);
    EXPECT_EQ(viewertest::ReadAll(myebook + "/myfolder.xml"), file);
    newShelf(QStringLiteral(" 소설 "), Qt::Key_Return);
    newShelf(QStringLiteral("소설"), Qt::Key_Return);
    EXPECT_EQ(Shelves()->Names(), (QStringList{QStringLiteral("서버 책장"), QStringLiteral("소설"),
                                               QStringLiteral("소설")}));
    EXPECT_EQ(left->ShelfCount(), 3);
    ASSERT_TRUE(m_pDlg->DeleteShelf(2, false));  // the row asked for, not the first of the name
    EXPECT_EQ(Shelves()->Names(),
              (QStringList{QStringLiteral("서버 책장"), QStringLiteral("소설")}));

    // Adding needs a selected book, and only once.
    m_pDlg->m_strSelectedKey.clear();
    m_pDlg->OnLibraryCommand(ID_ADD_TO_FOLDER_FIRST + 1);
    EXPECT_TRUE(m_boxes.Has(QStringLiteral("책을 선택 후 추가 해 주세요.")));

    // A tile dropped on the second shelf row adds its book.
    FakeShelfList list;
    m_pDlg->SetShelfListView(&list);
    CThumbnailView* view = m_pDlg->ThumbnailView();
    CTransparentBook* cover = view->Tile(4)->Book();
    const QString key = view->PageKeys()[4];
    const QPoint press = cover->mapToGlobal(QPoint(70, 90));
    list.rect = QRect(press.x() - 400, press.y() + 200, 200, 300);
    const QPoint row1 = list.rect.topLeft() + QPoint(20, 30 + 5);
    SendMouse(cover, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    SendMouse(cover, QEvent::MouseMove, press + QPoint(-150, 150), Qt::NoButton, Qt::LeftButton);
    SendMouse(cover, QEvent::MouseMove, row1, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(list.marked, 1);
    SendMouse(cover, QEvent::MouseButtonRelease, row1, Qt::LeftButton, Qt::NoButton);
    m_pDlg->SetShelfListView(nullptr);
    EXPECT_EQ(Shelves()->Snapshot()[1].books, (std::set<QString>{key}));
    m_pDlg->OnLibraryCommand(ID_ADD_TO_FOLDER_FIRST + 1);
    EXPECT_TRUE(m_boxes.Has(QStringLiteral("이미 등록된 책 입니다.")));

    // Shown, renamed, emptied, deleted; the file follows every step.
    m_pDlg->SelectLibraryList(2, 1);
    EXPECT_EQ(view->ListCount(), 1);
    EXPECT_TRUE(m_pDlg->RenameShelf(1, QStringLiteral("장편")));
    m_pDlg->RemoveSelectedFromShelf(key);
    QApplication::processEvents();
    EXPECT_EQ(view->ListCount(), 0);
    CShelves reread;
    reread.SetPath(myebook + "/myfolder.xml");
    reread.Load(m_pApp->m_mapLibrary[0]);
    EXPECT_EQ(reread.Names(), (QStringList{QStringLiteral("서버 책장"), QStringLiteral("장편")}));
    EXPECT_TRUE(reread.Snapshot()[1].books.empty());
    EXPECT_TRUE(m_pDlg->DeleteShelf(1, true));
    EXPECT_TRUE(m_boxes.Has(QStringLiteral("삭제 하시겠습니까?")));
    EXPECT_EQ(m_pDlg->GetCurSelLibrary(), 3);  // the first shelf is shown instead
    EXPECT_TRUE(m_pDlg->DeleteShelf(0, false));
    EXPECT_EQ(m_pDlg->GetCurSelLibrary(), 0);
    EXPECT_EQ(Shelves()->Count(), 0);
}

TEST_F(Manager, ASecondSignInKeepsTheDatesOfDownloadXml)
{
    // The book read last leads the "recently read" order, at the first sign-in and the next.
    const QString read = KeyWithCover(7);
    DownloadInfoMap info;
    info[read] = {"20240101000000", "20991231000000", 1, "1.0"};
    ASSERT_TRUE(QDir().mkpath(UserMyebook()));
    ASSERT_TRUE(WriteDownloadInfoXml(DownloadXmlPath(UserMyebook()), info));
    StartDemo(QStringLiteral("0"));
    WAIT_TRUE(LibraryShown(m_pDlg.get()));
    CThumbnailView* view = m_pDlg->ThumbnailView();
    EXPECT_EQ(view->PageKeys().value(0), read);

    m_pDlg->OnRegister();  // the sign-in again, as after a sign-out, download.xml unchanged
    WAIT_TRUE(LibraryShown(m_pDlg.get()) && !Library0Keys().isEmpty());
    QApplication::processEvents();
    EXPECT_EQ(view->PageKeys().value(0), read);
    std::lock_guard lock(m_pApp->m_csLibrary);
    EXPECT_EQ(m_pApp->m_mapLibrary[0][read].lastDate, "20991231000000");
}

TEST_F(Manager, SignOutCancelsTheAccountsDownloadsFirst)
{
    StartDemo();
    WAIT_TRUE(LibraryShown(m_pDlg.get()));
    lks::storesim::SFault slow;
    slow.match = QStringLiteral("/ebook/download.do");
    slow.delayMs = 5000;
    m_sim.AddFaults({slow});
    m_sim.ClearRequests();
    CBookActions* actions = m_pDlg->BookActions();
    const QString key = KeyWithCover(2);
    actions->OnMenuMybookDownload(key);
    WAIT_TRUE(actions->DownloadWorkers() == 1);
    QElapsedTimer t;
    t.start();
    std::atomic<bool> ended{false};
    std::thread signOut([&] { ended = actions->CancelDownloads(); });
    // Joined however the test ends: no thread of it outlives it.
    struct SJoin {
        std::thread& t;
        ~SJoin()
        {
            if (t.joinable())
                t.join();
        }
    } join{signOut};
    WAIT_TRUE(ended.load());
    signOut.join();
    EXPECT_LT(t.elapsed(), 4000);
    EXPECT_EQ(actions->DownloadWorkers(), 0);
    EXPECT_FALSE(QFileInfo::exists(BookFilePath(m_pDlg->m_strContentsDir, key)));
    EXPECT_FALSE(actions->HasDownloadInfo(key));
    EXPECT_FALSE(RequestCodes().contains(QStringLiteral("PCVIEWER_0011")));
    // Downloads work again for the next account.
    m_sim.ClearFaults();
    actions->SetNoOpenAfterDownload(true);  // no reader is started for it
    actions->OnMenuMybookDownload(key);
    WAIT_TRUE(actions->HasDownloadInfo(key));
    // The download ends within the test, not after it.
    WAIT_TRUE(actions->DownloadWorkers() == 0);
}
