// The reader as its own process, with this test standing in for the library manager's window:
// start-up checks, one reader per book, and the close path from outside (close request and
// SIGTERM) with and without the store.
#include <QProcess>
#include <QTest>
#include <csignal>

#include "ReaderTestSupport.h"
#include "platform/WindowDirectory.h"
#include "reader/IpdFile.h"
#include "reader/LastPage.h"
#include "reader/ReaderTexts.h"

using namespace readertest;

namespace {

// The book's key: the per-book file is named after it, the close signal carries it as its bytes,
// and LibraryArgs splits it into /ebfileno 10001 and /stackno 50001.
const QString kKey = QStringLiteral("10001_50001");
const QString kName = QStringLiteral("바람의 정원");

// Each test starts the real reader binary, with this fixture acting as the library manager's
// window and a store simulator behind it; every process it starts is owned by m_arrProcs until
// TearDown.
class ReaderProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartSignedInStore(&m_sim);
        m_strBoxLog = lks::platform::SystemRoot() + "/boxes.log";
        // Removing the box log makes Boxes() show only the message boxes of this test's processes.
        QFile::remove(m_strBoxLog);
        // With no per-book file left from an earlier run, a page read back later can only have
        // been written by this test's reader.
        QFile::remove(ContentsDir() + "/" + kKey + ".ipd");
        m_strBook = PlaceLibraryBook(kKey + ".epub", kKey);
        // Tests start offline with this address; the online ones point it at the simulator's base
        // URL before starting a reader.
        qputenv("LARKSPIRE_PROBE_URL", "http://127.0.0.1:9/");
        // The library manager's window, as the reader looks it up.
        ASSERT_TRUE(m_manager.Register(QString::fromUtf8(lks::reader::kManagerTitle)));
        // Every copy-data message is kept in order, and its numeric part overwrites m_nLastData,
        // so tests can count close signals and read their payloads.
        QObject::connect(&m_manager, &lks::platform::CWindowEndpoint::copyDataReceived,
                         [this](quint64 d, const QByteArray& data) {
                             m_arrSignals.push_back(data);
                             m_nLastData = d;
                         });
    }
    // Readers still running are killed and reaped before the window is unregistered and the store
    // stops.
    void TearDown() override
    {
        for (auto& p : m_arrProcs) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
        m_manager.Unregister();
        m_sim.Stop();
    }

    // The reader answers its message boxes with `answer` and logs each box to m_strBoxLog.
    // Offscreen lets it run without a display, and forwarded channels put its output in the
    // test's. The returned pointer stays valid until the fixture is destroyed.
    QProcess* Start(const QStringList& args, const QString& answer = QStringLiteral("no"))
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LARKSPIRE_MSGBOX_LOG", m_strBoxLog);
        env.insert("LARKSPIRE_MSGBOX_ANSWER", answer);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->start(lkstest::BinDir() + "/Larkspire PC Reader", args);
        p->waitForStarted(5000);
        m_arrProcs.push_back(std::move(p));
        return m_arrProcs.back().get();
    }
    QStringList LibraryArgs() const
    {
        // The book path comes first, then switch/value pairs, as a library launch passes them.
        return {m_strBook, "/ebname",      kName,  "/stackno", "50001", "/ebfileno",
                "10001",   "/contenttype", "epub", "/filever", "1.0"};
    }
    QStringList Boxes() const
    {
        // Each logged box is one line, caption then tab then text; a missing or empty log gives an
        // empty list.
        return QString::fromUtf8(ReadFile(m_strBoxLog)).split('\n', Qt::SkipEmptyParts);
    }
    int Requests(const char* code) const
    {
        int n = 0;
        // Each request whose code matches adds one, since the bool converts to 0 or 1.
        for (const auto& r : m_sim.Requests()) n += r.code == QLatin1String(code);
        return n;
    }
    static bool Ended(QProcess* p) { return p->state() == QProcess::NotRunning; }

    lks::storesim::CStoreSim m_sim;
    lks::platform::CWindowEndpoint m_manager;
    std::vector<QByteArray> m_arrSignals;
    // Starts at 99 so that an expected 0 proves a message actually arrived and set it.
    quint64 m_nLastData = 99;
    std::vector<std::unique_ptr<QProcess>> m_arrProcs;
    QString m_strBoxLog, m_strBook;
};

}  // namespace

TEST_F(ReaderProcess, WithoutArgumentsOnlyTheLibraryMayStartIt)
{
    // With no arguments the reader must refuse to start, show exactly one box and exit with code
    // 0.
    QProcess* p = Start({});
    LKS_WAIT_TRUE(Ended(p));
    EXPECT_EQ(p->exitCode(), 0);
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("tessaly PC\t") +
                                   QString::fromUtf8(lks::reader::kTextOnlyFromLibrary)});
    EXPECT_TRUE(m_arrSignals.empty());
}

