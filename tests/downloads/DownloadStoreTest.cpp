// Downloads, opening and deleting books against the store simulator, with a program named like
// the reader that records how it was started.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <csignal>

#include "DownloadTestHost.h"
#include "TestSupport.h"
#include "common/store/ReaderLock.h"
#include "platform/AtomicFile.h"
#include "platform/WindowDirectory.h"
#include "tests/viewer-common/DailyLogSteps.h"
#include "tests/viewer-common/ViewerTestCommon.h"
#include "viewer/core/DownloadInfo.h"

using namespace lks::viewer;
using dltest::ReadAll;
using dltest::WaitFor;
using dltest::WaitForWorkers;

namespace {

const QString kBook1 = QStringLiteral("1001_1");
const QString kBook2 = QStringLiteral("1002_2");
const QString kBook3 = QStringLiteral("1234_5678");

class DownloadStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_strReaderLog = lkstest::SystemRoot() + QStringLiteral("/reader.log");
        qputenv("LKS_STUB_READER_LOG", m_strReaderLog.toLocal8Bit());
        qunsetenv("LKS_STUB_READER_STAY_MS");
        QString error;
        ASSERT_TRUE(f.Start(dltest::DefaultBooks(), &error)) << error.toStdString();
    }

    CBookActions& Actions() { return *f.m_pActions; }
    dltest::CTestHost& Host() { return f.m_host; }

    QString BookPath(const QString& key) { return BookFilePath(Host().ContentsDir(), key); }
    QString IpdPath(const QString& key) { return IpdFilePath(Host().ContentsDir(), key); }
    QString XmlPath() { return DownloadXmlPath(Host().MyebookDir()); }
    QByteArray Served(int i) { return f.m_arrBooks[size_t(i)].bytes; }

    DownloadInfoMap Recorded()
    {
        DownloadInfoMap map;
        ReadDownloadInfoXml(XmlPath(), &map);
        return map;
    }

    // Each start of the reader: its arguments; "activate"/"closed" lines are left out.
    std::vector<QStringList> ReaderStarts()
    {
        std::vector<QStringList> starts;
        for (const QByteArray& line : ReadAll(m_strReaderLog).split('\n'))
            if (line.startsWith('['))
                starts.push_back(
                    QVariant(QJsonDocument::fromJson(line).array().toVariantList()).toStringList());
        return starts;
    }
    bool ReaderLogHas(const QByteArray& prefix)
    {
        for (const QByteArray& line : ReadAll(m_strReaderLog).split('\n'))
            if (line.startsWith(prefix))
                return true;
        return false;
    }

    // Downloads one book without opening it and waits for the end.
    void DownloadQuietly(const QString& key)
    {
        Actions().SetNoOpenAfterDownload(true);
        Actions().OnMenuMybookDownload(key);
        ASSERT_TRUE(WaitForWorkers());
        ASSERT_TRUE(Actions().HasDownloadInfo(key));
    }

    // A downloaded book put in place by hand: file, per-book file and download.xml entry.
    void PlaceDownloaded(const QString& key, const QString& fileVer, const QByteArray& ipd = {})
    {
        ASSERT_TRUE(lks::text::WriteFileAtomic(BookPath(key), "book " + key.toLatin1()));
        if (!ipd.isEmpty()) {
            ASSERT_TRUE(lks::text::WriteFileAtomic(IpdPath(key), ipd));
        }
        DownloadInfoMap map = Recorded();
        map[key] = {"20000101000000", "20000101000000", 1, fileVer};
        ASSERT_TRUE(WriteDownloadInfoXml(XmlPath(), map));
        Actions().ReloadDownloadInfo();
    }

    std::vector<QByteArray> Queries(const QString& codeOrPath)
    {
        std::vector<QByteArray> out;
        for (const auto& r : f.Requests())
            if (r.code == codeOrPath || r.path == codeOrPath)
                out.push_back(r.query);
        return out;
    }

    dltest::CStoreFixture f;
    QString m_strReaderLog;
};

}  // namespace

