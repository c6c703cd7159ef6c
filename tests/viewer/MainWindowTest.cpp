// Main window life cycle: start-up stays hidden and registered under its title, the first show,
// closing empties Temp, and a start without a device id ends with nothing written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <functional>
#include <thread>

#include "TestSupport.h"
#include "platform/Adapters.h"
#include "platform/GuiBridge.h"
#include "platform/Paths.h"
#include "platform/WindowDirectory.h"
#include "tests/viewer-common/ViewerTestCommon.h"
#include "viewer/core/OrvexBooksReaderApp.h"
#include "viewer/core/OrvexBooksReaderDlg.h"
#include "viewer/windows/LayoutLeftDlg.h"
#include "viewer/windows/LayoutRightDlg.h"
#include "viewer/windows/MsgBox.h"
#include "viewer/windows/ReportDlg.h"
#include "viewer/windows/SplashDlg.h"
#include "viewer/windows/SplitterDlg.h"
#include "viewer/windows/TransparentStatic.h"

using namespace viewertest;

namespace {

// Creates or empties the file and writes one byte. A failed open marks the test failed but returns
// only from this helper.
void Touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// Hidden entries count too, so a leftover dot-file in Temp would still show as not empty.
QStringList Entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

}  // namespace

TEST(MainWindow, StartupIsHiddenRegisteredAndLogged)
{
    // A stored Puid and the log switch set on mean start-up shows no first-start box and writes
    // the log that is checked below.
    SetRegValue("Puid", "0011AABBCCDD");
    SetRegValue("WriteLog", "TRUE");
    // A nested folder and file left in Temp check that start-up empties Temp through subfolders
    // but keeps Temp itself.
    ASSERT_TRUE(QDir().mkpath(DataRoot() + "/Temp/sub"));
    Touch(DataRoot() + "/Temp/sub/old.tmp");

    BoxRecorder boxes;
    COrvexBooksReaderApp app;
    {
        COrvexBooksReaderDlg dlg;
        EXPECT_EQ(dlg.windowTitle(), "tessaly PC");
        EXPECT_TRUE(lks::platform::FindWindowByTitle("tessaly PC"));  // before start-up too

        // OnInitDialog is expected to succeed and leave the window hidden with m_bFirstShow set;
        // showing it is left to the sign-in thread.
        ASSERT_TRUE(dlg.OnInitDialog());
        EXPECT_TRUE(dlg.isHidden());
        EXPECT_TRUE(dlg.m_bFirstShow);
        EXPECT_EQ(dlg.m_strPuid, "0011AABBCCDD");
        // The error-code table is expected to hold 37 entries after start-up.
        EXPECT_EQ(dlg.m_mapErrorCode.size(), 37u);
        EXPECT_TRUE(QDir(DataRoot() + "/Temp").exists());
        EXPECT_TRUE(Entries(DataRoot() + "/Temp").isEmpty());
        EXPECT_TRUE(boxes.Boxes().empty());

        // The sign-in thread brings the window on screen.
        LKS_WAIT_TRUE_MS(dlg.isVisible(), 20000);
        EXPECT_FALSE(dlg.m_bFirstShow);
        // The workers stop before the log is read, so no thread appends lines while they are being
        // parsed.
        ASSERT_TRUE(StopWorkers());

        const QStringList logs = QDir(DataRoot() + "/log").entryList({"*.log"}, QDir::Files);
        ASSERT_FALSE(logs.isEmpty());
        const QString text = LogText();
        QStringList steps;
        // Each line needs the time-and-tag prefix; the part after the first "] " is the step name,
        // and these names are compared in order with the list below.
        for (const QString& line : text.split("\r\n", Qt::SkipEmptyParts)) {
            EXPECT_TRUE(QRegularExpression("^\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d 내서재\\] ")
                            .match(line)
                            .hasMatch())
                << line.toStdString();
            steps << line.mid(line.indexOf("] ") + 2);
        }
        const QString p = "COrvexBooksReaderDlg::OnInitDialog::";
        const QStringList expected = {p + "InitGDIObject",
                                      p + "CreateThemeControl",
                                      p + "CreateMenuControl",
                                      p + "ModifyControl",
                                      p + "InitMacAddress",
                                      "COrvexBooksReaderDlg::InitMacAddress",
                                      "COrvexBooksReaderDlg::ReadPuid",
                                      p + "InitRefreshItem",
                                      p + "InitErrorCode",
                                      p + "ShowSplashWindow",
                                      p + "AfxBeginThread OnLogIn",
                                      "THREAD::OnLogIn"};
        // The sign-in thread goes on logging its own steps after these.
        EXPECT_EQ(steps.mid(0, expected.size()), expected);
        EXPECT_TRUE(steps.contains("THREAD::OnLogIn::InitLocalXmlList"));

        // A file made after start-up checks that closing empties Temp again.
        Touch(DataRoot() + "/Temp/late.tmp");
        dlg.close();
        // Closing is expected to end the run, leaving Temp in place but empty.
        EXPECT_TRUE(dlg.IsEnded());
        EXPECT_TRUE(QDir(DataRoot() + "/Temp").exists());
        EXPECT_TRUE(Entries(DataRoot() + "/Temp").isEmpty());
    }
    // Once the dialog is destroyed its title must no longer be found.
    EXPECT_FALSE(lks::platform::FindWindowByTitle("tessaly PC"));
}