TEST_F(ReaderProcess, NotRegisteredAndMissingInterfaceTable)
{
    // First launch: no local settings, so the reader asks the user to register. Second launch: an
    // account exists but the interface table is gone.
    QFile::remove(DataRoot() + "/Localsettings.xml");
    QProcess* p = Start(LibraryArgs());
    LKS_WAIT_TRUE(Ended(p));
    WriteAccount(&m_sim, "LKS", "demo", "100001");
    QFile::remove(InstallDir() + "/Interface.xml");
    p = Start(LibraryArgs());
    LKS_WAIT_TRUE(Ended(p));
    const QStringList boxes = Boxes();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes[0].endsWith(QString::fromUtf8(lks::reader::kTextRegisterFirst)));
    // The files-missing text contains line breaks, which the log records as the two characters
    // backslash and n.
    EXPECT_TRUE(
        boxes[1].endsWith(QString::fromUtf8(lks::reader::kTextFilesMissing).replace('\n', "\\n")));
    EXPECT_TRUE(m_arrSignals.empty());  // a failed launch signals nothing
    // A failed launch must not ask the store for anything.
    EXPECT_EQ(Requests("PCVIEWER_0036"), 0);
}

TEST_F(ReaderProcess, SecondReaderForOneBookEndsAndOfflineCloseStillSignals)
{
    const QString title = kName + " - LARKSPIRE";
    QProcess* first = Start(LibraryArgs());
    LKS_WAIT_TRUE(lks::platform::FindWindowByTitle(title));
    // A second reader for the same book must exit 0 without a box, leaving the first one running.
    QProcess* second = Start(LibraryArgs());
    LKS_WAIT_TRUE(Ended(second));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_FALSE(Ended(first));
    EXPECT_TRUE(Boxes().isEmpty()) << Boxes().join('|').toStdString();

    // Offline: no request, no box, and the close request still ends in the close signal.
    ASSERT_TRUE(lks::platform::PostCloseByTitle(title));
    LKS_WAIT_TRUE(Ended(first));
    ASSERT_EQ(m_arrSignals.size(), 1u);
    EXPECT_EQ(m_arrSignals[0], QByteArray("10001_50001"));
    // The offline close signal carries 0 as its number.
    EXPECT_EQ(m_nLastData, 0u);
    EXPECT_EQ(Requests("PCVIEWER_0037") + Requests("PCVIEWER_0036"), 0);
    EXPECT_TRUE(Boxes().isEmpty());
    // The position was kept on this PC.
    EXPECT_EQ(readertest::IpdLastPage(ContentsDir() + "/" + kKey + ".ipd"), 0);
}

TEST_F(ReaderProcess, OnlineOfferThenSigtermSavesLocallyToTheStoreAndSignals)
{
    // Online: the reader's probe now reaches the simulator.
    qputenv("LARKSPIRE_PROBE_URL", (m_sim.BaseUrl() + "/").toUtf8());
    // Another device read up to a later spread.
    const lks::reader::SLastPageQuery q{kPuid, "100001", "50001", "10001", "1.0"};
    QByteArray reply;
    // Stores a later reading position as if from another device, so that the reader opening the
    // book has something to offer.
    ASSERT_EQ(lks::reader::BoundedGet(
                  lks::reader::SaveLastPageUrl(m_sim.InterfaceUrl("PCVIEWER_0036"), q, {1, 4, 3}),
                  5000, &reply),
              1);
    // Clearing the log here keeps the seeding request above out of the reader's request counts.
    m_sim.ClearRequests();
    const QString title = kName + " - LARKSPIRE";
    // "yes" accepts the go-to-last-page offer, so the reader jumps before it is terminated.
    QProcess* p = Start(LibraryArgs(), "yes");
    LKS_WAIT_TRUE(lks::platform::FindWindowByTitle(title));
    LKS_WAIT_TRUE(Requests("PCVIEWER_0037") == 1);
    LKS_WAIT_TRUE(Boxes().size() == 1);
    EXPECT_TRUE(Boxes()[0].endsWith(QString::fromUtf8(lks::reader::kTextGoToLastPage)));

    ::kill(pid_t(p->processId()), SIGTERM);
    LKS_WAIT_TRUE(Ended(p));
    ASSERT_EQ(m_arrSignals.size(), 1u);
    EXPECT_EQ(m_arrSignals[0], QByteArray("10001_50001"));
    ASSERT_EQ(Requests("PCVIEWER_0036"), 1);
    // The page the reader jumped to went back to the store and into the per-book file.
    QString sent;
    // The assertion above guarantees exactly one save request, and this keeps its query.
    for (const auto& r : m_sim.Requests())
        if (r.code == QLatin1String("PCVIEWER_0036"))
            sent = QString::fromLatin1(r.query);
    EXPECT_TRUE(sent.contains("&fileSeq=1&")) << sent.toStdString();
    EXPECT_TRUE(sent.contains("&readPageCnt=3&") || sent.contains("&readPageCnt=4&"))
        << sent.toStdString();
    EXPECT_GT(readertest::IpdLastPage(ContentsDir() + "/" + kKey + ".ipd"), 0);
}