TEST_F(DownloadStore, OneBookIsStoredRecordedAndOpened)
{
    ASSERT_EQ(Host().ListOf(kBook1), 2);
    Actions().OnMenuMybookDownload(kBook1);
    ASSERT_TRUE(WaitFor([&] { return ReaderLogHas("closed"); }));
    ASSERT_TRUE(WaitForWorkers());

    // The file is the served body without its 20-byte header; no ".part" is left.
    EXPECT_EQ(ReadAll(BookPath(kBook1)), Served(0));
    EXPECT_FALSE(QFileInfo::exists(BookPath(kBook1) + ".part"));
    // The per-book file is the server's reading data, as UTF-8 with its declaration.
    EXPECT_EQ(ReadAll(IpdPath(kBook1)),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + f.m_arrBooks[0].reading.toUtf8());

    const DownloadInfoMap map = Recorded();
    ASSERT_EQ(map.size(), 1u);
    const ST_DOWNLOAD_INFO& e = map.at(kBook1);
    EXPECT_EQ(e.completed, 1);
    EXPECT_EQ(e.fileVer, "1.0");
    EXPECT_EQ(e.firstDate.size(), 14);
    EXPECT_GE(e.lastDate, e.firstDate);
    EXPECT_EQ(Host().ListOf(kBook1), 1);
    EXPECT_EQ(Host().LastDate(kBook1), e.lastDate);

    const SBookViewState s = Actions().ViewState(kBook1);
    EXPECT_TRUE(s.bDownloaded);
    EXPECT_FALSE(s.bDownloading);
    EXPECT_EQ(s.strRowStatus, QStringLiteral("완료"));

    // Exactly the reader's switches and values, each one argument.
    const auto starts = ReaderStarts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0],
              (QStringList{BookPath(kBook1), "/ebname", QStringLiteral("첫째 책"), "/stackno", "1",
                           "/ebfileno", "1001", "/contenttype", "epub", "/filever", "1.0"}));

    // The server saw the book, the completion report and the reading-data request, in order.
    std::vector<QString> order;
    for (const auto& r : f.Requests()) order.push_back(r.code.isEmpty() ? r.path : r.code);
    EXPECT_EQ(order,
              (std::vector<QString>{"/ebook/download.do", "PCVIEWER_0011", "PCVIEWER_0032"}));
    EXPECT_TRUE(Queries("PCVIEWER_0011")[0].endsWith(
        "&puid=0011AABBCCDD&memberNo=M%2B100&stackNo=1&ebFileNo=1001"))
        << Queries("PCVIEWER_0011")[0].constData();
    EXPECT_TRUE(Queries("PCVIEWER_0032")[0].endsWith(
        "&puid=0011AABBCCDD&memberNo=M%2B100&dataTp=02&stackSeq=1&ebFileNo=1001"))
        << Queries("PCVIEWER_0032")[0].constData();
    EXPECT_TRUE(Host().Boxes().empty());

    // The daily log names each step before it is taken: the book opens before its tile's
    // download mark goes.
    const QString t = QStringLiteral("THREAD::OnSingleDownloadFile");
    EXPECT_EQ(Host().LogSteps(t),
              (QStringList{t, t + "::MultiDownloadUrl", t + "::ipd 파일 다운로드",
                           t + "::SetDownloadInfoXML", t + "::AfxBeginThread OnRunTessaly",
                           t + "::SetDownloading(FALSE)"}));
}

// Only a download list shown is laid out again after a one-book download; any other list
// keeps its order and only the book's tile changes.
TEST_F(DownloadStore, OneBookDownloadRelaysOnlyADownloadList)
{
    const QString relayout = QStringLiteral(
        "THREAD::OnSingleDownloadFile::THEAPP->m_pLayoutRightDlg->m_pThumbnailView->"
        "RecalButtonPos()");
    const struct {
        int kind;
        QString key;
        int relayouts;
    } cases[] = {{0, kBook1, 0}, {1, kBook2, 1}, {2, kBook3, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        Host().m_nLibraryKind = c.kind;
        Actions().SetNoOpenAfterDownload(true);
        const int before = Host().m_nRelayouts;
        const qsizetype logged = Host().LogSteps(relayout).size();
        Actions().OnMenuMybookDownload(c.key);
        ASSERT_TRUE(WaitForWorkers());
        ASSERT_TRUE(Actions().HasDownloadInfo(c.key));
        EXPECT_EQ(Host().m_nRelayouts - before, c.relayouts);
        EXPECT_EQ(Host().LogSteps(relayout).size() - logged, c.relayouts);
        EXPECT_EQ(Host().m_nLibraryChanged.load(), 0);
        EXPECT_EQ(Host().ListOf(c.key), 1);
        EXPECT_TRUE(Actions().ViewState(c.key).bDownloaded);
    }
}

TEST_F(DownloadStore, NoOpenFlagSkipsOneOpenThenClears)
{
    Actions().SetNoOpenAfterDownload(true);
    Actions().OnMenuMybookDownload(kBook2);
    ASSERT_TRUE(WaitForWorkers());
    EXPECT_TRUE(Actions().HasDownloadInfo(kBook2));
    EXPECT_FALSE(Actions().NoOpenAfterDownload());
    EXPECT_TRUE(ReaderStarts().empty());

    // The next download opens its book again.
    Actions().OnMenuMybookDownload(kBook3);
    ASSERT_TRUE(WaitFor([&] { return ReaderLogHas("closed"); }));
    ASSERT_TRUE(WaitForWorkers());
    const auto starts = ReaderStarts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].value(2), QStringLiteral("셋째"));
}

TEST_F(DownloadStore, RefusedDownloadCommands)
{
    Actions().OnMenuMybookDownload(QString());
    PlaceDownloaded(kBook1, "1.0");
    Actions().OnMenuMybookDownload(kBook1);
    Host().m_bOnline = false;
    Actions().OnMenuMybookDownload(kBook2);
    Actions().OnMenuMybookDownloadAll();
    ASSERT_TRUE(WaitForWorkers());

    const auto boxes = Host().Boxes();
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("책을 선택 후 다운로드 해 주세요."));
    EXPECT_EQ(boxes[1].text, QStringLiteral("이미 다운로드 되었습니다."));
    EXPECT_EQ(boxes[2].text, QStringLiteral("네트워크 오류로 다운로드할 수 없습니다."));
    EXPECT_EQ(boxes[3].text, QStringLiteral("네트워크 오류로 다운로드할 수 없습니다."));
    for (const auto& b : boxes) EXPECT_EQ(b.caption, "tessaly PC");
    EXPECT_TRUE(f.Requests().empty());
}

