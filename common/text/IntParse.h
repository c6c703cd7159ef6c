#pragma once

#include <QByteArray>
#include <QString>

namespace lks::text {

// The leading decimal number of a text: leading white space skipped, an optional sign, digits
// up to the first other character; no digits gives 0. Out-of-range values saturate.
int ToInt(const QString& text);
int ToInt(const QByteArray& text);
long long ToInt64(const QString& text);

}  // namespace lks::text
