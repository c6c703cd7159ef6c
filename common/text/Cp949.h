#pragma once

#include <QByteArray>
#include <QString>

namespace lks::text {

// CP949 through glibc iconv (never "EUC-KR" decoding, never Qt's ICU names).
// Characters outside CP949 become "?"; invalid bytes become U+FFFD.
QByteArray ToCp949(const QString& text);
// Appends the CP949 bytes of text, as ToCp949 gives them; many short texts (sort keys of a
// large list) convert far faster this way than by a call each.
void AppendCp949(const QString& text, QByteArray* out);
QString FromCp949(const QByteArray& bytes);
QString FromCp949(const char* bytes, qsizetype size);

}  // namespace lks::text
