// THREAD::OnLogIn against the store simulator: first start with the sign-in dialog, restart
// with the device check, and each way the check or the purchase list can fail.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "SignInTestSupport.h"
#include "platform/AtomicFile.h"
#include "viewer/core/PurchaseList.h"

using namespace signintest;

namespace {
const QString k512 = QStringLiteral("해지된 단말기입니다.");
const QString k519 = QStringLiteral("비밀번호 오류입니다.");
const QString kNoCache = QStringLiteral("구매목록 리스트를 찾지 못했습니다.");
const QString kNoList = QStringLiteral("구매목록 리스트를 가져오지 못했습니다.");
}  // namespace

TEST_F(SignInFixture, FirstStartSignsInThenRestartChecksTheDevice)
{
    StartProgram();
    WAIT_TRUE(LoginDialog() && LoginDialog()->isVisible());
    EXPECT_TRUE(m_pDlg->isVisible());  // the window is on screen behind the dialog
    EXPECT_TRUE(RequestCodes().isEmpty());

    SignIn(QStringLiteral("  demo "), QStringLiteral("demo1234"));
    WAIT_TRUE(LibraryShown(m_pDlg.get()));
    EXPECT_EQ(LoginDialog(), nullptr);
    EXPECT_TRUE(m_pDlg->isEnabled());
    EXPECT_EQ(Library0Keys(), StoreKeys());
    EXPECT_FALSE(m_pDlg->m_bOffline);
    EXPECT_TRUE(m_boxes.Texts().isEmpty()) << m_boxes.Texts().join('|').toStdString();

    lks::viewer::TextMap settings = ReadSettings();
    EXPECT_EQ(settings["memberNo"], "100001");
    EXPECT_EQ(settings["userID"], "demo");  // sent and stored trimmed
    EXPECT_EQ(settings["country"], "LKS");
    EXPECT_EQ(RequestCodes(), (QStringList{"PCVIEWER_0002", "PCVIEWER_0004"}));
    const auto requests = m_sim.Requests();
    const auto signIn = std::find_if(requests.begin(), requests.end(),
                                     [](const auto& r) { return r.code == "PCVIEWER_0002"; });
    ASSERT_NE(signIn, requests.end());
    EXPECT_EQ(QueryValue(*signIn, "memberId"), "demo");
    EXPECT_EQ(QueryValue(*signIn, "puid"), kPuid);
    // The list on screen is the one the cache now holds (it is saved after the first paint).
    lks::viewer::SContentsReply cached;
    ASSERT_TRUE(lks::viewer::ParseContentsFile(UserMyebook() + "/contents.xml", &cached));
    QStringList cachedKeys;
    for (const auto& item : cached.contents) cachedKeys << item.first;
    EXPECT_EQ(cachedKeys, StoreKeys());

    StopProgram();
    m_sim.ClearRequests();

    StartProgram();
    WAIT_TRUE(LibraryShown(m_pDlg.get()));
    EXPECT_EQ(m_pDlg->m_hLoginDlg, nullptr);
    EXPECT_TRUE(m_pDlg->isVisible());
    EXPECT_EQ(RequestCodes(), (QStringList{"PCVIEWER_0001", "PCVIEWER_0004"}));
    EXPECT_EQ(Library0Keys(), StoreKeys());
    EXPECT_TRUE(m_boxes.Texts().isEmpty());
}

TEST_F(SignInFixture, DeregisteredDeviceClearsTheMemberAndAsksToSignIn)
{
    ASSERT_TRUE(RegisterDevice(kPuid));
    m_sim.ClearRequests();
    WriteSignedInSettings();
    WriteCachedContents();  // a cache does not help a deregistered device
    m_sim.AddFaults({ResultFault("PCVIEWER_0001", 512)});

    StartProgram();
    WAIT_TRUE(LoginDialog());
    EXPECT_EQ(m_boxes.Texts(), QStringList{k512});
    EXPECT_EQ(ReadSettings()["memberNo"], "");
    EXPECT_EQ(RequestCodes(), QStringList{"PCVIEWER_0001"});
    EXPECT_FALSE(m_pDlg->m_bLibraryReady);
}

