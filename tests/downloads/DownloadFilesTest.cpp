// download.xml, file versions, reading progress, the reader's arguments and the reading-data
// reply, without a server.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "TestSupport.h"
#include "common/store/BookFile.h"
#include "common/text/Cp949.h"
#include "common/text/Xml.h"
#include "platform/AtomicFile.h"
#include "viewer/core/BookActions.h"
#include "viewer/core/DownloadInfo.h"
#include "viewer/core/ReaderCommandLine.h"
#include "viewer/core/SyncToPC.h"

using namespace lks::viewer;

namespace {

// Every file this test writes sits under lkstest::SystemRoot(), so tests that reuse a name such as
// download.xml overwrite the file an earlier test left there.
QString TempPath(const QString& name)
{
    return lkstest::SystemRoot() + QLatin1Char('/') + name;
}

// ReadWholeFile's result is dropped, so callers judge the read only by the bytes they get back.
QByteArray Read(const QString& path)
{
    QByteArray bytes;
    lks::text::ReadWholeFile(path, &bytes);
    return bytes;
}

}  // namespace

// Keys compare as strings, not numbers: "1001_1" < "1234_5678" < "99_1", even though 99 is the
// smallest number. The order checks at the end depend on that.
TEST(DownloadXml, RoundTripKeepsEveryFieldInKeyOrder)
{
    DownloadInfoMap map;
    // The fields are firstDate, lastDate, completed and fileVer, in the order the writer puts them
    // out as attributes.
    map["1234_5678"] = {"20261212101010", "20261212111111", 1, "1.10"};
    map["1001_1"] = {"20260101000000", "20260101000000", 0, ""};
    map["99_1"] = {"x", "y", 1, "2.0"};
    const QString path = TempPath("download.xml");
    ASSERT_TRUE(WriteDownloadInfoXml(path, map));

    DownloadInfoMap read;
    ASSERT_TRUE(ReadDownloadInfoXml(path, &read));
    EXPECT_EQ(read, map);

    const QByteArray bytes = Read(path);
    // Two spellings of the declaration are accepted, because only the text before "?>" is fixed
    // here, not the whitespace.
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"euc-kr\" ?>") ||
                bytes.startsWith("<?xml version=\"1.0\" encoding=\"euc-kr\"?>"))
        << bytes.constData();
    // Attributes in the file's order, entries in key order.
    EXPECT_TRUE(bytes.contains("<ebFileNo name=\"1001_1\" firstDate=\"20260101000000\" "
                               "lastDate=\"20260101000000\" completed=\"0\" fileVer=\"\" />") ||
                bytes.contains("<ebFileNo name=\"1001_1\" firstDate=\"20260101000000\" "
                               "lastDate=\"20260101000000\" completed=\"0\" fileVer=\"\"/>"))
        << bytes.constData();
    // Key order in the file must match the map order; "99_1" being last shows no numeric sort.
    EXPECT_LT(bytes.indexOf("1001_1"), bytes.indexOf("1234_5678"));
    EXPECT_LT(bytes.indexOf("1234_5678"), bytes.indexOf("99_1"));
}

TEST(DownloadXml, ReadsLikeTheRelayout)
{
    // "completed" missing still records the book (completed 0); the siblings after the first
    // ebFileNo are read whatever their name; a later duplicate wins.
    const QString path = TempPath("download.xml");
    ASSERT_TRUE(lks::text::WriteFileAtomic(
        path,
        "<?xml version=\"1.0\" encoding=\"euc-kr\"?>\n"
        "<DownloadedContents><MyContents>"
        "<other name=\"0_0\" firstDate=\"skipped\"/>"
        "<ebFileNo name=\"1_1\" firstDate=\"a\" lastDate=\"b\" fileVer=\"1.0\"/>"
        "<book name=\"2_2\" firstDate=\"c\" completed=\" 1x\"/>"
        "<ebFileNo name=\"1_1\" firstDate=\"d\" completed=\"1\"/>"
        "</MyContents></DownloadedContents>"));
    // Tracing the input: "other" comes before any ebFileNo and is skipped. "book" follows and is
    // read, and its " 1x" counts as completed 1. The second "1_1" replaces the first whole entry
    // rather than its fields, so lastDate and fileVer come back empty.
    DownloadInfoMap map;
    ASSERT_TRUE(ReadDownloadInfoXml(path, &map));
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map["1_1"], (ST_DOWNLOAD_INFO{"d", "", 1, ""}));
    EXPECT_EQ(map["2_2"], (ST_DOWNLOAD_INFO{"c", "", 1, ""}));
}

