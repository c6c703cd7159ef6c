#pragma once

#include <QByteArray>
#include <QString>

namespace lks::text {

// CP949 through glibc iconv (never "EUC-KR" decoding, never Qt's ICU names).
// Characters outside CP949 become "?"; invalid bytes become U+FFFD.
QByteArray ToCp949(const QString& text);
QString FromCp949(const QByteArray& bytes);
QString FromCp949(const char* bytes, qsizetype size);

}  // namespace lks::text