TEST(MainWindow, NoDeviceIdEndsWithNothingWritten)
{
    // The only adapter is a loopback one, so no device id can be chosen.
    lks::platform::SetAdapterProvider([] {
        lks::platform::AdapterInfo lo;
        lo.type = lks::platform::kAdapterLoopback;
        lo.physAddress = QByteArray(6, '\0');
        lo.ipv4 = {"127.0.0.1"};
        return std::vector<lks::platform::AdapterInfo>{lo};
    });
    SetRegValue("WriteLog", "true");
    BoxRecorder boxes;
    COrvexBooksReaderApp app;
    {
        COrvexBooksReaderDlg dlg;
        // DoModal is expected to end with IDCANCEL after the two boxes; no Puid, no
        // Localsettings.xml and no running worker may be left behind.
        EXPECT_EQ(dlg.DoModal(), lks::platform::IDCANCEL);
        EXPECT_TRUE(dlg.IsEnded());
        EXPECT_TRUE(dlg.isHidden());
    }
    // The real adapter source comes back before the checks below, so an ASSERT that leaves early
    // cannot keep the fake provider for later tests.
    lks::platform::SetAdapterProvider(nullptr);

    const auto shown = boxes.Boxes();
    // Expected order: the first-start box first, then the network box with the program's caption.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "국내 최다 eBook 신간/베스트셀러! TessalyPC뷰어 설치를 감사드립니다.");
    EXPECT_EQ(shown[1].caption, "tessaly PC");
    EXPECT_EQ(shown[1].text,
              "네트워크에 연결되어 있지 않습니다.\n인터넷 환경을 확인하시고 다시 실행하여 "
              "주십시오.\n최초 실행하는 경우에는 네트워크에 연결되어 있어야만 합니다.");
    EXPECT_EQ(RegValue("Puid"), "<none>");
    EXPECT_FALSE(QFile::exists(DataRoot() + "/Localsettings.xml"));
    EXPECT_EQ(lks::platform::CWorkerRegistry::Instance().RunningCount(), 0);
}

