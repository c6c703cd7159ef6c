/*
 * Exercises WriteFileAtomic and ReadWholeFile. A successful write replaces both content and mode,
 * and a failed write leaves the old file untouched. After any write, only the target file remains
 * in the folder, with no temporary beside it. Read, Entries and ModeOf check the results and
 * record a test failure when the file cannot be read or stat'ed.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>

#include "platform/AtomicFile.h"

using lks::text::ReadWholeFile;
using lks::text::WriteFileAtomic;

namespace {

QByteArray Read(const QString& path)
{
    QByteArray data;
    EXPECT_TRUE(ReadWholeFile(path, &data)) << path.toStdString();
    return data;
}

// Only the file itself: a failed or finished save leaves no temporary beside it.
QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

int ModeOf(const QString& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // Masking with 07777 keeps the setuid, setgid and sticky bits along with the permissions, so a
    // mode comparison is exact.
    return static_cast<int>(st.st_mode & 07777);
}

}  // namespace

TEST(AtomicFile, WritesAndReplacesWithTheGivenMode)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("설정.xml");

    ASSERT_TRUE(WriteFileAtomic(path, "first"));
    EXPECT_EQ(Read(path), "first");
    // With no mode given, the written file is owner-only, 0600.
    EXPECT_EQ(ModeOf(path), 0600);

    ASSERT_TRUE(WriteFileAtomic(path, "second, longer", 0644));
    EXPECT_EQ(Read(path), "second, longer");
    EXPECT_EQ(ModeOf(path), 0644);

    // An empty byte array is a valid write and leaves an empty file, not a missing one.
    ASSERT_TRUE(WriteFileAtomic(path, QByteArray()));
    EXPECT_EQ(Read(path), QByteArray());
    EXPECT_EQ(Entries(dir.path()), QStringList{"설정.xml"});
}

TEST(AtomicFile, FailsWithoutTouchingAnythingWhenTheFolderIsUnusable)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A file standing where the folder should be.
    const QString notFolder = dir.filePath("Myebook");
    ASSERT_TRUE(WriteFileAtomic(notFolder, "a file"));

    // A missing parent folder is not created, so the write fails.
    EXPECT_FALSE(WriteFileAtomic(dir.filePath("missing/download.xml"), "data"));
    EXPECT_FALSE(WriteFileAtomic(notFolder + "/download.xml", "data"));
    // An empty path fails rather than writing anywhere.
    EXPECT_FALSE(WriteFileAtomic(QString(), "data"));
    EXPECT_EQ(Read(notFolder), "a file");
    EXPECT_EQ(Entries(dir.path()), QStringList{"Myebook"});

    // A folder standing where the file should be.
    ASSERT_TRUE(QDir(dir.path()).mkdir("Thumb"));
    ASSERT_TRUE(WriteFileAtomic(dir.filePath("Thumb/keep.jpg"), "cover"));
    // A folder at the target path is refused, and the files inside it survive.
    EXPECT_FALSE(WriteFileAtomic(dir.filePath("Thumb"), "data"));
    EXPECT_EQ(Read(dir.filePath("Thumb/keep.jpg")), "cover");
    EXPECT_EQ(Entries(dir.path()), (QStringList{"Myebook", "Thumb"}));
}

TEST(AtomicFile, KeepsTheOldFileWhenTheWriteFails)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("Option.xml");
    const QByteArray old(3000, 'o');
    ASSERT_TRUE(WriteFileAtomic(path, old));

    // A file-size limit makes write() fail part-way, even for root. This process is this
    // test's own, but the limit is put back anyway.
    struct rlimit saved {};
    // The limit is set to 1024 bytes, below the 8192-byte new content, so the new data cannot be
    // fully written. The 3000-byte old file is only read afterwards, so the limit does not affect
    // it.
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Exceeding RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. Ignoring it makes
    // write() return an error instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = WriteFileAtomic(path, QByteArray(8192, 'n'));
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    // All 3000 old bytes remain, so the failed write never touched the original.
    EXPECT_EQ(Read(path), old);
    EXPECT_EQ(Entries(dir.path()), QStringList{"Option.xml"});
}

TEST(AtomicFile, KeepsTheOldFileInAReadOnlyFolder)
{
    // Root can write into a 0500 folder, so the refusal could not be observed.
    if (geteuid() == 0)
        GTEST_SKIP() << "root ignores folder permissions";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("Localsettings.xml");
    ASSERT_TRUE(WriteFileAtomic(path, "old"));
    // 0500 still allows reading but no new entries, so no temporary can be created beside the
    // file.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0500), 0);
    const bool written = WriteFileAtomic(path, "new");
    ::chmod(QFile::encodeName(dir.path()).constData(), 0700);
    EXPECT_FALSE(written);
    EXPECT_EQ(Read(path), "old");
    EXPECT_EQ(Entries(dir.path()), QStringList{"Localsettings.xml"});
}

TEST(AtomicFile, ReadWholeFileHonoursItsBound)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("contents.xml");
    ASSERT_TRUE(WriteFileAtomic(path, QByteArray(100, 'x')));

    QByteArray data = "stale";
    // The bound is inclusive: a 100-byte file passes a bound of 100. The stale contents are
    // replaced.
    EXPECT_TRUE(ReadWholeFile(path, &data, 100));
    EXPECT_EQ(data.size(), 100);
    // One byte over the bound fails and leaves data empty, not holding the stale or partial
    // content.
    EXPECT_FALSE(ReadWholeFile(path, &data, 99));
    EXPECT_TRUE(data.isEmpty());
    // A bound of -1 means no bound.
    EXPECT_TRUE(ReadWholeFile(path, &data, -1));
    EXPECT_EQ(data.size(), 100);

    EXPECT_FALSE(ReadWholeFile(dir.filePath("missing.xml"), &data));
    EXPECT_TRUE(data.isEmpty());
    // A folder path fails like a missing file.
    EXPECT_FALSE(ReadWholeFile(dir.path(), &data));
    EXPECT_FALSE(ReadWholeFile(QString(), &data));
}
