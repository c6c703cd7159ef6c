#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <thread>

#include "PlatformTestUtil.h"
#include "TestSupport.h"
#include "platform/Processes.h"
#include "platform/TermSignal.h"

using namespace lks::platform;
using namespace lkstest;

namespace {

bool Contains(const std::vector<pid_t>& pids, pid_t pid)
{
    return std::find(pids.begin(), pids.end(), pid) != pids.end();
}

}  // namespace

TEST(Processes, ImageNameMatchingDropsExeAndIgnoresCase)
{
    struct Case {
        const char* imageName;
        const char* exeFile;
        bool match;
    };
    const Case cases[] = {
        {"Larkspire PC Reader.exe", "Larkspire PC Reader", true},
        {"LARKSPIRE PC READER.EXE", "Larkspire PC Reader", true},
        {"larkspire pc viewer.Exe", "Larkspire PC Viewer", true},
        {"Larkspire PC Reader", "Larkspire PC Reader", false},  // the ".exe" is part of the name
        {"Larkspire PC Reader.exe", "Larkspire PC Reader.bin", false},
        {"Larkspire PC Reader.exe", "Larkspire PC Reade", false},
        {"Larkspire PC Reader.exe", "Larkspire PC Reader.exe", false},
        {".exe", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImageNameMatches(c.imageName, c.exeFile), c.match)
            << c.imageName << " / " << c.exeFile;
}

TEST(Processes, ReaderLookalikeIsFoundClosedAndEnded)
{
    const QString root = TestFolder();
    // One reader that closes on request and one that stays (as one asking the user first).
    Helper closing =
        StartHelper(LKS_PLATFORM_READER_LOOKALIKE, {"reader", root + "/m1", root + "/r1"});
    Helper staying =
        StartHelper(LKS_PLATFORM_READER_LOOKALIKE, {"reader", root + "/m2", root + "/r2", "stay"});
    ASSERT_EQ(WaitForReady(root + "/r1"), "running");
    ASSERT_EQ(WaitForReady(root + "/r2"), "running");
    const pid_t p1 = pid_t(closing->processId());
    const pid_t p2 = pid_t(staying->processId());

    // Listed by the executable's file name, which is longer than the 15 bytes of comm.
    const std::vector<ProcessEntry> all = ListOwnProcesses();
    auto entry =
        std::find_if(all.begin(), all.end(), [&](const ProcessEntry& e) { return e.pid == p1; });
    ASSERT_NE(entry, all.end());
    EXPECT_EQ(entry->imageName, "Larkspire PC Reader");
    EXPECT_TRUE(std::none_of(all.begin(), all.end(),
                             [](const ProcessEntry& e) { return e.pid == ::getpid(); }));

    const std::vector<pid_t> found = FindProcessesByImageName("LARKSPIRE PC READER.exe");
    EXPECT_TRUE(Contains(found, p1));
    EXPECT_TRUE(Contains(found, p2));
    EXPECT_FALSE(Contains(FindProcessesByImageName("Larkspire PC Reader"), p1));
    EXPECT_FALSE(Contains(FindProcessesByImageName("Larkspire PC Viewer.exe"), p1));

    // A reader of another system root (another installation's data) is not ours to close.
    {
        QProcess other;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LARKSPIRE_SYSTEM_ROOT", root + "/elsewhere");
        other.setProcessEnvironment(env);
        other.setProgram(LKS_PLATFORM_READER_LOOKALIKE);
        other.setArguments({"reader", root + "/m3", root + "/r3"});
        other.start();
        ASSERT_EQ(WaitForReady(root + "/r3"), "running");
        EXPECT_FALSE(Contains(FindProcessesByImageName("Larkspire PC Reader.exe"),
                              pid_t(other.processId())));
        other.kill();
        other.waitForFinished(20000);
    }

    // Other readers of this user may be running: act only on our own helpers.
    ASSERT_TRUE(CloseProcess(p1));
    ASSERT_TRUE(CloseProcess(p2));
    EXPECT_TRUE(WaitFor([&] { return ReadFile(root + "/m1") == "closed\n"; }));
    EXPECT_TRUE(WaitFor([&] { return ReadFile(root + "/m2") == "closed\n"; }));
    EXPECT_TRUE(WaitForExit(closing.get()));
    EXPECT_EQ(closing->exitStatus(), QProcess::NormalExit) << "the close path ran, no signal death";
    EXPECT_FALSE(IsProcessAlive(p1));

    QThread::msleep(100);
    EXPECT_TRUE(IsProcessAlive(p2));
    ASSERT_TRUE(EndProcess(p2));
    EXPECT_TRUE(WaitFor([&] { return !IsProcessAlive(p2); }));
    EXPECT_TRUE(WaitForExit(staying.get()));
    EXPECT_EQ(staying->exitStatus(), QProcess::CrashExit);
}

namespace {

// Starts the reader look-alike with the given system root value and working folder.
Helper StartLookalike(const QString& folder, const QString& name, const QString& rootValue,
                      const QString& workDir = QString())
{
    Helper p(new QProcess);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LARKSPIRE_SYSTEM_ROOT", rootValue);
    p->setProcessEnvironment(env);
    if (!workDir.isEmpty())
        p->setWorkingDirectory(workDir);
    p->setProgram(LKS_PLATFORM_READER_LOOKALIKE);
    p->setArguments({"reader", folder + "/" + name + ".marker", folder + "/" + name + ".ready"});
    p->start();
    p->waitForStarted(20000);
    return p;
}

bool Found(const std::vector<ProcessRef>& found, const Helper& helper)
{
    return std::any_of(found.begin(), found.end(), [&](const ProcessRef& r) {
        return r.pid == pid_t(helper->processId());
    });
}

}  // namespace

TEST(Processes, SameInstallationIsDecidedOnResolvedPaths)
{
    const QString folder = TestFolder();
    const QString root = SystemRoot();
    const QString rootName = QFileInfo(root).fileName();
    const QString parent = QFileInfo(root).path();
    ASSERT_TRUE(QFile::link(root, folder + "/root-link"));
    QDir().mkpath(folder + "/other-root");

    // Written differently, the same folder: a link to it with a trailing slash, a path with
    // "..", and a relative value taken from the process's own working folder.
    Helper viaLink = StartLookalike(folder, "link", folder + "/root-link/");
    Helper viaDots = StartLookalike(folder, "dots", root + "/sub/..//");
    Helper relative = StartLookalike(folder, "relative", rootName, parent);
    // Another installation's data, and one whose text merely starts like ours.
    Helper other = StartLookalike(folder, "other", folder + "/other-root");
    Helper prefix = StartLookalike(folder, "prefix", root + "-x");
    for (const char* name : {"link", "dots", "relative", "other", "prefix"})
        ASSERT_EQ(WaitForReady(folder + "/" + name + ".ready"), "running") << name;

    const std::vector<ProcessRef> found = FindProcesses({"Larkspire PC Reader.exe", QString()});
    EXPECT_TRUE(Found(found, viaLink));
    EXPECT_TRUE(Found(found, viaDots));
    EXPECT_TRUE(Found(found, relative));
    EXPECT_FALSE(Found(found, other));
    EXPECT_FALSE(Found(found, prefix));

    // The install folder is compared with the executable's real path, links resolved.
    const QString exeDir = QFileInfo(LKS_PLATFORM_READER_LOOKALIKE).absolutePath();
    ASSERT_TRUE(QFile::link(exeDir, folder + "/install-link"));
    EXPECT_TRUE(Found(FindProcesses({"Larkspire PC Reader.exe", folder + "/install-link/"}), viaLink));
    EXPECT_TRUE(Found(FindProcesses({"Larkspire PC Reader.exe", exeDir + "/.."}), viaLink));
    EXPECT_FALSE(Found(FindProcesses({"Larkspire PC Reader.exe", folder}), viaLink));
    EXPECT_FALSE(Found(FindProcesses({"Larkspire PC Reader.exe", exeDir + "-x"}), viaLink));
}

TEST(Processes, SignalReachesOnlyTheProcessThatWasFound)
{
    const QString folder = TestFolder();
    Helper reader = StartLookalike(folder, "r", SystemRoot());
    ASSERT_EQ(WaitForReady(folder + "/r.ready"), "running");
    const ProcessFilter filter{"Larkspire PC Reader.exe", QString()};
    const std::vector<ProcessRef> found = FindProcesses(filter);
    auto it = std::find_if(found.begin(), found.end(), [&](const ProcessRef& r) {
        return r.pid == pid_t(reader->processId());
    });
    ASSERT_NE(it, found.end());
    const ProcessRef ref = *it;
    EXPECT_TRUE(IsProcessAlive(ref));

    // The same id with another start time is another process (the id was given again).
    ProcessRef reused = ref;
    reused.startTime += 1;
    EXPECT_FALSE(IsProcessAlive(reused));
    errno = 0;
    EXPECT_FALSE(SignalFoundProcess(reused, filter, SIGKILL));
    EXPECT_EQ(errno, ESRCH);
    // Nor is a process that no longer passes the filter (as one that ran another program).
    EXPECT_FALSE(SignalFoundProcess(ref, {"Larkspire PC Viewer.exe", QString()}, SIGKILL));
    QThread::msleep(100);
    EXPECT_EQ(reader->state(), QProcess::Running);
    EXPECT_EQ(ReadFile(folder + "/r.marker"), "");

    EXPECT_TRUE(SignalFoundProcess(ref, filter, SIGTERM));
    EXPECT_TRUE(WaitFor([&] { return ReadFile(folder + "/r.marker") == "closed\n"; }));
    EXPECT_TRUE(WaitForExit(reader.get()));
    EXPECT_FALSE(IsProcessAlive(ref));
    EXPECT_FALSE(SignalFoundProcess(ref, filter, SIGKILL)) << "gone: nothing to signal";
    EXPECT_FALSE(SignalFoundProcess(ProcessRef{0, 0}, filter, SIGKILL));
}

TEST(Processes, ZombieCountsAsDead)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(0);
    // Not reaped yet: the process entry remains as a zombie.
    EXPECT_TRUE(WaitFor([&] {
        QFile f(QString("/proc/%1/stat").arg(child));
        return f.open(QIODevice::ReadOnly) && f.readAll().contains(") Z ");
    }));
    EXPECT_FALSE(IsProcessAlive(child));
    EXPECT_TRUE(IsProcessAlive(::getpid()));
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_FALSE(IsProcessAlive(child));
    EXPECT_FALSE(IsProcessAlive(0));
    EXPECT_FALSE(CloseProcess(0)) << "pid 0 would signal our whole process group";
    EXPECT_FALSE(EndProcess(-1)) << "-1 would signal every process";
}

