// The per-book file, the share addresses, the contents tree's shape, the go-to-page rule and
// the splitter's limits, without windows.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "ReaderTestSupport.h"
#include "common/text/Cp949.h"
#include "platform/Paths.h"
#include "reader/GotoPageDlg.h"
#include "reader/IpdFile.h"
#include "reader/PanelControls.h"
#include "reader/Sharing.h"
#include "reader/SplitterHost.h"

using namespace lks::reader;
using readertest::ReadFile;
using readertest::IpdLastPage;
using readertest::WriteFile;

namespace {

QString Path(const char* name)
{
    return lks::platform::SystemRoot() + "/" + name;
}

SIpdData Sample()
{
    SIpdData d;
    d.nLastPage = 4;
    d.nPageCount = 12;
    d.arrAnnotations = {
        {"Note", 0, 10.5, 700, 30.5, 680, 0x00FFFF, 100, "Larkspire", "메모", "둘째 줄\n]]> 끝"},
        {"Highlight", 2, 72, 500.25, 300, 488, 0x00FF00, 40, "Larkspire", "", "강조한 문장"},
        {"Underline", 3, 72, 400, 200, 390, 0x0000FF, 100, "Larkspire", "", "밑줄 ]]]]>"},
    };
    d.arrBookmarks = {{1, 574.25, 791, 611, 733.25, "Beta page <b>&"}, {7, 1, 2, 3, 4, ""}};
    return d;
}

}  // namespace

TEST(ReaderIpdFile, RoundTripKeepsEveryFieldAndSplitsCdata)
{
    const QString path = Path("round.ipd");
    QFile::remove(path);
    const SIpdData d = Sample();
    ASSERT_TRUE(SaveIpdData(path, d));
    const QByteArray bytes = ReadFile(path);
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"euc-kr\""))
        << bytes.left(60).constData();
    // CP949 on disk, and no "]]>" left to end a section early.
    EXPECT_TRUE(bytes.contains(lks::text::ToCp949(QStringLiteral("강조한 문장"))));
    EXPECT_TRUE(bytes.contains("]]]]><![CDATA[>"));
    EXPECT_TRUE(bytes.contains("l=\"10.5\"")) << "%g numbers";

    SIpdData back;
    ASSERT_EQ(LoadIpdData(path, &back), IpdLoad::Loaded);
    EXPECT_EQ(back.nLastPage, 4);
    EXPECT_EQ(back.nPageCount, 12);
    EXPECT_EQ(back.arrAnnotations, d.arrAnnotations);
    EXPECT_EQ(back.arrBookmarks, d.arrBookmarks);
    EXPECT_EQ(IpdLastPage(path), 4);

    // Nothing to keep: only lastpage, page 0 for the first page.
    SIpdData empty;
    empty.nLastPage = 0;
    empty.nPageCount = 3;
    ASSERT_TRUE(SaveIpdData(path, empty));
    const QByteArray small = ReadFile(path);
    EXPECT_FALSE(small.contains("annotations"));
    EXPECT_FALSE(small.contains("bookmarks"));
    EXPECT_TRUE(small.contains("<lastpage pageno=\"0\" pagecount=\"3\""));
}

TEST(ReaderIpdFile, ForeignElementsAndUtf8FilesAreKept)
{
    const QString path = Path("foreign.ipd");
    // As the library manager writes it from the store's data: UTF-8, with an element of its own.
    ASSERT_TRUE(WriteFile(
        path,
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ebookcontent><lastpage pageno=\"2\" "
            "pagecount=\"9\"/><syncinfo stamp=\"20260101\"><who>독자</who></syncinfo><annotations>"
            "<annotation type=\"Note\" pageno=\"1\" l=\"1\" t=\"2\" r=\"3\" b=\"4\" color=\"5\" "
            "opacity=\"6\"><Author><![CDATA[x]]></Author><Subject><![CDATA[]]></Subject><Contents>"
            "<![CDATA[서버 메모]]></Contents></annotation></annotations></ebookcontent>")
            .toUtf8()));
    SIpdData d;
    ASSERT_EQ(LoadIpdData(path, &d), IpdLoad::Loaded);
    ASSERT_EQ(d.arrAnnotations.size(), 1u);
    EXPECT_EQ(d.arrAnnotations[0].strContents, QStringLiteral("서버 메모"));
    EXPECT_EQ(d.nLastPage, 2);

    d.arrAnnotations[0].strContents = QStringLiteral("고친 메모");
    ASSERT_TRUE(SaveIpdData(path, d));
    const QByteArray bytes = ReadFile(path);
    EXPECT_TRUE(bytes.contains("encoding=\"euc-kr\""));
    EXPECT_TRUE(bytes.contains("<syncinfo stamp=\"20260101\">"));
    EXPECT_TRUE(bytes.contains(lks::text::ToCp949(QStringLiteral("<who>독자</who>"))));
    EXPECT_EQ(LoadIpdData(path, &d), IpdLoad::Loaded);
    EXPECT_EQ(d.arrAnnotations[0].strContents, QStringLiteral("고친 메모"));
    // The page alone is rewritten without touching the rest.
    ASSERT_TRUE(WriteIpdLastPage(path, 5, 9));
    EXPECT_EQ(IpdLastPage(path), 5);
    EXPECT_TRUE(ReadFile(path).contains("<syncinfo"));
    EXPECT_TRUE(ReadFile(path).contains("<annotation "));
}