TEST_F(DownloadStore, FailedDownloadsRecordNothing)
{
    struct Case {
        const char* fault;
        QString text;
    } cases[] = {
        // A refusal shows its result-code text, never the raw header.
        {"/ebook/download.do result=550", QStringLiteral("result text 550")},
        {"/ebook/download.do status=404", QStringLiteral("다운로드 요청 실패")},
        {"/ebook/download.do notxml", QStringLiteral("다운로드 요청 실패")},  // no header at all
        {"/ebook/download.do close", QStringLiteral("다운로드 요청 실패")},
        // A length header smaller than the book: every announced byte came, the book is cut.
        {"/ebook/download.do short=2000", QStringLiteral("다운로드 요청 실패")},
    };
    // What the tile shows when the failure box opens: the strip has ended.
    std::vector<SBookViewState> atBox;
    Host().m_fnOnBox = [&](const dltest::SBox&) { atBox.push_back(Actions().ViewState(kBook2)); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        f.Fault(QString::fromLatin1(c.fault));
        const size_t boxesBefore = Host().Boxes().size();
        atBox.clear();
        Actions().OnMenuMybookDownload(kBook2);
        ASSERT_TRUE(WaitForWorkers());

        EXPECT_FALSE(QFileInfo::exists(BookPath(kBook2)));
        EXPECT_FALSE(QFileInfo::exists(BookPath(kBook2) + ".part"));
        EXPECT_FALSE(QFileInfo::exists(IpdPath(kBook2)));
        EXPECT_FALSE(QFileInfo::exists(XmlPath()));
        EXPECT_FALSE(Actions().HasDownloadInfo(kBook2));
        EXPECT_EQ(Host().ListOf(kBook2), 2);
        EXPECT_EQ(Actions().DownloadErrors()[kBook2], c.text);
        const SBookViewState s = Actions().ViewState(kBook2);
        EXPECT_FALSE(s.bDownloaded);
        EXPECT_FALSE(s.bDownloading);
        EXPECT_EQ(s.strRowStatus, QStringLiteral("실패"));
        // The one-book download tells the user the failure text.
        const auto boxes = Host().Boxes();
        ASSERT_EQ(boxes.size(), boxesBefore + 1);
        EXPECT_EQ(boxes.back().text, c.text);
        EXPECT_EQ(boxes.back().caption, "tessaly PC");
        ASSERT_EQ(atBox.size(), 1u);
        EXPECT_FALSE(atBox[0].bDownloading);
        EXPECT_EQ(atBox[0].nDownloadPercent, 0);
        EXPECT_EQ(atBox[0].strRowStatus, QStringLiteral("실패"));
    }
    Host().m_fnOnBox = nullptr;
    EXPECT_EQ(f.CountRequests("PCVIEWER_0011"), 0);
    EXPECT_EQ(f.CountRequests("PCVIEWER_0032"), 0);
    EXPECT_TRUE(ReaderStarts().empty());
    // The daily log names the steps taken, nothing more.
    EXPECT_EQ(viewertest::FirstTextNotAStep(Host().Logged()).toStdString(), "");
}

// A book that could not be stored is not asked for: the request could use up one of its
// downloads at the store.
TEST_F(DownloadStore, ABookThatCannotBeStoredIsNotAskedFor)
{
    const QString contents = Host().ContentsDir();
    ASSERT_TRUE(QDir(contents).removeRecursively());
    ASSERT_TRUE(lks::text::WriteFileAtomic(contents, "a file where the folder belongs"));
    Actions().OnMenuMybookDownload(kBook2);
    const bool ended = WaitForWorkers();
    QFile::remove(contents);
    ASSERT_TRUE(QDir().mkpath(contents));
    ASSERT_TRUE(ended);

    EXPECT_EQ(f.CountRequests("/ebook/download.do"), 0);
    EXPECT_FALSE(Actions().HasDownloadInfo(kBook2));
    const auto boxes = Host().Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "데이터 폴더를 사용할 수 없습니다.\n" + contents);
}

// At exit a download stalled in its transfer must not outlast the bounded join: the worker
// would go on to touch destroyed windows. The reply is held far longer than the join waits.
TEST_F(DownloadStore, StalledDownloadIsCancelledAtExit)
{
    f.Fault(QStringLiteral("/ebook/download.do delay=12000"));
    Actions().OnMenuMybookDownload(kBook2);
    ASSERT_TRUE(WaitFor([&] { return f.CountRequests("/ebook/download.do") == 1; }));

    EXPECT_TRUE(viewertest::StopWorkers(8000));

    // Quietly: no box, no error for a result dialog, nothing recorded or stored.
    EXPECT_TRUE(Host().Boxes().empty());
    EXPECT_TRUE(Actions().DownloadErrors().empty());
    EXPECT_FALSE(QFileInfo::exists(BookPath(kBook2)));
    EXPECT_FALSE(QFileInfo::exists(BookPath(kBook2) + ".part"));
    EXPECT_FALSE(QFileInfo::exists(XmlPath()));
    EXPECT_FALSE(Actions().HasDownloadInfo(kBook2));
    EXPECT_EQ(Host().ListOf(kBook2), 2);
    const SBookViewState s = Actions().ViewState(kBook2);
    EXPECT_FALSE(s.bDownloading);
    EXPECT_EQ(s.strRowStatus, QStringLiteral("대기"));
    EXPECT_EQ(f.CountRequests("PCVIEWER_0011"), 0);
    EXPECT_TRUE(ReaderStarts().empty());
}

