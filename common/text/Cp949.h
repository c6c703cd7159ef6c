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
// True when every character of text has a code in CP949 (it comes back from the bytes as it was).
bool FitsCp949(const QString& text);
QString FromCp949(const char* bytes, qsizetype size);

}  // namespace lks::text