TEST_F(SignInFixture, FailedProbeOpensTheCachedLibraryWithoutAnyRequest)
{
    WriteSignedInSettings();
    WriteCachedContents();
    qputenv("LARKSPIRE_PROBE_URL", "http://127.0.0.1:1/");

    StartProgram();
    WAIT_TRUE(LibraryShown(m_pDlg.get()));
    EXPECT_TRUE(m_pDlg->m_bOffline);
    EXPECT_TRUE(m_pDlg->isVisible());
    EXPECT_EQ(Library0Keys(), (QStringList{"901_1", "902_1"}));
    EXPECT_TRUE(RequestCodes().isEmpty());  // only the update check, which needs no probe
    EXPECT_TRUE(m_boxes.Texts().isEmpty());

    // Refresh mode compares a new list with list 0 and leaves list 0 alone.
    const QString fresh = lks::platform::SystemRoot() + "/fresh.xml";
    QFile f(fresh);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        "<ebook-response><result><resultCode>200</resultCode></result><myContents>"
        "<content><ebFileNo>902</ebFileNo><stackNo>1</stackNo></content>"
        "<content><ebFileNo>903</ebFileNo><stackNo>1</stackNo></content>"
        "</myContents></ebook-response>");
    f.close();
    EXPECT_TRUE(m_pDlg->GetContentsParseXML(fresh, true));
    EXPECT_EQ(Library0Keys(), (QStringList{"901_1", "902_1"}));
    EXPECT_EQ(m_pApp->m_arrRemovedContents, QStringList{"901_1"});
    ASSERT_EQ(m_pApp->m_mapNewContents[0].size(), 1u);
    EXPECT_EQ(m_pApp->m_mapNewContents[0].begin()->first, "903_1");
    EXPECT_EQ(m_pApp->m_arrRemovedContents, QStringList{"901_1"});
}

// The device check refused for a reason other than deregistration.
TEST_F(SignInFixture, RefusedDeviceCheckUsesTheCacheOrAsksToSignIn)
{
    for (const bool cached : {true, false}) {
        SCOPED_TRACE(cached ? "with a cached list" : "without a cached list");
        WriteSignedInSettings();
        QFile::remove(UserMyebook() + "/contents.xml");
        if (cached)
            WriteCachedContents();
        m_sim.ClearRequests();
        m_sim.AddFaults({ResultFault("PCVIEWER_0001", 519)});
        const qsizetype shown = m_boxes.Texts().size();

        StartProgram();
        if (cached) {
            WAIT_TRUE(LibraryShown(m_pDlg.get()));
            EXPECT_EQ(m_boxes.Texts().mid(shown), QStringList{k519});
            EXPECT_TRUE(m_pDlg->m_bOffline);
            EXPECT_EQ(Library0Keys(), (QStringList{"901_1", "902_1"}));
            EXPECT_EQ(RequestCodes(), QStringList{"PCVIEWER_0001"});  // the list is not asked for
            EXPECT_EQ(ReadSettings()["memberNo"], "100001");
        } else {
            WAIT_TRUE(LoginDialog());
            EXPECT_EQ(m_boxes.Texts().mid(shown), (QStringList{k519, kNoCache}));
        }
        StopProgram();
    }
}

