// The update check: versions, the interface table and the installer, against the simulator.
#include <QFile>
#include <QProcess>
#include <QSignalSpy>

#include "../library/LibraryProgramFixture.h"
#include "../viewer-common/DailyLogSteps.h"
#include "viewer/core/UpdateCheck.h"

using namespace signintest;
using namespace lks::viewer;

// Each case names an installed version, an offered one and whether the offer counts as newer.
// "1.0.10" beats "1.0.9" and "10.0" beats "2.0", so parts compare as numbers, not as text. "1.0.0"
// is not newer than "1.0". An empty installed version loses to "0.1", an empty offer never wins,
// and the blanks in " 1.2 " do not stop it losing to "1.10".
TEST(UpdateVersions, ComparePartByPartAsNumbers)
{
    struct Case {
        const char* installed;
        const char* offered;
        bool newer;
    };
    const Case cases[] = {
        {"1.0.9", "1.0.10", true}, {"1.1", "1.0.9", false}, {"1.0.0", "1.0.0", false},
        {"1.0", "1.0.0", false},   {"", "0.1", true},       {"2.0", "10.0", true},
        {"1.0.0", "", false},      {" 1.2 ", "1.10", true}, {"1.9.9", "1.10", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsNewerVersion(c.installed, c.offered), c.newer) << c.installed << " " << c.offered;
}

TEST(UpdateReply, TheTableIsCutWholeOrNotAtAll)
{
    // The table as the server embeds it: an empty settings element comes first, and the address
    // holds an escaped ampersand.
    const QByteArray table =
        "<TessalyPCViewerSettings/><TessalyPCViewerInterfaceSettings><VERSION>1.0.1</VERSION>"
        "<LKS><PCVIEWER_0001>http://a/?x=1&amp;y=2</PCVIEWER_0001></LKS>"
        "</TessalyPCViewerInterfaceSettings>";
    // The program version carries blanks, " 1.0.1 ", which the check below expects trimmed to
    // "1.0.1".
    const QByteArray reply =
        "<?xml version=\"1.0\" encoding=\"euc-kr\"?><ebook-response><result><resultCode>200"
        "</resultCode></result><versionInfo><versionNo> 1.0.1 </versionNo><downloadUrl>"
        "http://s/setup.do</downloadUrl></versionInfo><interfaceInfo><versionNo>1.0.2</versionNo>"
        "<interfaceContent>" + table + "</interfaceContent></interfaceInfo></ebook-response>";
    SUpdateReply r;
    ASSERT_TRUE(ParseUpdateReply(reply, &r));
    EXPECT_EQ(r.strVersion, "1.0.1");
    EXPECT_EQ(r.strDownloadUrl, "http://s/setup.do");
    EXPECT_EQ(r.strInterfaceVersion, "1.0.2");
    // The table written out starts with a UTF-8 declaration followed directly by the
    // interface-settings element, so the empty settings element before it in the reply is not part
    // of the file.
    EXPECT_TRUE(r.interfaceFile.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                           "<TessalyPCViewerInterfaceSettings>"));
    EXPECT_TRUE(r.interfaceFile.endsWith("</TessalyPCViewerInterfaceSettings>"));

    // A table cut short, or none at all: nothing to write.
    QByteArray cut = reply;
    // Dropping the table's closing tag, or only the inner "</LKS>", leaves an incomplete table.
    // InterfaceFileFromReply then gives nothing, never a partial file.
    cut.replace("</TessalyPCViewerInterfaceSettings>", "");
    EXPECT_TRUE(InterfaceFileFromReply(cut).isEmpty());
    QByteArray broken = reply;
    broken.replace("</LKS>", "");
    EXPECT_TRUE(InterfaceFileFromReply(broken).isEmpty());
    // A result code other than 200, or text that is not XML, makes ParseUpdateReply return false.
    EXPECT_FALSE(ParseUpdateReply("<ebook-response><result><resultCode>500</resultCode>"
                                  "</result></ebook-response>",
                                  &r));
    EXPECT_FALSE(ParseUpdateReply("not xml", &r));
}

namespace {

// A signed-in manager with its panes shown. m_interfacePath is the Interface.xml in the install
// folder that a newer table replaces.
class Update : public LibraryProgram {
protected:
    void SetUp() override
    {
        LibraryProgram::SetUp();
        ASSERT_TRUE(RegisterDevice(kPuid));
        WriteSignedInSettings();
        StartWithPanes();
        WAIT_TRUE(LibraryShown(m_pDlg.get()));
        m_interfacePath = m_pDlg->m_strInstallDir + QStringLiteral("/Interface.xml");
    }

    // Runs the update command and waits for one updateChecked signal. The tests that expect the
    // manager to end wait on IsEnded instead.
    void Check()
    {
        QSignalSpy done(m_pDlg.get(), &COrvexBooksReaderDlg::updateChecked);
        m_pDlg->OnMenuUpdate();
        WAIT_TRUE(done.count() == 1);
    }
    QByteArray Read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The tests look in this log for the address handed out to open the installer.
    QString UrlLog() { return QString::fromUtf8(Read(lks::platform::SystemRoot() + "/urls.log")); }

    QString m_interfacePath;
};

}  // namespace