// An update that does not arrive whole and stored leaves the good copy and its record.
TEST_F(DownloadStore, FailedReDownloadKeepsTheGoodCopy)
{
    DownloadQuietly(kBook1);
    const QByteArray before = ReadAll(BookPath(kBook1));
    const QByteArray xmlBefore = ReadAll(XmlPath());
    ASSERT_EQ(before, Served(0));
    const struct {
        const char* name;
        const char* fault;
        rlim_t fileSizeLimit;  // RLIM_INFINITY: the disk takes everything
    } cases[] = {
        {"the body breaks off", "/ebook/download.do cut=150000", RLIM_INFINITY},
        {"the reply ends inside the header", "/ebook/download.do cut=10", RLIM_INFINITY},
        {"the disk refuses a write", "/ebook/download.do delay=1", 100000},
    };
    // A file grown past the limit gets an error instead of the signal that ends the process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    int version = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The server has a newer file; the update is asked for and fails.
        {
            std::lock_guard<std::mutex> lock(Host().m_mutex);
            Host().m_mapBooks[kBook1].fileVer = QStringLiteral("1.%1").arg(version++);
        }
        f.Fault(QString::fromLatin1(c.fault));
        const size_t boxesBefore = Host().Boxes().size();
        rlimit old{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit limit = old;
        limit.rlim_cur = std::min(c.fileSizeLimit, old.rlim_max);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        Actions().RunTessaly(kBook1);
        const bool ended = WaitForWorkers();
        setrlimit(RLIMIT_FSIZE, &old);
        ASSERT_TRUE(ended);

        const auto boxes = Host().Boxes();
        ASSERT_EQ(boxes.size(), boxesBefore + 2);
        EXPECT_EQ(boxes[boxesBefore].text,
                  QStringLiteral("새로운 파일이 업데이트 되었습니다.\n\n다운로드 하시겠습니까?"));
        EXPECT_EQ(boxes.back().text, QStringLiteral("다운로드 요청 실패"));
        EXPECT_EQ(ReadAll(BookPath(kBook1)), before);
        EXPECT_FALSE(QFileInfo::exists(BookPath(kBook1) + ".part"));
        EXPECT_EQ(ReadAll(XmlPath()), xmlBefore);
        EXPECT_EQ(Host().ListOf(kBook1), 1);
        EXPECT_TRUE(Actions().ViewState(kBook1).bDownloaded);
    }
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(ReaderStarts().empty());
}

// A book is recorded as soon as its file is whole: a program ended while the store is slow to
// answer the completion report or the reading-data request still knows the book afterwards.
TEST_F(DownloadStore, AWholeBookIsRecordedBeforeTheFollowUpRequests)
{
    const struct {
        const char* code;
        QString key;
        int served;
    } cases[] = {{"PCVIEWER_0011", kBook1, 0}, {"PCVIEWER_0032", kBook2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        f.Fault(QString::fromLatin1(c.code) + QStringLiteral(" delay=1500"));
        const int asked = f.CountRequests(QString::fromLatin1(c.code));
        Actions().SetNoOpenAfterDownload(true);
        Actions().OnMenuMybookDownload(c.key);
        ASSERT_TRUE(
            WaitFor([&] { return f.CountRequests(QString::fromLatin1(c.code)) == asked + 1; }));
        EXPECT_TRUE(Actions().IsDownloading(c.key));
        EXPECT_EQ(ReadAll(BookPath(c.key)), Served(c.served));
        EXPECT_EQ(Recorded().count(c.key), 1u);
        ASSERT_TRUE(WaitForWorkers());
        EXPECT_EQ(Recorded().at(c.key).completed, 1);
    }
}

TEST_F(DownloadStore, DownloadAllGoesOnAfterAFailureAndEndsOnce)
{
    f.Fault(QStringLiteral("/ebook/download.do result=550 count=1"));
    Actions().OnMenuMybookDownloadAll();
    ASSERT_TRUE(WaitForWorkers(60000));

    // In key order; the first fails, the others are stored and recorded.
    const auto books = Queries("/ebook/download.do");
    ASSERT_EQ(books.size(), 3u);
    EXPECT_TRUE(books[0].contains("ebFileNo=1001&stackNo=1"));
    EXPECT_TRUE(books[1].contains("ebFileNo=1002&stackNo=2"));
    EXPECT_TRUE(books[2].contains("ebFileNo=1234&stackNo=5678"));
    EXPECT_EQ(ReadAll(BookPath(kBook2)), Served(1));
    EXPECT_EQ(ReadAll(BookPath(kBook3)), Served(2));
    EXPECT_FALSE(QFileInfo::exists(BookPath(kBook1)));
    const DownloadInfoMap map = Recorded();
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map.count(kBook1), 0u);
    EXPECT_EQ(Host().ListOf(kBook1), 2);
    EXPECT_EQ(Host().ListOf(kBook2), 1);
    EXPECT_EQ(Host().ListOf(kBook3), 1);

    // One rebuild and one result dialog, naming only the failed book; nothing opened.
    EXPECT_EQ(Host().m_nRefreshLibrary.load(), 1);
    ASSERT_EQ(Host().m_arrErrorDialogs.size(), 1u);
    EXPECT_EQ(Host().m_arrErrorDialogs[0],
              (std::map<QString, QString>{{kBook1, QStringLiteral("result text 550")}}));
    const auto boxes = Host().Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("다운로드 하시겠습니까?"));
    EXPECT_EQ(Actions().RunningDownloads(), 0);
    EXPECT_TRUE(ReaderStarts().empty());

    // The log: every book is marked and its download started before the first one runs.
    const QString m = QStringLiteral("THREAD::OnMultiDownloadFile");
    QStringList started{m};
    for (int i = 0; i < 3; ++i)
        started << m + "::SetDownloading" << m + "::AfxBeginThread OnSingleDownloadFile";
    const QStringList logged = Host().Logged();
    const qsizetype first = logged.indexOf(QStringLiteral("THREAD::OnSingleDownloadFile"));
    ASSERT_GE(first, 0);
    EXPECT_EQ(logged.mid(0, first).filter(m), started);

    // Again: only the failed book is fetched; then with everything downloaded, nothing starts.
    Actions().OnMenuMybookDownloadAll();
    ASSERT_TRUE(WaitForWorkers(60000));
    EXPECT_EQ(Queries("/ebook/download.do").size(), 4u);
    EXPECT_EQ(ReadAll(BookPath(kBook1)), Served(0));
    EXPECT_EQ(Host().m_nRefreshLibrary.load(), 2);
    EXPECT_EQ(Host().m_arrErrorDialogs.size(), 1u);

    Actions().OnMenuMybookDownloadAll();
    ASSERT_TRUE(WaitForWorkers());
    EXPECT_EQ(Queries("/ebook/download.do").size(), 4u);
    EXPECT_EQ(Host().m_nRefreshLibrary.load(), 2);
    EXPECT_EQ(Host().m_arrErrorDialogs.size(), 1u);
}