TEST(DownloadXml, EmptyAndMissing)
{
    const QString path = TempPath("download.xml");
    // An empty map still writes the root and an empty MyContents; any of three serialisations is
    // accepted.
    ASSERT_TRUE(WriteDownloadInfoXml(path, {}));
    const QByteArray bytes = Read(path);
    EXPECT_TRUE(bytes.contains("<DownloadedContents>")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("<MyContents />") || bytes.contains("<MyContents/>") ||
                bytes.contains("<MyContents></MyContents>"))
        << bytes.constData();

    DownloadInfoMap map;
    // The output map starts with a stale entry. The checks below show that a failed read, whether
    // from a missing file or a truncated one, leaves it empty instead of keeping that entry.
    map["x"] = {};
    EXPECT_FALSE(ReadDownloadInfoXml(TempPath("missing.xml"), &map));
    EXPECT_TRUE(map.empty());
    ASSERT_TRUE(lks::text::WriteFileAtomic(path, "<DownloadedContents><MyCon"));
    EXPECT_FALSE(ReadDownloadInfoXml(path, &map));
    EXPECT_TRUE(map.empty());
}

TEST(DownloadXml, KoreanFileVersionSurvivesCp949)
{
    DownloadInfoMap map;
    map["1_1"] = {"a", "b", 1, QStringLiteral("개정 2판")};
    const QString path = TempPath("download.xml");
    ASSERT_TRUE(WriteDownloadInfoXml(path, map));
    // The version text is stored in the file as CP949 bytes, matching the euc-kr declaration. The
    // read below must decode it back to the same string.
    EXPECT_TRUE(Read(path).contains(lks::text::ToCp949(QStringLiteral("개정 2판"))));
    DownloadInfoMap read;
    ASSERT_TRUE(ReadDownloadInfoXml(path, &read));
    EXPECT_EQ(read, map);
}

TEST(FileVersion, ComparesPartByPartAsNumbers)
{
    // Each row says whether the server version counts as newer than the local one. Parts are
    // compared as numbers: "1.10" against "2.0" compares 1 with 2, not 110 with 20. "1.0" against
    // "1" is not newer, while "1.0" against "1.0.1" is. Surrounding blanks are ignored, and an
    // empty server version is never newer.
    struct Case {
        const char* local;
        const char* server;
        bool newer;
    } cases[] = {
        {"1.9", "1.10", true},  // the old rule's own example still holds
        {"1.5", "2.0", true},
        {"", "1.0", true},      // no local version: any server version is
                                // newer
        {"1.10", "2.0", true},  // the whole-number rule said 110 > 20
        {"2.0", "1.10", false},
        {"1.0", "1", false},
        {"1.0", "1.0.1", true},
        {" 1.2 ", "1.2", false},
        {"1.2", "", false},
        {"", "", false},
        {"3.0", "2.99", false},
    };
    // The failure message names both versions, so a failing row can be found in the table.
    for (const Case& c : cases)
        EXPECT_EQ(IsServerVersionNewer(QString::fromLatin1(c.local), QString::fromLatin1(c.server)),
                  c.newer)
            << c.local << " vs " << c.server;
}

TEST(ReadingProgress, FromLastPage)
{
    // Each row pins the exact progress for one file. Page count 0, a missing page count, a missing
    // lastpage element and text that is not XML all give 0, as does a missing file at the end.
    struct Case {
        const char* xml;
        int progress;
    } cases[] = {
        {"<ebookcontent><lastpage pageno=\"0\" pagecount=\"10\"/></ebookcontent>", 2},
        {"<ebookcontent><lastpage pageno=\"4\" pagecount=\"10\"/></ebookcontent>", 6},
        {"<ebookcontent><lastpage pageno=\"2\" pagecount=\"10\"/></ebookcontent>", 4},
        {"<ebookcontent><lastpage pageno=\"6\" pagecount=\"10\"/></ebookcontent>", 7},
        {"<ebookcontent><lastpage pageno=\"9\" pagecount=\"10\"/></ebookcontent>", 11},
        {"<ebookcontent><lastpage pageno=\"0\" pagecount=\"300\"/></ebookcontent>", 1},
        {"<ebookcontent><lastpage pageno=\"3\" pagecount=\"0\"/></ebookcontent>", 0},
        {"<ebookcontent><lastpage pageno=\"3\"/></ebookcontent>", 0},
        {"<ebookcontent/>", 0},
        {"not xml", 0},
    };
    // One path is rewritten for every row; the UTF-8 declaration is put in front of each row's
    // XML.
    const QString path = TempPath("1_1.ipd");
    for (const Case& c : cases) {
        ASSERT_TRUE(lks::text::WriteFileAtomic(path, QByteArray("<?xml version=\"1.0\" "
                                                                "encoding=\"UTF-8\"?>\n") +
                                                         c.xml));
        EXPECT_EQ(GetReadingProgress(path), c.progress) << c.xml;
    }
    EXPECT_EQ(GetReadingProgress(TempPath("none.ipd")), 0);
}

