#pragma once

#include <QByteArray>
#include <QString>

namespace lks::text {

// The leading decimal number of a text: leading white space skipped, an optional sign, digits
// up to the first other character; no digits gives 0. Out-of-range values saturate.
int ToInt(const QString& text);
int ToInt(const QByteArray& text);
long long ToInt64(const QString& text);

// The value of one decimal digit, or also of a hexadecimal one (either case) when hex; -1 for
// any other character.
constexpr int DigitValue(char32_t c, bool hex)
{
    if (c >= '0' && c <= '9')
        return int(c - '0');
    if (hex && c >= 'a' && c <= 'f')
        return int(c - 'a' + 10);
    if (hex && c >= 'A' && c <= 'F')
        return int(c - 'A' + 10);
    return -1;
}

}  // namespace lks::text
