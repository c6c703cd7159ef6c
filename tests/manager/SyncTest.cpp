// Synchronisation both ways against the store simulator, through the main window's commands.
#include <QFile>
#include <QSignalSpy>

#include "../library/LibraryProgramFixture.h"
#include "common/net/HttpForm.h"
#include "common/net/URLEncode.h"
#include "common/store/ReaderLock.h"
#include "common/text/Xml.h"
#include "platform/AtomicFile.h"
#include "viewer/core/BookActions.h"
#include "viewer/core/Shelves.h"
#include "viewer/core/Sync.h"
#include "viewer/windows/SpinDlg.h"

using namespace signintest;
using namespace lks::viewer;

namespace {

class Sync : public LibraryProgram {
protected:
    void SetUp() override
    {
        LibraryProgram::SetUp();
        ASSERT_TRUE(RegisterDevice(kPuid));
        WriteSignedInSettings();
        // Two books downloaded earlier, each with its reading data.
        const auto& books = m_sim.Catalogue().books;
        m_keyA = books[0].Key();
        m_keyB = books[1].Key();
        DownloadInfoMap info;
        info[m_keyA] = {"20240101000000", "20240102000000", 1, books[0].fileVer};
        info[m_keyB] = {"20240101000000", "20240103000000", 1, books[1].fileVer};
        ASSERT_TRUE(QDir().mkpath(UserMyebook()));
        ASSERT_TRUE(WriteDownloadInfoXml(DownloadXmlPath(UserMyebook()), info));
        QFile::remove(UserMyebook() + "/myfolder.xml");  // an earlier test's shelves
        StartWithPanes();
        WAIT_TRUE(LibraryShown(m_pDlg.get()));
        WriteIpd(m_keyA,
                 "<ebookcontent><lastpage pageno=\"3\" pagecount=\"9\"/>"
                 "<memo text=\"첫 메모 a b\"/></ebookcontent>");
        WriteIpd(m_keyB, "<ebookcontent><lastpage pageno=\"1\" pagecount=\"5\"/></ebookcontent>");
        ASSERT_TRUE(m_pDlg->CreateShelf(QStringLiteral("여행")));
        m_pDlg->m_strSelectedKey = m_keyB;
        m_pDlg->OnMenuAddToFolder(ID_ADD_TO_FOLDER_FIRST);
    }

    QString Ipd(const QString& key) const { return IpdFilePath(m_pDlg->m_strContentsDir, key); }
    void WriteIpd(const QString& key, const char* body)
    {
        ASSERT_TRUE(lks::text::WriteFileAtomic(
            Ipd(key), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + body));
    }
    QByteArray Read(const QString& path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Runs one command and waits for its message.
    QString Run(bool bToPC)
    {
        QSignalSpy ended(m_pDlg.get(), &COrvexBooksReaderDlg::syncEnded);
        if (!m_pDlg->StartSync(bToPC))
            return QStringLiteral("<not started>");
        if (!WaitFor([&] { return ended.count() == 1; }))
            return QStringLiteral("<no end>");
        return m_pDlg->LastSyncResult();
    }
    template <class Pred>
    bool WaitFor(Pred pred)
    {
        QElapsedTimer t;
        t.start();
        while (!pred() && t.elapsed() < kWaitMs) QTest::qWait(10);
        return pred();
    }
    std::vector<lks::storesim::SSimRequest> Uploads()
    {
        std::vector<lks::storesim::SSimRequest> out;
        for (const auto& r : m_sim.Requests())
            if (r.method == "POST")
                out.push_back(r);
        return out;
    }

    QString m_keyA, m_keyB;
};

}  // namespace

TEST_F(Sync, ToServerThenToPCCarriesReadingDataAndShelvesBothWays)
{
    m_sim.ClearRequests();
    EXPECT_EQ(Run(false), "서버로 동기화 완료");
    EXPECT_TRUE(m_boxes.Has(QStringLiteral("서버로 동기화 하시겠습니까?")));
    EXPECT_TRUE(m_boxes.Has(QStringLiteral("서버로 동기화 완료")));
    const auto uploads = Uploads();
    ASSERT_EQ(uploads.size(), 3u);  // two books, then the shelves
    const QStringList a = m_keyA.split('_');
    const lks::storesim::SSimRequest* first = nullptr;
    for (const auto& r : uploads)
        if (r.body.contains("ebFileNo=" + a[0].toLatin1() + "&"))
            first = &r;
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->body.contains("dataTp=02&stackSeq=" + a[1].toLatin1() + "&ebFileNo="));
    EXPECT_TRUE(first->body.contains("%2520"));  // a blank, encoded twice
    EXPECT_TRUE(uploads.back().body.contains("dataTp=01&stackSeq=0&ebFileNo=0"));