TEST(ReaderArguments, OneArgumentPerValue)
{
    // A title with a double quote, a blank and a switch-like word stays one argument.
    const QString title = QStringLiteral("책 \"제목\" /stackno 1");
    // Each switch and each value is its own list element, so the quote, blank and "/stackno"
    // inside the title cannot be split into further arguments.
    EXPECT_EQ(
        LibraryReaderArguments("/data/Contents/1234_5678.lkb", title, 5678, 1234, "epub", "1.10"),
        (QStringList{"/data/Contents/1234_5678.lkb", "/ebname", title, "/stackno", "5678",
                     "/ebfileno", "1234", "/contenttype", "epub", "/filever", "1.10"}));
    // For a local file the name is the file name, and the content type is its extension in lower
    // case ("PDF" gives "pdf").
    EXPECT_EQ(
        LocalFileReaderArguments("/home/u/My Book.PDF"),
        (QStringList{"/home/u/My Book.PDF", "/ebname", "My Book.PDF", "/contenttype", "pdf"}));
    // A file with no extension gets an empty content type, which is still passed as its own
    // argument.
    EXPECT_EQ(LocalFileReaderArguments("/home/u/noext"),
              (QStringList{"/home/u/noext", "/ebname", "noext", "/contenttype", ""}));
    EXPECT_EQ(ReaderWindowTitle("My Book.PDF"), "My Book.PDF - LARKSPIRE");
    EXPECT_EQ(ReaderProgramPath("/opt/lks"), "/opt/lks/Larkspire PC Reader");
    // By default the reader is the one beside the running program.
    EXPECT_EQ(ReaderProgramPath(), QCoreApplication::applicationDirPath() + "/Larkspire PC Reader");
}

namespace {

QByteArray Reply(const QByteArray& code, const QByteArray& contents)
{
    // This is a full reply envelope: the result code varies, the message is fixed, and the
    // myContents part is inserted as given.
    return "<?xml version=\"1.0\" encoding=\"euc-kr\"?><ebook-response><result><resultCode>" +
           code + "</resultCode><resultMsg>ok</resultMsg></result><myContents>" + contents +
           "</myContents></ebook-response>";
}

QByteArray Content(const QByteArray& tp, const QByteArray& body, const QByteArray& end)
{
    // The stackNo 5 and ebFileNo 1234 are fixed. The end argument is the closing tag of the body,
    // so callers can vary its letter case; the body is inserted raw.
    return "<content><dataTp>" + tp +
           "</dataTp><stackNo>5</stackNo><ebFileNo>1234</ebFileNo>"
           "<xmlBody>" +
           body + end + "</content>";
}

}  // namespace

TEST(SyncToPCReply, CutsTheReadingDataWhateverTheEndTagCase)
{
    // The reading data reach the parser as CP949 bytes. The expected file is the same text in
    // UTF-8 behind a UTF-8 declaration, so the parser re-encodes what it cuts out.
    const QByteArray data = lks::text::ToCp949(
        QStringLiteral("<ebookcontent><lastpage pageno=\"3\" pagecount=\"9\"/><bookmarks>"
                       "<bookmark pageno=\"1\"><Contents><![CDATA[한글 메모]]></Contents>"
                       "</bookmark></bookmarks></ebookcontent>"));
    const QByteArray expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + lks::text::FromCp949(data).toUtf8();
    // All three spellings of the closing tag must give the same cut, so the end tag is found
    // regardless of letter case.
    for (const char* end : {"</xmlbody>", "</xmlBody>", "</XMLBODY>"}) {
        SSyncToPCReply r;
        ASSERT_TRUE(ParseSyncToPCReply(Reply("200", Content("02", data, end)), &r)) << end;
        ASSERT_EQ(r.contents.size(), 1u);
        EXPECT_EQ(r.contents[0].dataTp, "02");
        EXPECT_EQ(r.contents[0].ebFileNo, 1234);
        EXPECT_EQ(r.contents[0].stackNo, 5);
        EXPECT_TRUE(r.bHasIpd) << end;
        EXPECT_EQ(r.ipdFile, expected) << end;
    }
}

TEST(SyncToPCReply, NothingToWriteWhenTheDataCannotBeCut)
{
    // None of these rows produce reading data. A body without ebookcontent still parses (ok true);
    // a body with no closing tag, a refused code (512) or a non-XML reply fails the whole parse.
    struct Case {
        QByteArray reply;
        bool ok;
    } cases[] = {
        // no <ebookcontent> in the body
        {Reply("200", Content("02", "<other/>", "</xmlbody>")), true},
        // the body never ends
        {Reply("200",
               "<content><dataTp>02</dataTp><stackNo>5</stackNo><ebFileNo>1</ebFileNo>"
               "<xmlBody><ebookcontent><lastpage pageno=\"1\" pagecount=\"2\"/>"
               "</ebookcontent></content>"),
         false},
        // refused
        {Reply("512", ""), false},
        {"Service temporarily unavailable", false},
    };
    for (const Case& c : cases) {
        SSyncToPCReply r;
        EXPECT_EQ(ParseSyncToPCReply(c.reply, &r), c.ok) << c.reply.constData();
        EXPECT_FALSE(r.bHasIpd) << c.reply.constData();
    }
}