TEST(Processes, TimeSinceStartIsNeverMoreThanHasPassed)
{
    // The look-alike's name holds spaces, as the manager's does, in the line the start time is
    // read from.
    QElapsedTimer sinceBeforeStart;
    sinceBeforeStart.start();
    Helper helper = StartHelper(LKS_PLATFORM_READER_LOOKALIKE, {"since-start", "200"});
    ASSERT_TRUE(WaitForExit(helper.get()));
    const qint64 passed = sinceBeforeStart.elapsed();
    bool ok = false;
    const qint64 reported = helper->readAllStandardOutput().trimmed().toLongLong(&ok);
    ASSERT_TRUE(ok);
    EXPECT_GE(reported, 200) << "it slept that long after it started";
    EXPECT_LE(reported, passed);
}

TEST(TermSignal, SigtermRunsTheCallbackOnTheGuiThread)
{
    QThread* calledOn = nullptr;
    int calls = 0;
    InstallTermHandler([&] {
        calledOn = QThread::currentThread();
        ++calls;
    });
    // Sent from a worker thread: the callback must still run on the GUI thread.
    std::thread([] { ::kill(::getpid(), SIGTERM); }).join();
    EXPECT_TRUE(WaitFor([&] { return calls == 1; }));
    EXPECT_EQ(calledOn, QCoreApplication::instance()->thread());

    // A second install replaces the callback without a second handler.
    int second = 0;
    InstallTermHandler([&] { ++second; });
    ::kill(::getpid(), SIGTERM);
    EXPECT_TRUE(WaitFor([&] { return second == 1; }));
    EXPECT_EQ(calls, 1);
}
