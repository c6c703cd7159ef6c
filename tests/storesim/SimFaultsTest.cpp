// Scripted faults: each one reaches the client exactly as asked, for as many requests as asked.
#include <gtest/gtest.h>

#include <QList>

#include "SimTestUtil.h"

using lks::storesim::SFault;
using lks::text::CXmlDoc;
using namespace simtest;

namespace {

// The puid matches the one SetUp signs in with, so requests carrying this query come from a
// registered device of member 100001.
const QByteArray kAuth = "&puid=0A1B2C3D4E5F&memberNo=100001";

class StoreSimFaults : public ::testing::Test {
protected:
    // Each test gets a fresh simulator and signs the demo account in on that device before any
    // fault is scripted.
    void SetUp() override
    {
        m_pSim = StartSim();
        m_nPort = m_pSim->Port();
        ASSERT_EQ(SignIn(m_nPort, "demo", "demo1234", "0A1B2C3D4E5F"), 200);
    }
    void Script(const QString& text)
    {
        QString error;
        // A failed ASSERT inside this helper only returns from the helper. The calling test goes
        // on running.
        ASSERT_TRUE(m_pSim->AddFaults(text, &error)) << error.toStdString();
    }
    // Returns -1 when the HTTP status is not 200 or the body does not parse. Otherwise it returns
    // the reply's result code.
    int Code(const QByteArray& target)
    {
        CXmlDoc doc;
        const SReply reply = Get(m_nPort, target);
        return reply.status == 200 && doc.Parse(reply.body) ? ResultCode(doc) : -1;
    }

    std::unique_ptr<lks::storesim::CStoreSim> m_pSim;
    int m_nPort = 0;
};

}  // namespace

// Comment lines and blank lines are skipped, and a trailing "#" comment is allowed. A fault
// written without a count applies once, as faults[1] shows, while count=0 is kept as given.
TEST(StoreSimFaultParsing, LinesAndErrors)
{
    std::vector<SFault> faults;
    QString error;
    ASSERT_TRUE(
        lks::storesim::ParseFaults("# comment\n"
                                   "PCVIEWER_0004 count=2 result=512\n"
                                   "\n"
                                   "/img/ status=404 delay=50   # trailing comment\n"
                                   "PCVIEWER_0032 xmlbody=upper drop=stackNo\n"
                                   "PCVIEWER_0001 close count=0\n"
                                   "/ebook/download.do cut=30 notxml\n",
                                   &faults, &error))
        << error.toStdString();
    ASSERT_EQ(faults.size(), 5u);
    EXPECT_EQ(faults[0].match, "PCVIEWER_0004");
    EXPECT_EQ(faults[0].count, 2);
    EXPECT_EQ(faults[0].resultCode, 512);
    EXPECT_EQ(faults[1].httpStatus, 404);
    EXPECT_EQ(faults[1].delayMs, 50);
    EXPECT_EQ(faults[1].count, 1);
    EXPECT_EQ(faults[2].xmlBodyEndTag, "upper");
    EXPECT_EQ(faults[2].dropElement, "stackNo");
    EXPECT_TRUE(faults[3].closeConnection);
    EXPECT_EQ(faults[3].count, 0);
    EXPECT_EQ(faults[4].cutAfter, 30);
    EXPECT_TRUE(faults[4].notXml);

    // Each of these lines must be rejected with a non-empty error message.
    for (const char* bad : {"PCVIEWER_0004", "PCVIEWER_0004 result=abc", "/x status=99",
                            "/x xmlbody=middle", "/x count=2", "/x frobnicate"}) {
        faults.clear();
        EXPECT_FALSE(lks::storesim::ParseFaults(bad, &faults, &error)) << bad;
        EXPECT_FALSE(error.isEmpty());
    }
}

// count=2 affects exactly the next two requests of that code. Other codes are left alone, and the
// third matching request is normal again.
TEST_F(StoreSimFaults, ResultCodeForTheNextNRequestsOfOneCode)
{
    Script("PCVIEWER_0004 result=512 count=2");
    EXPECT_EQ(Code(Iface("0001", kAuth)), 200);  // another code is untouched
    EXPECT_EQ(Code(Iface("0004", kAuth)), 512);
    EXPECT_EQ(Code(Iface("0004", kAuth)), 512);
    EXPECT_EQ(Code(Iface("0004", kAuth)), 200);
}

// A count of 0 keeps the fault in force until ClearFaults is called.
TEST_F(StoreSimFaults, UntilClearedWithCountZero)
{
    Script("PCVIEWER_0001 result=522 count=0");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Code(Iface("0001", kAuth)), 522);
    m_pSim->ClearFaults();
    EXPECT_EQ(Code(Iface("0001", kAuth)), 200);
}

TEST_F(StoreSimFaults, HttpStatusAndNotXml)
{
    // Two faults scripted for one code are used up one per request, in the order written: first
    // the 503, then the non-XML body, and then normal replies.
    Script("PCVIEWER_0034 status=503\nPCVIEWER_0034 notxml");
    EXPECT_EQ(Get(m_nPort, Iface("0034")).status, 503);
    const SReply reply = Get(m_nPort, Iface("0034"));
    EXPECT_EQ(reply.status, 200);
    CXmlDoc doc;
    EXPECT_FALSE(doc.Parse(reply.body));
    EXPECT_EQ(Code(Iface("0034")), 200);
}

