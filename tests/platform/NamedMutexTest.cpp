#include <gtest/gtest.h>

#include "PlatformTestUtil.h"
#include "TestSupport.h"
#include "platform/NamedMutex.h"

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
