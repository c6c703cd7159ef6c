// The reader's command line, the names it derives (title, per-book mutex, per-book file).
#include <gtest/gtest.h>

#include <QDir>

#include "reader/CommandLine.h"

using namespace lks::reader;

namespace {

// One parse case: the argument list and the value each parsed field must hold; contentType is 0
// for epub or an empty value, 1 for pdf or txt, and -1 when the switch is absent.
struct SCase {
    const char* name;
    QStringList args;
    QString file, stackNo, ebFileNo, fileVer, ebName;
    int contentType;
};

}  // namespace

TEST(ReaderCommandLine, SwitchesBindTheirOwnValues)
{
    // Switch names match in any case and with either '/' or '-', but the argument right after a
    // switch is always its value, even when it begins with '/' or '-'. That is why paths and
    // titles such as "-외전-" are never read as switches.
    const SCase cases[] = {
        {"library book as the manager starts it",
         {"/d/Contents/1234_5678.lkb", "/ebname", "책 제목", "/stackno", "5678", "/ebfileno",
          "1234", "/contenttype", "epub", "/filever", "1.0"},
         "/d/Contents/1234_5678.lkb",
         "5678",
         "1234",
         "1.0",
         "책 제목",
         0},
        {"switch case and the dash form",
         {"a.pdf", "-EBNAME", "A", "/StackNo", "7", "-EbFileNo", "8", "/CONTENTTYPE", "PDF"},
         "a.pdf",
         "7",
         "8",
         "",
         "A",
         1},
        {"a Linux path is a value, not a switch",
         {"/home/u/books/x.epub", "/ebname", "x.epub", "/contenttype", "epub"},
         "/home/u/books/x.epub",
         "",
         "",
         "",
         "x.epub",
         0},
        {"a title beginning with a dash is a value",
         {"/b/1_2.lkb", "/ebname", "-외전-", "/stackno", "2", "/ebfileno", "1"},
         "/b/1_2.lkb",
         "2",
         "1",
         "",
         "-외전-",
         -1},
        {"an empty value stays with its switch",
         {"/b/f.lkb", "/stackno", "", "/ebfileno", "7", "/ebname", "n"},
         "/b/f.lkb",
         "",
         "7",
         "",
         "n",
         -1},
        {"the first value of a repeated switch wins",
         {"/b/f.pdf", "/ebname", "first", "/ebname", "second", "/contenttype", "pdf",
          "/contenttype", "epub"},
         "/b/f.pdf",
         "",
         "",
         "",
         "first",
         1},
        {"every repeated switch keeps its first value, an empty one too",
         {"/b/1_2.lkb", "/stackno", "2", "/ebfileno", "1", "/filever", "1.0", "/stackno", "9",
          "/ebfileno", "8", "/filever", "2.0", "/ebname", "", "/ebname", "late"},
         "/b/1_2.lkb",
         "2",
         "1",
         "1.0",
         "",
         -1},
        {"empty content type is EPUB, txt is PDF",
         {"f", "/contenttype", ""},
         "f",
         "",
         "",
         "",
         "",
         0},
        {"txt content type", {"f", "/contenttype", "txt"}, "f", "", "", "", "", 1},
        {"a title that looks like a switch value with quotes and /stackno inside",
         {"/b/f.pdf", "/ebname", "\"x\" /stackno 9"},
         "/b/f.pdf",
         "",
         "",
         "",
         "\"x\" /stackno 9",
         -1},
        {"unknown switches are values; only the first free value is the file",
         {"/p", "book.pdf", "/ebname", "b"},
         "/p",
         "",
         "",
         "",
         "b",
         -1},
        {"no arguments", {}, "", "", "", "", "", -1},
    };
    // A fresh parser for each case, so no field carries over from the case before.
    for (const SCase& c : cases) {
        CMyCommandLineInfo cmd;
        cmd.Parse(c.args);
        // The trace names the case in any failure that the expectations below report.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cmd.m_strFileName, c.file);
        EXPECT_EQ(cmd.stackNo, c.stackNo);
        EXPECT_EQ(cmd.ebFileNo, c.ebFileNo);
        EXPECT_EQ(cmd.fileVer, c.fileVer);
        EXPECT_EQ(cmd.ebName, c.ebName);
        EXPECT_EQ(cmd.contentType, c.contentType);
    }
}

