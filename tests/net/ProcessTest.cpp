// Closing and ending programs by image name, against two stand-in readers.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <future>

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

TEST(ProcessControl, CloseSequenceEndsOnlyTheProcessesItAsked)
{
    QTemporaryDir dir;
    StandIn asked, late;
    ASSERT_TRUE(Start(asked, kStubborn, dir.filePath("asked")));

    auto sequence = std::async(std::launch::async, [] {
        return lks::net::CloseThenTerminateProcessByName("Larkspire PC Reader.exe", 3000);
    });
    // Once the first got its request, a second reader starts during the wait: it was never
    // asked to close, so it must not be ended either.
    for (int i = 0; i < 400 && !QFile::exists(asked.marker); ++i) QTest::qWait(10);
    ASSERT_TRUE(QFile::exists(asked.marker));
    ASSERT_TRUE(Start(late, kStubborn, dir.filePath("late")));
    ASSERT_EQ(sequence.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(sequence.get(), 0);

    ASSERT_TRUE(asked.process.waitForFinished(10000));
    EXPECT_EQ(asked.process.exitStatus(), QProcess::CrashExit);
    EXPECT_FALSE(late.process.waitForFinished(300));
    EXPECT_EQ(late.process.state(), QProcess::Running);
    EXPECT_FALSE(QFile::exists(late.marker)) << "the late reader got no close request";
    late.process.kill();
    late.process.waitForFinished(10000);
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
