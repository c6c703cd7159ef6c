// URL encoder, form encoder, XML escape and CP949 -> UTF-8.
#include <gtest/gtest.h>

#include "common/net/URLEncode.h"
#include "common/text/Cp949.h"

using lks::net::CURLEncode;
using lks::net::FormEncode;

TEST(CURLEncode, EncodesEveryReservedCharacter)
{
    // 21 characters in the same order as ReservedChars, each becoming upper-case "%XX".
    const QByteArray reserved = "\"<>%\\^[]`+$,@:;/!#?=&";
    ASSERT_EQ(reserved.size(), 21);
    EXPECT_EQ(QByteArray(CURLEncode::ReservedChars()), reserved);
    EXPECT_EQ(CURLEncode().Encode(reserved),
              QByteArray("%22%3C%3E%25%5C%5E%5B%5D%60%2B%24%2C%40%3A%3B%2F%21%23%3F%3D%26"));
}

// For example, byte 10 gives number(10,16) = "a", which becomes "A" and then "0A" after padding,
// so "%0A". Byte 65 ('A') is passed through.
TEST(CURLEncode, EncodesBytesBelow33AndAbove122)
{
    // Every byte value: encoded exactly when < 33, > 122 or reserved, always "%XX" upper-case.
    const CURLEncode enc;
    const QByteArray reserved = CURLEncode::ReservedChars();
    for (int v = 0; v < 256; ++v) {
        const QByteArray in(1, static_cast<char>(v));
        const bool encoded = v < 33 || v > 122 || reserved.contains(static_cast<char>(v));
        const QByteArray expected =
            encoded ? QByteArray("%") + QByteArray::number(v, 16).toUpper().rightJustified(2, '0')
                    : in;
        EXPECT_EQ(enc.Encode(in), expected) << "byte " << v;
    }
}

// "~" (126) and "{" (123) are above 122, so they are encoded. Quote, parentheses, star, dash, dot
// and underscore stay literal here, unlike in FormEncode below.
TEST(CURLEncode, Cases)
{
    struct Case {
        QByteArray in, out;
    } cases[] = {
        {"a b", "a%20b"}, {"a+b=c&d", "a%2Bb%3Dc%26d"}, {"~", "%7E"},    {"{", "%7B"},
        {"z", "z"},       {"'()*-._", "'()*-._"},       {"\x0A", "%0A"}, {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(CURLEncode().Encode(c.in), c.out) << c.in.constData();
}

TEST(CURLEncode, KoreanTextIsEncodedAsCp949Bytes)
{
    // "한" is 0xC7 0xD1 in CP949, "똠" (outside EUC-KR's KS X 1001 set) is 0x8C 0x63.
    EXPECT_EQ(CURLEncode().Encode(QStringLiteral("한")), QStringLiteral("%C7%D1"));
    // The second byte of "똠" is 0x63, the letter "c": it is below 123 and not reserved, so it
    // stays literal, followed by "a".
    EXPECT_EQ(CURLEncode().Encode(QStringLiteral("똠a")), QStringLiteral("%8Cca"));
    EXPECT_EQ(CURLEncode().Encode(QStringLiteral("한 글")), QStringLiteral("%C7%D1%20%B1%DB"));
}

// FormEncode keeps only letters, digits, "*", "-", "." and "_". A blank becomes "%20", and "%" is
// encoded too, so "%20" becomes "%2520". The sync upload test looks for this doubled form.
TEST(FormEncode, Cases)
{
    struct Case {
        QByteArray in, out;
    } cases[] = {
        {"'()*-._", "%27%28%29*-._"},
        {"\x0A", "%0A"},
        {"a b", "a%20b"},  // never "+"
        {"AZaz09", "AZaz09"},
        {"%20", "%2520"},  // an already encoded value is encoded again
        {"~!", "%7E%21"},
        {"\xC7\xD1", "%C7%D1"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormEncode(c.in), c.out) << c.in.constData();
    EXPECT_EQ(FormEncode(QStringLiteral("한")), QByteArray("%C7%D1"));
}

TEST(XmlEscape, EscapesAmpQuoteLessThanAndConvertsToUtf8)
{
    // Only "&", "<" and '"' are escaped; ">" and "'" pass unchanged.
    EXPECT_EQ(lks::net::XmlEscape("<a & \"b\"> 'c'"), QByteArray("&lt;a &amp; &quot;b&quot;> 'c'"));
    EXPECT_EQ(lks::net::XmlEscape(lks::text::ToCp949(QStringLiteral("책<"))),
              QStringLiteral("책&lt;").toUtf8());
}

// Each of the 20 characters is two bytes in CP949 (40) and three in UTF-8 (60). An empty input
// gives empty output.
TEST(AnsiToUtf8, TwentyKoreanCharactersGiveSixtyBytes)
{
    const QString text = QStringLiteral("가나다라마바사아자차카타파하한글책읽기똠");
    ASSERT_EQ(text.size(), 20);
    const QByteArray ansi = lks::text::ToCp949(text);
    ASSERT_EQ(ansi.size(), 40);
    const QByteArray utf8 = lks::net::AnsiToUtf8(ansi);
    EXPECT_EQ(utf8.size(), 60);
    EXPECT_EQ(QString::fromUtf8(utf8), text);
    EXPECT_TRUE(lks::net::AnsiToUtf8(QByteArray()).isEmpty());
}
