// The purchase-list parser: one reply in, the book records and the result code out.
#include <gtest/gtest.h>

#include <functional>

#include "common/net/StoreReply.h"
#include "common/text/Cp949.h"
#include "common/text/Xml.h"
#include "viewer/core/PurchaseList.h"

using namespace lks::viewer;

namespace {

// Builds one store reply as the parser gets it: an XML declaration naming euc-kr, the
// ebook-response root, an optional result block holding the code, an optional myContents list, and
// the closing root, all encoded to CP949. The contents text is inserted unescaped, so callers pass
// ready markup.
QByteArray Reply(const QString& code, const QString& contents, bool withList = true)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"euc-kr\"?><ebook-response>");
    // The test is isNull, not isEmpty: only a default QString() leaves the result block out, as
    // RepliesThatAreNotAList needs. An empty but non-null string would still write an empty
    // resultCode.
    if (!code.isNull())
        xml += QStringLiteral("<result><resultCode>%1</resultCode></result>").arg(code);
    if (withList)
        xml += QStringLiteral("<myContents>%1</myContents>").arg(contents);
    xml += QStringLiteral("</ebook-response>");
    // The bytes are CP949 to match the euc-kr declaration, so the Hangul in titles and authors
    // only comes back right if the parser decodes by that declaration.
    return lks::text::ToCp949(xml);
}

// Wraps one book's fields in a content element; the fields are raw markup and are not escaped.
QString Content(const QString& fields)
{
    return QStringLiteral("<content>%1</content>").arg(fields);
}

}  // namespace

// One book with every field filled, so each field is shown to reach its own member. The map key
// joins ebFileNo and stackNo with an underscore: 1001 and 3 give "1001_3".
TEST(PurchaseList, FullBookRecordInKoreanCp949)
{
    const QString fields = QStringLiteral(
        "<prdNo>77</prdNo><ebFileNo>1001</ebFileNo><stackNo>3</stackNo><prdNm>봄날의 똠양꿍</prdNm>"
        "<ebFileName> 봄날 </ebFileName><writer>김작가</writer><ebPrdTp>4</ebPrdTp>"
        "<pblctTp>2</pblctTp><ebSaleTp>2</ebSaleTp><fileSize>123456</fileSize>"
        "<downloadTp>1</downloadTp><downCnt>2</downCnt><downCntPolicy>5</downCntPolicy>"
        "<readEndDts>20301231</readEndDts><buyDts>20260101120000</buyDts>"
        "<ebImgUrl> http://h/c.jpg </ebImgUrl><downloadUrl> http://h/b?x=1 </downloadUrl>"
        "<downEndDts>20301231</downEndDts><usePeriodStr>30일</usePeriodStr><fileVer>1.2</fileVer>"
        "<publisher>출판사</publisher><category>소설</category><fileType>epub</fileType>"
        "<userNo>U1</userNo>");
    SContentsReply r;
    ASSERT_TRUE(ParseContentsReply(Reply("200", Content(fields)), &r));
    EXPECT_TRUE(r.IsOk());
    ASSERT_EQ(r.contents.size(), 1u);
    // contents is a map from book key to record; with one book, begin() is that book.
    const auto& [key, b] = *r.contents.begin();
    EXPECT_EQ(key, "1001_3");
    EXPECT_EQ(b.prdNo, 77);
    EXPECT_EQ(b.prdNm, QStringLiteral("봄날의 똠양꿍"));
    // Text fields are trimmed: " 봄날 " and the URLs with blanks around them come out without those
    // blanks.
    EXPECT_EQ(b.ebFileName, QStringLiteral("봄날"));  // trimmed
    EXPECT_EQ(b.writer, QStringLiteral("김작가"));
    EXPECT_EQ(b.ebPrdTp, 4);
    EXPECT_EQ(b.pblctTp, 2);
    EXPECT_EQ(b.ebSaleTp, 2);
    EXPECT_EQ(b.fileSize, 123456);
    EXPECT_EQ(b.downloadTp, 1);
    EXPECT_EQ(b.downCnt, 2);
    EXPECT_EQ(b.downCntPolicy, 5);
    EXPECT_EQ(b.readEndDts, "20301231");
    EXPECT_EQ(b.buyDts, "20260101120000");
    EXPECT_EQ(b.ebImgUrl, "http://h/c.jpg");
    EXPECT_EQ(b.downloadUrl, "http://h/b?x=1");
    EXPECT_EQ(b.downEndDts, "20301231");
    EXPECT_EQ(b.usePeriodStr, QStringLiteral("30일"));
    EXPECT_EQ(b.fileVer, "1.2");
    EXPECT_EQ(b.publisher, QStringLiteral("출판사"));
    EXPECT_EQ(b.category, QStringLiteral("소설"));
    EXPECT_EQ(b.fileType, "epub");
    EXPECT_EQ(b.userNo, "U1");
    // lastDate and pTile are not in the reply, so they keep their defaults.
    EXPECT_TRUE(b.lastDate.isEmpty());
    EXPECT_EQ(b.pTile, nullptr);
    // The record's own Key() must agree with the key it is filed under in the map.
    EXPECT_EQ(b.Key(), key);
}

