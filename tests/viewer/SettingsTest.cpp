// Registry values, data folders, Localsettings.xml, Option.xml, per-user folders and the
// folder-emptying routine.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "TestSupport.h"
#include "common/store/LocalFiles.h"
#include "common/text/Cp949.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "tests/viewer-common/ViewerTestCommon.h"
#include "viewer/core/OrvexBooksReaderApp.h"
#include "viewer/core/OrvexBooksReaderDlg.h"

using namespace viewertest;
using lks::viewer::TextMap;

namespace {

// An ASSERT inside a void helper only leaves the helper; the calling test goes on after a failed
// open.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace

TEST(Settings, InstallDirLimit)
{
    // The registry keeps 512 bytes with the terminating zero: 511 characters fit.
    const QString atLimit = "/" + QString(510, QLatin1Char('a'));
    // 512 characters, one more than fits, so the dialog must ignore the value.
    const QString overLimit = "/" + QString(511, QLatin1Char('b'));
    struct Case {
        QString value;
        bool used;
    } cases[] = {{"/opt/larkspire", true},
                 {atLimit, true},
                 {overLimit, false},
                 {"/" + QString(2000, QLatin1Char('c')), false}};
    // Each case stores the registry value, then a fresh dialog reads it. A value that is too long
    // falls back to the current directory, just as a missing one does.
    for (const Case& c : cases) {
        SetRegValue("InstallDir", c.value);
        COrvexBooksReaderDlg dlg;
        dlg.ReadInstallDir();
        EXPECT_EQ(dlg.m_strInstallDir, c.used ? c.value : QDir::currentPath()) << c.value.size();
    }
    // With the value deleted, ReadInstallDir also falls back to the current directory.
    lks::platform::RegDeleteValue(ProductKey(), "InstallDir");
    COrvexBooksReaderDlg dlg;
    dlg.ReadInstallDir();
    EXPECT_EQ(dlg.m_strInstallDir, QDir::currentPath());
}

TEST(Settings, DataFoldersAreMadeOwnerOnly)
{
    COrvexBooksReaderDlg dlg;
    dlg.CreateDataFolder();
    const QString root = DataRoot();
    EXPECT_EQ(dlg.m_strDataDir, root);
    EXPECT_EQ(dlg.m_strLocalSettingsPath, root + "/Localsettings.xml");
    for (const QString& dir : {root, dlg.m_strEbookDir, dlg.m_strTempDir, dlg.m_strLogDir}) {
        struct stat st;
        ASSERT_EQ(::stat(dir.toLocal8Bit().constData(), &st), 0) << dir.toStdString();
        // The mask keeps only the permission bits. 0700 means the owner may read, write and enter,
        // and group and others get nothing.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << dir.toStdString();
    }
    EXPECT_EQ(dlg.m_strEbookDir, root + "/ebook");
    EXPECT_EQ(dlg.m_strTempDir, root + "/Temp");
    EXPECT_EQ(dlg.m_strLogDir, root + "/log");
}

TEST(Settings, LocalSettingsRoundTripInCp949)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/Localsettings.xml";
    const TextMap written = {
        {"memberNo", "M0001"}, {"puid", "0011AABBCCDD"}, {"userID", "홍길동"}, {"country", "LKS"}};
    ASSERT_TRUE(lks::viewer::WriteLocalSettings(path, written));

    const QByteArray bytes = ReadAll(path);
    // The declared encoding is euc-kr, and the bytes that follow are CP949.
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"euc-kr\""));
    // The user id is stored in a CDATA section as CP949 bytes, and its UTF-8 form must not appear
    // anywhere in the file.
    EXPECT_TRUE(bytes.contains("<![CDATA[" + lks::text::ToCp949("홍길동") + "]]>"));
    EXPECT_FALSE(bytes.contains(QStringLiteral("홍길동").toUtf8()));
    // Element order is part of the format.
    const int a = bytes.indexOf("<memberNo>"), b = bytes.indexOf("<puid>"),
              c = bytes.indexOf("<userID>"), d = bytes.indexOf("<country>");
    // The a >= 0 check makes sure memberNo is present, since a missing element would give -1 and
    // could still pass the order chain.
    EXPECT_TRUE(a >= 0 && a < b && b < c && c < d);

    TextMap read;
    ASSERT_TRUE(lks::viewer::ReadLocalSettings(path, &read));
    // The stored puid is never read back: the registry's device id wins.
    EXPECT_EQ(read, (TextMap{{"memberNo", "M0001"}, {"userID", "홍길동"}, {"country", "LKS"}}));
}

