#include <gtest/gtest.h>

#include <QDir>
#include <atomic>
#include <thread>
#include <vector>

#include "PlatformTestUtil.h"
#include "TestSupport.h"
#include "platform/NamedMutex.h"
#include "platform/Paths.h"

using namespace lks::platform;
using namespace lkstest;

TEST(NamedMutex, SecondHolderInTheSameProcessIsRefused)
{
    CNamedMutex first;
    ASSERT_TRUE(first.Create("LARKSPIRE 123_4"));
    EXPECT_TRUE(first.IsOwned());
    EXPECT_FALSE(first.AlreadyExists());

    CNamedMutex second;
    EXPECT_FALSE(second.Create("LARKSPIRE 123_4"));
    EXPECT_TRUE(second.AlreadyExists());
    EXPECT_FALSE(second.IsOwned());

    // Names are exact: another case or a path-like name is another mutex.
    CNamedMutex other, pathy;
    EXPECT_TRUE(other.Create("larkspire 123_4"));
    EXPECT_TRUE(pathy.Create("LARKSPIRE _home_u_books_a.epub/../x"));

    first.Release();
    EXPECT_FALSE(first.IsOwned());
    EXPECT_TRUE(second.Create("LARKSPIRE 123_4"));
    EXPECT_FALSE(second.AlreadyExists());
}

TEST(NamedMutex, HolderInAnotherProcessBlocksUntilKilled)
{
    const QString ready = TestFolder() + "/ready";
    Helper holder = StartHelper(LKS_PLATFORM_HELPER, {"mutex", "tessaly PC single", ready});
    ASSERT_EQ(WaitForReady(ready), "held");

    CNamedMutex mine;
    EXPECT_FALSE(mine.Create("tessaly PC single"));
    EXPECT_TRUE(mine.AlreadyExists());

    // kill -9: no clean-up runs, yet the kernel drops the lock with the process.
    holder->kill();
    ASSERT_TRUE(WaitForExit(holder.get()));
    EXPECT_TRUE(mine.Create("tessaly PC single"));

    // And now the other side is refused.
    const QString ready2 = TestFolder() + "/ready2";
    Helper second = StartHelper(LKS_PLATFORM_HELPER, {"mutex", "tessaly PC single", ready2});
    EXPECT_EQ(WaitForReady(ready2), "busy");
    EXPECT_TRUE(WaitForExit(second.get()));
    EXPECT_EQ(second->exitCode(), 3);
}

TEST(NamedMutex, ProgramStartedByTheHolderDoesNotInheritIt)
{
    // The manager holds its single-instance mutex while it starts readers: a reader that lives
    // on must not keep the manager's mutex.
    CNamedMutex mine;
    ASSERT_TRUE(mine.Create("tessaly PC single"));
    const QString ready = TestFolder() + "/ready";
    Helper child = StartHelper(LKS_PLATFORM_HELPER, {"idle", ready});
    ASSERT_EQ(WaitForReady(ready), "idle");
    mine.Release();

    CNamedMutex again;
    EXPECT_TRUE(again.Create("tessaly PC single"));
}

namespace {

QStringList LockFiles()
{
    return QDir(RuntimeFolder())
        .entryList({QString::fromLatin1(kMutexFilePrefix) + "*.lock"}, QDir::Files);
}

}  // namespace

// A lock file lives as long as someone holds it: the last holder to let go removes it, one a
// killed holder left is removed by the next.
TEST(NamedMutex, NoLockFileStaysOnceNobodyHoldsIt)
{
    const QStringList before = LockFiles();
    {
        CNamedMutex first, second;
        ASSERT_TRUE(first.Create("LARKSPIRE 9_1"));
        EXPECT_FALSE(second.Create("LARKSPIRE 9_1"));  // refused: the holder's file stays
        EXPECT_EQ(LockFiles().size(), before.size() + 1);
    }
    EXPECT_EQ(LockFiles(), before);

    const QString ready = TestFolder() + "/ready-left";
    Helper holder = StartHelper(LKS_PLATFORM_HELPER, {"mutex", "LARKSPIRE 9_2", ready});
    ASSERT_EQ(WaitForReady(ready), "held");
    holder->kill();
    ASSERT_TRUE(WaitForExit(holder.get()));
    EXPECT_EQ(LockFiles().size(), before.size() + 1);
    {
        CNamedMutex next;
        ASSERT_TRUE(next.Create("LARKSPIRE 9_2"));
    }
    EXPECT_EQ(LockFiles(), before);
}

// Taking the mutex while its last holder removes the file: never two holders at once, however
// the steps of the threads fall.
TEST(NamedMutex, TakingItWhileTheLastHolderLetsGoGivesOneHolder)
{
    constexpr int kThreads = 6;
    constexpr int kRounds = 3000;
    std::atomic<int> holders{0};
    std::atomic<int> most{0};
    std::atomic<int> taken{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                CNamedMutex m;
                if (!m.Create("LARKSPIRE race")) {
                    EXPECT_TRUE(m.AlreadyExists());
                    continue;
                }
                const int now = ++holders;
                int seen = most.load();
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                ++taken;
                std::this_thread::yield();
                --holders;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(most.load(), 1);
    EXPECT_GT(taken.load(), 0);
}