// Each row: the reply's contents, then the keys expected and a check on the records.
TEST(PurchaseList, EdgeCases)
{
    // A row of the table; refused defaults to an empty list, so only rows that expect rejected
    // books fill it in.
    struct Case {
        const char* name;
        QString code;
        QString contents;
        QStringList keys;
        std::function<void(const ContentMap&)> check;
        QStringList refused = {};
    };
    // Keys are compared as the map lists them, so each expected list is written in that order, not
    // in reply order.
    const Case cases[] = {
        {"empty myContents", "200", "", {}, nullptr},
        {"duplicate key: the later content is the book",
         "200",
         Content("<ebFileNo>5</ebFileNo><stackNo>1</stackNo><prdNm>first</prdNm>") +
             Content("<ebFileNo>5</ebFileNo><stackNo>1</stackNo><prdNm>second</prdNm>"),
         {"5_1"},
         [](const ContentMap& m) { EXPECT_EQ(m.at("5_1").prdNm, "second"); }},
        {"blanks around the numbers are trimmed",
         "200",
         Content("<ebFileNo> 12 </ebFileNo><stackNo>\t7 </stackNo>"),
         {"12_7"},
         [](const ContentMap& m) {
             // Blanks, a tab included, are trimmed before the number is read, so " 12 " and "\t7 "
             // key as "12_7".
             EXPECT_EQ(m.at("12_7").ebFileNo, 12);
             EXPECT_EQ(m.at("12_7").stackNo, 7);
         }},
        {"number written with a leading zero keys like its value",
         "200",
         Content("<ebFileNo>012</ebFileNo><stackNo>+3</stackNo>"),
         {"12_3"},
         nullptr},
        {"empty elements give empty text and 0",
         "200",
         Content("<ebFileNo>9</ebFileNo><stackNo>1</stackNo><prdNm></prdNm><prdNo/><fileType/>"),
         {"9_1"},
         [](const ContentMap& m) {
             // An empty element and a self-closing one read alike: empty text for text fields, 0
             // for number fields.
             EXPECT_TRUE(m.at("9_1").prdNm.isEmpty());
             EXPECT_EQ(m.at("9_1").prdNo, 0);
             EXPECT_TRUE(m.at("9_1").fileType.isEmpty());
         }},
        {"a non-numeric integer is 0, digits up to the first other character count",
         "200",
         Content("<ebFileNo>4</ebFileNo><stackNo>1</stackNo><fileSize>abc</fileSize>"
                 "<downCnt>3x</downCnt>"),
         {"4_1"},
         [](const ContentMap& m) {
             // A plain number field reads digits up to the first other character: "abc" gives 0
             // and "3x" gives 3. The book numbers in the key are held to a stricter rule, as the
             // row below shows.
             EXPECT_EQ(m.at("4_1").fileSize, 0);
             EXPECT_EQ(m.at("4_1").downCnt, 3);
         }},
        {"a second content without downloadUrl does not inherit the first's",
         "200",
         Content("<ebFileNo>1</ebFileNo><stackNo>1</stackNo><downloadUrl>http://a/1</downloadUrl>"
                 "<writer>A</writer>") +
             Content("<ebFileNo>2</ebFileNo><stackNo>1</stackNo>"),
         {"1_1", "2_1"},
         [](const ContentMap& m) {
             // Each content starts from a fresh record, so a field missing from the second book
             // stays empty instead of keeping the first book's value.
             EXPECT_EQ(m.at("1_1").downloadUrl, "http://a/1");
             EXPECT_TRUE(m.at("2_1").downloadUrl.isEmpty());
             EXPECT_TRUE(m.at("2_1").writer.isEmpty());
         }},
        {"the first element of a name counts",
         "200",
         Content("<ebFileNo>1</ebFileNo><stackNo>2</stackNo><prdNm>one</prdNm><prdNm>two</prdNm>"),
         {"1_2"},
         [](const ContentMap& m) { EXPECT_EQ(m.at("1_2").prdNm, "one"); }},
        // A field written as text and CDATA is one text: its parts in order, the CDATA as it
        // stands; a field whose first part equals the book before's whole value is not taken
        // for it.
        {"a field of text and CDATA",
         "200",
         Content("<ebFileNo>1</ebFileNo><stackNo>1</stackNo><prdNm><![CDATA[A&B]]></prdNm>"
                 "<writer>Kim</writer><fileVer>1.0</fileVer>") +
             Content("<ebFileNo>2</ebFileNo><stackNo>1</stackNo><prdNm><![CDATA[A&B]]>C</prdNm>"
                     "<writer>Kim<![CDATA[<Lee>]]></writer><fileVer>1<![CDATA[.]]>0</fileVer>"),
         {"1_1", "2_1"},
         [](const ContentMap& m) {
             // CDATA text is taken as it stands, so "A&B" keeps its ampersand and "<Lee>" its
             // brackets. Text and CDATA parts of one element join in order, as with "1.0" built
             // from three parts.
             EXPECT_EQ(m.at("1_1").prdNm, "A&B");
             EXPECT_EQ(m.at("2_1").prdNm, "A&BC");
             EXPECT_EQ(m.at("1_1").writer, "Kim");
             EXPECT_EQ(m.at("2_1").writer, "Kim<Lee>");
             EXPECT_EQ(m.at("2_1").fileVer, "1.0");
         }},
        // Such a number would give two books one file name: the record is left out.
        {"book numbers that are no numbers",
         "200",
         Content("<ebFileNo>../x</ebFileNo><stackNo>1</stackNo>") +
             Content("<ebFileNo>12345678901234567890</ebFileNo><stackNo>1</stackNo>") +
             Content("<ebFileNo>8</ebFileNo><stackNo>2147483648</stackNo>") +
             Content("<ebFileNo>-8</ebFileNo><stackNo>1</stackNo>") +
             Content("<ebFileNo>8</ebFileNo><stackNo>1 2</stackNo>") +
             Content("<ebFileNo></ebFileNo><stackNo>1</stackNo>") +
             Content("<ebFileNo>8</ebFileNo><stackNo> </stackNo>") +
             Content("<ebFileNo>8</ebFileNo><stackNo>1&#9;2&#127;3</stackNo>") +
             Content("<ebFileNo>8</ebFileNo><stackNo>1&#x1b;4책</stackNo>") +
             Content("<stackNo>5</stackNo><prdNm>no file number</prdNm>") +
             Content("<ebFileNo>9</ebFileNo><prdNm>no stack number</prdNm>") +
             Content("<ebFileNo>2147483647</ebFileNo><stackNo>1</stackNo>"),
         {"2147483647_1"},
         nullptr,
         {"ebFileNo=../x", "ebFileNo=12345678901234567890", "stackNo=2147483648", "ebFileNo=-8",
          "stackNo=1 2", "ebFileNo=", "stackNo=", "stackNo=1?2?3", "stackNo=1?4??",
          "ebFileNo missing", "stackNo missing"}},
        {"a stored reply whose code is not 200 still gives its books",
         "516",
         Content("<ebFileNo>3</ebFileNo><stackNo>3</stackNo>"),
         {"3_3"},
         nullptr},
    };
    // Each row is parsed from scratch and checked as follows: the code read back equals the one
    // written, IsOk is true only for "200", the keys match, and the refused list matches. Refused
    // entries read "name=value", or "name missing", with characters that are not printable shown
    // as '?'. In the bad-numbers row, only 2147483647 (the largest int) passes. A value one past
    // it, a negative, a 20-digit value, a path, an inner blank, an empty value and a missing
    // element are all refused.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SContentsReply r;
        ASSERT_TRUE(ParseContentsReply(Reply(c.code, c.contents), &r));
        EXPECT_EQ(r.strCode, c.code);
        EXPECT_EQ(r.IsOk(), c.code == "200");
        QStringList keys;
        for (const auto& item : r.contents) keys << item.first;
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(r.refused, c.refused);
        if (c.check)
            c.check(r.contents);
    }
}

