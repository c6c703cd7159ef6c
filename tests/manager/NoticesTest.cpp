// Notices, recommendations and event banners from PCVIEWER_0034, in the running program.
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include "../library/LibraryProgramFixture.h"
#include "common/controls/ThemeStatic.h"
#include "viewer/core/Notices.h"
#include "viewer/windows/LayoutLeftDlg.h"

using namespace signintest;
using namespace lks::viewer;
using lks::storesim::SSimNotice;

TEST(NoticeText, ShortenTextCutsAt22Characters)
{
    struct Case {
        QString in, out;
    };
    const Case cases[] = {
        {"", ""},
        {"abcdefghijklmnopqrstu", "abcdefghijklmnopqrstu"},           // 21
        {"abcdefghijklmnopqrstuv", "abcdefghijklmnopqrstuv..."},      // 22
        {"가나다라마바사아자차카타파하가나다라마바사아자", "가나다라마바사아자차카타파하가나다라마바사아..."},
    };
    for (const Case& c : cases) EXPECT_EQ(ShortenText(c.in), c.out) << c.in.toStdString();
}

TEST(NoticeText, ReplyKeepsTitledNoticesAndEveryRecommendation)
{
    SNoticeReply r;
    ASSERT_TRUE(ParseNoticeReply(
        "<ebook-response><result><resultCode>200</resultCode></result>"
        "<notice><content><title> 하나 </title><linkUrl>http://a/1</linkUrl></content>"
        "<content><title>  </title><linkUrl>http://a/2</linkUrl></content></notice>"
        "<recommended><content><prdName></prdName><linkUrl/></content></recommended>"
        "<advertise><content><bannerImg> http://a/b.jpg </bannerImg><title>이벤트</title>"
        "<linkUrl>http://a/e</linkUrl></content></advertise></ebook-response>",
        &r));
    ASSERT_EQ(r.notices.size(), 1u);
    EXPECT_EQ(r.notices[0].title, "하나");
    EXPECT_EQ(r.recommended.size(), 1u);
    ASSERT_EQ(r.banners.size(), 1u);
    EXPECT_EQ(r.banners[0].bannerImg, "http://a/b.jpg");
    EXPECT_FALSE(ParseNoticeReply("<ebook-response><result><resultCode>512</resultCode></result>"
                                  "</ebook-response>",
                                  &r));
}

namespace {

class Notices : public LibraryProgram {
protected:
    void SetUp() override
    {
        LibraryProgram::SetUp();
        const QString base = m_sim.BaseUrl();
        std::vector<SSimNotice> notices = {{"첫째 알림", base + "/notice/1.do", ""},
                                           {"둘째 알림", "javascript:alert(1)", ""},
                                           {"셋째 알림", base + "/notice/3.do", ""}};
        std::vector<SSimNotice> recommended;
        for (int i = 0; i < 7; ++i)
            recommended.push_back({QStringLiteral("추천 도서 %1").arg(i), base + "/product/1.do", ""});
        recommended[1].title = QStringLiteral("아주 긴 이름의 추천 도서 제목입니다 정말로");
        std::vector<SSimNotice> banners;
        const auto& books = m_sim.Catalogue().books;
        for (int i = 0; i < 5; ++i)
            banners.push_back({QStringLiteral("행사 %1").arg(i), base + "/event/e.do",
                               books[size_t(i)].cover});
        m_sim.SetNotices(notices, recommended, banners);

        ASSERT_TRUE(RegisterDevice(kPuid));
        WriteSignedInSettings();
        StartWithPanes();
        Board()->SetIntervals(600000, 600000);  // the test moves the ticker itself
        WAIT_TRUE(LibraryShown(m_pDlg.get()) && Board()->NoticeCount() == 3 &&
                  Board()->BannersLoaded() && !Board()->IsFetching());
    }

