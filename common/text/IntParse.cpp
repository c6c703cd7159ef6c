/*
 * Parses the leading decimal integer of a text into an int or a long long. One template does the
 * work for every caller, and each caller supplies a lambda that reads one code unit. This way
 * QString and QByteArray text follow the same path and saturate at the same bounds.
 */
#include "common/text/IntParse.h"

#include <climits>

namespace lks::text {

namespace {

bool IsSpace(unsigned c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Works on any sequence of code units (bytes or UTF-16); only ASCII counts as space, sign or
// digit. The magnitude stops at the edge of the range, so overflow saturates.
template <typename GetUnit>
long long ParseLeading(qsizetype size, GetUnit unitAt, long long minValue, long long maxValue)
{
    qsizetype i = 0;
    while (i < size && IsSpace(unitAt(i))) ++i;
    bool negative = false;
    if (i < size && (unitAt(i) == '+' || unitAt(i) == '-')) {
        negative = unitAt(i) == '-';
        ++i;
    }
    // The negative limit is one larger because the smallest value's magnitude exceeds the largest:
    // for int, "-2147483648" reaches 2147483648 exactly.
    const unsigned long long limit = negative ? static_cast<unsigned long long>(maxValue) + 1
                                              : static_cast<unsigned long long>(maxValue);
    unsigned long long magnitude = 0;
    for (; i < size; ++i) {
        const unsigned c = unitAt(i);
        if (c < '0' || c > '9')
            break;
        const unsigned digit = c - '0';
        // For int, with magnitude 214748364 and digit 8, (2147483647 - 8) / 10 is 214748363, so
        // the magnitude sticks at the limit and "2147483648" gives 2147483647.
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    if (negative)
        return magnitude >= limit ? minValue : -static_cast<long long>(magnitude);
    return static_cast<long long>(magnitude);
}

}  // namespace

int ToInt(const QString& text)
{
    return static_cast<int>(ParseLeading(
        text.size(), [&](qsizetype i) { return static_cast<unsigned>(text.at(i).unicode()); },
        INT_MIN, INT_MAX));
}

int ToInt(const QByteArray& text)
{
    // Bytes are read as unsigned, so a byte of 0x80 or above is never taken for a sign, a digit or
    // white space.
    return static_cast<int>(ParseLeading(
        text.size(),
        [&](qsizetype i) { return static_cast<unsigned>(static_cast<unsigned char>(text.at(i))); },
        INT_MIN, INT_MAX));
}

long long ToInt64(const QString& text)
{
    return ParseLeading(
        text.size(), [&](qsizetype i) { return static_cast<unsigned>(text.at(i).unicode()); },
        LLONG_MIN, LLONG_MAX);
}

}  // namespace lks::text