// Online, a purchase list that cannot be fetched ends the program, cached list or not: the
// cache serves only when the network probe fails. The failed reply never replaces it.
TEST_F(SignInFixture, PurchaseListFailureEndsTheProgramAndKeepsTheCache)
{
    ASSERT_TRUE(RegisterDevice(kPuid));
    lks::storesim::SFault refused = ResultFault("PCVIEWER_0004", 500);
    lks::storesim::SFault cut;
    cut.match = QStringLiteral("PCVIEWER_0004");
    cut.closeConnection = true;
    const struct {
        const char* name;
        lks::storesim::SFault fault;
        bool cached;
    } cases[] = {{"refused, cached", refused, true},
                 {"cut, cached", cut, true},
                 {"cut, no cache", cut, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSignedInSettings();
        QFile::remove(UserMyebook() + "/contents.xml");
        if (c.cached)
            WriteCachedContents();
        m_sim.ClearFaults();
        m_sim.AddFaults({c.fault});
        const qsizetype shown = m_boxes.Texts().size();

        StartProgram();
        WAIT_TRUE(m_pDlg->IsEnded());
        EXPECT_EQ(m_boxes.Texts().mid(shown), QStringList{kNoList});
        EXPECT_FALSE(m_pDlg->m_bLibraryReady);
        EXPECT_FALSE(m_pDlg->m_bOffline);
        QFile cache(UserMyebook() + "/contents.xml");
        EXPECT_EQ(cache.exists(), c.cached);
        if (c.cached) {
            ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
            EXPECT_TRUE(cache.readAll().contains("<ebFileNo>901</ebFileNo>"));
        }
        StopProgram();
    }
}

// A per-user folder that cannot be made (a plain file stands in its place, which stops root
// too) has no library: the box names it and the program ends before the list is asked for.
TEST_F(SignInFixture, AUserFolderThatCannotBeMadeIsNamedAndEndsTheProgram)
{
    ASSERT_TRUE(RegisterDevice(kPuid));
    const QString user = DataRoot() + QStringLiteral("/ebook/USER/demo");
    for (const QString& blocked :
         {DataRoot() + QStringLiteral("/ebook/USER"), user, user + QStringLiteral("/Contents"),
          user + QStringLiteral("/Thumb"), UserMyebook()}) {
        SCOPED_TRACE(blocked.toStdString());
        ASSERT_TRUE(QDir(DataRoot() + QStringLiteral("/ebook")).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(QFileInfo(blocked).path()));
        ASSERT_TRUE(lks::text::WriteFileAtomic(blocked, "not a folder"));
        WriteSignedInSettings();
        m_sim.ClearRequests();
        const qsizetype shown = m_boxes.Texts().size();

        StartProgram();
        WAIT_TRUE(m_pDlg->IsEnded());
        EXPECT_EQ(m_boxes.Texts().mid(shown),
                  QStringList{QStringLiteral("데이터 폴더를 사용할 수 없습니다.\n") + blocked});
        EXPECT_FALSE(RequestCodes().contains(QStringLiteral("PCVIEWER_0004")));
        EXPECT_FALSE(m_pDlg->m_bLibraryReady);
        StopProgram();
    }
}

// A record whose book number is no number would share its file names with another book: it is
// left out with a line in the daily log, and the rest of the list loads.
TEST_F(SignInFixture, ARecordWhoseBookNumberIsNoNumberIsLeftOutAndLogged)
{
    SetRegValue("WriteLog", "TRUE");
    WriteSignedInSettings();
    WriteCachedContents();
    qputenv("LARKSPIRE_PROBE_URL", "http://127.0.0.1:1/");
    StartProgram();
    WAIT_TRUE(LibraryShown(m_pDlg.get()));

    const QString list = lks::platform::SystemRoot() + "/bad-numbers.xml";
    ASSERT_TRUE(lks::text::WriteFileAtomic(
        list,
        "<ebook-response><result><resultCode>200</resultCode></result><myContents>"
        "<content><ebFileNo>../x</ebFileNo><stackNo>1</stackNo></content>"
        "<content><ebFileNo>903</ebFileNo><stackNo>1</stackNo></content>"
        "<content><ebFileNo>12345678901234567890</ebFileNo><stackNo>1</stackNo></content>"
        "</myContents></ebook-response>"));
    EXPECT_TRUE(m_pDlg->GetContentsParseXML(list, false));
    SetRegValue("WriteLog", "FALSE");
    EXPECT_EQ(Library0Keys(), QStringList{"903_1"});
    const QString log = LogText();
    for (const char* number : {"ebFileNo=../x", "ebFileNo=12345678901234567890"})
        EXPECT_TRUE(log.contains(QStringLiteral("] COrvexBooksReaderDlg::GetContentsParseXML::"
                                                "Refused ") +
                                 QString::fromLatin1(number)))
            << number;
}