TEST(Settings, CdataTerminatorAndSpacesSurvive)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/Localsettings.xml";
    // A value holding "]]>" would end a CDATA section early, so the writer must store it in a form
    // that reads back whole. Leading and trailing spaces must not be trimmed, and an empty country
    // must come back as an empty value.
    const TextMap written = {{"memberNo", "a]]>b"}, {"userID", "  x  y "}, {"country", ""}};
    ASSERT_TRUE(lks::viewer::WriteLocalSettings(path, written));
    TextMap read;
    ASSERT_TRUE(lks::viewer::ReadLocalSettings(path, &read));
    EXPECT_EQ(read["memberNo"], "a]]>b");
    EXPECT_EQ(read["userID"], "  x  y ");
    EXPECT_EQ(read["country"], "");
}

// An Option.xml that cannot be read gives no options, and the next sort choice writes the file
// anew: the text logo it holds is kept beside it first.
TEST(Settings, DamagedOptionFileIsKeptWhenTheOptionsAreWritten)
{
    QTemporaryDir dir;
    COrvexBooksReaderDlg dlg;
    dlg.m_strOptionPath = dir.path() + "/Option.xml";
    const QByteArray damaged =
        "<?xml version=\"1.0\" encoding=\"euc-kr\" ?>\n"
        "<TessalyPCViewerUserOption><Options><title name=\"logo_0\"/><sor";
    WriteAll(dlg.m_strOptionPath, damaged);
    // A damaged file returns 0 and leaves no options at all, not just the entries parsed before
    // the break.
    EXPECT_EQ(dlg.GetUserOptionParseXML(dlg.m_strOptionPath), 0);
    EXPECT_TRUE(dlg.m_mapUserOption.empty());

    dlg.m_mapUserOption["sort"] = "2";
    // Saving after a failed read writes a new, readable file with the new sort choice.
    dlg.SetUserOptionXML();
    TextMap read;
    EXPECT_EQ(lks::viewer::ReadUserOptions(dlg.m_strOptionPath, &read), 1);
    EXPECT_EQ(read["sort"], "2");
    // The damaged bytes are kept exactly as they were, in a file named with the ".broken" suffix
    // next to the options file.
    EXPECT_EQ(ReadAll(dlg.m_strOptionPath + ".broken"), damaged);
}

// The text logo and the sort order are kept through one save: when Option.xml cannot be
// written (a full disk), the user is told instead of losing the choice at the next start.
TEST(Settings, OptionsThatCannotBeSavedAreSaid)
{
    QTemporaryDir dir;
    BoxRecorder boxes;
    COrvexBooksReaderDlg dlg;
    dlg.m_strOptionPath = dir.path() + "/Option.xml";
    dlg.m_mapUserOption["title"] = QStringLiteral("내 서재");
    // A save that succeeds returns true and shows no box.
    EXPECT_TRUE(dlg.SetUserOptionXML());
    EXPECT_TRUE(boxes.Texts().isEmpty());

    // Nothing can take the file's place: a folder stands there.
    ASSERT_TRUE(QFile::remove(dlg.m_strOptionPath));
    ASSERT_TRUE(QDir().mkdir(dlg.m_strOptionPath));
    dlg.m_mapUserOption["sort"] = "2";
    // The save fails because a folder is in the way. The call returns false and shows one box with
    // the fixed text and the product caption.
    EXPECT_FALSE(dlg.SetUserOptionXML());
    ASSERT_EQ(boxes.Texts(), QStringList{QStringLiteral("설정을 저장하지 못했습니다.")});
    EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("tessaly PC"));
}