TEST_F(ReaderProcess, ServerFailuresAreReportedAndTheBookStillCloses)
{
    qputenv("LARKSPIRE_PROBE_URL", (m_sim.BaseUrl() + "/").toUtf8());
    QString error;
    // The last-page fetch fails with result 500 and the save gets an empty reply, so two boxes are
    // expected: the fetch failure, then a save timeout. The close signal must still be sent.
    ASSERT_TRUE(m_sim.AddFaults("PCVIEWER_0037 result=500\nPCVIEWER_0036 empty", &error));
    const QString title = kName + " - LARKSPIRE";
    QProcess* p = Start(LibraryArgs());
    LKS_WAIT_TRUE(lks::platform::FindWindowByTitle(title));
    LKS_WAIT_TRUE(Boxes().size() == 1);
    EXPECT_TRUE(Boxes()[0].endsWith(QString::fromUtf8(lks::reader::kTextLastPageFailed)));
    ASSERT_TRUE(lks::platform::PostCloseByTitle(title));
    LKS_WAIT_TRUE(Ended(p));
    ASSERT_EQ(Boxes().size(), 2);
    EXPECT_TRUE(Boxes()[1].endsWith(QString::fromUtf8(lks::reader::kTextSaveTimeout)));
    EXPECT_EQ(m_arrSignals.size(), 1u);
}

TEST_F(ReaderProcess, LocalFileTalksToNobody)
{
    qputenv("LARKSPIRE_PROBE_URL", (m_sim.BaseUrl() + "/").toUtf8());
    const QString file = lks::platform::SystemRoot() + "/my book.pdf";
    QFile::remove(file);
    ASSERT_TRUE(QFile::copy(CatalogueBook("sample.pdf"), file));
    const QString title = QStringLiteral("my book.pdf - LARKSPIRE");
    // A file given without store numbers is a local book: no store requests, no close signal, no
    // boxes.
    QProcess* p = Start({file, "/ebname", "my book.pdf", "/contenttype", "pdf"});
    LKS_WAIT_TRUE(lks::platform::FindWindowByTitle(title));
    // A second reader for the same file (reached by another path) stays out.
    QProcess* second = Start({lks::platform::SystemRoot() + "/./my book.pdf", "/ebname", "other",
                              "/contenttype", "pdf"});
    LKS_WAIT_TRUE(Ended(second));
    ASSERT_TRUE(lks::platform::PostCloseByTitle(title));
    LKS_WAIT_TRUE(Ended(p));
    EXPECT_TRUE(m_arrSignals.empty());
    EXPECT_EQ(Requests("PCVIEWER_0037") + Requests("PCVIEWER_0036"), 0);
    EXPECT_TRUE(Boxes().isEmpty());
    // A local book's per-book file sits beside it, named after the book with an .ipd extension.
    EXPECT_EQ(readertest::IpdLastPage(lks::platform::SystemRoot() + "/my book.ipd"), 0);
}

// The network library and the ones it needs are loaded for the first request, not at start: a
// reader of a file on this PC never loads them; one of a library book does once it asks the
// store for the last-read page.
TEST_F(ReaderProcess, NetworkLibraryIsLoadedForTheFirstRequestOnly)
{
    // Reads the child's memory map from /proc and returns empty bytes if it cannot be opened.
    auto mapsOf = [](QProcess* p) {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(p->processId()));
        return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
    };
    const QString local = lks::platform::SystemRoot() + "/내 책.epub";
    QFile::remove(local);
    ASSERT_TRUE(QFile::copy(m_strBook, local));
    QProcess* own = Start({local, "/ebname", "내 책"});
    LKS_WAIT_TRUE(lks::platform::FindWindowByTitle(QStringLiteral("내 책 - LARKSPIRE")));
    QTest::qWait(300);  // well past its first page
    const QByteArray ownMaps = mapsOf(own);
    // Finding the widgets library proves the map was actually read, so the absence of libcurl
    // below means it is not loaded.
    EXPECT_TRUE(ownMaps.contains("libQt6Widgets")) << "the maps are read";
    EXPECT_FALSE(ownMaps.contains("libcurl"));

    QProcess* library = Start(LibraryArgs());
    // A library book asks the store for its last page, which loads the network library.
    LKS_WAIT_TRUE(mapsOf(library).contains("libcurl"));
    for (QProcess* p : {own, library}) {
        p->terminate();
        LKS_WAIT_TRUE(Ended(p));
    }
}