TEST(SyncToPCReply, ShelvesAreWrapped)
{
    SSyncToPCReply r;
    // Data type 01 carries shelves. Its body is wrapped under its own root with an euc-kr
    // declaration and never counts as reading data.
    ASSERT_TRUE(ParseSyncToPCReply(
        Reply("200",
              "<content><dataTp>01</dataTp><stackNo>0</stackNo><ebFileNo>0</ebFileNo>"
              "<xmlBody><MyLibrary><Folder name=\"a\"/></MyLibrary></xmlBody></content>"),
        &r));
    ASSERT_TRUE(r.bHasShelves);
    EXPECT_EQ(r.shelvesXml,
              "<?xml version=\"1.0\" encoding=\"euc-kr\"?>\n<TessalyPCViewerSyncData>\n"
              "<MyLibrary><Folder name=\"a\"/></MyLibrary></TessalyPCViewerSyncData>");
    EXPECT_FALSE(r.bHasIpd);
}

namespace {

// One downloaded book and its folders; the thread named by gated stops in its first look at
// the Myebook folder (where download.xml is about to be written) until Release.
class CGatedHost : public CLibraryHost {
public:
    QString InterfaceUrl(const QString&) const override { return {}; }
    QString Puid() const override { return QStringLiteral("0011AABBCCDD"); }
    QString MemberNo() const override { return QStringLiteral("1"); }
    QString ContentsDir() const override { return TempPath(QStringLiteral("Contents")); }
    // The first call from the gated thread marks itself as reached, wakes WaitReached, then blocks
    // until Release. Later calls, and calls from any other thread, return at once. m_bReached is
    // mutable because this method is const.
    QString MyebookDir() const override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (std::this_thread::get_id() == m_gated && !m_bReached) {
            m_bReached = true;
            m_cv.notify_all();
            // The predicate guards against spurious wakeups; only Release lets the gated thread
            // on.
            m_cv.wait(lock, [this] { return m_bReleased; });
        }
        return TempPath(QStringLiteral("Myebook"));
    }
    QString ErrorText(const QString& code) const override { return code; }
    // The library holds one key, and GetBook fills facts only for that key, with a made-up stack
    // number and name.
    QStringList LibraryKeys() const override { return {QStringLiteral("1001_1")}; }
    bool GetBook(const QString& key, SBookFacts* book) const override
    {
        if (key != QLatin1String("1001_1"))
            return false;
        book->ebFileNo = 1001;
        book->stackNo = 1;
        book->ebFileName = QStringLiteral("gated");
        return true;
    }
    void SetBookDates(const QString&, const QString*, const QString*) override {}
    void SetBookDownloaded(const QString&, bool) override {}
    int LibraryKind() const override { return 0; }

    // The wait is bounded at 30 seconds, so a worker that never reaches the gate fails the test
    // instead of hanging it. It returns false on timeout.
    bool WaitReached()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(30), [this] { return m_bReached; });
    }
    // The flag is set under the lock before notifying, so a waiter cannot miss the release.
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bReleased = true;
        m_cv.notify_all();
    }

    // This must run on the thread to be held, before that thread calls MyebookDir. Until then no
    // thread blocks.
    void GateThisThread()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_gated = std::this_thread::get_id();
    }

private:
    // A default-constructed thread id matches no running thread.
    std::thread::id m_gated;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    mutable bool m_bReached = false;
    bool m_bReleased = false;
};

}  // namespace