// Failure is kept for replies that are not lists: bytes that are not XML, a different root, or a
// file that cannot be opened. In the first two cases bRoot stays false.
TEST(PurchaseList, RepliesThatAreNotAList)
{
    SContentsReply r;
    // The same r is reused across calls; each failed parse leaves bRoot false again.
    EXPECT_FALSE(ParseContentsReply("not xml at all", &r));
    EXPECT_FALSE(r.bRoot);
    EXPECT_FALSE(ParseContentsReply("<other><myContents/></other>", &r));
    EXPECT_FALSE(r.bRoot);
    EXPECT_FALSE(ParseContentsFile("/nonexistent/contents.xml", &r));

    // A root without result: parsed, but no code, so not a success.
    ASSERT_TRUE(ParseContentsReply(
        Reply(QString(), Content("<ebFileNo>1</ebFileNo><stackNo>1</stackNo>")), &r));
    // A proper root with no result block still parses and still yields its book, but without a
    // code it is not a success.
    EXPECT_TRUE(r.bRoot);
    EXPECT_FALSE(r.bHasCode);
    EXPECT_FALSE(r.IsOk());
    EXPECT_EQ(r.contents.size(), 1u);
}

// The fetch replaces contents.xml by the same rule (tests/net): only "200" in
// ebook-response/result/resultCode is a success.
TEST(PurchaseList, OneResultCodeRule)
{
    // Only a resultCode of exactly 200, directly under ebook-response/result, succeeds. Blanks
    // around it inside CDATA are allowed. "0200", "200 OK", a deeper resultCode and one directly
    // under the root all fail.
    const struct {
        QByteArray body;
        bool ok;
    } cases[] = {
        {"<ebook-response><result><resultCode>200</resultCode></result></ebook-response>", true},
        {"<ebook-response><result><resultCode><![CDATA[ 200 ]]></resultCode></result>"
         "</ebook-response>",
         true},
        {"<ebook-response><result><resultCode>0200</resultCode></result></ebook-response>", false},
        {"<ebook-response><result><resultCode>200 OK</resultCode></result></ebook-response>",
         false},
        {"<ebook-response><result><x><resultCode>200</resultCode></x></result></ebook-response>",
         false},
        {"<ebook-response><resultCode>200</resultCode></ebook-response>", false},
    };
    for (const auto& c : cases) {
        SContentsReply r;
        ASSERT_TRUE(ParseContentsReply(c.body, &r)) << c.body.toStdString();
        EXPECT_EQ(r.IsOk(), c.ok) << c.body.toStdString();
        // The same body is run through CXmlDoc, ReadReplyCode and IsSuccessCode, and the result
        // must equal IsOk. The list parser and the reply-code helpers must share one rule.
        lks::text::CXmlDoc doc;
        ASSERT_TRUE(doc.Parse(c.body));
        QString code;
        EXPECT_EQ(lks::net::ReadReplyCode(doc, &code) && lks::net::IsSuccessCode(code), c.ok);
    }
}