    // Local changes after the upload; the fetch writes the server's copy over them.
    WriteIpd(m_keyA,
             "<ebookcontent><lastpage pageno=\"1\" pagecount=\"9\"/><bookmarks><bookmark "
             "pageno=\"7\"><Contents><![CDATA[only here]]></Contents></bookmark></bookmarks>"
             "</ebookcontent>");
    ASSERT_TRUE(m_pDlg->CreateShelf(QStringLiteral("임시")));
    m_sim.ClearRequests();
    EXPECT_EQ(Run(true), "PC로 동기화 완료");
    EXPECT_TRUE(Read(Ipd(m_keyA)).contains("pageno=\"3\""));
    EXPECT_TRUE(
        lks::text::DecodeXmlBytes(Read(Ipd(m_keyA))).contains(QStringLiteral("첫 메모 a b")));
    EXPECT_FALSE(Read(Ipd(m_keyA)).contains("only here"));
    EXPECT_FALSE(Read(Ipd(m_keyA)).contains("pageno=\"1\""));
    WAIT_TRUE(m_pDlg->Shelves()->Names() == QStringList{QStringLiteral("여행")});
    EXPECT_EQ(m_pDlg->Shelves()->Snapshot()[0].books, (std::set<QString>{m_keyB}));
    EXPECT_EQ(RequestCodes(), (QStringList{"PCVIEWER_0032", "PCVIEWER_0032", "PCVIEWER_0032"}));
}

// While the store is slow, the busy window says which way the run goes, whatever it showed
// before, and sits in the middle of the main window.
TEST_F(Sync, TheBusyWindowNamesTheRunningSync)
{
    const struct {
        bool bToPC;
        const char* code;
        const char* text;
    } cases[] = {{true, "PCVIEWER_0032", "PC로 동기화 중..."},
                 {false, "PCVIEWER_0031", "서버로 동기화 중..."}};
    CSpinDlg* spin = m_pApp->m_pSpinDlg;
    ASSERT_NE(spin, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        spin->SetText(QStringLiteral("잠시만 기다려 주세요."));  // what an earlier wait showed
        lks::storesim::SFault slow;
        slow.match = QString::fromLatin1(c.code);
        slow.delayMs = 1500;
        slow.count = 3;
        m_sim.AddFaults({slow});
        QSignalSpy ended(m_pDlg.get(), &COrvexBooksReaderDlg::syncEnded);
        ASSERT_TRUE(m_pDlg->StartSync(c.bToPC));
        ASSERT_TRUE(WaitFor([&] { return spin->isVisible(); }));
        EXPECT_EQ(spin->Text(), QString::fromUtf8(c.text));
        const QRect main = m_pDlg->frameGeometry();
        EXPECT_EQ(spin->geometry().size(), QSize(216, 49));
        EXPECT_LE(std::abs(spin->geometry().center().x() - main.center().x()), 1);
        EXPECT_LE(std::abs(spin->geometry().center().y() - main.center().y()), 1);
        ASSERT_TRUE(WaitFor([&] { return ended.count() == 1; }));
        EXPECT_FALSE(spin->isVisible());
        m_sim.ClearFaults();
    }
}

TEST(SpinWindowRect, CentredOnTheOwnersClientArea)
{
    const struct {
        QRect window;
        QSize client;
        QRect expected;
    } cases[] = {
        {{0, 0, 1280, 900}, {1280, 900}, {532, 425, 216, 49}},
        {{100, 50, 861, 686}, {861, 686}, {422, 368, 216, 49}},   // halves truncate
        {{-300, -20, 200, 40}, {200, 40}, {-308, -24, 216, 49}},  // smaller than the window
    };
    for (const auto& c : cases)
        EXPECT_EQ(SpinWindowRect(c.window, c.client), c.expected) << c.window.x();
}