TEST(DownloadXml, ReloadNeverDropsAChangeOnItsWayToTheFile)
{
    // Opening a book stamps lastDate on a worker while the relayout re-reads download.xml on
    // the GUI thread: the reload must not put the old date back.
    ASSERT_TRUE(QDir().mkpath(TempPath(QStringLiteral("Myebook"))));
    ASSERT_TRUE(QDir().mkpath(TempPath(QStringLiteral("Contents"))));
    const QString old = QStringLiteral("20200101000000");
    DownloadInfoMap map;
    map["1001_1"] = {old, old, 1, "1.0"};
    // The record starts with the old date for both firstDate and lastDate, written straight into
    // the Myebook folder.
    ASSERT_TRUE(WriteDownloadInfoXml(DownloadXmlPath(TempPath(QStringLiteral("Myebook"))), map));

    CGatedHost host;
    CBookActions actions(host);
    // The program directory does not exist, so opening the book starts no reader and only stamps
    // its date.
    actions.SetProgramDir(TempPath(QStringLiteral("no-reader")));  // nothing is started
    // This first reload loads the old date into memory; later reloads must not bring it back.
    ASSERT_EQ(actions.ReloadDownloadInfo().size(), 1u);

    // The opener gates its own thread, then blocks inside its first MyebookDir call, before
    // download.xml is written.
    std::thread opener([&] {
        host.GateThisThread();
        actions.OnRunTessaly(QStringLiteral("1001_1"));
    });
    ASSERT_TRUE(host.WaitReached());

    std::mutex m;
    std::condition_variable cv;
    bool reloaded = false;
    // The reload runs on its own thread, so if it waits for the pending write it does not stall
    // the test.
    std::thread relayout([&] {
        actions.ReloadDownloadInfo();
        std::lock_guard<std::mutex> lock(m);
        reloaded = true;
        cv.notify_all();
    });
    {
        // The reload waits for the write; give it the chance to run ahead if it would.
        std::unique_lock<std::mutex> lock(m);
        // If the reload ran ahead of the write, it would finish within these 500 ms with the old
        // date. If it waits, the time simply passes; either way the release follows.
        cv.wait_for(lock, std::chrono::milliseconds(500), [&] { return reloaded; });
    }
    host.Release();
    opener.join();
    relayout.join();

    // Both the file and the in-memory copy must hold the new lastDate once both threads are done.
    DownloadInfoMap onDisk;
    ReadDownloadInfoXml(DownloadXmlPath(TempPath(QStringLiteral("Myebook"))), &onDisk);
    ASSERT_EQ(onDisk.count("1001_1"), 1u);
    EXPECT_NE(onDisk["1001_1"].lastDate.toStdString(), old.toStdString());
    const DownloadInfoMap inMemory = actions.DownloadInfo();
    ASSERT_EQ(inMemory.count("1001_1"), 1u);
    EXPECT_NE(inMemory.at("1001_1").lastDate.toStdString(), old.toStdString());
}

namespace {

// The gated host's folders with a library of two books.
class CTwoBookHost : public CGatedHost {
public:
    // Two keys are listed, but GetBook is inherited and still knows only "1001_1".
    QStringList LibraryKeys() const override
    {
        return {QStringLiteral("1001_1"), QStringLiteral("1002_1")};
    }
};

}  // namespace

TEST(DownloadXml, BooksTakeTheirStateFromTheLastReload)
{
    const QString myebook = TempPath(QStringLiteral("Myebook"));
    ASSERT_TRUE(QDir().mkpath(myebook));
    const QString date = QStringLiteral("20200101000000");
    DownloadInfoMap map;
    map["1001_1"] = {date, date, 1, "1.0"};
    ASSERT_TRUE(WriteDownloadInfoXml(DownloadXmlPath(myebook), map));

    CTwoBookHost host;
    CBookActions actions(host);
    // Before any reload no record is known, so a book in the library shows an empty status.
    EXPECT_EQ(actions.ViewState(QStringLiteral("1002_1")).strRowStatus, QString())
        << "nothing read yet";

    struct Case {
        const char* key;
        bool bDownloaded;
        const char* status;
    };
    // Every checked book must show its expected state and never show as downloading.
    const auto check = [&](std::initializer_list<Case> cases) {
        for (const Case& c : cases) {
            const SBookViewState s = actions.ViewState(QString::fromLatin1(c.key));
            EXPECT_EQ(s.bDownloaded, c.bDownloaded) << c.key;
            EXPECT_EQ(s.strRowStatus, QString::fromUtf8(c.status)) << c.key;
            EXPECT_FALSE(s.bDownloading) << c.key;
        }
    };
    actions.ReloadDownloadInfo();
    // A key outside the library keeps the plain state.
    check({{"1001_1", true, "완료"}, {"1002_1", false, "대기"}, {"9999_1", false, ""}});

    // The file changes hands: the next reload follows it, for every book of the library.
    map.clear();
    map["1002_1"] = {date, date, 1, "1.0"};
    ASSERT_TRUE(WriteDownloadInfoXml(DownloadXmlPath(myebook), map));
    actions.ReloadDownloadInfo();
    // After the file switches the record to the other book, the next reload swaps both states, not
    // just the book named in the file.
    check({{"1001_1", false, "대기"}, {"1002_1", true, "완료"}, {"9999_1", false, ""}});

    actions.ForgetDownloadInfo();
    // Forgetting drops every record, so each book falls back to the blank status shown before the
    // first reload.
    check({{"1001_1", false, ""}, {"1002_1", false, ""}});
}