TEST(ReaderIpdFile, ABrokenFileIsMovedAsideNeverOverwritten)
{
    const QDir dir(lks::platform::SystemRoot());
    for (const QString& f : dir.entryList({"broken.ipd*"})) QFile::remove(dir.filePath(f));
    const QString path = Path("broken.ipd");
    const QByteArray cut = "<?xml version=\"1.0\"?><ebookcontent><annotations><annotation type=";
    // Read when the book opens: the file goes aside, the reader starts from nothing.
    ASSERT_TRUE(WriteFile(path, cut));
    SIpdData d;
    EXPECT_EQ(LoadIpdData(path, &d), IpdLoad::MovedAside);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(ReadFile(path + ".broken"), cut);
    EXPECT_EQ(LoadIpdData(path, &d), IpdLoad::Missing);
    // Written to on a page turn: the second broken file goes aside beside the first.
    ASSERT_TRUE(WriteFile(path, "not xml"));
    ASSERT_TRUE(WriteIpdLastPage(path, 1, 3));
    EXPECT_EQ(ReadFile(path + ".broken-2"), QByteArray("not xml"));
    EXPECT_EQ(IpdLastPage(path), 1);
    // Another program's XML is not ours to replace either.
    ASSERT_TRUE(WriteFile(path, "<other/>"));
    ASSERT_TRUE(SaveIpdData(path, Sample()));
    EXPECT_EQ(ReadFile(path + ".broken-3"), QByteArray("<other/>"));
    EXPECT_EQ(IpdLastPage(path), 4);
    EXPECT_EQ(IpdLastPage(Path("missing.ipd")), -1);
    // Nested past the parser's bound: broken as well, and said where it went.
    const QByteArray deep = "<ebookcontent>" + QByteArray("<a>").repeated(300) +
                            QByteArray("</a>").repeated(300) + "</ebookcontent>";
    ASSERT_TRUE(WriteFile(path, deep));
    QString movedTo;
    EXPECT_EQ(LoadIpdData(path, &d, &movedTo), IpdLoad::MovedAside);
    EXPECT_EQ(movedTo, path + ".broken-4");
    EXPECT_EQ(ReadFile(movedTo), deep);
    // A folder in the file's place is no file to move aside or to write over.
    const QString folder = Path("folder.ipd");
    QDir().mkpath(folder);
    EXPECT_EQ(LoadIpdData(folder, &d, &movedTo), IpdLoad::Missing);
    EXPECT_TRUE(movedTo.isEmpty());
    EXPECT_FALSE(WriteIpdLastPage(folder, 1, 2));
    EXPECT_FALSE(SaveIpdData(folder, Sample()));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_FALSE(QFileInfo::exists(folder + ".broken"));

    // A broken file that cannot be moved (a folder without write access) is not written over.
    // Root ignores file modes: as root the check runs in a child that has dropped to an
    // unprivileged user, so that the branch is reached in every run.
    // Beside the system root: a folder any user can pass through.
    QTemporaryDir outer(QDir::tempPath() + "/lks-locked-XXXXXX");
    ASSERT_TRUE(outer.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(outer.path()).constData(), 0711), 0);
    const QString locked = outer.path() + "/locked";
    QDir().mkpath(locked);
    ASSERT_TRUE(WriteFile(locked + "/b.ipd", "broken"));
    // One its reader may not read: nothing is known of it, so it is neither moved nor told.
    ASSERT_TRUE(WriteFile(locked + "/u.ipd", "<ebookcontent/>"));
    ASSERT_EQ(::chmod(QFile::encodeName(locked + "/u.ipd").constData(), 0), 0);
    const uid_t nobody = 65534;
    if (geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(locked).constData(), nobody, nobody), 0);
        ASSERT_EQ(::chown(QFile::encodeName(locked + "/b.ipd").constData(), nobody, nobody), 0);
        ASSERT_EQ(::chown(QFile::encodeName(locked + "/u.ipd").constData(), nobody, nobody), 0);
    }
    const auto check = [&]() -> int {
        if (::chmod(QFile::encodeName(locked).constData(), 0500) != 0)
            return 10;
        int failures = 0;
        if (::access(QFile::encodeName(locked).constData(), W_OK) == 0)
            return 11;  // the folder is still writable: the branch would not be reached
        failures += WriteIpdLastPage(locked + "/b.ipd", 1, 2) ? 1 : 0;
        failures += SaveIpdData(locked + "/b.ipd", Sample()) ? 2 : 0;
        SIpdData d2;
        failures += LoadIpdData(locked + "/b.ipd", &d2) == IpdLoad::MovedAside ? 0 : 4;
        failures += ReadFile(locked + "/b.ipd") == QByteArray("broken") ? 0 : 8;
        failures += LoadIpdData(locked + "/u.ipd", &d2) == IpdLoad::Missing ? 0 : 16;
        ::chmod(QFile::encodeName(locked).constData(), 0700);
        return failures;
    };
    if (geteuid() != 0) {
        EXPECT_EQ(check(), 0);
    } else {
        EXPECT_EQ(lkstest::RunInChildAsNobody(check), 0)
            << "1: page written, 2: file written, 4: not reported "
               "as moved, 8: content changed, 16: an unreadable "
               "file taken as broken, 10-12: set-up";
    }
    EXPECT_EQ(ReadFile(locked + "/b.ipd"), QByteArray("broken"));
    QDir(locked).removeRecursively();
}