// Without a usable data folder nothing the program fetches could be kept: the start says which
// folder cannot be used and ends before the sign-in, so nothing reaches the store.
TEST(MainWindow, AnUnusableDataFolderIsNamedAndEndsTheStart)
{
    if (::geteuid() == 0) {
        // Root writes into a read-only folder all the same: the cases run as nobody instead.
        EXPECT_EQ(lkstest::RunCurrentTestAsNobody(), 0);
        return;
    }
    SetRegValue("Puid", "0011AABBCCDD");
    const QString programData = lks::platform::CommonAppDataFolder();
    const QString data = DataRoot();
    const QByteArray nativeData = QFile::encodeName(data);
    // Each case breaks the data folder in its own way and repairs it afterwards, so the next case
    // and later tests start from a usable root.
    const struct {
        const char* name;
        std::function<void()> spoil, mend;
    } cases[] = {
        {"its parent is a file",
         [&] {
             // A plain file put where the program-data folder should be makes the data folder
             // impossible to create beneath it.
             ASSERT_TRUE(QDir(programData).removeRecursively());
             Touch(programData);
         },
         [&] { QFile::remove(programData); }},
        {"it is read-only",
         [&] {
             // Mode 0500 lets the owner read and enter the folder but not write to it; the repair
             // gives back 0700.
             ASSERT_TRUE(QDir().mkpath(data));
             ::chmod(nativeData.constData(), 0500);
         },
         [&] { ::chmod(nativeData.constData(), 0700); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.spoil();
        // Checks that the damage took hold, so a passing case cannot come from a folder that was
        // still writable.
        ASSERT_FALSE(lks::platform::IsWritableDir(data));
        BoxRecorder boxes;
        COrvexBooksReaderApp app;
        bool started = true;
        {
            COrvexBooksReaderDlg dlg;
            // OnInitDialog is expected to return false with the run ended; the single box shows
            // the data folder's path on its second line.
            started = dlg.OnInitDialog();
            EXPECT_TRUE(dlg.IsEnded());
            // The workers stop while the dialog still exists, before its destructor runs.
            ASSERT_TRUE(StopWorkers());
        }
        // The folder is repaired before the case's checks run, so a failed check does not leave it
        // broken for the next case.
        c.mend();
        EXPECT_FALSE(started);
        EXPECT_EQ(boxes.Texts(), QStringList{"데이터 폴더를 사용할 수 없습니다.\n" + data});
    }
}

TEST(MainWindow, CloseFromAnotherProcessEndsTheRunAndEscDoesNot)
{
    SetRegValue("Puid", "0011AABBCCDD");
    COrvexBooksReaderApp app;
    COrvexBooksReaderDlg dlg;
    std::atomic<bool> stop{false};
    std::thread closer;
    // A zero-delay timer fires only once DoModal's event loop is running, so the key presses reach
    // a live dialog; neither Escape nor Return may end the run.
    QTimer::singleShot(0, &dlg, [&] {
        QTest::keyClick(&dlg, Qt::Key_Escape);
        QTest::keyClick(&dlg, Qt::Key_Return);  // no book selected: consumed
        EXPECT_FALSE(dlg.IsEnded());
        ASSERT_TRUE(QDir().mkpath(DataRoot() + "/Temp"));
        Touch(DataRoot() + "/Temp/x.tmp");
        // The window directory's close request arrives like WM_CLOSE from another program.
        closer = std::thread([&] {
            // The close request is retried every 50 ms until it is delivered or stop is set; stop
            // is set after DoModal returns, so the thread ends even if no request ever gets
            // through.
            while (!stop && !lks::platform::PostCloseByTitle("tessaly PC"))
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        });
    });
    // The close request from the other thread is expected to end DoModal with IDCANCEL, and the
    // close path empties Temp.
    EXPECT_EQ(dlg.DoModal(), lks::platform::IDCANCEL);
    stop = true;
    // closer starts only if the timer fired, so it may have nothing to join.
    if (closer.joinable())
        closer.join();
    ASSERT_TRUE(StopWorkers());
    EXPECT_TRUE(Entries(DataRoot() + "/Temp").isEmpty());
    EXPECT_TRUE(QDir(DataRoot() + "/Temp").exists());
}

namespace {

// Runs start-up without a main window: checks the singletons as the main window would find them.
class CProbeApp : public COrvexBooksReaderApp {
public:
    // When set, AllocateTilePool returns null so the start-up failure path can be tested.
    bool m_bFailPool = false;
    // These fields record what RunMainWindow saw, for the test to check after InitInstance
    // returns.
    bool m_bMainWindowRan = false;
    bool m_bLayoutOk = false;
    bool m_bMsgBoxMade = false;
    QString m_strMsgBoxTitle;

protected:
    CTransparentStatic* AllocateTilePool() override
    {
        return m_bFailPool ? nullptr : COrvexBooksReaderApp::AllocateTilePool();
    }
    // Runs in place of the main window. It records whether the splitter exists and is hidden,
    // whether the left pane, right pane and report sit in the splitter's frames, whether the left
    // pane and report are hidden children and not windows, whether the splash is hidden, whether
    // the splitter singleton is the app's own and whether the tile pool is set.
    void RunMainWindow() override
    {
        m_bMainWindowRan = true;
        m_bLayoutOk = m_pSplitterDlg && m_pSplitterDlg->isHidden() &&
                      m_pLayoutLeftDlg->parentWidget() == m_pSplitterDlg->GetLeftFrame() &&
                      m_pLayoutRightDlg->parentWidget() == m_pSplitterDlg->GetRightFrame() &&
                      m_pReportDlg->parentWidget() == m_pSplitterDlg->GetRightFrame() &&
                      m_pLayoutLeftDlg->isHidden() && m_pReportDlg->isHidden() &&
                      !m_pLayoutLeftDlg->isWindow() && m_pSplashDlg->isHidden() &&
                      CSplitterDlg::GetInstance() == m_pSplitterDlg &&
                      m_pTransparentStatic != nullptr;
        // The skinned message box is made once here and waits hidden.
        m_bMsgBoxMade = m_pMsgBox != nullptr && m_pMsgBox->isHidden();
        // Never given values, it carries the program's caption.
        if (m_pMsgBox) {
            // OnInitDialog runs first so the caption exists when it is read.
            m_pMsgBox->OnInitDialog();
            m_strMsgBoxTitle = m_pMsgBox->windowTitle();
        }
    }
};

}  // namespace

TEST(Application, SingletonsAreBuiltThenTornDown)
{
    CProbeApp app;
    // InitInstance builds the singletons and then calls the overridden RunMainWindow.
    app.InitInstance();
    EXPECT_TRUE(app.m_bMainWindowRan);
    EXPECT_TRUE(app.m_bLayoutOk);
    EXPECT_TRUE(app.m_bMsgBoxMade);
    EXPECT_EQ(app.m_strMsgBoxTitle, QStringLiteral("Larkspire PC 뷰어"));
    // A tile taken as a child of a pane must not be deleted twice.
    app.m_pTransparentStatic[5].setParent(app.m_pLayoutRightDlg);
    // ExitInstance is expected to return 0 and clear each singleton, the tile pool and the message
    // box.
    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_EQ(CSplitterDlg::Instance(), nullptr);
    EXPECT_EQ(CLayoutLeftDlg::Instance(), nullptr);
    EXPECT_EQ(CSplashDlg::Instance(), nullptr);
    EXPECT_EQ(app.m_pTransparentStatic, nullptr);
    EXPECT_EQ(app.m_pMsgBox, nullptr);
}

TEST(Application, FailedTilePoolEndsStartup)
{
    CProbeApp app;
    app.m_bFailPool = true;
    // With no tile pool, Run is expected to return 1 before RunMainWindow, and no splitter is
    // created.
    EXPECT_EQ(app.Run(), 1);
    EXPECT_FALSE(app.m_bMainWindowRan);
    EXPECT_EQ(CSplitterDlg::Instance(), nullptr);
}

TEST(MainWindow, CloseBeforeTheFirstShowEndsTheRun)
{
    SetRegValue("Puid", "0011AABBCCDD");
    COrvexBooksReaderApp app;
    COrvexBooksReaderDlg dlg;
    ASSERT_TRUE(dlg.OnInitDialog());
    ASSERT_TRUE(dlg.isHidden());
    dlg.close();  // e.g. SIGTERM while the library is still loading
    EXPECT_TRUE(dlg.IsEnded());
    // Stopping the workers lets the sign-in thread finish, and the ended window must still be
    // hidden afterwards.
    ASSERT_TRUE(StopWorkers());
    EXPECT_TRUE(dlg.isHidden());  // the sign-in thread no longer shows an ended window
}