namespace {

// A per-book file as the reader or the manager writes it.
QByteArray Ipd(const QByteArray& inner, const char* encoding = "UTF-8")
{
    // The encoding only goes into the declaration; the bytes are not converted, so callers pass
    // CP949 bytes themselves when they declare euc-kr.
    return QByteArray("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?>\n<ebookcontent>" +
           inner + "</ebookcontent>";
}

QByteArray Note(int page, const char* text)
{
    // Only the page and the text vary; the box, colour and author are fixed. Two notes on the same
    // page then differ only in text, which the merge treats as one entry edited.
    return "<annotation type=\"Note\" pageno=\"" + QByteArray::number(page) +
           "\" l=\"1\" t=\"2\" r=\"3\" b=\"4\" color=\"5\" opacity=\"100\"><Author><![CDATA[a]]>"
           "</Author><Subject><![CDATA[]]></Subject><Contents><![CDATA[" +
           text + "]]></Contents></annotation>";
}

// The entries of a merged file, for comparing what it holds.
struct SHeld {
    // lastPage is "pageno/pagecount" and position is "spine/offset". Each stays empty when its
    // element is missing.
    QString lastPage, position;
    QStringList notes, marks, memos;
};

SHeld Held(const QByteArray& bytes)
{
    // Unparsable bytes give an empty SHeld, which matches a row that expects nothing.
    SHeld held;
    lks::text::CXmlDoc doc;
    if (!doc.Parse(bytes))
        return held;
    const pugi::xml_node root = doc.Root();
    const pugi::xml_node last = lks::text::FirstChildElement(root, "lastpage");
    if (last)
        held.lastPage = doc.Attribute(last, "pageno") + "/" + doc.Attribute(last, "pagecount");
    const pugi::xml_node pos = lks::text::FirstChildElement(root, "epubposition");
    if (pos)
        held.position = doc.Attribute(pos, "spine") + "/" + doc.Attribute(pos, "offset");
    // Collects the text child of each named element under the given parent, in document order.
    const auto list = [&](const char* parent, const char* name, const char* text,
                          QStringList* out) {
        for (pugi::xml_node e =
                 lks::text::FirstChildElement(lks::text::FirstChildElement(root, parent), name);
             e; e = lks::text::NextSiblingElement(e, name))
            *out << doc.ChildText(e, text);
    };
    list("annotations", "annotation", "Contents", &held.notes);
    list("bookmarks", "bookmark", "Contents", &held.marks);
    list("epubmemos", "memo", "Text", &held.memos);
    return held;
}

}  // namespace

// The server's reading data never take away what only this PC holds: its notes, bookmarks and
// its page stay; the server adds what this PC lacks, and an entry both hold stays once, as here.
TEST(ReadingDataMerge, KeepsEveryLocalEntryAndAddsTheServers)
{
    // The local file is on page 7 of 20, with notes on pages 1 and 2 and a bookmark on page 3.
    const QByteArray mine =
        Ipd("<lastpage pageno=\"7\" pagecount=\"20\"/><annotations>" + Note(1, "내 메모") +
            Note(2, "both") +
            "</annotations><bookmarks><bookmark pageno=\"3\" l=\"0\" t=\"0\" "
            "r=\"0\" b=\"0\"><Contents><![CDATA[mark]]></Contents></bookmark></bookmarks>");
    // Each row gives the local and server bytes, the expected result, and what a merged file
    // holds. position defaults to empty, so most rows leave it out.
    struct Case {
        const char* name;
        QByteArray local, server;
        EMerge result;
        QString lastPage;
        QStringList notes, marks, memos;
        QString position = {};
    } cases[] = {
        {"the server holds nothing for the book",
         mine,
         Ipd("<lastpage pageno=\"0\" pagecount=\"0\"/>"),
         EMerge::Unchanged,
         "7/20",
         {"내 메모", "both"},
         {"mark"},
         {}},
        {"the server holds an earlier page and one shared note",
         mine,
         Ipd("<lastpage pageno=\"2\" pagecount=\"20\"/><annotations>" + Note(2, "both") +
             "</annotations>"),
         EMerge::Unchanged,
         "7/20",
         {"내 메모", "both"},
         {"mark"},
         {}},
        {"a further page on the server, a note only it has, and one deleted here",
         Ipd("<lastpage pageno=\"7\" pagecount=\"20\"/><annotations>" + Note(1, "내 메모") +
             "</annotations>"),
         Ipd("<lastpage pageno=\"12\" pagecount=\"20\"/><annotations>" + Note(2, "deleted") +
             Note(9, "서버 메모") + "</annotations>"),
         EMerge::Merged,
         "7/20",
         {"내 메모", "deleted", "서버 메모"},
         {},
         {}},
        {"a note and a bookmark edited here: the server's older texts of both stay out",
         mine,
         Ipd("<lastpage pageno=\"7\" pagecount=\"20\"/><annotations>" + Note(1, "옛 메모") +
             "</annotations><bookmarks><bookmark pageno=\"3\" l=\"0\" t=\"0\" r=\"0\" "
             "b=\"0\"><Contents><![CDATA[old]]></Contents></bookmark></bookmarks>"),
         EMerge::Unchanged,
         "7/20",
         {"내 메모", "both"},
         {"mark"},
         {}},
        {"a highlight at a note's place is another entry",
         mine,
         Ipd("<annotations>" + Note(1, "칠").replace("\"Note\"", "\"Highlight\"") +
             "</annotations>"),
         EMerge::Merged,
         "7/20",
         {"내 메모", "both", "칠"},
         {"mark"},
         {}},
        {"a file without a page takes the server's",
         Ipd("<annotations>" + Note(1, "내 메모") + "</annotations>"),
         Ipd("<lastpage pageno=\"4\" pagecount=\"10\"/>"),
         EMerge::Merged,
         "4/10",
         {"내 메모"},
         {},
         {}},
        {"a file without a page takes the server's with its EPUB position",
         Ipd("<epubmemos><memo type=\"Note\" spine=\"1\" start=\"2\" end=\"5\"><Text>내 글</Text>"
             "</memo></epubmemos>"),
         Ipd("<lastpage pageno=\"4\" pagecount=\"10\"/><epubposition spine=\"3\" offset=\"120\"/>"),
         EMerge::Merged,
         "4/10",
         {},
         {},
         {"내 글"},
         "3/120"},
        {"a file with a page keeps it and takes no position of the server's",
         Ipd("<lastpage pageno=\"7\" pagecount=\"20\"/>"),
         Ipd("<lastpage pageno=\"4\" pagecount=\"10\"/><epubposition spine=\"3\" offset=\"120\"/>"),
         EMerge::Unchanged,
         "7/20",
         {},
         {},
         {}},
        // Entries without a kind or a place are told apart by all they hold.
        {"a place-less entry both sides hold stays once, another of the server's is added",
         Ipd("<lastpage pageno=\"1\" pagecount=\"2\"/><bookmarks><bookmark><Contents>"
             "<![CDATA[x]]></Contents></bookmark></bookmarks>"),
         Ipd("<bookmarks><bookmark><Contents><![CDATA[x]]></Contents></bookmark><bookmark>"
             "<Contents><![CDATA[y]]></Contents></bookmark></bookmarks>"),
         EMerge::Merged,
         "1/2",
         {},
         {"x", "y"},
         {}},
        {"a file without a page, and the server holds none either",
         Ipd("<annotations>" + Note(1, "내 메모") + "</annotations>"),
         Ipd("<lastpage pageno=\"0\" pagecount=\"0\"/>"),
         EMerge::Unchanged,
         "",
         {"내 메모"},
         {},
         {}},
        {"a CP949 local file and an EPUB list only the server has",
         lks::text::ToCp949(QString::fromUtf8(Ipd("<lastpage pageno=\"1\" pagecount=\"2\"/>"
                                                  "<annotations>" +
                                                      Note(1, "한글") + "</annotations>",
                                                  "euc-kr"))),
         Ipd("<lastpage pageno=\"0\" pagecount=\"0\"/><epubmemos><memo type=\"Note\" spine=\"1\" "
             "start=\"2\" end=\"5\"><Text>서버</Text></memo></epubmemos>"),
         EMerge::Merged,
         "1/2",
         {"한글"},
         {},
         {"서버"}},
        {"an EPUB memo edited here is the same memo as the server's",
         Ipd("<lastpage pageno=\"1\" pagecount=\"2\"/><epubmemos><memo type=\"Note\" "
             "spine=\"1\" start=\"2\" end=\"5\"><Text>고친 글</Text></memo></epubmemos>"),
         Ipd("<lastpage pageno=\"0\" pagecount=\"0\"/><epubmemos><memo type=\"Note\" spine=\"1\" "
             "start=\"2\" end=\"5\"><Text>서버</Text></memo><memo type=\"Note\" spine=\"1\" "
             "start=\"2\" end=\"6\"><Text>다른 곳</Text></memo></epubmemos>"),
         EMerge::Merged,
         "1/2",
         {},
         {},
         {"고친 글", "다른 곳"}},
        {"a local file that is no per-book file",
         "<other/>",
         mine,
         EMerge::LocalBroken,
         "",
         {},
         {},
         {}},
        {"server data nested past every bound",
         mine,
         "<ebookcontent>" + QByteArray("<a>").repeated(5000) + QByteArray("</a>").repeated(5000) +
             "</ebookcontent>",
         EMerge::ServerBroken,
         "",
         {},
         {},
         {}},
    };
    // For the third row: local page 7 and server page 12 give "7/20", because a local page is
    // kept. The server's notes on pages 2 and 9 are added after the local page-1 note.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray out;
        ASSERT_EQ(MergeReadingData(c.local, c.server, &out), c.result);
        // Unchanged and both broken results must leave the output empty, so the caller has nothing
        // to write.
        if (c.result != EMerge::Merged) {
            EXPECT_TRUE(out.isEmpty());
            continue;
        }
        // A merge always writes UTF-8, even when the local file was CP949 under an euc-kr
        // declaration.
        EXPECT_TRUE(out.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\""))
            << out.left(60).constData();
        const SHeld held = Held(out);
        EXPECT_EQ(held.lastPage, c.lastPage);
        EXPECT_EQ(held.notes, c.notes);
        EXPECT_EQ(held.marks, c.marks);
        EXPECT_EQ(held.memos, c.memos);
        EXPECT_EQ(held.position, c.position);
        // Merging the same data again changes nothing more.
        QByteArray again;
        // Merging the result with the same server data again must give Unchanged, so repeated
        // syncs never rewrite the file.
        EXPECT_EQ(MergeReadingData(out, c.server, &again), EMerge::Unchanged);
    }
}

