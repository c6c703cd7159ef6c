// The program as a user starts it: one instance at a time, SIGTERM closes it normally.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "TestSupport.h"
#include "platform/Paths.h"
#include "platform/WindowDirectory.h"
#include "tests/viewer-common/ViewerTestCommon.h"

using namespace viewertest;

namespace {

QString Program()
{
    return lkstest::BinDir() + "/Larkspire PC Viewer";
}

bool WaitForWindow(bool present, int timeoutMs = 30000)
{
    return lkstest::WaitFor(
        [present] { return lks::platform::FindWindowByTitle("tessaly PC") == present; }, timeoutMs);
}

class Viewer {
public:
    explicit Viewer(const QString& boxLog, const QString& workDir = lkstest::BinDir())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LARKSPIRE_MSGBOX_LOG", boxLog);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(workDir);
        m_process.setProgram(Program());
        m_process.start();
    }
    ~Viewer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    QProcess& Process() { return m_process; }

private:
    QProcess m_process;
};

}  // namespace

TEST(ViewerProcess, SecondStartEndsAtOnceAndLockDiesWithTheFirst)
{
    ASSERT_TRUE(QFile::exists(Program()));
    SetRegValue("Puid", "0011AABBCCDD");
    SetRegValue("WriteLog", "TRUE");
    QTemporaryDir tmp;
    const QString boxes = tmp.path() + "/boxes.log";

    Viewer first(boxes);
    ASSERT_TRUE(first.Process().waitForStarted(30000));
    ASSERT_TRUE(WaitForWindow(true));
    // The title answers from the window's construction on; start-up ends with the sign-in
    // thread's first line.
    lkstest::WaitFor([] { return LogText().contains("] THREAD::OnLogIn\r\n"); });
    const QString logBefore = LogText();
    ASSERT_TRUE(logBefore.contains("] THREAD::OnLogIn\r\n"));

    {
        Viewer second(boxes);
        ASSERT_TRUE(second.Process().waitForFinished(60000));
        EXPECT_EQ(second.Process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.Process().exitCode(), 0);
    }
    EXPECT_EQ(QString::fromUtf8(ReadAll(boxes)), "tessaly PC\t프로그램이 이미 실행 중 입니다.\n");
    // Nothing of the second start ran: it wrote no start-up line (the first one's sign-in thread
    // goes on logging meanwhile) and the first still answers.
    EXPECT_EQ(LogText().count("] COrvexBooksReaderDlg::OnInitDialog::InitGDIObject\r\n"), 1);
    EXPECT_TRUE(lks::platform::FindWindowByTitle("tessaly PC"));

    ::kill(first.Process().processId(), SIGKILL);
    ASSERT_TRUE(first.Process().waitForFinished(30000));

    QFile::remove(boxes);
    Viewer third(boxes);
    ASSERT_TRUE(third.Process().waitForStarted(30000));
    ASSERT_TRUE(WaitForWindow(true));
    EXPECT_EQ(third.Process().state(), QProcess::Running);
    EXPECT_FALSE(QFile::exists(boxes));

    // SIGTERM takes the normal close path: Temp emptied, exit code 0.
    QDir().mkpath(DataRoot() + "/Temp");
    QFile f(DataRoot() + "/Temp/left.tmp");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ::kill(third.Process().processId(), SIGTERM);
    ASSERT_TRUE(third.Process().waitForFinished(60000));
    EXPECT_EQ(third.Process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(third.Process().exitCode(), 0);
    EXPECT_FALSE(QFile::exists(DataRoot() + "/Temp/left.tmp"));
    EXPECT_TRUE(QDir(DataRoot() + "/Temp").exists());
    EXPECT_TRUE(LogText().contains("] THREAD::OnLogIn\r\n"));
}

TEST(ViewerProcess, WithoutWriteLogNoLogFile)
{
    SetRegValue("Puid", "0011AABBCCDD");
    SetRegValue("WriteLog", "yes");
    QTemporaryDir tmp;
    Viewer viewer(tmp.path() + "/boxes.log");
    ASSERT_TRUE(viewer.Process().waitForStarted(30000));
    ASSERT_TRUE(WaitForWindow(true));
    ::kill(viewer.Process().processId(), SIGTERM);
    ASSERT_TRUE(viewer.Process().waitForFinished(60000));
    EXPECT_EQ(viewer.Process().exitCode(), 0);
    EXPECT_TRUE(QDir(DataRoot() + "/log").exists());
    EXPECT_TRUE(QDir(DataRoot() + "/log").entryList(QDir::Files).isEmpty());
}

TEST(ViewerProcess, StartedFromItsFolderItRecordsThatFolderAsInstallDir)
{
    // The desktop entry starts the manager in its own folder; the reader and the uninstall tool,
    // started from elsewhere later, find Interface.xml and fonts through the record.
    SetRegValue("Puid", "0011AABBCCDD");
    QTemporaryDir tmp;
    struct Case {
        QString workDir;
        QString recorded;
    };
    const Case cases[] = {{tmp.path(), "<none>"},
                          {lkstest::BinDir(), QDir(lkstest::BinDir()).canonicalPath()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.workDir.toStdString());
        ASSERT_TRUE(QDir(DataRoot()).removeRecursively());
        Viewer viewer(tmp.path() + "/boxes.log", c.workDir);
        ASSERT_TRUE(viewer.Process().waitForStarted(30000));
        ASSERT_TRUE(WaitForWindow(true));
        // The data folder is made right after the install folder is read.
        ASSERT_TRUE(lkstest::WaitFor([] { return QDir(DataRoot() + "/log").exists(); }, 30000));
        const QString value = RegValue("InstallDir");
        EXPECT_EQ(value == "<none>" ? value : QDir(value).canonicalPath(), c.recorded);
        ::kill(viewer.Process().processId(), SIGTERM);
        ASSERT_TRUE(viewer.Process().waitForFinished(60000));
        ASSERT_TRUE(WaitForWindow(false));
    }
    // A recorded folder is kept, wherever the manager starts next.
    SetRegValue("InstallDir", tmp.path());
    Viewer viewer(tmp.path() + "/boxes.log");
    ASSERT_TRUE(viewer.Process().waitForStarted(30000));
    ASSERT_TRUE(WaitForWindow(true));
    EXPECT_EQ(RegValue("InstallDir"), tmp.path());
}
