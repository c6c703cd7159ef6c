#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "common/text/Cp949.h"

using lks::text::FromCp949;
using lks::text::ToCp949;

namespace {

const QString kReplacement(QChar(0xFFFD));

}  // namespace

// 똠 is outside EUC-KR (KS X 1001) but inside CP949: a converter that falls back to EUC-KR or
// to IBM 949 loses it.
TEST(Cp949, EncodesAndDecodesHangulOutsideEucKr)
{
    struct Case {
        QString text;
        QByteArray bytes;
    };
    const Case cases[] = {
        {QString(), QByteArray()},
        {"abc 123", "abc 123"},
        {"가", "\xB0\xA1"},
        {"똠", "\x8C\x63"},
        {"가똠a",
         "\xB0\xA1\x8C\x63"
         "a"},
        {"똠방각하 한글 漢字",
         "\x8C\x63\xB9\xE6\xB0\xA2\xC7\xCF \xC7\xD1\xB1\xDB \xF9\xD3\xED\xAE"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToCp949(c.text), c.bytes) << c.text.toStdString();
        EXPECT_EQ(FromCp949(c.bytes), c.text) << c.text.toStdString();
    }
}

TEST(Cp949, CharactersOutsideCp949BecomeQuestionMarks)
{
    // U+0E01 (Thai) and U+1F600 (a surrogate pair in UTF-16) have no CP949 form.
    EXPECT_EQ(ToCp949(QString::fromUtf8("가\xF0\x9F\x98\x80나\xE0\xB8\x81")),
              QByteArray("\xB0\xA1?\xB3\xAA?"));
    EXPECT_EQ(ToCp949(QString::fromUtf8("\xE0\xB8\x81")), QByteArray("?"));

    // A long text converts in bulk up to the bad character and goes on after it.
    const QString head = QString("가").repeated(50000);
    const QString tail = QString("똠").repeated(50000);
    const QByteArray bytes = ToCp949(head + QString::fromUtf8("\xE0\xB8\x81") + tail);
    ASSERT_EQ(bytes.size(), 100000 + 1 + 100000);
    EXPECT_EQ(bytes.at(100000), '?');
    EXPECT_EQ(bytes.left(100000), QByteArray("\xB0\xA1").repeated(50000));
    EXPECT_EQ(bytes.mid(100001), QByteArray("\x8C\x63").repeated(50000));
}

TEST(Cp949, AppendingGivesTheBytesOfAWholeConversion)
{
    // Characters met twice (the table's second answer), outside CP949, a surrogate pair (the
    // whole text converted instead) and text after bytes already there.
    const QString texts[] = {
        QString(),
        "abc",
        "가똠가똠 漢字",
        QString::fromUtf8("가\xE0\xB8\x81나"),
        QString::fromUtf8("가\xF0\x9F\x98\x80나"),
    };
    for (const QString& text : texts) {
        QByteArray out("x_");
        lks::text::AppendCp949(text, &out);
        EXPECT_EQ(out, "x_" + ToCp949(text)) << text.toStdString();
    }
}

TEST(Cp949, InvalidBytesDecodeToReplacementCharacter)
{
    struct Case {
        QByteArray bytes;
        QString text;
    };
    const Case cases[] = {
        {"\xFF", kReplacement},
        {"a\x80"
         "b",
         "a" + kReplacement + "b"},
        {"\xFF\xB0\xA1", kReplacement + "가"},
        // A lead byte cut off at the end.
        {"\xB0\xA1\xB0", "가" + kReplacement},
        // A lead byte before markup keeps the markup.
        {"\xB0<a>", kReplacement + "<a>"},
        // After a damaged lead byte: an ASCII byte is never swallowed, a byte of the trail
        // range goes with it as one bad pair, and decoding picks up at the next character.
        {"\xB0\"x\"", kReplacement + "\"x\""},
        {"\xB0\n\xB0\xA1", kReplacement + "\n가"},
        {"\xB0\x80\xB0\xA1", kReplacement + "가"},
        {"\xB0\xFF\xB0\xA1", kReplacement + kReplacement + "가"},
        {"\x80\xB0\xA1", kReplacement + "가"},
        {"\xB0\xA1\xB0\x22\xB0\xA1", "가" + kReplacement + "\"가"},
        // A letter is in the trail range but makes no pair with these leads: it stays a letter.
        {"\xC9x\xB0\xA1", kReplacement + "x가"},
        {"\xB0\xA1\xFE"
         "A",
         "가" + kReplacement + "A"},
        {"\xC6z", kReplacement + "z"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FromCp949(c.bytes), c.text) << c.bytes.toHex().toStdString();
}

TEST(Cp949, ConvertsOnManyThreadsAtOnce)
{
    const QString text =
        QString("똠가 mixed 텍스트 ").repeated(200) + QString::fromUtf8("\xE0\xB8\x81");
    const QByteArray expected = ToCp949(text);
    std::vector<std::thread> threads;
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                const QByteArray bytes = ToCp949(text);
                if (bytes != expected || FromCp949(bytes) != text.left(text.size() - 1) + "?")
                    ++failures[t];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

// Well-formed text is decoded from a table; anything else goes through iconv as a whole. Both
// must agree on every two-byte character: a trailing bad byte sends the same pairs through iconv.
TEST(Cp949, TableDecodingAgreesWithIconvOnEveryPair)
{
    QByteArray pairs;
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0x41; trail <= 0xFE; ++trail) {
            const QByteArray pair = QByteArray(1, char(lead)) + char(trail);
            // Only pairs iconv accepts on their own: the others would go through iconv anyway.
            if (!lks::text::FromCp949(pair + "\xFF").startsWith(QChar(0xFFFD)))
                pairs += pair + 'a';
        }
    ASSERT_GT(pairs.size(), 3 * 17000);
    const QString viaTable = lks::text::FromCp949(pairs);
    const QString viaIconv = lks::text::FromCp949(pairs + "\xFF");
    EXPECT_FALSE(viaTable.contains(QChar(0xFFFD)));
    EXPECT_EQ(viaIconv, viaTable + QChar(0xFFFD));
    EXPECT_EQ(lks::text::FromCp949(QByteArray("\xB0\xA1\x8C\x63")), QString::fromUtf8("가똠"));
}