TEST_F(Sync, AFailedStepIsNamedAndNothingLocalIsLost)
{
    const QByteArray ipdA = Read(Ipd(m_keyA));
    const QByteArray shelves = Read(UserMyebook() + "/myfolder.xml");

    // An upload refused: said, with the file; the local files stay as they were.
    m_sim.AddFaults({ResultFault("PCVIEWER_0031", 500)});
    const QString up = Run(false);
    EXPECT_TRUE(up.startsWith(QStringLiteral("서버로 동기화하지 못했습니다."))) << up.toStdString();
    EXPECT_TRUE(up.contains(m_sim.Catalogue().books[0].ebFileName.trimmed())) << up.toStdString();
    EXPECT_FALSE(m_boxes.Has(QStringLiteral("서버로 동기화 완료")));
    EXPECT_EQ(Read(Ipd(m_keyA)), ipdA);
    EXPECT_EQ(Read(UserMyebook() + "/myfolder.xml"), shelves);

    // A fetch without a reply and one answered 512: neither writes anything, the rest runs.
    lks::storesim::SFault closed;
    closed.match = QStringLiteral("PCVIEWER_0032");
    closed.closeConnection = true;
    m_sim.AddFaults({closed});
    const QString down = Run(true);
    EXPECT_TRUE(down.startsWith(QStringLiteral("PC로 동기화하지 못했습니다.")))
        << down.toStdString();
    EXPECT_EQ(Read(Ipd(m_keyA)), ipdA);
    m_sim.ClearFaults();
    m_sim.AddFaults({ResultFault("PCVIEWER_0032", 512), ResultFault("PCVIEWER_0032", 512),
                     ResultFault("PCVIEWER_0032", 512)});
    const QString all = Run(true);
    EXPECT_TRUE(all.contains(QStringLiteral("내 책장"))) << all.toStdString();
    EXPECT_EQ(m_pDlg->Shelves()->Names(), QStringList{QStringLiteral("여행")});
    EXPECT_EQ(Read(Ipd(m_keyA)), ipdA);
}

TEST_F(Sync, AFileThatCannotBeReadEndsTheRunCleanlyAndOneRunsAtATime)
{
    QFile huge(m_pDlg->m_strContentsDir + "/0_0.ipd");  // sorts first
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.resize(65 * 1024 * 1024));
    huge.close();
    m_sim.ClearRequests();
    const QString text = Run(false);
    EXPECT_TRUE(text.contains(QStringLiteral("0_0.ipd"))) << text.toStdString();
    EXPECT_TRUE(Uploads().empty());
    EXPECT_FALSE(m_pApp->m_pSpinDlg && m_pApp->m_pSpinDlg->isVisible());
    QFile::remove(huge.fileName());

    ASSERT_TRUE(CSync::TryBegin());
    EXPECT_FALSE(m_pDlg->StartSync(true));
    EXPECT_TRUE(m_boxes.Has(QStringLiteral("동기화가 이미 진행 중입니다.")));
    CSync::End();
    EXPECT_EQ(Run(true), "PC로 동기화 완료");

    // Offline: said, nothing starts.
    qputenv("LARKSPIRE_PROBE_URL", "http://127.0.0.1:9/");
    EXPECT_FALSE(m_pDlg->StartSync(false));
    EXPECT_TRUE(m_boxes.Has(QStringLiteral("네트워크 오류로 동기화할 수 없습니다.")));
}