namespace {

QByteArray Le(quint32 v, int n)
{
    // Writes the low n bytes of v, least significant first; Le(46, 4) gives the bytes 46, 0, 0, 0.
    QByteArray out;
    for (int i = 0; i < n; ++i) out += char((v >> (8 * i)) & 0xFF);
    return out;
}

// A zip with one entry of body, its central directory and end record (with a comment).
QByteArray Zip(const QByteArray& body, const QByteArray& comment = {})
{
    // The 4-byte signature plus 26 zero bytes make a 30-byte local header. With a 5000-byte body,
    // the directory starts at 5030. A 46-byte directory entry and a 22-byte end record follow, for
    // 5098 bytes without a comment.
    QByteArray zip = QByteArray("PK\x03\x04", 4) + QByteArray(26, '\0') + body;
    const quint32 cd = quint32(zip.size());
    zip += QByteArray("PK\x01\x02", 4) + QByteArray(42, '\0');
    // The end record is: signature, two zero disk numbers, entry count 1 twice, directory size 46,
    // directory offset, comment length, then the comment.
    zip += QByteArray("PK\x05\x06", 4) + Le(0, 4) + Le(1, 2) + Le(1, 2) + Le(46, 4) + Le(cd, 4) +
           Le(quint32(comment.size()), 2) + comment;
    return zip;
}

}  // namespace