TEST(Settings, LocalInfoKeepsDeviceIdAndMissingFileLeavesOnlyPuid)
{
    COrvexBooksReaderDlg dlg;
    dlg.CreateDataFolder();
    dlg.m_strPuid = "0011AABBCCDD";
    // With no Localsettings.xml the table holds only the puid taken from m_strPuid.
    dlg.InitLocalXmlList();
    EXPECT_EQ(dlg.m_mapLocalInfo, (TextMap{{"puid", "0011AABBCCDD"}}));

    dlg.m_mapLocalInfo = {
        {"memberNo", "7"}, {"puid", "FFFFFFFFFFFF"}, {"userID", "u"}, {"country", "USA"}};
    // The saved file carries a different puid. Reading it back must still give m_strPuid, while
    // the other fields, such as country, come from the file.
    dlg.SetLocalInfoXML();
    dlg.InitLocalXmlList();
    EXPECT_EQ(dlg.m_mapLocalInfo["puid"], "0011AABBCCDD");
    EXPECT_EQ(dlg.m_mapLocalInfo["country"], "USA");
    // Replaced atomically: nothing but the file itself is left in the folder.
    EXPECT_EQ(QDir(dlg.m_strDataDir).entryList(QDir::Files), QStringList{"Localsettings.xml"});
}

TEST(Settings, OptionRoundTrips)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/Option.xml";
    struct Case {
        TextMap written;
        TextMap read;
    } cases[] = {
        // The logo's own underscores survive; only the appended "_0" is dropped.
        {{{"title", "a_b_c"},
          {"sort", "2"},
          {"highlight", "1"},
          {"backgrd", "ff"},
          {"bright", "5"}},
         {{"title", "a_b_c"},
          {"sort", "2"},
          {"highlight", "1"},
          {"backgrd", "ff"},
          {"bright", "5"}}},
        // Empty sort reads back as "0"; no title element for an empty logo.
        {{{"title", ""}, {"sort", ""}},
         {{"sort", "0"}, {"highlight", ""}, {"backgrd", ""}, {"bright", ""}}},
        {{{"title", "내 책장"}, {"sort", " 3 "}},
         {{"title", "내 책장"}, {"sort", "3"}, {"highlight", ""}, {"backgrd", ""}, {"bright", ""}}},
        // A logo holding place markers comes back as it was written.
        {{{"title", "%1 책 %2_%L1"}, {"sort", "1"}},
         {{"title", "%1 책 %2_%L1"},
          {"sort", "1"},
          {"highlight", ""},
          {"backgrd", ""},
          {"bright", ""}}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(lks::viewer::WriteUserOptions(path, c.written));
        TextMap read;
        EXPECT_EQ(lks::viewer::ReadUserOptions(path, &read), 1);
        EXPECT_EQ(read, c.read);
    }
    // An empty title writes no title element at all.
    ASSERT_TRUE(lks::viewer::WriteUserOptions(path, {{"title", ""}}));
    EXPECT_FALSE(ReadAll(path).contains("<title"));
    ASSERT_TRUE(lks::viewer::WriteUserOptions(path, {{"title", "내 책장"}}));
    // A title that is not empty is stored in CP949 as the name attribute, with "_0" added after
    // it.
    EXPECT_TRUE(ReadAll(path).contains("name=\"" + lks::text::ToCp949("내 책장") + "_0\""));
}

TEST(Settings, OptionFileWithoutRootOrUnderscore)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/Option.xml";
    TextMap read{{"stale", "1"}};
    // A missing file returns 0 and clears the map, so the stale entry is gone.
    EXPECT_EQ(lks::viewer::ReadUserOptions(dir.path() + "/none.xml", &read), 0);
    EXPECT_TRUE(read.empty());

    // A file with the wrong root element also returns 0.
    WriteAll(path, "<?xml version=\"1.0\" encoding=\"euc-kr\" ?>\n<Other><Options/></Other>");
    EXPECT_EQ(lks::viewer::ReadUserOptions(path, &read), 0);

    WriteAll(path,
             "<?xml version=\"1.0\" encoding=\"euc-kr\" ?>\n<TessalyPCViewerUserOption>"
             "<Options><title name=\"logo\"/></Options></TessalyPCViewerUserOption>");
    // A title name with no underscore reads back as an empty title. No other keys appear, because
    // this file has no other elements.
    EXPECT_EQ(lks::viewer::ReadUserOptions(path, &read), 1);
    EXPECT_EQ(read, (TextMap{{"title", ""}}));
}