TEST_F(DownloadStore, DownloadAllCancelledStartsNothing)
{
    Host().AnswerNext(lks::platform::IDCANCEL);
    Actions().OnMenuMybookDownloadAll();
    ASSERT_TRUE(WaitForWorkers());
    EXPECT_TRUE(f.Requests().empty());
    EXPECT_FALSE(Actions().ViewState(kBook1).bDownloading);
}

TEST_F(DownloadStore, RefusedCompletionReportStillCountsAsDownloaded)
{
    f.Fault(QStringLiteral("PCVIEWER_0011 result=512"));
    DownloadQuietly(kBook3);
    const DownloadInfoMap map = Recorded();
    ASSERT_EQ(map.count(kBook3), 1u);
    EXPECT_EQ(map.at(kBook3).completed, 0);
    EXPECT_TRUE(ReadAll(XmlPath()).contains("completed=\"0\""));
    EXPECT_EQ(ReadAll(BookPath(kBook3)), Served(2));

    Actions().ReloadDownloadInfo();
    EXPECT_EQ(Host().ListOf(kBook3), 1);
    EXPECT_TRUE(Actions().ViewState(kBook3).bDownloaded);
}

// A download.xml cut short (a full disk, a crash of another tool) cannot be read; the next
// download must not write over the books it still names: they are on disk, and getting them
// again may count against the account's downloads.
TEST_F(DownloadStore, DamagedDownloadListIsKeptWhenTheNextDownloadIsRecorded)
{
    DownloadInfoMap map;
    map[kBook1] = {"20000101000000", "20000101000000", 1, "1.0"};
    map[kBook2] = {"20000101000000", "20000101000000", 1, "1.0"};
    const QByteArray whole = DownloadInfoXmlBytes(map);
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"cut short", whole.left(whole.size() - 40)},
        {"not XML", QByteArray("\x01\x02\xff\xfe garbage <<<")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(XmlPath());
        QFile::remove(XmlPath() + QStringLiteral(".broken"));
        QFile::remove(BookPath(kBook3));
        ASSERT_TRUE(lks::text::WriteFileAtomic(XmlPath(), c.bytes));
        Actions().ReloadDownloadInfo();
        EXPECT_FALSE(Actions().HasDownloadInfo(kBook1));

        DownloadQuietly(kBook3);
        EXPECT_EQ(Recorded().count(kBook3), 1u);
        EXPECT_EQ(ReadAll(XmlPath() + QStringLiteral(".broken")), c.bytes);
    }
}