// A list of a few thousand books (well over the size read in pieces) must give exactly what a
// small one gives, whatever sits between, inside or around the books: markup that holds the
// text the pieces are cut at, text read in its own way (character references, CDATA),
// elements that are not books, or a second list.
TEST(PurchaseList, LargeListsReadLikeSmallOnes)
{
    // Three thousand books, so the reply is well past one reading piece and the piece boundaries
    // fall inside books.
    constexpr int kBooks = 3000;
    // Book i: title with Hangul, a character reference and an entity, author in CDATA.
    const auto book = [](int i, const QString& extra = QString()) {
        // Book i has ebFileNo 1000+i and stackNo i%5+1, so i=7 keys as "1007_3". The title carries
        // a character reference and an entity; the author sits in CDATA with angle brackets.
        return Content(QStringLiteral("<ebFileNo>%1</ebFileNo><stackNo>%2</stackNo>"
                                      "<prdNm>봄날 &#44032; &amp; 책 %1</prdNm>"
                                      "<writer><![CDATA[김 <작가> %1]]></writer>%3"
                                      "<buyDts>20260101120000</buyDts>")
                           .arg(1000 + i)
                           .arg(i % 5 + 1)
                           .arg(extra));
    };
    // Joins all the books, putting extraOf(i) after the author of each; an empty function adds
    // nothing.
    const auto books = [&](const std::function<QString(int)>& extraOf) {
        QString all;
        for (int i = 0; i < kBooks; ++i) all += book(i, extraOf ? extraOf(i) : QString());
        return all;
    };
    // The text between two books; the cases hide it in CDATA and in comments, where a reader that
    // splits on that text would cut a book in two.
    const QString cut = QStringLiteral("</content><content>");
    struct Case {
        const char* name;
        QByteArray reply;
        // A count of -1 means the parse must fail and keep no books.
        int count;  // books expected; -1: not a list at all
        int refused = 0;
    };
    // An element after the last book is read as a book and refused for lacking numbers, which
    // makes refused 1. The book in a second myContents must not appear. The last row overwrites
    // ten characters at offset 5000 with an opening tag, leaving a book unclosed.
    const Case cases[] = {
        {"books one after another", Reply("200", books({})), kBooks},
        {"the cut text inside CDATA of every book",
         Reply("200", books([&](int) { return "<category><![CDATA[" + cut + "]]></category>"; })),
         kBooks},
        {"the cut text inside a comment of every book",
         Reply("200", books([&](int) { return "<!--" + cut + "-->"; })), kBooks},
        {"white space between the books",
         Reply("200", books({}).replace(QStringLiteral("</content><content>"),
                                        QStringLiteral("</content>\n<content>"))),
         kBooks},
        {"an element before the first book is no book, one after it is read as one",
         Reply("200", "<note>x</note>" + books({}) + "<note>y</note>"), kBooks, 1},
        {"a second list is not read",
         Reply("200", books({}) + "</myContents><myContents>" + book(kBooks + 1)), kBooks},
        {"a book whose number is no number is left out",
         Reply("200", books({}) + Content(QStringLiteral("<ebFileNo>../x</ebFileNo>"))), kBooks, 1},
        {"a book left open is not a list", Reply("200", books({}).replace(5000, 10, "<content>")),
         -1},
    };
    // Read at once, and while it arrives (in pieces of an odd size, as a network gives them).
    const auto readAtOnce = [](const QByteArray& reply, SContentsReply* r) {
        return ParseContentsReply(reply, r);
    };
    // Feeds growing prefixes, each the whole reply so far, in steps of 7919 bytes so the cuts land
    // at shifting places inside books. Finish then gets the full reply.
    const auto readWhileArriving = [](const QByteArray& reply, SContentsReply* r) {
        CContentsStreamReader reader;
        for (qsizetype n = 7919; n < reply.size(); n += 7919) reader.Progress(reply.left(n));
        return reader.Finish(reply, r);
    };
    for (const Case& c : cases) {
        for (int way = 0; way < 2; ++way) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(way ? "read while arriving" : "read at once");
            // Both readers are wrapped in one std::function, so each case runs unchanged through
            // both.
            const std::function<bool(const QByteArray&, SContentsReply*)> read =
                way ? std::function<bool(const QByteArray&, SContentsReply*)>(readWhileArriving)
                    : readAtOnce;
            SContentsReply r;
            if (c.count < 0) {
                EXPECT_FALSE(read(c.reply, &r));
                EXPECT_TRUE(r.contents.empty());
                continue;
            }
            ASSERT_TRUE(read(c.reply, &r));
            EXPECT_TRUE(r.IsOk());
            EXPECT_EQ(int(r.contents.size()), c.count);
            EXPECT_EQ(int(r.refused.size()), c.refused);
            // Spot-checks the first, second, middle and last books, with keys rebuilt by the same
            // formula as book(). The title must come out with its reference and entity resolved,
            // and the author with its CDATA text intact.
            for (int i : {0, 1, kBooks / 2, kBooks - 1}) {
                const QString key = QStringLiteral("%1_%2").arg(1000 + i).arg(i % 5 + 1);
                ASSERT_EQ(r.contents.count(key), 1u) << key.toStdString();
                const ST_CONTENT_INFO& info = r.contents.at(key);
                EXPECT_EQ(info.prdNm, QStringLiteral("봄날 가 & 책 %1").arg(1000 + i));
                EXPECT_EQ(info.writer, QStringLiteral("김 <작가> %1").arg(1000 + i));
                EXPECT_EQ(info.buyDts, "20260101120000");
            }
            // The book placed in the second list has key "4001_2", since 1000+3001 = 4001 and
            // 3001%5+1 = 2. It must be absent.
            EXPECT_EQ(r.contents.count(
                          QStringLiteral("%1_%2").arg(1000 + kBooks + 1).arg((kBooks + 1) % 5 + 1)),
                      0u);
        }
    }
}

