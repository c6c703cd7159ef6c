// The simulator speaks what the clients send and rely on, interface code by interface code.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "SimTestUtil.h"

using lks::text::CXmlDoc;
using namespace simtest;

namespace {

// These are the device and member number that Register signs in with and that the sign-in reply
// returns.
const QByteArray kPuid = "0A1B2C3D4E5F";
const QByteArray kDemoMember = "100001";

QByteArray Auth(const QByteArray& puid = kPuid, const QByteArray& member = kDemoMember)
{
    return "&puid=" + puid + "&memberNo=" + member;
}

// Parses an interface reply and checks the frame every reply shares.
int Code(const SReply& reply, CXmlDoc* doc)
{
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(
        reply.body.startsWith("<?xml version=\"1.0\" encoding=\"euc-kr\"?><ebook-response>"))
        << reply.body.left(80).toStdString();
    if (!doc->Parse(reply.body))
        return -1;
    EXPECT_EQ(doc->Encoding(), lks::text::XmlEncoding::Cp949);
    // The result element comes first.
    pugi::xml_node first = doc->Root().first_child();
    EXPECT_TRUE(first && std::string(first.name()) == "result");
    return ResultCode(*doc);
}

int Code(const SReply& reply)
{
    CXmlDoc doc;
    return Code(reply, &doc);
}

class StoreSimProtocol : public ::testing::Test {
protected:
    // Each test gets a fresh simulator with no device registered. Tests that need one call
    // Register.
    void SetUp() override
    {
        m_pSim = StartSim();
        m_nPort = m_pSim->Port();
        ASSERT_GT(m_nPort, 0);
    }
    void Register() { ASSERT_EQ(SignIn(m_nPort, "demo", "demo1234", kPuid), 200); }
    // Finds a book by its exact title. If none matches, it records a non-fatal failure and returns
    // nullptr.
    const lks::storesim::SSimBook* BookNamed(const QString& title)
    {
        for (const auto& b : m_pSim->Catalogue().books)
            if (b.prdNm == title)
                return &b;
        ADD_FAILURE() << "no book " << title.toStdString();
        return nullptr;
    }
    // For stackNo 50001 and ebFileNo 10001 this gives "&stackNo=50001&ebFileNo=10001". Interface
    // 0032 is called with stackName "stackSeq".
    QByteArray BookQuery(const lks::storesim::SSimBook& b, const char* stackName = "stackNo")
    {
        return QByteArray("&") + stackName + "=" + QByteArray::number(b.stackNo) +
               "&ebFileNo=" + QByteArray::number(b.ebFileNo);
    }

    std::unique_ptr<lks::storesim::CStoreSim> m_pSim;
    int m_nPort = 0;
};

}  // namespace

// Writes the interface table to a temporary file and checks its root and both version fields. Each
// of the LKS and USA groups must hold 29 PCVIEWER_00 entries, each with this simulator's address
// and a query.
TEST_F(StoreSimProtocol, InterfaceTableHasEveryCodeInBothGroupsWithOwnQueryAndPort)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/Interface.xml";
    ASSERT_TRUE(m_pSim->WriteInterfaceXml(path, nullptr));
    CXmlDoc doc;
    ASSERT_TRUE(doc.LoadFile(path));
    pugi::xml_node root = doc.Root();
    ASSERT_STREQ(root.name(), "TessalyPCViewerInterfaceSettings");
    EXPECT_EQ(doc.ChildText(root, "VERSION"), "1.0.0");
    EXPECT_EQ(doc.ChildText(root, "INTERFACE_VERSION"), "1.0.0");
    const QString prefix = QString("http://127.0.0.1:%1/").arg(m_nPort);
    for (const char* group : {"LKS", "USA"}) {
        pugi::xml_node g = root.child(group);
        ASSERT_TRUE(g) << group;
        int count = 0;
        for (pugi::xml_node e = g.first_child(); e; e = e.next_sibling(), ++count) {
            const QString url = doc.Text(e);
            EXPECT_TRUE(url.startsWith(prefix)) << e.name();
            EXPECT_TRUE(url.contains('?')) << e.name();
            EXPECT_TRUE(QString(e.name()).startsWith("PCVIEWER_00"));
        }
        EXPECT_EQ(count, 29) << group;
    }
    // A suffix that starts with "&" makes a working request from every requested address.
    const QString url =
        doc.Text(root.child("USA").child("PCVIEWER_0001"));
    // 200001 is the globaldemo member. On the unregistered device "X" the request still gets the
    // same 511 that an unregistered device gets elsewhere in these tests.
    EXPECT_EQ(Code(GetUrl(url + "&puid=X&memberNo=200001")), 511);
}