// A book whole in its place whose record is gone (the program ended between the file and the
// record, or download.xml was damaged) is recorded, never asked of the store again; a book cut
// short is no book and is downloaded.
TEST_F(DownloadStore, BooksWholeOnDiskAreRecordedNotDownloadedAgain)
{
    DownloadQuietly(kBook1);
    DownloadQuietly(kBook2);
    const DownloadInfoMap both = Recorded();
    const struct {
        const char* what;
        QByteArray xml;
        bool kept;  // set aside as damaged, and said
    } cases[] = {
        {"ended before the record", DownloadInfoXmlBytes(DownloadInfoMap{*both.find(kBook2)}),
         false},
        {"damaged download.xml", QByteArray("\x01\x02 garbage <<<"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(XmlPath() + QStringLiteral(".broken"));
        ASSERT_TRUE(lks::text::WriteFileAtomic(XmlPath(), c.xml));
        ASSERT_TRUE(lks::text::WriteFileAtomic(BookPath(kBook3), Served(2).left(5000)));
        const int asked = f.CountRequests(QStringLiteral("/ebook/download.do"));

        EXPECT_EQ(Actions().RecordBooksOnDisk(),
                  c.kept ? XmlPath() + QStringLiteral(".broken") : QString());
        EXPECT_EQ(Actions().RecordBooksOnDisk(), QString());  // said once
        const DownloadInfoMap map = Recorded();
        EXPECT_EQ(map.size(), 2u);
        ASSERT_EQ(map.count(kBook1), 1u);
        EXPECT_EQ(map.at(kBook1).fileVer, QStringLiteral("1.0"));
        EXPECT_EQ(map.at(kBook1).firstDate,
                  QFileInfo(BookPath(kBook1)).lastModified().toString("yyyyMMddHHmmss"));
        EXPECT_TRUE(Actions().HasDownloadInfo(kBook1));
        EXPECT_FALSE(Actions().HasDownloadInfo(kBook3));
        EXPECT_EQ(f.CountRequests(QStringLiteral("/ebook/download.do")), asked);
    }

    // The record lost while the program runs: downloading all asks only for the book cut short.
    ASSERT_TRUE(lks::text::WriteFileAtomic(XmlPath(), "garbage"));
    Actions().ReloadDownloadInfo();
    ASSERT_FALSE(Actions().HasDownloadInfo(kBook1));
    const int asked = f.CountRequests(QStringLiteral("/ebook/download.do"));
    Actions().OnMenuMybookDownloadAll();
    ASSERT_TRUE(WaitForWorkers(60000));
    const auto books = Queries("/ebook/download.do");
    ASSERT_EQ(int(books.size()), asked + 1);
    EXPECT_TRUE(books.back().contains("ebFileNo=1234&stackNo=5678"));
    EXPECT_EQ(Recorded().size(), 3u);
    EXPECT_EQ(ReadAll(BookPath(kBook1)), Served(0));
    EXPECT_EQ(ReadAll(BookPath(kBook3)), Served(2));
    EXPECT_TRUE(Actions().ViewState(kBook1).bDownloaded);
}

TEST_F(DownloadStore, ReadingDataThatCannotBeCutLeavesTheLocalFile)
{
    PlaceDownloaded(kBook1, "1.0", "<?xml version=\"1.0\"?>\n<ebookcontent>mine</ebookcontent>");
    const QByteArray mine = ReadAll(IpdPath(kBook1));
    // Re-download as an update, with the reading data closed by a differently cased tag
    // (still cut), then one whose reading data are missing (the file stays).
    {
        std::lock_guard<std::mutex> lock(Host().m_mutex);
        Host().m_mapBooks[kBook1].fileVer = QStringLiteral("1.1");
    }
    Actions().SetNoOpenAfterDownload(true);
    f.Fault(QStringLiteral("PCVIEWER_0032 xmlbody=upper"));
    Actions().RunTessaly(kBook1);
    ASSERT_TRUE(WaitForWorkers());
    // Cut, and laid over the local file: the server's page and bookmark, and what was there.
    const QByteArray merged = ReadAll(IpdPath(kBook1));
    EXPECT_TRUE(merged.contains("mine")) << merged.constData();
    EXPECT_TRUE(merged.contains("<lastpage pageno=\"4\" pagecount=\"10\"")) << merged.constData();
    EXPECT_TRUE(merged.contains("책갈피")) << merged.constData();
    EXPECT_EQ(Recorded().at(kBook1).fileVer, "1.1");

    ASSERT_TRUE(lks::text::WriteFileAtomic(IpdPath(kBook1), mine));
    {
        std::lock_guard<std::mutex> lock(Host().m_mutex);
        Host().m_mapBooks[kBook1].fileVer = QStringLiteral("1.2");
    }
    Actions().SetNoOpenAfterDownload(true);
    f.Fault(QStringLiteral("PCVIEWER_0032 drop=xmlBody"));
    Actions().RunTessaly(kBook1);
    ASSERT_TRUE(WaitForWorkers());
    EXPECT_EQ(Recorded().at(kBook1).fileVer, "1.2");
    EXPECT_EQ(ReadAll(IpdPath(kBook1)), mine);
}

// Notes made on this PC and not yet sent to the server survive a download of a newer file
// version; the server's own bookmark is added, and the further page stays.
TEST_F(DownloadStore, ReDownloadKeepsTheNotesMadeOnThisPC)
{
    const QByteArray local = lks::text::ToCp949(QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"euc-kr\"?>\n<ebookcontent><lastpage pageno=\"9\" "
        "pagecount=\"10\"/><annotations><annotation type=\"Note\" pageno=\"3\" l=\"1\" t=\"2\" "
        "r=\"3\" b=\"4\" color=\"5\" opacity=\"100\"><Author><![CDATA[Larkspire]]></Author>"
        "<Subject><![CDATA[]]></Subject><Contents><![CDATA[이 PC의 메모]]></Contents>"
        "</annotation></annotations></ebookcontent>"));
    PlaceDownloaded(kBook1, "0.9", local);
    Actions().SetNoOpenAfterDownload(true);
    Host().AnswerNext(lks::platform::IDOK);
    Actions().RunTessaly(kBook1);  // the server has 1.0: download it again
    ASSERT_TRUE(WaitForWorkers());
    ASSERT_EQ(Recorded().at(kBook1).fileVer, "1.0");
    ASSERT_EQ(Queries("PCVIEWER_0032").size(), 1u);

    const QString text = QString::fromUtf8(ReadAll(IpdPath(kBook1)));
    EXPECT_TRUE(text.contains(QStringLiteral("이 PC의 메모"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("책갈피"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<lastpage pageno=\"9\" pagecount=\"10\"")))
        << text.toStdString();

    // A second download with nothing new from the server leaves the file as it is.
    const QByteArray after = ReadAll(IpdPath(kBook1));
    {
        std::lock_guard<std::mutex> lock(Host().m_mutex);
        Host().m_mapBooks[kBook1].fileVer = QStringLiteral("1.1");
    }
    Actions().SetNoOpenAfterDownload(true);
    Host().AnswerNext(lks::platform::IDOK);
    Actions().RunTessaly(kBook1);
    ASSERT_TRUE(WaitForWorkers());
    EXPECT_EQ(ReadAll(IpdPath(kBook1)), after);
}

// A reply writes only the book that was asked for, whatever book its content names; the
// shelves request takes only shelves.
TEST_F(DownloadStore, AReadingDataReplyWritesOnlyTheBookAskedFor)
{
    const QByteArray reply =
        "<?xml version=\"1.0\" encoding=\"euc-kr\"?><ebook-response><result><resultCode>200"
        "</resultCode></result><myContents><content><dataTp>02</dataTp><stackNo>5678</stackNo>"
        "<ebFileNo>1234</ebFileNo><xmlBody><ebookcontent><lastpage pageno=\"3\" pagecount=\"9\"/>"
        "</ebookcontent></xmlbody></content></myContents></ebook-response>";
    EXPECT_EQ(Actions().GetSyncToPCParseXML(reply, kBook1), 1);
    EXPECT_EQ(Actions().GetSyncToPCParseXML(reply), 1);
    EXPECT_FALSE(QFileInfo::exists(IpdPath(kBook3)));
    EXPECT_FALSE(QFileInfo::exists(IpdPath(kBook1)));
    {
        // A reader shows the book: its data are left to it, and the caller hears so.
        lks::platform::CNamedMutex reader;
        ASSERT_TRUE(reader.Create(lks::store::LibraryBookMutexName("1234", "5678")));
        EXPECT_EQ(Actions().GetSyncToPCParseXML(reply, kBook3), 0);
        EXPECT_FALSE(QFileInfo::exists(IpdPath(kBook3)));
    }
    EXPECT_EQ(Actions().GetSyncToPCParseXML(reply, kBook3), 1);
    EXPECT_TRUE(ReadAll(IpdPath(kBook3)).contains("<lastpage pageno=\"3\""));
}

TEST_F(DownloadStore, OpenAsksWhenTheServerFileIsNewer)
{
    PlaceDownloaded(kBook3, "1.9");  // the server has 1.10
    Host().AnswerNext(lks::platform::IDCANCEL);
    Actions().RunTessaly(kBook3);
    ASSERT_TRUE(WaitForWorkers());
    const auto boxes = Host().Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              QStringLiteral("새로운 파일이 업데이트 되었습니다.\n\n다운로드 하시겠습니까?"));
    EXPECT_EQ(boxes[0].caption, "tessaly PC");
    EXPECT_EQ(boxes[0].type & 0xF, unsigned(lks::platform::MB_OKCANCEL));
    EXPECT_TRUE(f.Requests().empty());
    EXPECT_TRUE(ReaderStarts().empty());
    EXPECT_EQ(Recorded().at(kBook3).lastDate, "20000101000000");
}

TEST_F(DownloadStore, OpenActivatesTheOpenReaderInsteadOfStartingOne)
{
    PlaceDownloaded(kBook1, "1.0");
    lks::platform::CWindowEndpoint reader;
    ASSERT_TRUE(reader.Register(QStringLiteral("첫째 책 - LARKSPIRE")));
    int activated = 0;
    QObject::connect(&reader, &lks::platform::CWindowEndpoint::activateRequested,
                     [&] { ++activated; });

    Actions().RunTessaly(kBook1);
    ASSERT_TRUE(WaitFor([&] { return activated == 1; }));
    ASSERT_TRUE(WaitForWorkers());
    EXPECT_TRUE(ReaderStarts().empty());
    const QString last = Recorded().at(kBook1).lastDate;
    EXPECT_NE(last, "20000101000000");
    EXPECT_EQ(last.size(), 14);
    EXPECT_EQ(Recorded().at(kBook1).firstDate, "20000101000000");
    EXPECT_EQ(Host().LastDate(kBook1), last);
    EXPECT_TRUE(Host().Boxes().empty());
}

TEST_F(DownloadStore, TitleWithQuotesAndSwitchWordsArrivesWhole)
{
    PlaceDownloaded(kBook2, "2.0");
    Actions().RunTessaly(kBook2);
    ASSERT_TRUE(WaitFor([&] { return ReaderLogHas("closed"); }));
    ASSERT_TRUE(WaitForWorkers());
    const auto starts = ReaderStarts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0],
              (QStringList{BookPath(kBook2), "/ebname",
                           QStringLiteral("Second \"quoted\" /stackno 9"), "/stackno", "2",
                           "/ebfileno", "1002", "/contenttype", "pdf", "/filever", "2.0"}));
}