    CNoticeBoard* Board() { return m_pDlg->NoticeBoard(); }
    QString UrlLog()
    {
        QFile f(lks::platform::SystemRoot() + "/urls.log");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

}  // namespace

TEST_F(Notices, TickerListsAndBannersFollowTheReply)
{
    // Shown once after the fetch, then one per tick: 1, 2, 0, 1 ...
    EXPECT_EQ(m_pDlg->NoticeLine()->GetText(), "[ 알림 ] 둘째 알림");
    QSignalSpy notices(Board(), &CNoticeBoard::noticeChanged);
    QSignalSpy rows(Board(), &CNoticeBoard::recommendationsChanged);
    QSignalSpy banners(Board(), &CNoticeBoard::bannersChanged);
    for (int i = 0; i < 4; ++i) Board()->NextNotice();
    ASSERT_EQ(notices.count(), 4);
    EXPECT_EQ(notices[0][0].toString(), "[ 알림 ] 셋째 알림");
    EXPECT_EQ(notices[1][0].toString(), "[ 알림 ] 첫째 알림");
    EXPECT_EQ(notices[2][0].toString(), "[ 알림 ] 둘째 알림");
    EXPECT_EQ(m_pDlg->NoticeLine()->GetText(), "[ 알림 ] 셋째 알림");
    EXPECT_EQ(m_pDlg->m_nNoticeIndex, 2);

    // Five recommendation rows on every tick, never more; a long name is cut.
    ASSERT_EQ(rows.count(), 4);
    const QStringList shown = rows.last()[0].toStringList();
    ASSERT_EQ(shown.size(), 5);
    EXPECT_EQ(shown[0], "        추천 도서 0");
    EXPECT_TRUE(shown[1].endsWith("...")) << shown[1].toStdString();
    EXPECT_EQ(shown[1].size(), 25);

    // Banners: pictures on disk, pairs rotating by two over five.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(QFileInfo::exists(Board()->BannerFile(i))) << i;
    ASSERT_EQ(banners.count(), 4);
    std::vector<std::pair<int, int>> pairs;
    for (const auto& b : banners) pairs.emplace_back(b[0].toInt(), b[1].toInt());
    // The pictures came before the notices: the fetch's refill showed (0, 1) and its first
    // notice (2, 3); the ticks go on from there.
    EXPECT_EQ(pairs, (std::vector<std::pair<int, int>>{{4, 0}, {1, 2}, {3, 4}, {0, 1}}));
    EXPECT_EQ(Board()->BannerTitle(pairs[2].first), QStringLiteral("행사 3"));
}

// Without the network the banners' pictures are not asked for, and no picture of the last
// reply stands under their numbers; the reply itself is taken all the same.
TEST_F(Notices, BannerPicturesWaitForTheNetwork)
{
    const auto pictureRequests = [this] {
        int n = 0;
        for (const auto& r : m_sim.Requests()) n += r.path.startsWith(QStringLiteral("/img/"));
        return n;
    };
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(QFileInfo::exists(Board()->BannerFile(i))) << i;
    m_sim.ClearRequests();
    const QByteArray probe = qgetenv("LARKSPIRE_PROBE_URL");
    qputenv("LARKSPIRE_PROBE_URL", "http://127.0.0.1:9/");
    QSignalSpy fetched(Board(), &CNoticeBoard::fetched);
    ASSERT_TRUE(Board()->Fetch());
    WAIT_TRUE(fetched.count() == 1);
    qputenv("LARKSPIRE_PROBE_URL", probe);
    EXPECT_TRUE(fetched[0][0].toBool());
    EXPECT_EQ(pictureRequests(), 0);
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(QFileInfo::exists(Board()->BannerFile(i))) << i;
    EXPECT_EQ(Board()->NoticeCount(), 3);
}

// The left pane shows the last reply's recommendations: with banners and none of them, the
// list is empty, not the rows of the reply before.
TEST_F(Notices, ARecommendationListThatWentAwayIsEmptied)
{
    CBestSellerListBox* list = CLayoutLeftDlg::Instance()->m_listBestSeller;
    EXPECT_EQ(list->Count(), 5);
    const QString base = m_sim.BaseUrl();
    m_sim.SetNotices({{"알림", base + "/notice/1.do", ""}}, {},
                     {{"행사", base + "/event/e.do", m_sim.Catalogue().books[0].cover}});
    QSignalSpy fetched(Board(), &CNoticeBoard::fetched);
    ASSERT_TRUE(Board()->Fetch());
    WAIT_TRUE(fetched.count() == 1 && Board()->BannersLoaded());
    EXPECT_EQ(Board()->NoticeCount(), 1);
    EXPECT_EQ(list->Count(), 0);
}

// After a sign-out the sign-in starts the notice and banner rotation over and stops the ticker;
// the footer, the recommendations, the banners and the fetch timer stay, so nothing stands
// empty behind the sign-in dialog.
TEST_F(Notices, ASignInStartsTheRotationOverAndKeepsWhatIsShown)
{
    CLayoutLeftDlg* left = CLayoutLeftDlg::Instance();
    Board()->NextNotice();  // away from the rotation's start
    const QString line = m_pDlg->NoticeLine()->GetText();
    const int rows = left->m_listBestSeller->Count();
    const auto pair = Board()->BannerPair();
    ASSERT_FALSE(line.isEmpty());
    ASSERT_EQ(rows, 5);
    ASSERT_GE(pair.first, 0);
    ASSERT_NE(m_pDlg->m_nNoticeIndex, 0);

    WriteSignedInSettings(QString());  // signed out: the sign-in dialog comes
    m_pDlg->OnRegister();
    WAIT_TRUE(LoginDialog() && LoginDialog()->isVisible());
    EXPECT_EQ(m_pDlg->m_nNoticeIndex, 0);
    EXPECT_EQ(Board()->NoticeIndex(), 0);
    EXPECT_FALSE(Board()->IsTickerActive());
    EXPECT_TRUE(Board()->IsNoticeTimerActive());
    EXPECT_EQ(m_pDlg->NoticeLine()->GetText(), line);
    EXPECT_EQ(left->m_listBestSeller->Count(), rows);
    EXPECT_EQ(Board()->BannerPair(), pair);
    EXPECT_EQ(left->m_listEvent->Count(), 2);
    EXPECT_EQ(Board()->NoticeCount(), 3);
    // The next turn starts from the first notice and the first banner pair.
    QSignalSpy banners(Board(), &CNoticeBoard::bannersChanged);
    Board()->NextNotice();
    EXPECT_EQ(m_pDlg->NoticeLine()->GetText(), "[ 알림 ] 둘째 알림");
    ASSERT_EQ(banners.count(), 1);
    EXPECT_EQ(banners[0][0].toInt(), 0);
    EXPECT_EQ(banners[0][1].toInt(), 1);
}

TEST_F(Notices, LinksOpenOnlyWebAddresses)
{
    // The notice shown is the second, whose link is no web page.
    EXPECT_EQ(Board()->NoticeIndex(), 1);
    QTest::mouseClick(m_pDlg->NoticeLine(), Qt::LeftButton);
    EXPECT_FALSE(UrlLog().contains("javascript"));
    Board()->NextNotice();
    QTest::mouseClick(m_pDlg->NoticeLine(), Qt::LeftButton);
    EXPECT_TRUE(UrlLog().contains(m_sim.BaseUrl() + "/notice/3.do")) << UrlLog().toStdString();
    EXPECT_TRUE(Board()->OpenRecommendation(0));
    EXPECT_FALSE(Board()->OpenRecommendation(9));
    EXPECT_TRUE(Board()->OpenBanner(1));
    EXPECT_FALSE(Board()->OpenBanner(2));
    // The store button and the menu's store item open the store's home page.
    QTest::mouseClick(m_pDlg->FrameButton(1027), Qt::LeftButton);
    EXPECT_EQ(UrlLog().count("/store/home.do"), 1);
    m_pDlg->OnMainCommand(32815);
    EXPECT_EQ(UrlLog().count("/store/home.do"), 2);
}

TEST_F(Notices, FetchesAreNotDoubledFailuresKeepTheListsAndTimersComeBackAfterARefresh)
{
    EXPECT_TRUE(Board()->IsTickerActive());
    EXPECT_TRUE(Board()->IsNoticeTimerActive());

    // A slow fetch still running when the next one is due: not started twice.
    lks::storesim::SFault slow;
    slow.match = QStringLiteral("PCVIEWER_0034");
    slow.delayMs = 800;
    m_sim.AddFaults({slow});
    QSignalSpy fetched(Board(), &CNoticeBoard::fetched);
    const int before = Board()->Fetches();
    EXPECT_TRUE(Board()->Fetch());
    EXPECT_FALSE(Board()->Fetch());
    WAIT_TRUE(fetched.count() == 1);
    EXPECT_EQ(Board()->Fetches(), before + 1);

    // A failed fetch changes nothing.
    lks::storesim::SFault down;
    down.match = QStringLiteral("PCVIEWER_0034");
    down.httpStatus = 503;
    m_sim.AddFaults({down});
    ASSERT_TRUE(Board()->Fetch());
    WAIT_TRUE(fetched.count() == 2);
    EXPECT_FALSE(fetched.last()[0].toBool());
    EXPECT_EQ(Board()->NoticeCount(), 3);

    // The notices change on the store; a refresh re-arms the stopped timers and fetches them.
    m_sim.SetNotices({{"새 알림", m_sim.BaseUrl() + "/notice/9.do", ""}}, {}, {});
    Board()->Stop();
    EXPECT_FALSE(Board()->IsTickerActive());
    QSignalSpy ended(m_pDlg.get(), &COrvexBooksReaderDlg::refreshEnded);
    ASSERT_TRUE(m_pDlg->OnStartRefresh());
    WAIT_TRUE(ended.count() == 1 && LibraryShown(m_pDlg.get()));
    WAIT_TRUE(Board()->NoticeCount() == 1);
    EXPECT_TRUE(Board()->IsTickerActive());
    EXPECT_TRUE(Board()->IsNoticeTimerActive());
    EXPECT_EQ(m_pDlg->NoticeLine()->GetText(), "[ 알림 ] 새 알림");
    // With short timers the ticker and the fetch run by themselves.
    const int fetches = Board()->Fetches();
    Board()->SetIntervals(300, 100);
    WAIT_TRUE(Board()->Fetches() > fetches);
}