TEST_F(StoreSimProtocol, ProbeAndBrowserPagesAnswer)
{
    EXPECT_EQ(Get(m_nPort, "/").status, 200);
    for (const char* code : {"0033", "0035", "0038", "0039", "0040", "0041", "0042"}) {
        const SReply page =
            GetUrl(m_pSim->InterfaceUrl(QString("PCVIEWER_") + code) + "&ebFileNo=1&text=%C7%D1");
        EXPECT_EQ(page.status, 200) << code;
        EXPECT_TRUE(page.body.contains("<html>")) << code;
    }
    for (const char* path :
         {"/dic/search.do?q=%ED%95%9C", "/portal/search?w=tot&q=a", "/engine/#sclient=psy-ab&q=a"})
        EXPECT_EQ(Get(m_nPort, path).status, 200) << path;
    EXPECT_EQ(Get(m_nPort, "/no/such/page").status, 404);
    // Entry 0 in the log is the "/" probe, so entry 1 is the first browser-page request.
    EXPECT_EQ(m_pSim->Requests()[1].code, "PCVIEWER_0033");  // after the probe
}

TEST_F(StoreSimProtocol, SignInRegistersTheDeviceAndReturnsTheMemberNumber)
{
    // Before sign-in, 0001 answers 511. The nickname is sent as CP949 bytes, URL-encoded.
    EXPECT_EQ(Code(Get(m_nPort, Iface("0001", Auth()))), 511);
    CXmlDoc doc;
    const SReply reply =
        Get(m_nPort, Iface("0002", "&puid=" + kPuid + "&memberId=demo&pwd=demo1234&nickNm=" +
                                       UrlEncode(lks::text::ToCp949("내 PC"))));
    ASSERT_EQ(Code(reply, &doc), 200);
    EXPECT_EQ(doc.ChildText(doc.Root(), "memberNo"), "100001");
    EXPECT_EQ(doc.ChildText(doc.Root().child("result"), "resultMsg"),
              QString("성공적인 작업 완료"));
    EXPECT_EQ(Code(Get(m_nPort, Iface("0001", Auth()))), 200);
    // Signing in again on the same device is fine and registers nothing new.
    EXPECT_EQ(SignIn(m_nPort, "demo", "demo1234", kPuid), 200);
}

TEST_F(StoreSimProtocol, DeviceRegisteredDirectlyForTestsThatStartSignedIn)
{
    // RegisterDevice refuses an unknown account. For globaldemo it registers device P1, so the USA
    // site accepts member 200001 without a sign-in request.
    EXPECT_FALSE(m_pSim->RegisterDevice("nobody", "P1"));
    ASSERT_TRUE(m_pSim->RegisterDevice("globaldemo", "P1"));
    EXPECT_EQ(Code(Get(m_nPort, Iface("0001", "&puid=P1&memberNo=200001", "USA"))), 200);
}

TEST_F(StoreSimProtocol, SignInRefusals)
{
    // Each case gives an id, a password, a site and the result code sign-in must return.
    struct Case {
        QByteArray id, pwd, site;
        int code;
    } cases[] = {
        {"demo", "wrong", "LKS", 519},          {"nobody", "demo1234", "LKS", 531},
        {"demo", "demo1234", "USA", 531},  // a home-store account is unknown to the global store
        {"globaldemo", "demo1234", "LKS", 531}, {"globaldemo", "demo1234", "USA", 200},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SignIn(m_nPort, c.id, c.pwd, kPuid, c.site), c.code)
            << c.id.data() << " " << c.site.data();
}