TEST_F(DownloadStore, LocalFileOpensWithItsNameAndType)
{
    const QString path = lkstest::SystemRoot() + QStringLiteral("/My Book.PDF");
    ASSERT_TRUE(lks::text::WriteFileAtomic(path, "%PDF-1.4"));
    Actions().OpenLocalFile(path);
    ASSERT_TRUE(WaitFor([&] { return ReaderLogHas("closed"); }));
    const auto starts = ReaderStarts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0], (QStringList{path, "/ebname", "My Book.PDF", "/contenttype", "pdf"}));
    EXPECT_TRUE(f.Requests().empty());
}

TEST_F(DownloadStore, CloseSignalReReadsReadingProgress)
{
    PlaceDownloaded(kBook1, "1.0",
                    "<?xml version=\"1.0\"?>\n<ebookcontent><lastpage pageno=\"0\" "
                    "pagecount=\"10\"/></ebookcontent>");
    PlaceDownloaded(kBook3, "1.10",
                    "<?xml version=\"1.0\"?>\n<ebookcontent><lastpage pageno=\"4\" "
                    "pagecount=\"10\"/></ebookcontent>");
    EXPECT_EQ(Actions().ViewState(kBook3).nReadingProgress, 0);

    lks::platform::CWindowEndpoint manager;
    ASSERT_TRUE(manager.Register(QStringLiteral("tessaly PC")));
    QByteArray signal;
    QObject::connect(&manager, &lks::platform::CWindowEndpoint::copyDataReceived,
                     [&](quint64, const QByteArray& data) {
                         signal = data;
                         Actions().OnCopyData();
                     });
    qputenv("LKS_STUB_READER_STAY_MS", "200");
    Actions().RunTessaly(kBook3);
    ASSERT_TRUE(WaitFor([&] { return !signal.isEmpty(); }));
    ASSERT_TRUE(WaitForWorkers());

    EXPECT_EQ(signal, "1234_5678");
    EXPECT_EQ(Actions().ViewState(kBook3).nReadingProgress, 6);
    EXPECT_EQ(Actions().ViewState(kBook1).nReadingProgress, 2);
    EXPECT_EQ(Actions().ViewState(kBook2).nReadingProgress, 0);
}

