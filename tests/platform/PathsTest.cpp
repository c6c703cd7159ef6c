/*
 * Checks where the private folders are placed and how they are made. SystemRoot uses
 * LARKSPIRE_SYSTEM_ROOT first, then an absolute XDG_DATA_HOME with larkspire appended, then
 * HOME/.local/share/larkspire, and makes the chosen folder owner-only. RuntimeFolder follows
 * XDG_RUNTIME_DIR only when that folder exists. MakePrivateDirs creates each missing level as 0700
 * and leaves existing levels alone.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdlib>

#include "PlatformTestUtil.h"
#include "TestSupport.h"
#include "platform/Paths.h"

using namespace lks::platform;

namespace {

// Returns only the permission bits, or -1 when the path does not exist, so a missing folder never
// matches 0700.
int Mode(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 0777);
}

void SetEnv(const char* name, const QString& value)
{
    // A null QString unsets the variable, while an empty one would set it to the empty string.
    if (value.isNull())
        ::unsetenv(name);
    else
        ::setenv(name, QFile::encodeName(value).constData(), 1);
}


}  // namespace

TEST(Paths, SystemRootFollowsEnvironmentInOrderAndIsPrivate)
{
    lkstest::EnvGuard env{"LARKSPIRE_SYSTEM_ROOT", "XDG_DATA_HOME", "HOME"};
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString base = tmp.path();
    struct Case {
        QString systemRoot, xdgDataHome, home, expected;
    };
    // Each case lists the three variables and the expected folder. A null entry means the variable
    // is unset.
    const Case cases[] = {
        {base + "/explicit", base + "/xdg", base + "/home", base + "/explicit"},
        {QString(), base + "/xdg", base + "/home", base + "/xdg/larkspire"},
        {QString(), QString(), base + "/home", base + "/home/.local/share/larkspire"},
        // A relative XDG_DATA_HOME is not a valid base directory.
        {QString(), "relative/data", base + "/home2", base + "/home2/.local/share/larkspire"},
    };
    for (const Case& c : cases) {
        SetEnv("LARKSPIRE_SYSTEM_ROOT", c.systemRoot);
        SetEnv("XDG_DATA_HOME", c.xdgDataHome);
        SetEnv("HOME", c.home);
        EXPECT_EQ(SystemRoot(), c.expected);
        // The chosen folder is created as well as returned, and it is owner-only.
        EXPECT_EQ(Mode(c.expected), 0700) << c.expected.toStdString();
    }
}

TEST(Paths, ProgramDataAndRuntimeFolders)
{
    lkstest::EnvGuard env{"XDG_RUNTIME_DIR"};
    // This is the test support's root, which the test main prepares, not the function under test.
    const QString root = lkstest::SystemRoot();
    EXPECT_EQ(CommonAppDataFolder(), root + "/ProgramData");
    EXPECT_EQ(Mode(root + "/ProgramData"), 0700);

    // The test main points XDG_RUNTIME_DIR at a folder of its own.
    EXPECT_EQ(RuntimeFolder(), QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR")));

    ::unsetenv("XDG_RUNTIME_DIR");
    // With no XDG_RUNTIME_DIR, the runtime folder falls back to run under the system root, created
    // owner-only.
    EXPECT_EQ(RuntimeFolder(), root + "/run");
    EXPECT_EQ(Mode(root + "/run"), 0700);

    // A runtime folder that does not exist is no place for locks.
    ::setenv("XDG_RUNTIME_DIR", QFile::encodeName(root + "/missing").constData(), 1);
    EXPECT_EQ(RuntimeFolder(), root + "/run");
}

TEST(Paths, MakePrivateDirsMakesEveryNewLevelOwnerOnly)
{
    const QString root = lkstest::SystemRoot();
    QDir().mkpath(root + "/shared");
    // These are Qt permission flags. 0x7755 sets the owner and user bits to rwx and the group and
    // other bits to r-x, which is 0755 on disk.
    QFile::setPermissions(root + "/shared", QFileDevice::Permissions(0x7755));
    ASSERT_TRUE(MakePrivateDirs(root + "/shared/a/b/c"));
    EXPECT_EQ(Mode(root + "/shared/a"), 0700);
    EXPECT_EQ(Mode(root + "/shared/a/b/c"), 0700);
    // Only levels MakePrivateDirs creates are made private; the pre-existing shared folder keeps
    // 0755.
    EXPECT_EQ(Mode(root + "/shared"), 0755) << "existing folders keep their mode";
    EXPECT_TRUE(MakePrivateDirs(root + "/shared/a/b/c")) << "existing path is success";

    QFile file(root + "/plainfile");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A regular file on the path makes the call fail instead of being replaced.
    EXPECT_FALSE(MakePrivateDirs(root + "/plainfile/sub"));
    EXPECT_FALSE(MakePrivateDirs(QString()));
}