TEST_F(StoreSimProtocol, SixthDeviceIsRefused)
{
    // Five devices are accepted and the sixth gets 527. Deregistering DEV0 through 0003 frees a
    // place.
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(SignIn(m_nPort, "demo", "demo1234", "DEV" + QByteArray::number(i)), 200);
    EXPECT_EQ(SignIn(m_nPort, "demo", "demo1234", "DEV5"), 527);
    // Freeing a place lets the next device in.
    EXPECT_EQ(Code(Get(m_nPort, Iface("0003", "&puid=DEV0&memberId=demo&pwd=demo1234"))), 200);
    EXPECT_EQ(SignIn(m_nPort, "demo", "demo1234", "DEV5"), 200);
}

TEST_F(StoreSimProtocol, DeregistrationByUserAndAtUninstall)
{
    // A wrong password gives 519, the first deregistration 200, and a second one 522. After that,
    // 0001 and 0004 both give 512.
    Register();
    EXPECT_EQ(Code(Get(m_nPort, Iface("0003", "&puid=" + kPuid + "&memberId=demo&pwd=bad"))), 519);
    EXPECT_EQ(Code(Get(m_nPort, Iface("0003", "&puid=" + kPuid + "&memberId=demo&pwd=demo1234"))),
              200);
    EXPECT_EQ(Code(Get(m_nPort, Iface("0003", "&puid=" + kPuid + "&memberId=demo&pwd=demo1234"))),
              522);
    EXPECT_EQ(Code(Get(m_nPort, Iface("0001", Auth()))), 512);
    EXPECT_EQ(Code(Get(m_nPort, Iface("0004", Auth()))), 512);

    Register();  // registers again after a deregistration
    // Like 0003, a repeated 0043 answers 522.
    EXPECT_EQ(Code(Get(m_nPort, Iface("0043", Auth()))), 200);
    EXPECT_EQ(Code(Get(m_nPort, Iface("0043", Auth()))), 522);
}

TEST_F(StoreSimProtocol, PurchaseListCarriesEveryFieldOfEveryBook)
{
    Register();
    CXmlDoc doc;
    ASSERT_EQ(Code(Get(m_nPort, Iface("0004", Auth())), &doc), 200);
    // Every content entry in the purchase list must carry each of these elements.
    const char* fields[] = {
        "prdNo",         "ebFileNo",   "stackNo",   "prdNm",    "ebFileName",  "writer",
        "ebPrdTp",       "pblctTp",    "ebSaleTp",  "fileSize", "downloadTp",  "downCnt",
        "downCntPolicy", "readEndDts", "buyDts",    "ebImgUrl", "downloadUrl", "downEndDts",
        "usePeriodStr",  "fileVer",    "publisher", "category", "fileType",    "userNo"};
    pugi::xml_node list = doc.Root().child("myContents");
    ASSERT_TRUE(list);
    int books = 0;
    bool korean = false;
    for (pugi::xml_node c = list.child("content"); c;
         c = c.next_sibling(), ++books) {
        for (const char* field : fields) EXPECT_TRUE(c.child(field)) << field;
        const QString type = doc.ChildText(c, "fileType");
        EXPECT_TRUE(type == "epub" || type == "pdf");
        EXPECT_GT(doc.ChildText(c, "fileSize").toLongLong(), 0);
        EXPECT_EQ(doc.ChildText(c, "userNo"), "U100001");
        korean = korean || doc.ChildText(c, "prdNm").contains(QString("바람의 정원"));
    }
    EXPECT_GE(books, 30);
    EXPECT_TRUE(korean);  // decoded from CP949

    // The book at its address: the 20-byte result header, then the file as it is.
    pugi::xml_node first = list.child("content");
    const SReply file = GetUrl(doc.ChildText(first, "downloadUrl"));
    ASSERT_EQ(file.status, 200);
    EXPECT_EQ(file.body.left(20), "<RESULT>000</RESULT>");
    // Compared against books.front(), so the first list entry is expected to be the catalogue's
    // first book.
    QFile original(m_pSim->Catalogue().dir + "/" + m_pSim->Catalogue().books.front().file);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.body.mid(20), original.readAll());
    // fileSize equals the body length minus the 20-byte result header.
    EXPECT_EQ(file.body.size() - 20, doc.ChildText(first, "fileSize").toLongLong());

    // Its cover is a JPEG.
    const SReply cover = GetUrl(doc.ChildText(first, "ebImgUrl"));
    ASSERT_EQ(cover.status, 200);
    EXPECT_FALSE(QImage::fromData(cover.body, "JPEG").isNull());
}