TEST(Settings, UserIdsThatCannotNameAFolderAreRefused)
{
    const QString ebook = "/data/ebook";
    // The refused cases are parent steps, both kinds of separator, a colon, an empty id and a lone
    // dot.
    const char* refused[] = {"../x", "a/b", "..", ".", "a\\b", "c:d", "", "../../etc"};
    for (const char* id : refused) {
        lks::viewer::UserPaths p;
        EXPECT_FALSE(lks::viewer::BuildUserPaths(ebook, false, QString::fromUtf8(id), &p)) << id;
    }
    lks::viewer::UserPaths p;
    // An id with an embedded NUL character is refused too.
    EXPECT_FALSE(lks::viewer::BuildUserPaths(ebook, false, QString("a") + QChar(0) + "b", &p));

    // Dots inside a longer name are accepted. With the global flag set, the tree sits under
    // GLOBAL_USER.
    ASSERT_TRUE(lks::viewer::BuildUserPaths(ebook, true, "홍길동..x", &p));
    EXPECT_EQ(p.user, "/data/ebook/GLOBAL_USER/홍길동..x");
    EXPECT_EQ(p.contents, p.user + "/Contents");
    EXPECT_EQ(p.thumb, p.user + "/Thumb");
    EXPECT_EQ(p.myebook, p.user + "/Myebook");
    EXPECT_EQ(p.option, p.user + "/Option.xml");
    ASSERT_TRUE(lks::viewer::BuildUserPaths(ebook, false, "kim", &p));
    // Without the global flag, the account folder is USER under the ebook folder.
    EXPECT_EQ(p.account, "/data/ebook/USER");
}

