// The last-read page: requests, replies and when the reader offers to jump.
#include <QUrlQuery>

#include "ReaderTestSupport.h"
#include "common/text/Cp949.h"
#include "reader/LastPage.h"

using namespace lks::reader;
using namespace readertest;

namespace {

// Wraps a result element and optional content in the ebook-response root the parsers expect, under
// an euc-kr declaration.
QByteArray Reply(const QByteArray& result, const QByteArray& content = {})
{
    return "<?xml version=\"1.0\" encoding=\"euc-kr\"?><ebook-response><result>" + result +
           "</result>" + content + "</ebook-response>";
}

// Builds a content element with the fields a saved position needs; the three numbers go in as raw
// text, so a case can pass a word or a negative value.
QByteArray Content(const char* seq, const char* total, const char* read)
{
    return QByteArray("<content><termTp>PC</termTp><fileVer>1.0</fileVer><fileSeq>") + seq +
           "</fileSeq><totalPageCnt>" + total + "</totalPageCnt><readPageCnt>" + read +
           "</readPageCnt></content>";
}

}  // namespace

TEST(ReaderLastPage, ReplyTable)
{
    // ok is what both parsers must return, found is whether a position was read, and pos is the
    // position expected when found.
    struct SCase {
        const char* name;
        QByteArray reply;
        bool ok, found;
        SPosition pos;
    };
    const QByteArray ok = "<resultCode>200</resultCode>";
    // A result with code 200 or with no code counts as success and 500 does not. Content without
    // termTp is success with no position, and a read page of zero or less is raised to 1.
    const SCase cases[] = {
        {"position", Reply(ok, Content("2", "40", "9")), true, true, {2, 40, 9}},
        {"no resultCode still counts", Reply("", Content("0", "10", "5")), true, true, {0, 10, 5}},
        {"readPageCnt 0 is taken as 1", Reply(ok, Content("0", "10", "0")), true, true, {0, 10, 1}},
        {"negative readPageCnt", Reply(ok, Content("0", "10", "-4")), true, true, {0, 10, 1}},
        {"not a number gives 0", Reply(ok, Content("x", "10", "3")), true, true, {0, 10, 3}},
        {"never saved: no content", Reply(ok), true, false, {}},
        {"content without termTp",
         Reply(ok,
               "<content><fileVer>1</fileVer><fileSeq>0</fileSeq><totalPageCnt>3</totalPageCnt>"
               "<readPageCnt>2</readPageCnt></content>"),
         true,
         false,
         {}},
        {"500", Reply("<resultCode>500</resultCode>", Content("0", "10", "5")), false, false, {}},
        {"no result", "<ebook-response/>", false, false, {}},
        {"other root", "<other><result/></other>", false, false, {}},
        {"not XML", "Service temporarily unavailable", false, false, {}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SPosition pos;
        // found starts true, so a reply without a position proves that the parser clears it.
        bool found = true;
        EXPECT_EQ(GetLastPageParseXML(c.reply, &pos, &found), c.ok);
        EXPECT_EQ(found, c.found);
        if (c.found) {
            EXPECT_EQ(pos.nFileSeq, c.pos.nFileSeq);
            EXPECT_EQ(pos.nTotalPageCnt, c.pos.nTotalPageCnt);
            EXPECT_EQ(pos.nReadPageCnt, c.pos.nReadPageCnt);
        }
        // The save reply is judged by the same result rule, so its parser must agree with ok on
        // every case.
        EXPECT_EQ(GetSaveLastPageParseXML(c.reply), c.ok);
    }
}

TEST(ReaderLastPage, PdfOfferTable)
{
    // The per-book file holds page index 4.
    EXPECT_FALSE(PdfOfferNeeded({0, 20, 5}, true, 4));
    // The server's read page counts from 1 while the file holds an index from 0. Read page 5 and
    // index 4 are the same page, read page 7 is not, and a false second argument holds the offer
    // back.
    EXPECT_TRUE(PdfOfferNeeded({0, 20, 7}, true, 4));
    EXPECT_FALSE(PdfOfferNeeded({0, 20, 7}, false, 4));
    EXPECT_FALSE(PdfOfferNeeded({0, 20, 0}, true, 4));
    EXPECT_FALSE(PdfOfferNeeded({0, 20, -6}, true, -7));  // no page, whatever the file holds
    EXPECT_FALSE(PdfOfferNeeded({0, 20, 1}, true, 0));    // the first page on both sides
    EXPECT_TRUE(PdfOfferNeeded({0, 20, 1}, true, 4));
    EXPECT_FALSE(PdfOfferNeeded({0, 20, 1}, false, 4));
}

TEST(ReaderLastPage, EpubOfferTable)
{
    // The control's position and conversions: position (seq, total, page) -> page as
    // seq * 100 + page; a total of 99 cannot be converted.
    struct SCase {
        const char* name;
        SPosition server;
        int layout;
        int currentResult;  // 43's result
        int a, b, c;        // the control's position
        int currentPage;
        SEpubOffer::Kind kind;
        int page;
    };
    // The server's read page is converted one lower. {1, 10, 5} becomes 1 * 100 + 4 = 104 against
    // the control's 103, so the reader asks, while {1, 10, 4} becomes 103 and nothing is offered.
    // In the two-page layout, pages 2 and 3 share a spread but 1 and 2 do not.
    const SCase cases[] = {
        {"same position", {1, 10, 4}, 0, 0, 1, 10, 3, 103, SEpubOffer::kNothing, 0},
        {"other page, one-page layout", {1, 10, 5}, 0, 0, 1, 10, 3, 103, SEpubOffer::kAsk, 104},
        {"two-page layout, same spread (2 and 3)",
         {0, 10, 4},
         1,
         0,
         0,
         10,
         2,
         2,
         SEpubOffer::kNothing,
         0},
        {"two-page layout, other spread (1 and 2)",
         {0, 10, 3},
         1,
         0,
         0,
         10,
         1,
         1,
         SEpubOffer::kAsk,
         2},
        {"position call fails: go silently",
         {2, 10, 1},
         0,
         -1,
         0,
         0,
         0,
         0,
         SEpubOffer::kGoSilently,
         200},
        {"server position cannot be converted",
         {1, 99, 5},
         0,
         0,
         1,
         10,
         3,
         103,
         SEpubOffer::kCannotCompute,
         0},
        {"own position cannot be converted: current page used",
         {1, 10, 5},
         0,
         0,
         1,
         99,
         3,
         104,
         SEpubOffer::kNothing,
         0},
        {"nothing found", {0, 0, 0}, 0, 0, 0, 0, 0, 0, SEpubOffer::kNothing, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SEpubPositionCalls calls;
        calls.current = [&](int* a, int* b, int* p) {
            *a = c.a;
            *b = c.b;
            *p = c.c;
            return c.currentResult;
        };
        // A total of 99 always fails, which lets one case break the server's conversion and
        // another the control's own; when its own conversion fails, the current page (104 in that
        // case) is compared instead.
        calls.toPage = [](int seq, int total, int page, int* out) {
            if (total == 99)
                return 1;
            *out = seq * 100 + page;
            return 0;
        };
        calls.currentPage = [&] { return c.currentPage; };
        // A position counts as found only when its read page is positive, so the {0, 0, 0} case
        // reaches DecideEpubOffer as nothing found.
        const bool found = c.server.nReadPageCnt > 0;
        const SEpubOffer offer = DecideEpubOffer(c.server, found, c.layout, calls);
        EXPECT_EQ(offer.kind, c.kind);
        // Only asking and going silently carry a target page, so nPage is checked for those two
        // kinds alone.
        if (c.kind == SEpubOffer::kAsk || c.kind == SEpubOffer::kGoSilently) {
            EXPECT_EQ(offer.nPage, c.page);
        }
    }
}

// Each guard alone holds the offer back: a position that would otherwise be asked about (or,
// when the control cannot tell its own position, gone to without asking) is left alone.
TEST(ReaderLastPage, EpubOfferGuards)
{
    struct SGuard {
        const char* name;
        SPosition server;
        bool found;
    };
    const SGuard guards[] = {
        {"nothing found", {1, 10, 5}, false},
        {"no page count", {1, 0, 5}, true},
        {"a negative page count", {1, -4, 5}, true},
        {"a negative file sequence", {-1, 10, 5}, true},
        {"no read page", {1, 10, 0}, true},
        {"a negative read page", {1, 10, -3}, true},
    };
    for (const SGuard& g : guards) {
        // Both a known and a failed own position are tried, since a failed one would otherwise go
        // to the page without asking.
        for (const int currentResult : {0, -1}) {
            SCOPED_TRACE(std::string(g.name) + (currentResult ? ", position unknown" : ""));
            int conversions = 0;
            SEpubPositionCalls calls;
            calls.current = [&](int* a, int* b, int* p) {
                *a = 1;
                *b = 10;
                *p = 3;
                return currentResult;
            };
            calls.toPage = [&](int seq, int, int page, int* out) {
                ++conversions;
                *out = seq * 100 + page;
                return 0;
            };
            calls.currentPage = [] { return 103; };
            EXPECT_EQ(DecideEpubOffer(g.server, g.found, 0, calls).kind, SEpubOffer::kNothing);
            // No conversion may run either, so each guard must act before any page is converted.
            EXPECT_EQ(conversions, 0);
        }
    }
    // The same position with every guard passed is asked about: the table above is no accident.
    SEpubPositionCalls calls;
    calls.current = [](int* a, int* b, int* p) {
        *a = 1;
        *b = 10;
        *p = 3;
        return 0;
    };
    calls.toPage = [](int seq, int, int page, int* out) {
        *out = seq * 100 + page;
        return 0;
    };
    calls.currentPage = [] { return 103; };
    // {1, 10, 5} converts to 104 against 103, so with every guard passed the reader asks.
    EXPECT_EQ(DecideEpubOffer({1, 10, 5}, true, 0, calls).kind, SEpubOffer::kAsk);
}

TEST(ReaderLastPage, EveryQueryValueIsEncoded)
{
    const SLastPageQuery q{"AA BB", "m&1=2#한", "50001", "10001", "1.0+b"};
    const QString get = LastPageUrl("http://h/x?_method=PV0037", q);
    // Each value is percent-encoded and appended with '&' after the query already in the base. A
    // space becomes %20 and '&', '=' and '#' become %26, %3D and %23, so no value can add a
    // parameter.
    EXPECT_TRUE(get.startsWith("http://h/x?_method=PV0037&puid=AA%20BB&memberNo=m%261%3D2%23"));
    EXPECT_FALSE(get.contains(" "));
    const QString save = SaveLastPageUrl("http://h/x?_method=PV0036", q, {3, 40, 9});
    // The save URL adds fileVer, with '+' as %2B, then the position's sequence, total and read
    // page, and ends with an empty currDeviceXml.
    EXPECT_TRUE(
        save.endsWith("&fileVer=1.0%2Bb&fileSeq=3&totalPageCnt=40&readPageCnt=9&currDeviceXml="))
        << save.toStdString();
    // The close payload joins its two arguments with an underscore, in the order given.
    EXPECT_EQ(CloseSignalPayload("10001", "50001"), QByteArray("10001_50001"));
}

TEST(ReaderLastPage, StoreExchange)
{
    lks::storesim::CStoreSim sim;
    QString error;
    // The store simulator is started and the device registered before any request is sent.
    ASSERT_TRUE(sim.Start({}, &error));
    ASSERT_TRUE(sim.RegisterDevice("demo", kPuid));
    const SLastPageQuery q{kPuid, "100001", "50001", "10001", "1.0"};
    QByteArray reply;

    // Nothing saved yet: success without a position.
    ASSERT_EQ(BoundedGet(LastPageUrl(sim.InterfaceUrl("PCVIEWER_0037"), q), 5000, &reply), 1);
    SPosition pos;
    bool found = true;
    EXPECT_TRUE(GetLastPageParseXML(reply, &pos, &found));
    EXPECT_FALSE(found);
    // Saved, then read back.
    ASSERT_EQ(BoundedGet(SaveLastPageUrl(sim.InterfaceUrl("PCVIEWER_0036"), q, {0, 120, 17}), 5000,
                         &reply),
              1);
    EXPECT_TRUE(GetSaveLastPageParseXML(reply));
    ASSERT_EQ(BoundedGet(LastPageUrl(sim.InterfaceUrl("PCVIEWER_0037"), q), 5000, &reply), 1);
    EXPECT_TRUE(GetLastPageParseXML(reply, &pos, &found));
    EXPECT_TRUE(found);
    EXPECT_EQ(pos.nTotalPageCnt, 120);
    EXPECT_EQ(pos.nReadPageCnt, 17);

    // Scripted faults.
    ASSERT_TRUE(
        sim.AddFaults("PCVIEWER_0037 result=500\nPCVIEWER_0037 drop=resultCode\n"
                      "PCVIEWER_0037 empty\nPCVIEWER_0037 status=500\n"
                      "PCVIEWER_0037 close\nPCVIEWER_0037 delay=2500",
                      &error))
        << error.toStdString();
    const QString url = LastPageUrl(sim.InterfaceUrl("PCVIEWER_0037"), q);
    ASSERT_EQ(BoundedGet(url, 5000, &reply), 1);
    EXPECT_FALSE(GetLastPageParseXML(reply, &pos, &found)) << "result code 500";
    ASSERT_EQ(BoundedGet(url, 5000, &reply), 1);
    EXPECT_TRUE(GetLastPageParseXML(reply, &pos, &found)) << "no resultCode";
    EXPECT_TRUE(found);
    ASSERT_EQ(BoundedGet(url, 5000, &reply), 1);
    EXPECT_TRUE(reply.isEmpty()) << "empty body";
    // How an HTTP 500 status is reported is not pinned here; only if it yields a body must that
    // body fail to parse.
    if (BoundedGet(url, 5000, &reply) == 1) {
        EXPECT_FALSE(GetLastPageParseXML(reply, &pos, &found)) << "HTTP 500";
    }
    EXPECT_EQ(BoundedGet(url, 5000, &reply), 0) << "connection closed";
    // A reply slower than the bound counts as an empty reply (the time-out message).
    QElapsedTimer timer;
    timer.start();
    // The delay of 2500 ms outlasts the 1000 ms bound, so BoundedGet must give up and report an
    // empty reply well before the delayed reply would arrive.
    ASSERT_EQ(BoundedGet(url, 1000, &reply), 1);
    EXPECT_TRUE(reply.isEmpty());
    EXPECT_LT(timer.elapsed(), 2400);
}