TEST_F(StoreSimProtocol, PurchaseListNeedsARegisteredDevice)
{
    EXPECT_EQ(Code(Get(m_nPort, Iface("0004", Auth()))), 511);
    EXPECT_EQ(Code(Get(m_nPort, Iface("0004", Auth(kPuid, "999")))), 501);
}

TEST_F(StoreSimProtocol, DownloadLimitsAndRentalPeriods)
{
    Register();
    // Keeps only the first 20 bytes, the result header that starts every download reply.
    auto download = [&](const lks::storesim::SSimBook* b) {
        return Get(m_nPort, QString("/ebook/download.do?memberNo=100001&ebFileNo=%1&stackNo=%2")
                                .arg(b->ebFileNo)
                                .arg(b->stackNo)
                                .toLatin1())
            .body.left(20);
    };
    EXPECT_EQ(download(BookNamed("다운로드 한도 소진")), "<RESULT>551</RESULT>");
    EXPECT_EQ(download(BookNamed("대여 만료: 지난 여름")), "<RESULT>550</RESULT>");
    EXPECT_EQ(download(BookNamed("대여 소설: 흐린 오후")), "<RESULT>000</RESULT>");
    const auto* twice = BookNamed("다운로드 두 번까지");
    EXPECT_EQ(download(twice), "<RESULT>000</RESULT>");
    EXPECT_EQ(download(twice), "<RESULT>000</RESULT>");
    EXPECT_EQ(download(twice), "<RESULT>551</RESULT>");
    // An ebFileNo and stackNo pair that matches no book gives 553.
    EXPECT_EQ(Get(m_nPort, "/ebook/download.do?memberNo=100001&ebFileNo=1&stackNo=2").body,
              "<RESULT>553</RESULT>");

    // The purchase list counts the downloads made.
    CXmlDoc doc;
    ASSERT_EQ(Code(Get(m_nPort, Iface("0004", Auth())), &doc), 200);
    // Finds the list entry for the two-download book. Its downCnt is 2 after two successful
    // downloads; the refused third one is not counted.
    for (pugi::xml_node c = doc.Root().child("myContents").first_child(); c;
         c = c.next_sibling())
        if (doc.ChildText(c, "ebFileNo").toInt() == twice->ebFileNo) {
            EXPECT_EQ(doc.ChildText(c, "downCnt"), "2");
        }
}

TEST_F(StoreSimProtocol, CompletionReportAndDeletion)
{
    Register();
    // Uses catalogue book 3. For 0011, a stack and file pair that matches no book gives 570.
    const auto& b = m_pSim->Catalogue().books[3];
    EXPECT_EQ(Code(Get(m_nPort, Iface("0011", Auth() + BookQuery(b)))), 200);
    EXPECT_EQ(Code(Get(m_nPort, Iface("0011", Auth() + "&stackNo=1&ebFileNo=2"))), 570);
    // delData is "stackNo:ebFileNo". Swapping the two numbers gives 570, and a value with no colon
    // gives 501.
    const QByteArray del =
        "&delData=" + QByteArray::number(b.stackNo) + ":" + QByteArray::number(b.ebFileNo);
    EXPECT_EQ(Code(Get(m_nPort, Iface("0024", Auth() + del))), 200);
    // File number first is another book (or none).
    EXPECT_EQ(
        Code(Get(m_nPort, Iface("0024", Auth() + "&delData=" + QByteArray::number(b.ebFileNo) +
                                            ":" + QByteArray::number(b.stackNo)))),
        570);
    EXPECT_EQ(Code(Get(m_nPort, Iface("0024", Auth() + "&delData=12"))), 501);
}