// A list of many pieces is read on several threads: the books must still come out as if read
// in order, so a book listed again further on (in another piece) replaces the first one, and
// no piece is lost or read twice whatever the threads' timing. Large enough that the pieces
// outnumber the threads many times over.
TEST(PurchaseList, ManyPiecesKeepTheListsOrder)
{
    // Forty thousand books, then the first 500 listed again with another title; reading in order,
    // each repeat must replace its first listing.
    constexpr int kBooks = 40000;
    constexpr int kAgain = 500;  // the first books, listed once more at the end
    const auto book = [](int i, const QString& title) {
        return Content(QStringLiteral("<ebFileNo>%1</ebFileNo><stackNo>1</stackNo>"
                                      "<prdNm>%2 %1</prdNm><writer>김작가</writer>")
                           .arg(i)
                           .arg(title));
    };
    QString all;
    for (int i = 0; i < kBooks; ++i) all += book(i, QStringLiteral("첫"));
    for (int i = 0; i < kAgain; ++i) all += book(i, QStringLiteral("나중"));
    const QByteArray reply = Reply("200", all);
    // The reply must exceed 16 × 256 × 1024 = 4,194,304 bytes.
    ASSERT_GT(reply.size(), 16 * 256 * 1024);  // twice the pieces that may wait at most

    // The repeats replace rather than add, so the map holds exactly kBooks entries. Books below
    // kAgain carry the later title and the rest the first one; kAgain-1 and kAgain test the
    // boundary.
    const auto check = [&](const SContentsReply& r) {
        ASSERT_TRUE(r.IsOk());
        ASSERT_EQ(int(r.contents.size()), kBooks);
        for (int i : {0, 1, kAgain - 1, kAgain, kBooks / 2, kBooks - 1}) {
            const QString key = MakeBookKey(i, 1);
            ASSERT_EQ(r.contents.count(key), 1u) << i;
            EXPECT_EQ(r.contents.at(key).prdNm,
                      QStringLiteral("%1 %2").arg(i < kAgain ? "나중" : "첫").arg(i))
                << i;
        }
        int again = 0;
        // startsWith gives a bool that adds 0 or 1, so again counts the replaced books and must
        // equal kAgain.
        for (const auto& [key, info] : r.contents) again += info.prdNm.startsWith("나중");
        EXPECT_EQ(again, kAgain);
    };
    {
        SCOPED_TRACE("read at once");
        SContentsReply r;
        ASSERT_TRUE(ParseContentsReply(reply, &r));
        check(r);
    }
    {
        SCOPED_TRACE("read while arriving");
        CContentsStreamReader reader;
        QByteArray soFar;
        // Appended like a network reply, so the bytes move while the pieces are read.
        for (qsizetype at = 0; at < reply.size(); at += 65521) {
            soFar.append(reply.mid(at, 65521));
            soFar.squeeze();
            reader.Progress(soFar);
        }
        SContentsReply r;
        // After the loop soFar holds the whole reply, so Finish sees the same bytes as the at-once
        // read.
        ASSERT_TRUE(reader.Finish(soFar, &r));
        check(r);
    }
    {
        // A reader given up half way ends its threads without waiting for a Finish.
        CContentsStreamReader reader;
        // The reader is destroyed after half the reply without Finish; the test needs only that
        // its destruction returns.
        reader.Progress(reply.left(reply.size() / 2));
    }
}
