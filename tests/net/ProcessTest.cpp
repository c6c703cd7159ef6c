// Closing and ending programs by image name, against two stand-in readers.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "common/net/ProcessControl.h"
#include "platform/Processes.h"

namespace {

// Folders of the two stand-ins (both named like the reader).
const QString kClosing = QStringLiteral(LKS_NET_HELPER_CLOSING);
const QString kStubborn = QStringLiteral(LKS_NET_HELPER_STUBBORN);

struct StandIn {
    QProcess process;
    QString marker;
};

bool Start(StandIn& s, const QString& program, const QString& marker)
{
    s.marker = marker;
    s.process.start(program, {marker});
    if (!s.process.waitForStarted(10000))
        return false;
    // Wait until it handles the close request.
    for (int i = 0; i < 400 && !QFile::exists(marker + ".ready"); ++i) QTest::qWait(25);
    return QFile::exists(marker + ".ready");
}

}  // namespace

TEST(ProcessControl, CloseAsksEveryMatchThenEndsWhatIsLeft)
{
    QTemporaryDir dir;
    StandIn closing, stubborn;
    ASSERT_TRUE(Start(closing, kClosing, dir.filePath("closing")));
    ASSERT_TRUE(Start(stubborn, kStubborn, dir.filePath("stubborn")));

    // Letter case is ignored; the name without ".exe" is how callers write the image name.
    EXPECT_EQ(lks::net::CloseThenTerminateProcessByName("LARKSPIRE PC READER.EXE", 8000), 0);

    // Both received the close request; one closed itself, the other was ended after the wait.
    EXPECT_TRUE(QFile::exists(closing.marker));
    EXPECT_TRUE(QFile::exists(stubborn.marker));
    ASSERT_TRUE(closing.process.waitForFinished(10000));
    EXPECT_EQ(closing.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(closing.process.exitCode(), 0);
    ASSERT_TRUE(stubborn.process.waitForFinished(10000));
    EXPECT_EQ(stubborn.process.exitStatus(), QProcess::CrashExit);
}

TEST(ProcessControl, CloseAndTerminateByName)
{
    QTemporaryDir dir;
    StandIn a, b;
    ASSERT_TRUE(Start(a, kStubborn, dir.filePath("a")));
    ASSERT_TRUE(Start(b, kStubborn, dir.filePath("b")));

    // A name that no process has: nothing is asked.
    EXPECT_EQ(lks::net::CloseProcessByName("Larkspire PC Viewer.exe"), 0);
    EXPECT_FALSE(QFile::exists(a.marker));

    EXPECT_EQ(lks::net::CloseProcessByName("Larkspire PC Reader.exe"), 0);
    for (int i = 0; i < 400 && !(QFile::exists(a.marker) && QFile::exists(b.marker)); ++i)
        QTest::qWait(25);
    EXPECT_TRUE(QFile::exists(a.marker));
    EXPECT_TRUE(QFile::exists(b.marker));
    EXPECT_EQ(a.process.state(), QProcess::Running);  // asked, not ended

    EXPECT_EQ(lks::net::TerminateProcessByName("larkspire pc reader.exe"), 0);
    ASSERT_TRUE(a.process.waitForFinished(10000));
    ASSERT_TRUE(b.process.waitForFinished(10000));
    EXPECT_EQ(a.process.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(b.process.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(lks::net::TerminateProcessByName("Larkspire PC Reader.exe"), 0);
}