// The lookalike writes the ready file once it is up, and the test waits for it so the update's
// request to close reaches a running reader.
TEST_F(Update, ANewerProgramOpensTheInstallerClosesReadersAndEndsTheManager)
{
    const QString marker = lks::platform::SystemRoot() + "/reader-closed";
    const QString ready = lks::platform::SystemRoot() + "/reader-ready";
    QProcess reader;
    reader.start(LKS_READER_LOOKALIKE, {marker, ready});
    ASSERT_TRUE(reader.waitForStarted(10000));
    WAIT_TRUE(QFile::exists(ready));

    // A newer program version, no interface version and the installer's address. The "v=1.0.10"
    // query lets the log check find this exact address.
    const QString installer = m_sim.BaseUrl() + "/setup/LarkspirePCViewerSetup.do?v=1.0.10";
    m_sim.SetOfferedVersions("1.0.10", "", installer);
    m_pDlg->OnMenuUpdate();
    WAIT_TRUE(m_pDlg->IsEnded());
    EXPECT_TRUE(m_boxes.Has(QStringLiteral("새로운 버전이 존재합니다. 업데이트를 진행합니다.")));
    EXPECT_TRUE(UrlLog().contains(installer)) << UrlLog().toStdString();
    // The reader ends of its own accord after being asked, and its marker file records that.
    WAIT_TRUE(reader.state() == QProcess::NotRunning);
    EXPECT_EQ(Read(marker), "closed\n");
    EXPECT_TRUE(m_pDlg->m_bUpdateEnding);
}

// A reader that does not close when asked (busy with its work) is left running: only the
// library manager ends for the update.
TEST_F(Update, AReaderThatDoesNotCloseIsLeftRunning)
{
    const QString marker = lks::platform::SystemRoot() + "/reader-asked";
    const QString ready = lks::platform::SystemRoot() + "/reader-busy";
    QProcess reader;
    // With "stay" the lookalike is expected to write "asked" and keep running, as the checks below
    // require.
    reader.start(LKS_READER_LOOKALIKE, {marker, ready, "stay"});
    ASSERT_TRUE(reader.waitForStarted(10000));
    WAIT_TRUE(QFile::exists(ready));

    m_sim.SetOfferedVersions("1.0.10", "", m_sim.BaseUrl() + "/setup/LarkspirePCViewerSetup.do");
    m_pDlg->OnMenuUpdate();
    WAIT_TRUE(m_pDlg->IsEnded());
    WAIT_TRUE(Read(marker) == "asked\n");
    EXPECT_EQ(reader.state(), QProcess::Running);
    // The reader does not end by itself here, so the test kills it before leaving.
    reader.kill();
    reader.waitForFinished(10000);
}

TEST_F(Update, ANewerTableReplacesInterfaceXmlAndItsAddressesAreUsed)
{
    // Emptying the log folder leaves only this test's entries for the LogText check at the end.
    QDir(DataRoot() + QStringLiteral("/log")).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(DataRoot() + QStringLiteral("/log")));
    m_pDlg->m_bWriteLog = true;
    // No newer program, only a newer table, so the "latest version" box is shown and the manager
    // keeps running. The served addresses end in "&tbl=1.0.7".
    m_sim.SetOfferedVersions("", "1.0.7");
    Check();
    EXPECT_TRUE(m_boxes.Has(QStringLiteral("이 버전의 PC 뷰어가 최신 버전입니다.")));
    EXPECT_TRUE(Read(m_interfacePath).contains("tbl=1.0.7"));
    EXPECT_TRUE(m_pDlg->InterfaceAddress("PCVIEWER_0004").endsWith("&tbl=1.0.7"));
    EXPECT_EQ(m_pDlg->m_strInterfaceVersion, "1.0.7");
    // The next request goes to the new address.
    m_sim.ClearRequests();
    Check();
    bool tagged = false;
    for (const auto& r : m_sim.Requests()) tagged = tagged || r.query.contains("tbl=1.0.7");
    EXPECT_TRUE(tagged);

    // A still newer version without its table keeps the table that works.
    const QByteArray before = Read(m_interfacePath);
    // Offers "1.0.9" without a table in the reply. The file and addresses stay those of 1.0.7.
    m_sim.SetOfferedVersions("", "1.0.9");
    m_sim.SetOfferInterfaceTable(false);
    Check();
    EXPECT_EQ(Read(m_interfacePath), before);
    EXPECT_TRUE(m_pDlg->InterfaceAddress("PCVIEWER_0004").endsWith("&tbl=1.0.7"));
    EXPECT_FALSE(m_pDlg->IsEnded());
    // The checks leave no trace in the daily log: none of them is a step.
    EXPECT_EQ(viewertest::FirstEntryNotAStep(LogText()), QString());
}

// A 503 on the update request gives the request-error box. An offered version "9.0" whose
// installer address is a file: URL is neither announced nor opened, and the manager stays up.
TEST_F(Update, FailuresAndAddressesThatAreNoWebPagesEndNothing)
{
    lks::storesim::SFault fault;
    fault.match = QStringLiteral("PCVIEWER_0027");
    fault.httpStatus = 503;
    m_sim.AddFaults({fault});
    Check();
    EXPECT_TRUE(m_boxes.Has(QStringLiteral("업데이트 요청 오류.")));

    m_sim.SetOfferedVersions("9.0", "", "file:///etc/passwd");
    Check();
    EXPECT_FALSE(m_boxes.Has(QStringLiteral("새로운 버전이 존재합니다. 업데이트를 진행합니다.")));
    EXPECT_FALSE(UrlLog().contains("passwd"));
    EXPECT_FALSE(m_pDlg->IsEnded());
}