TEST(ReaderCommandLine, LibraryBookNumbersMustBeDigits)
{
    // Parses the arguments and reports whether the result may be opened, so each check below is a
    // single command line.
    auto launchable = [](const QStringList& args) {
        CMyCommandLineInfo cmd;
        cmd.Parse(args);
        return IsLaunchableCommandLine(cmd);
    };
    // Every number the manager can write (digits up to the int range) opens; nothing else.
    struct Case {
        const char* number;
        bool ok;
    } numbers[] = {
        {"0", true},
        {"7", true},
        {"123456789", true},
        {"1000000000", true},
        {"2147483647", true},
        {"2147483648", false},
        {"9999999999", false},
        {"10000000000", false},
        {"00000000001", false},
        {"-1", false},
        {"+1", false},
        {" 2", false},
        {"2 ", false},
        {"2&x=1", false},
        {"../1", false},
        {"１", false},  // a full-width digit
    };
    for (const Case& n : numbers) {
        SCOPED_TRACE(n.number);
        const QString v = QString::fromUtf8(n.number);
        // Each number is tried once as the stack number and once as the file number, so both
        // switches must follow the same rule.
        EXPECT_EQ(launchable({"/b/1_2.lkb", "/ebname", "n", "/stackno", v, "/ebfileno", "1"}),
                  n.ok);
        EXPECT_EQ(launchable({"/b/1_2.lkb", "/ebname", "n", "/stackno", "2", "/ebfileno", v}),
                  n.ok);
    }
    // A book with a title and no numbers at all opens; a stack number without a file number, an
    // empty file number, a missing title or a missing file each refuse the launch.
    EXPECT_TRUE(launchable({"/b/a.pdf", "/ebname", "a.pdf"}));
    EXPECT_FALSE(launchable({"/b/1_2.lkb", "/ebname", "n", "/stackno", "2"}));
    EXPECT_FALSE(launchable({"/b/1_2.lkb", "/ebname", "n", "/stackno", "2", "/ebfileno", ""}));
    EXPECT_FALSE(launchable({"/b/a.pdf"}));
    EXPECT_FALSE(launchable({"/ebname", "a"}));
    EXPECT_FALSE(launchable({}));
}

TEST(ReaderCommandLine, NamesDerivedFromTheBook)
{
    EXPECT_EQ(ReaderWindowTitle("책"), QStringLiteral("책 - LARKSPIRE"));
    // With both numbers given, the name is the prefix, the file number, an underscore and the
    // stack number: stack 5678 and file 1234 give "1234_5678".
    EXPECT_EQ(BookMutexName("5678", "1234", "/x/1234_5678.lkb"),
              QStringLiteral("LARKSPIRE 1234_5678"));
    // Without numbers the path itself names the mutex, with each '/' and ':' turned into '_' and
    // spaces kept.
    EXPECT_EQ(BookMutexName("", "", "/home/u/a b:c.pdf"), QStringLiteral("_home_u_a b_c.pdf"));
    // One file, one mutex, however its path is written.
    const QString here = QDir::currentPath();
    EXPECT_EQ(BookMutexName("", "", "a.pdf"), BookMutexName("", "", here + "/./a.pdf"));

    // The per-book file swaps only the last suffix of the file name for .ipd, and appends .ipd
    // when the name has none; dots in directories and a leading dot do not count as a suffix.
    EXPECT_EQ(IpdPathOf("/c/1234_5678.lkb"), QStringLiteral("/c/1234_5678.ipd"));
    EXPECT_EQ(IpdPathOf("/c/book.epub"), QStringLiteral("/c/book.ipd"));
    EXPECT_EQ(IpdPathOf("/c/book.PDF"), QStringLiteral("/c/book.ipd"));
    EXPECT_EQ(IpdPathOf("/c/a.b/book"), QStringLiteral("/c/a.b/book.ipd"));
    EXPECT_EQ(IpdPathOf("/c/.hidden"), QStringLiteral("/c/.hidden.ipd"));
    EXPECT_EQ(IpdPathOf("/c/x.tar.pdf"), QStringLiteral("/c/x.tar.ipd"));
}