// A killed run leaves "<file>.part" downloads and the atomic writer's temporaries; the next
// start removes them, but never what is being written now or anything else.
TEST(Settings, StartRemovesLeftoversOfAKilledRun)
{
    COrvexBooksReaderApp app;
    COrvexBooksReaderDlg dlg;
    dlg.CreateDataFolder();
    dlg.m_mapLocalInfo["userID"] = "kim";
    ASSERT_TRUE(dlg.CreateUserFolder());
    // Files dated ten minutes before the session start stand for leftovers of an earlier run.
    // Files written now keep today's time and must survive.
    const QDateTime old = lks::text::SessionStart().addSecs(-600);
    struct Case {
        QString path;
        bool fromEarlierRun;
        bool removed;
    } cases[] = {
        {dlg.m_strContentsDir + "/7_9.epub.part", true, true},
        {dlg.m_strContentsDir + "/.download.xml.a1B2c3", true, true},
        {dlg.m_strThumbDir + "/7_9.jpg.part", true, true},
        {dlg.m_strDataDir + "/.Localsettings.xml.Zz9yX8", true, true},
        {dlg.m_strContentsDir + "/7_9.epub", true, false},
        {dlg.m_strContentsDir + "/.hidden", true, false},
        {dlg.m_strContentsDir + "/.notes.xml.ab", true, false},
        {dlg.m_strContentsDir + "/8_1.epub.part", false, false},  // a download going on now
        {dlg.m_strContentsDir + "/.8_1.ipd.Qw3Er4", false, false},
    };
    for (const Case& c : cases) {
        QFile f(c.path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << c.path.toStdString();
        f.write("x");
        f.flush();
        if (c.fromEarlierRun) {
            ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
        }
    }
    // A link named like a leftover is left alone, and so is what it points to.
    const QString link = dlg.m_strContentsDir + "/9_9.epub.part";
    // The link points at the kept 7_9.epub, so following the link during cleanup would delete a
    // file that must survive.
    ASSERT_TRUE(QFile::link(cases[4].path, link));
    // AT_SYMLINK_NOFOLLOW sets the times of the link itself rather than its target, so the link
    // looks like an old leftover while 7_9.epub keeps its own times.
    const timespec oldTimes[2] = {{old.toSecsSinceEpoch(), 0}, {old.toSecsSinceEpoch(), 0}};
    ASSERT_EQ(
        ::utimensat(AT_FDCWD, QFile::encodeName(link).constData(), oldTimes, AT_SYMLINK_NOFOLLOW),
        0);
    // A second dialog going through the same start sequence plays the next run. The cleanup takes
    // place somewhere in these calls, because the files are checked right after them.
    COrvexBooksReaderDlg next;
    next.CreateDataFolder();
    next.m_mapLocalInfo["userID"] = "kim";
    ASSERT_TRUE(next.CreateUserFolder());
    for (const Case& c : cases)
        EXPECT_EQ(QFile::exists(c.path), !c.removed) << c.path.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    // The system root is the process's: the next test starts without this user.
    QDir(next.m_strEbookDir + "/USER").removeRecursively();
}

TEST(Settings, CreateUserFolderMakesTheTreeOrNothing)
{
    COrvexBooksReaderApp app;
    COrvexBooksReaderDlg dlg;
    dlg.CreateDataFolder();
    dlg.m_mapLocalInfo["userID"] = "../escape";
    // A user id that cannot name a folder returns false and creates no part of the tree. This
    // includes the USER folder, and m_strOptionPath is not set.
    EXPECT_FALSE(dlg.CreateUserFolder());
    EXPECT_FALSE(QDir(dlg.m_strEbookDir + "/USER").exists());
    EXPECT_FALSE(QDir(dlg.m_strEbookDir + "/escape").exists());
    EXPECT_TRUE(dlg.m_strOptionPath.isEmpty());

    dlg.m_mapLocalInfo["userID"] = "홍길동";
    ASSERT_TRUE(dlg.CreateUserFolder());
    // A valid id gets the Contents, Thumb and Myebook subfolders, and the option path points into
    // the user's folder.
    for (const char* sub : {"Contents", "Thumb", "Myebook"})
        EXPECT_TRUE(QDir(dlg.m_strEbookDir + "/USER/홍길동/" + sub).exists()) << sub;
    EXPECT_EQ(dlg.m_strOptionPath, dlg.m_strEbookDir + "/USER/홍길동/Option.xml");
}

TEST(Settings, DeleteFolderNeverFollowsLinks)
{
    COrvexBooksReaderDlg dlg;
    dlg.CreateDataFolder();
    QTemporaryDir outside;
    WriteAll(outside.path() + "/keep.txt", "keep");

    const QString temp = dlg.m_strTempDir;
    ASSERT_TRUE(QDir().mkpath(temp + "/nested/deeper"));
    WriteAll(temp + "/nested/deeper/f.txt", "x");
    WriteAll(temp + "/ro.txt", "x");
    // A read-only file can still be removed, because removal depends on the folder's permissions,
    // not the file's.
    ASSERT_TRUE(QFile::setPermissions(temp + "/ro.txt", QFileDevice::ReadOwner));
    ASSERT_TRUE(QFile::link(outside.path(), temp + "/link"));
    ASSERT_TRUE(QFile::link(outside.path() + "/keep.txt", temp + "/nested/filelink"));

    // With false, the folder's contents go, including nested folders, the read-only file and both
    // links, but the folder itself stays. The links are removed as links, so keep.txt outside is
    // untouched.
    EXPECT_TRUE(dlg.DeleteFolder(temp, false));
    EXPECT_TRUE(QDir(temp).exists());
    EXPECT_TRUE(
        QDir(temp)
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
            .isEmpty());
    EXPECT_EQ(ReadAll(outside.path() + "/keep.txt"), "keep");

    ASSERT_TRUE(QDir().mkpath(temp + "/gone"));
    // With true, the folder itself is removed as well.
    EXPECT_TRUE(dlg.DeleteFolder(temp + "/gone", true));
    EXPECT_FALSE(QDir(temp + "/gone").exists());
}

TEST(Settings, DeleteFolderRefusesPathsOutsideTheDataFolder)
{
    COrvexBooksReaderDlg dlg;
    dlg.CreateDataFolder();
    QTemporaryDir outside;
    WriteAll(outside.path() + "/keep.txt", "keep");
    // A link inside the data folder that leads out of it.
    ASSERT_TRUE(QFile::link(outside.path(), dlg.m_strDataDir + "/Out"));

    // The refused paths are the filesystem root, a drive path, a relative path, the data folder
    // itself and its parent, and a folder outside it. Also refused are a link inside the data
    // folder that leads out, a path whose ".." steps climb out, and a path that does not exist.
    const QString refused[] = {"/",
                               "C:\\",
                               "relative/Temp",
                               dlg.m_strDataDir,
                               dlg.m_strDataDir + "/..",
                               outside.path(),
                               dlg.m_strDataDir + "/Out",
                               dlg.m_strTempDir + "/../../x",
                               dlg.m_strDataDir + "/missing"};
    for (const QString& path : refused)
        EXPECT_FALSE(dlg.DeleteFolder(path, false)) << path.toStdString();
    EXPECT_EQ(ReadAll(outside.path() + "/keep.txt"), "keep");
    EXPECT_TRUE(QDir(dlg.m_strDataDir).exists());
}