TEST_F(StoreSimProtocol, VersionCheckOffersInstalledVersionsThenNewerOnRequest)
{
    // By default both the program version and the interface version are offered as 1.0.0.
    // SetOfferedVersions changes both.
    CXmlDoc doc;
    SReply reply = Get(m_nPort, Iface("0027"));
    ASSERT_EQ(Code(reply, &doc), 200);
    EXPECT_EQ(doc.ChildText(doc.Root().child("versionInfo"), "versionNo"), "1.0.0");
    EXPECT_FALSE(
        doc.ChildText(doc.Root().child("versionInfo"), "downloadUrl").isEmpty());
    EXPECT_EQ(doc.ChildText(doc.Root().child("interfaceInfo"), "versionNo"), "1.0.0");

    m_pSim->SetOfferedVersions("1.0.10", "1.1.0");
    reply = Get(m_nPort, Iface("0027"));
    ASSERT_EQ(Code(reply, &doc), 200);
    EXPECT_EQ(doc.ChildText(doc.Root().child("versionInfo"), "versionNo"), "1.0.10");
    // The table travels inside interfaceContent; the client cuts it out by text.
    const int from = reply.body.indexOf("<TessalyPCViewerInterfaceSettings>");
    const int to = reply.body.indexOf("</interfaceContent>");
    ASSERT_GT(from, 0);
    ASSERT_GT(to, from);
    CXmlDoc table;
    // The cut-out fragment has no XML declaration, so one is put in front before parsing.
    ASSERT_TRUE(table.Parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" +
                            reply.body.mid(from, to - from)));
    EXPECT_EQ(table.ChildText(table.Root(), "INTERFACE_VERSION"), "1.1.0");
    EXPECT_TRUE(table.Root().child("LKS").child("PCVIEWER_0043"));
}

TEST_F(StoreSimProtocol, UploadedReadingDataAndShelvesComeBack)
{
    Register();
    const auto& b = m_pSim->Catalogue().books[0];
    // Reading data in CP949, with a CDATA note that contains '&'.
    const QByteArray reading = lks::text::ToCp949(
        "<ebookcontent><lastpage pageno=\"7\" pagecount=\"120\"/><bookmarks><bookmark pageno=\"3\" "
        "l=\"0\" t=\"1\" r=\"1\" b=\"0\"><Contents><![CDATA[한 줄 & 메모]]></Contents></bookmark>"
        "</bookmarks></ebookcontent>\n");
    // Posts a form with _method=PV0031. The XML is URL-encoded first, and that result is then
    // form-encoded.
    auto upload = [&](const QByteArray& dataTp, const QByteArray& stack, const QByteArray& file,
                      const QByteArray& xml) {
        const QByteArray body = "_method=PV0031&puid=" + kPuid + "&memberNo=" + kDemoMember +
                                "&dataTp=" + dataTp + "&stackSeq=" + stack + "&ebFileNo=" + file +
                                "&xmlBody=" + FormEncode(UrlEncode(xml));
        return PostForm(m_nPort, "/ebook/PCViewerInterface.do", body);
    };
    EXPECT_EQ(
        Code(upload("02", QByteArray::number(b.stackNo), QByteArray::number(b.ebFileNo), reading)),
        200);

    // The client takes the reply from "<ebookcontent>" up to "</xmlbody>".
    const SReply data =
        Get(m_nPort, Iface("0032", Auth() + "&dataTp=02" + BookQuery(b, "stackSeq")));
    const int from = data.body.indexOf("<ebookcontent>");
    const int to = data.body.indexOf("</xmlbody>");
    ASSERT_GT(from, 0);
    ASSERT_GT(to, from);
    // The uploaded bytes come back unchanged between those two markers.
    EXPECT_EQ(data.body.mid(from, to - from), reading);
    // Apart from that end tag the reply is sound XML.
    CXmlDoc doc;
    QByteArray sound = data.body;
    // Only the lowercase end tag breaks the XML, so it is replaced to let the whole reply parse.
    // The reply is then checked as a hand-built 200 reply.
    sound.replace("</xmlbody>", "</xmlBody>");
    ASSERT_EQ(Code(SReply{200, sound, {}}, &doc), 200);
    pugi::xml_node content =
        doc.Root().child("myContents").child("content");
    EXPECT_EQ(doc.ChildText(content, "dataTp"), "02");
    EXPECT_EQ(doc.ChildText(content, "ebFileNo").toInt(), b.ebFileNo);
    EXPECT_EQ(doc.ChildText(content, "stackNo").toInt(), b.stackNo);
    EXPECT_TRUE(content.child("xmlBody"));

    // Shelves: the demo's own at first, then what was uploaded.
    SReply shelves = Get(m_nPort, Iface("0032", Auth() + "&dataTp=01&stackSeq=0&ebFileNo=0"));
    EXPECT_TRUE(
        lks::text::FromCp949(shelves.body).contains("<FolderName><![CDATA[소설_0]]></FolderName>"));
    const QByteArray mine = lks::text::ToCp949(
        "<MyLibrary><Folder stackNo=\"0\"><FolderName><![CDATA[내 "
        "책장_0]]></FolderName></Folder></MyLibrary>\n");
    EXPECT_EQ(Code(upload("01", "0", "0", mine)), 200);
    shelves = Get(m_nPort, Iface("0032", Auth() + "&dataTp=01&stackSeq=0&ebFileNo=0"));
    const int start = shelves.body.indexOf("<MyLibrary>");
    EXPECT_EQ(shelves.body.mid(start, shelves.body.indexOf("</xmlbody>") - start), mine);

    // An unknown stack and file pair gives 570, and a dataTp of 03 gives 501.
    EXPECT_EQ(Code(upload("02", "1", "2", reading)), 570);
    EXPECT_EQ(Code(upload("03", "0", "0", reading)), 501);
}