TEST_F(DownloadStore, DeleteFromTheWholeLibrary)
{
    PlaceDownloaded(kBook3, "1.10", "<ebookcontent/>");
    PlaceDownloaded(kBook1, "1.0", "<ebookcontent/>");
    Actions().OnMenuMybookRemove(kBook3);

    const auto queries = Queries("PCVIEWER_0024");
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_TRUE(queries[0].endsWith("&puid=0011AABBCCDD&memberNo=M%2B100&delData=5678:1234"))
        << queries[0].constData();
    EXPECT_FALSE(QFileInfo::exists(BookPath(kBook3)));
    EXPECT_FALSE(QFileInfo::exists(IpdPath(kBook3)));
    EXPECT_EQ(Recorded().count(kBook3), 0u);
    EXPECT_EQ(Recorded().count(kBook1), 1u);
    EXPECT_EQ(Host().ListOf(kBook3), 2);
    const SBookViewState s = Actions().ViewState(kBook3);
    EXPECT_FALSE(s.bDownloaded);
    EXPECT_EQ(s.strRowStatus, QStringLiteral("대기"));
    const auto boxes = Host().Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("삭제 하시겠습니까?"));

    // A refusal shows its text and changes nothing.
    f.Fault(QStringLiteral("PCVIEWER_0024 result=570"));
    const QByteArray xml = ReadAll(XmlPath());
    Actions().OnMenuMybookRemove(kBook1);
    EXPECT_EQ(Host().Boxes().back().text, QStringLiteral("result text 570"));
    EXPECT_TRUE(QFileInfo::exists(BookPath(kBook1)));
    EXPECT_TRUE(QFileInfo::exists(IpdPath(kBook1)));
    EXPECT_EQ(ReadAll(XmlPath()), xml);
    EXPECT_EQ(Host().ListOf(kBook1), 1);
    EXPECT_TRUE(Actions().ViewState(kBook1).bDownloaded);

    // A request that gets no reply after an earlier good one deletes nothing.
    f.Fault(QStringLiteral("PCVIEWER_0024 close"));
    Actions().OnMenuMybookRemove(kBook1);
    EXPECT_TRUE(QFileInfo::exists(BookPath(kBook1)));
    EXPECT_EQ(ReadAll(XmlPath()), xml);
    EXPECT_EQ(Host().ListOf(kBook1), 1);
    EXPECT_EQ(Queries("PCVIEWER_0024").size(), 3u);
}

TEST_F(DownloadStore, DeleteRefusedOrOffline)
{
    PlaceDownloaded(kBook1, "1.0", "<ebookcontent/>");
    const QByteArray xml = ReadAll(XmlPath());

    Actions().OnMenuMybookRemove(QString());
    Host().AnswerNext(lks::platform::IDCANCEL);
    Actions().OnMenuMybookRemove(kBook1);
    Host().m_bOnline = false;
    Actions().OnMenuMybookRemove(kBook1);

    // On a shelf the command works offline and asks nothing of the server.
    Host().m_nLibraryKind = 2;
    Host().m_arrShelf = QStringList{kBook2, kBook1};
    Actions().OnMenuMybookRemove(kBook1);

    const auto boxes = Host().Boxes();
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("책을 선택 후 삭제 해 주세요."));
    EXPECT_EQ(boxes[1].text, QStringLiteral("삭제 하시겠습니까?"));
    EXPECT_EQ(boxes[2].text, QStringLiteral("네트워크 오류로 삭제할 수 없습니다."));
    EXPECT_EQ(boxes[3].text, QStringLiteral("삭제 하시겠습니까?"));
    EXPECT_EQ(Host().m_arrShelf, QStringList{kBook2});
    EXPECT_TRUE(f.Requests().empty());
    EXPECT_TRUE(QFileInfo::exists(BookPath(kBook1)));
    EXPECT_EQ(ReadAll(XmlPath()), xml);
}

// From a download list the book leaves the list at once; its files go once the store agrees,
// and a refusal or no answer brings it back as it was.
TEST_F(DownloadStore, DeleteFromADownloadList)
{
    const struct {
        const char* name;
        const char* fault;  // "" for none
        bool deleted;
    } cases[] = {{"accepted", "", true},
                 {"refused", "PCVIEWER_0024 result=570", false},
                 {"no answer", "PCVIEWER_0024 close", false}};
    Host().m_nLibraryKind = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlaceDownloaded(kBook2, "2.0", "<ebookcontent/>");
        const QByteArray xml = ReadAll(XmlPath());
        if (*c.fault)
            f.Fault(QString::fromLatin1(c.fault));
        const size_t asked = Queries("PCVIEWER_0024").size();
        Actions().OnMenuMybookRemove(kBook2);
        EXPECT_EQ(Queries("PCVIEWER_0024").size(), asked + 1);
        EXPECT_EQ(QFileInfo::exists(BookPath(kBook2)), !c.deleted);
        EXPECT_EQ(QFileInfo::exists(IpdPath(kBook2)), !c.deleted);
        EXPECT_EQ(Recorded().count(kBook2), c.deleted ? 0u : 1u);
        EXPECT_EQ(Host().ListOf(kBook2), c.deleted ? 2 : 1);
        EXPECT_EQ(Actions().ViewState(kBook2).bDownloaded, !c.deleted);
        if (c.deleted)
            EXPECT_EQ(Actions().ViewState(kBook2).strRowStatus, QStringLiteral("대기"));
        else
            EXPECT_EQ(ReadAll(XmlPath()), xml);
    }
}