TEST_F(StoreSimFaults, MissingElement)
{
    // drop removes the named element from the reply. Without resultCode the result element is
    // still there, but ResultCode reads -1.
    Script("PCVIEWER_0001 drop=resultCode\nPCVIEWER_0002 drop=memberNo");
    CXmlDoc doc;
    ASSERT_TRUE(doc.Parse(Get(m_nPort, Iface("0001", kAuth)).body));
    EXPECT_TRUE(doc.Root().child("result"));
    EXPECT_EQ(ResultCode(doc), -1);
    ASSERT_TRUE(doc.Parse(
        Get(m_nPort, Iface("0002", "&puid=X1&memberId=demo&pwd=demo1234&nickNm=a")).body));
    EXPECT_EQ(ResultCode(doc), 200);
    EXPECT_FALSE(doc.Root().child("memberNo"));
}

TEST_F(StoreSimFaults, XmlBodyEndTagCase)
{
    const QByteArray shelves = Iface("0032", kAuth + "&dataTp=01&stackSeq=0&ebFileNo=0");
    // The first request gets the end tag written as "</xmlBody>" and the second gets "</xmlbody>".
    Script("PCVIEWER_0032 xmlbody=upper\nPCVIEWER_0032 xmlbody=lower");
    SReply reply = Get(m_nPort, shelves);
    EXPECT_TRUE(reply.body.contains("</xmlBody>"));
    EXPECT_FALSE(reply.body.contains("</xmlbody>"));
    CXmlDoc doc;
    EXPECT_TRUE(doc.Parse(reply.body));  // well-formed, but the client's cut finds no end
    reply = Get(m_nPort, shelves);
    EXPECT_TRUE(reply.body.contains("</xmlbody>"));
}

TEST_F(StoreSimFaults, DelayHoldsTheReply)
{
    // The 300 ms client timeout is shorter than the 3000 ms delay, so Get reports status 0.
    Script("PCVIEWER_0037 delay=3000");
    // A client that waits less than the delay times out; the next request is prompt again.
    EXPECT_EQ(Get(m_nPort, Iface("0037", kAuth + "&stackNo=50001&ebFileNo=10001"), 300).status, 0);
    EXPECT_EQ(Get(m_nPort, Iface("0037", kAuth + "&stackNo=50001&ebFileNo=10001")).status, 200);
}

TEST_F(StoreSimFaults, BodyCutAfterKBytes)
{
    // RawGet returns the bytes exactly as received. The head is split off at the first blank line,
    // and 16 is the length of "Content-Length: ".
    Script("PCVIEWER_0004 cut=100");
    const QByteArray raw = RawGet(m_nPort, Iface("0004", kAuth));
    const int split = raw.indexOf("\r\n\r\n");
    ASSERT_GT(split, 0);
    const QByteArray head = raw.left(split);
    const QByteArray body = raw.mid(split + 4);
    EXPECT_TRUE(head.startsWith("HTTP/1.1 200"));
    const int at = head.indexOf("Content-Length: ");
    ASSERT_GT(at, 0);
    // The announced length is that of the full reply, while only 100 body bytes arrive.
    EXPECT_GT(head.mid(at + 16).split('\r').first().toInt(), 1000);  // the whole list announced
    EXPECT_EQ(body.size(), 100);
    EXPECT_TRUE(body.startsWith("<?xml"));
}

TEST_F(StoreSimFaults, ConnectionClosedBeforeTheReply)
{
    // With close, nothing at all comes back. The fault is then used up, so the next request is
    // answered normally.
    Script("PCVIEWER_0001 close");
    EXPECT_EQ(RawGet(m_nPort, Iface("0001", kAuth)), QByteArray());
    EXPECT_EQ(Code(Iface("0001", kAuth)), 200);
}

TEST_F(StoreSimFaults, PathFaultsOnFilesAndBooks)
{
    // A path fault matches any request path that begins with it, as "/img/" matching
    // "/img/images/noimage.jpg" shows. The two faults on the download path apply in order: first
    // result 550, then a body cut to 10 bytes.
    Script("/img/ status=404\n/ebook/download.do result=550\n/ebook/download.do cut=10");
    EXPECT_EQ(Get(m_nPort, "/img/images/noimage.jpg").status, 404);
    EXPECT_EQ(Get(m_nPort, "/img/images/noimage.jpg").status, 200);
    const QByteArray book = "/ebook/download.do?memberNo=100001&ebFileNo=10001&stackNo=50001";
    EXPECT_EQ(Get(m_nPort, book).body, "<RESULT>550</RESULT>");
    const QByteArray raw = RawGet(m_nPort, book);
    EXPECT_EQ(raw.mid(raw.indexOf("\r\n\r\n") + 4), "<RESULT>00");
    EXPECT_EQ(Get(m_nPort, book).body.left(20), "<RESULT>000</RESULT>");
}

TEST_F(StoreSimFaults, ScriptedResultChangesNoState)
{
    // The scripted 500 replaces the reply to the deregistration request. The device stays
    // registered, so 0001 still answers 200.
    Script("PCVIEWER_0003 result=500");
    EXPECT_EQ(Code(Iface("0003", "&puid=0A1B2C3D4E5F&memberId=demo&pwd=demo1234")), 500);
    EXPECT_EQ(Code(Iface("0001", kAuth)), 200);  // still registered
}
