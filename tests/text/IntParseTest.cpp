/*
 * Pins down the leading-number rule of ToInt and ToInt64: optional ASCII white space, one optional
 * sign, then ASCII digits read up to the first other character. A text with no digit in that place
 * reads as 0, and a value too large for the type saturates at its limit instead of wrapping. The
 * int cases run through both the QString and the QByteArray overloads, so the two overloads must
 * agree on every case.
 */
#include <gtest/gtest.h>

#include <climits>

#include "common/text/IntParse.h"

using lks::text::ToInt;
using lks::text::ToInt64;

TEST(IntParse, LeadingNumberRule)
{
    struct Case {
        const char* text;
        int value;
    };
    // Saturation, traced: 2147483648 is INT_MAX + 1 and reads as INT_MAX. The 20-digit
    // 18446744073709551617 overflows even 64 bits and still clamps to INT_MAX instead of wrapping
    // to a small number. A sign followed by anything but a digit, or a second sign, gives 0.
    const Case cases[] = {
        {"", 0},
        {"abc", 0},
        {"42", 42},
        {"007", 7},
        {"  42", 42},
        {"\t\r\n\v\f 7", 7},
        {"-13", -13},
        {"+5", 5},
        {"-0", 0},
        {"12abc", 12},
        {"3.9", 3},
        {"1 2", 1},
        {"0x1A", 0},
        {"- 5", 0},
        {"--5", 0},
        {"+-5", 0},
        {"-", 0},
        {"x12", 0},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-2147483649", INT_MIN},
        {"99999999999999999999999999", INT_MAX},
        {"-99999999999999999999999999", INT_MIN},
        {"18446744073709551617", INT_MAX},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToInt(QString::fromLatin1(c.text)), c.value) << '"' << c.text << '"';
        EXPECT_EQ(ToInt(QByteArray(c.text)), c.value) << '"' << c.text << '"';
    }
}

// Only ASCII counts: full-width digits or an ideographic space stop the parse at once, giving 0.
// Hangul after the digits, as UTF-16 or as CP949 bytes, only ends them.
TEST(IntParse, OnlyAsciiDigitsAndSpacesCount)
{
    EXPECT_EQ(ToInt(QString::fromUtf8("１２")), 0);  // full-width digits
    EXPECT_EQ(ToInt(QString::fromUtf8("\u3000"
                                      "5")),
              0);  // ideographic space
    EXPECT_EQ(ToInt(QString::fromUtf8("12가")), 12);
    EXPECT_EQ(ToInt(QByteArray("12\xB0\xA1")), 12);
}

TEST(IntParse, Int64SaturatesAtItsOwnRange)
{
    EXPECT_EQ(ToInt64("12345678901"), 12345678901LL);
    EXPECT_EQ(ToInt64(" -12345678901x"), -12345678901LL);
    EXPECT_EQ(ToInt64("9223372036854775807"), LLONG_MAX);
    EXPECT_EQ(ToInt64("9223372036854775808"), LLONG_MAX);
    EXPECT_EQ(ToInt64("-9223372036854775808"), LLONG_MIN);
    EXPECT_EQ(ToInt64("-99999999999999999999999"), LLONG_MIN);
    EXPECT_EQ(ToInt64("nothing"), 0);
}