// A reader that shows a book writes its own reading data over the book's file later, so the
// server's data laid into it meanwhile would be gone again: the fetch leaves that file to the
// reader and says the book was not brought over; once the reader has closed, it is.
TEST_F(Sync, FetchLeavesTheFileOfABookOpenInAReaderAndSaysSo)
{
    ASSERT_EQ(Run(false), "서버로 동기화 완료");
    const char* local = "<ebookcontent><lastpage pageno=\"1\" pagecount=\"9\"/></ebookcontent>";
    WriteIpd(m_keyA, local);
    const QByteArray before = Read(Ipd(m_keyA));
    const QStringList a = m_keyA.split('_');
    {
        lks::platform::CNamedMutex reader;  // what the reader takes for the book
        ASSERT_TRUE(reader.Create(lks::store::LibraryBookMutexName(a[0], a[1])));
        const QString text = Run(true);
        EXPECT_TRUE(text.startsWith(QStringLiteral("PC로 동기화하지 못했습니다.")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(m_sim.Catalogue().books[0].ebFileName.trimmed() +
                                  QStringLiteral(" (읽는 중)")))
            << text.toStdString();
        EXPECT_EQ(Read(Ipd(m_keyA)), before);
    }
    EXPECT_EQ(Run(true), "PC로 동기화 완료");
    EXPECT_TRUE(
        lks::text::DecodeXmlBytes(Read(Ipd(m_keyA))).contains(QStringLiteral("첫 메모 a b")));
}

// A per-book file or shelves file that no longer reads as one is not sent: it would replace the
// server's good copy, the one the next fetch brings back. The run says which file stayed.
TEST_F(Sync, DamagedLocalFilesAreNotSentOverTheServersCopy)
{
    ASSERT_EQ(Run(false), "서버로 동기화 완료");
    const QString nameA = m_sim.Catalogue().books[0].ebFileName.trimmed();
    const QByteArray declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const struct {
        const char* name;
        QByteArray bytes;
    } damaged[] = {
        {"cut short", declaration + "<ebookcontent><lastpage pageno=\"3\" pagecount=\"9\"/><memo"},
        {"garbage", QByteArray("\x89PNG\r\n\x1a\n\0\0garbage", 16)},
        {"emptied", ""},
        {"another document", declaration + "<TessalyPCViewerSyncData><MyLibrary/>"
                                           "</TessalyPCViewerSyncData>"},
    };
    const QStringList a = m_keyA.split('_');
    for (const auto& c : damaged) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(lks::text::WriteFileAtomic(Ipd(m_keyA), c.bytes));
        m_sim.ClearRequests();
        const QString text = Run(false);
        EXPECT_TRUE(text.startsWith(QStringLiteral("서버로 동기화하지 못했습니다.")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(nameA)) << text.toStdString();
        EXPECT_FALSE(text.contains(m_sim.Catalogue().books[1].ebFileName.trimmed()))
            << text.toStdString();
        for (const auto& r : Uploads())
            EXPECT_FALSE(r.body.contains("ebFileNo=" + a[0].toLatin1() + "&"))
                << r.body.constData();
        EXPECT_EQ(Uploads().size(), 2u);  // the other book and the shelves
        EXPECT_EQ(Read(Ipd(m_keyA)), c.bytes);
    }

    // The fetch brings the good copy back, the damaged file kept beside it.
    EXPECT_EQ(Run(true), "PC로 동기화 완료");
    EXPECT_TRUE(
        lks::text::DecodeXmlBytes(Read(Ipd(m_keyA))).contains(QStringLiteral("첫 메모 a b")));

    const QString myfolder = UserMyebook() + "/myfolder.xml";
    ASSERT_TRUE(lks::text::WriteFileAtomic(
        myfolder,
        "<?xml version=\"1.0\" encoding=\"euc-kr\"?>\n<TessalyPCViewerSyncData>"
        "<MyLibrary><Folder><FolderName>"));
    m_sim.ClearRequests();
    const QString text = Run(false);
    EXPECT_TRUE(text.contains(QStringLiteral("내 책장"))) << text.toStdString();
    for (const auto& r : Uploads())
        EXPECT_FALSE(r.body.contains("dataTp=01")) << r.body.constData();
    EXPECT_EQ(Uploads().size(), 2u);  // the two books
}

// Reading data or shelves from the server that cannot be read leave this PC's files as they
// are, and the run names what was not brought over instead of reporting it done.
TEST_F(Sync, UnreadableDataFromTheServerAreReportedAndChangeNothing)
{
    const QStringList a = m_keyA.split('_');
    const struct {
        const char* dataTp;
        QString stackSeq, ebFileNo, xmlBody;
    } stored[] = {
        {"01", "0", "0", QStringLiteral("<MyLibrary><Folder><FolderName>")},
        {"02", a[1], a[0], QStringLiteral("<ebookcontent><lastpage pageno=\"8\" pagecount=\"9\"/")},
    };
    const QString url = m_sim.BaseUrl() + "/ebook/PCViewerInterface.do";
    for (const auto& c : stored) {
        lks::net::CHttpForm form(url, 0);
        form.SetVariable("_method", "PV0031");
        form.SetVariable("puid", kPuid);
        form.SetVariable("memberNo", "100001");
        form.SetVariable("dataTp", c.dataTp);
        form.SetVariable("stackSeq", c.stackSeq);
        form.SetVariable("ebFileNo", c.ebFileNo);
        form.SetVariable("xmlBody", lks::net::CURLEncode().Encode(c.xmlBody));
        ASSERT_GT(form.Post(), 0);
        ASSERT_TRUE(form.GetResponse().contains("<resultCode>200</resultCode>"))
            << form.GetResponse().constData();
    }
    const QByteArray shelves = Read(UserMyebook() + "/myfolder.xml");
    const QByteArray ipdA = Read(Ipd(m_keyA));

    const QString text = Run(true);
    EXPECT_TRUE(text.startsWith(QStringLiteral("PC로 동기화하지 못했습니다.")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("내 책장"))) << text.toStdString();
    EXPECT_TRUE(text.contains(m_sim.Catalogue().books[0].ebFileName.trimmed()))
        << text.toStdString();
    EXPECT_FALSE(text.contains(m_sim.Catalogue().books[1].ebFileName.trimmed()))
        << text.toStdString();
    EXPECT_EQ(m_pDlg->Shelves()->Names(), QStringList{QStringLiteral("여행")});
    EXPECT_EQ(Read(UserMyebook() + "/myfolder.xml"), shelves);
    EXPECT_EQ(Read(Ipd(m_keyA)), ipdA);
}