TEST_F(StoreSimProtocol, ReadingDataOfAnUnreadBookIsALastPage)
{
    Register();
    const auto* sample =
        BookNamed("한국어 문서 견본");  // the catalogue gives it notes and a bookmark
    SReply data =
        Get(m_nPort, Iface("0032", Auth() + "&dataTp=02" + BookQuery(*sample, "stackSeq")));
    QString text = lks::text::FromCp949(data.body);
    EXPECT_TRUE(text.contains("<annotation type=\"Highlight\"")) << text.toStdString();
    EXPECT_TRUE(text.contains("하이라이트"));
    const auto& plain = m_pSim->Catalogue().books[1];
    data = Get(m_nPort, Iface("0032", Auth() + "&dataTp=02" + BookQuery(plain, "stackSeq")));
    // catalogue book 1 has no saved data, so it gets a default lastpage of page 0 inside xmlBody.
    EXPECT_TRUE(data.body.contains("<xmlBody><ebookcontent><lastpage pageno=\"0\""));
}

TEST_F(StoreSimProtocol, NoticesRecommendationsAndBannersWithPictures)
{
    CXmlDoc doc;
    ASSERT_EQ(Code(Get(m_nPort, Iface("0034")), &doc), 200);
    // Counts the entries in one group and checks that each has the named field filled in and a
    // linkUrl that answers 200. Advertise entries must also have a bannerImg that decodes as JPEG.
    auto count = [&](const char* group, const char* field) {
        int n = 0;
        for (pugi::xml_node c = doc.Root().child(group).child("content");
             c; c = c.next_sibling(), ++n) {
            EXPECT_FALSE(doc.ChildText(c, field).isEmpty()) << group;
            EXPECT_EQ(GetUrl(doc.ChildText(c, "linkUrl")).status, 200) << group;
            if (std::string(group) == "advertise") {
                const SReply picture = GetUrl(doc.ChildText(c, "bannerImg"));
                EXPECT_FALSE(QImage::fromData(picture.body, "JPEG").isNull());
            }
        }
        return n;
    };
    EXPECT_EQ(count("notice", "title"), 3);
    EXPECT_EQ(count("recommended", "prdName"), 5);
    EXPECT_EQ(count("advertise", "title"), 5);
    const SReply noimage = Get(m_nPort, "/2004/images/noimage_200.gif");
    EXPECT_EQ(noimage.status, 200);
    // No format is passed, so Qt detects the image type from the bytes.
    EXPECT_FALSE(QImage::fromData(noimage.body).isNull());
}