TEST(ReaderSharing, AddressesEncodeEveryValue)
{
    const QString sns = "http://127.0.0.1:1/sns/share.do?site=LKS";
    const QString text = QStringLiteral("가 나");
    struct Case {
        ShareTarget target;
        QString base, ebFileNo;
        bool library;
        QString want;
    } cases[] = {
        {ShareTarget::Sns, sns, "10001", true, sns + "&ebFileNo=10001&text=%B0%A1%20%B3%AA"},
        {ShareTarget::Sns, sns, "10001", false, sns + "&ebFileNo=0&text=%B0%A1%20%B3%AA"},
        {ShareTarget::Dictionary, "https://d", "", false,
         "https://d/search.do?q=%EA%B0%80%20%EB%82%98"},
        {ShareTarget::WebSearch, "https://p", "", false,
         "https://p/search?w=tot&t__nil_searchbox=btn&sug=&q=%B0%A1%20%B3%AA"},
        {ShareTarget::SearchEngine, "https://e", "", false,
         "https://e/"
         "#sclient=psy-ab&hl=ko&newwindow=1&source=hp&q=%B0%A1%20%B3%AA&pbx=1&oq=%B0%A1%20%B3%AA"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShareAddress(c.target, c.base, text, c.ebFileNo, c.library), c.want);
    // An empty text still opens the page; characters that would end the value are encoded.
    EXPECT_EQ(ShareAddress(ShareTarget::Sns, sns, "", "7", true), sns + "&ebFileNo=7&text=");
    const QString tricky = ShareAddress(ShareTarget::Sns, sns, "a&b=c#d+e", "7", true);
    EXPECT_FALSE(tricky.mid(tricky.indexOf("&text=") + 6).contains(QRegularExpression("[&=#+ ]")))
        << tricky.toStdString();
    // Public defaults unless the registry names other hosts.
    EXPECT_TRUE(ShareHost(ShareTarget::Dictionary).startsWith("https://"));
    readertest::SetRegValue("SearchEngineUrl", "http://127.0.0.1:5/engine/");
    EXPECT_EQ(ShareHost(ShareTarget::SearchEngine), "http://127.0.0.1:5/engine");
}

TEST(ReaderPanelRules, ContentsDepthGoToPageAndSplitter)
{
    // Depths as a contents list gives them: a jump of two levels still hangs under the item
    // before it; going back up returns to the nearest shallower entry.
    std::vector<SContentsEntry> e(7);
    const int depths[] = {0, 1, 3, 1, 0, 2, 1};
    for (size_t i = 0; i < e.size(); ++i) e[i].nDepth = depths[i];
    EXPECT_EQ(ContentsParents(e), (std::vector<int>{-1, 0, 1, 0, -1, 4, 4}));
    EXPECT_TRUE(ContentsParents({}).empty());

    const std::pair<const char*, int> pages[] = {{"1", 1},  {" 3 ", 3}, {"0", 0},   {"4", 0},
                                                 {"-1", 0}, {"", 0},    {"abc", 0}, {"2x", 2}};
    for (const auto& [text, want] : pages) EXPECT_EQ(CGotoPageDlg::PageOf(text, 3), want) << text;
    EXPECT_EQ(CGotoPageDlg::PageOf("2", 1), 0);

    EXPECT_EQ(CSplitterHost::ClampBar(100, 1200), 205);
    EXPECT_EQ(CSplitterHost::ClampBar(900, 1200), 610);
    EXPECT_EQ(CSplitterHost::ClampBar(400, 1200), 400);
    EXPECT_EQ(CSplitterHost::ClampBar(400, 700), 205);  // a narrow window: the panel's minimum
}