// A download that ends early (no length given) or whose length header was smaller than the
// book is no book: the file never replaces the good copy.
TEST(BookFile, OnlyAWholeBookOfItsTypePasses)
{
    // The PDF has its header, a body, and a trailer ending in the end mark, which the cut-short
    // rows remove in part.
    const QByteArray body(5000, 'b');
    const QByteArray zip = Zip(body);
    const QByteArray pdf = "%PDF-1.4\n" + body + "\ntrailer\n<<>>\nstartxref\n9\n%%EOF\n";
    // The same zip whose end record gives its central directory (46 bytes) another size.
    const auto directorySized = [&zip](quint32 size) {
        // With no comment, the 10 bytes before the end start at the directory-size field of the
        // 22-byte end record. This swaps just that field and keeps the offset and comment length
        // from right(6).
        return zip.left(zip.size() - 10) + Le(size, 4) + zip.right(6);
    };
    struct Case {
        const char* name;
        const char* type;
        QByteArray bytes;
        bool whole;
    } cases[] = {
        {"whole epub", "epub", zip, true},
        {"whole epub, type in capitals", "EPUB", zip, true},
        {"epub with a comment", "epub", Zip(body, "note"), true},
        {"epub without its last byte", "epub", zip.chopped(1), false},
        {"epub cut inside its comment", "epub", Zip(body, "note").chopped(2), false},
        {"epub cut before its central directory", "epub", zip.left(3000), false},
        {"epub whose directory lies past its end record", "epub",
         zip.left(zip.size() - 6) + Le(quint32(zip.size()), 4) + Le(0, 2), false},
        {"epub whose directory runs into its end record", "epub", directorySized(47), false},
        {"epub whose directory runs past its end record", "epub", directorySized(46 + 22 + 100),
         false},
        {"epub cut short, type in capitals", "EPUB", zip.chopped(1), false},
        {"not a zip at all", "epub", QByteArray(6000, 'x'), false},
        {"whole pdf", "pdf", pdf, true},
        {"pdf with a line end after its trailer", "PDF", pdf + "\r\n", true},
        {"pdf cut before its trailer", "pdf", pdf.left(4000), false},
        {"pdf cut inside its end mark", "pdf", pdf.chopped(3), false},
        {"pdf without its header", "pdf", pdf.mid(9), false},
        {"pdf cut short, type in capitals", "PDF", pdf.left(4000), false},
        {"another type is not checked", "txt", QByteArray(10, 'x'), true},
    };
    // One path is rewritten for each row. The type check ignores letter case, and types other than
    // epub and pdf always pass.
    const QString path = TempPath("book.part");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(lks::text::WriteFileAtomic(path, c.bytes));
        EXPECT_EQ(lks::store::IsWholeBookFile(path, QString::fromLatin1(c.type)), c.whole);
    }
    // A missing file never passes, whatever the type.
    EXPECT_FALSE(lks::store::IsWholeBookFile(TempPath("missing.part"), "epub"));
}