TEST_F(StoreSimProtocol, LastReadPagePerAccountAndBook)
{
    Register();
    const auto& b = m_pSim->Catalogue().books[2];
    CXmlDoc doc;
    // Before 0036 saves anything, 0037 returns no content element. Afterwards it echoes back
    // fileSeq, totalPageCnt and readPageCnt as they were sent.
    ASSERT_EQ(Code(Get(m_nPort, Iface("0037", Auth() + BookQuery(b))), &doc), 200);
    EXPECT_FALSE(doc.Root().child("content"));  // nothing saved yet
    EXPECT_EQ(
        Code(Get(
            m_nPort,
            Iface("0036",
                  Auth() + BookQuery(b) +
                      "&fileVer=1.0&fileSeq=3&totalPageCnt=250&readPageCnt=42&currDeviceXml="))),
        200);
    ASSERT_EQ(Code(Get(m_nPort, Iface("0037", Auth() + BookQuery(b))), &doc), 200);
    pugi::xml_node content = doc.Root().child("content");
    ASSERT_TRUE(content);
    for (const char* field : {"termTp", "fileVer", "fileSeq", "totalPageCnt", "readPageCnt"})
        EXPECT_TRUE(content.child(field)) << field;
    EXPECT_EQ(doc.ChildText(content, "fileSeq"), "3");
    EXPECT_EQ(doc.ChildText(content, "totalPageCnt"), "250");
    EXPECT_EQ(doc.ChildText(content, "readPageCnt"), "42");

    // The other account has its own pages.
    ASSERT_EQ(SignIn(m_nPort, "globaldemo", "demo1234", kPuid, "USA"), 200);
    ASSERT_EQ(Code(Get(m_nPort, Iface("0037", Auth(kPuid, "200001") + BookQuery(b), "USA")), &doc),
              200);
    EXPECT_FALSE(doc.Root().child("content"));
}

TEST_F(StoreSimProtocol, StatePersistsInTheStateFolder)
{
    QTemporaryDir dir;
    const auto& b = m_pSim->Catalogue().books[2];
    {
        auto sim = StartSim(dir.path());
        ASSERT_EQ(SignIn(sim->Port(), "demo", "demo1234", kPuid), 200);
        ASSERT_EQ(
            Code(Get(
                sim->Port(),
                Iface("0036",
                      Auth() + BookQuery(b) +
                          "&fileVer=1.0&fileSeq=0&totalPageCnt=9&readPageCnt=4&currDeviceXml="))),
            200);
    }
    auto sim = StartSim(dir.path());
    EXPECT_EQ(Code(Get(sim->Port(), Iface("0001", Auth()))), 200);
    CXmlDoc doc;
    ASSERT_EQ(Code(Get(sim->Port(), Iface("0037", Auth() + BookQuery(b))), &doc), 200);
    EXPECT_EQ(doc.ChildText(doc.Root().child("content"), "readPageCnt"), "4");
    // Without a state folder nothing is remembered.
    EXPECT_EQ(Code(Get(m_nPort, Iface("0001", Auth()))), 511);
}

TEST_F(StoreSimProtocol, RequestLogKeepsWhatTheClientSent)
{
    QTemporaryDir dir;
    // A separate simulator with a log file. Requests() keeps each request's method, path, query as
    // sent (still percent-encoded, with the _method and site fields that Iface adds), interface
    // code, user agent and body.
    lks::storesim::CStoreSim sim;
    lks::storesim::SSimOptions options;
    options.logFile = dir.path() + "/requests.log";
    ASSERT_TRUE(sim.Start(options, nullptr));
    Get(sim.Port(), Iface("0001", "&puid=AB&memberNo=%31%32"));
    PostForm(sim.Port(), "/ebook/PCViewerInterface.do", "_method=PV0031&xmlBody=a%09b");
    const auto requests = sim.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/ebook/PCViewerInterface.do");
    EXPECT_EQ(requests[0].query, "_method=PV0001&site=LKS&puid=AB&memberNo=%31%32");
    EXPECT_EQ(requests[0].code, "PCVIEWER_0001");
    EXPECT_EQ(requests[0].userAgent, "simtest");
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].body, "_method=PV0031&xmlBody=a%09b");
    EXPECT_EQ(requests[1].code, "PCVIEWER_0031");
    // The simulator is stopped before the log file is read.
    sim.Stop();
    QFile log(options.logFile);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = log.readAll().split('\n');
    ASSERT_GE(lines.size(), 2);
    // Each log line has six tab-separated fields. The first starts with an ISO date, then come the
    // method, the query in field 3 and the user agent in field 5.
    const QList<QByteArray> fields = lines[0].split('\t');
    ASSERT_EQ(fields.size(), 6);
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT").match(QString(fields[0])).hasMatch());
    EXPECT_EQ(fields[1], "GET");
    EXPECT_EQ(fields[3], "_method=PV0001&site=LKS&puid=AB&memberNo=%31%32");
    EXPECT_EQ(fields[5], "simtest");
}
