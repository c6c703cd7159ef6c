#pragma once

#include <QByteArray>
#include <QString>

namespace lks::net {

// Percent-encodes text byte by byte: every byte below 33 or above 122 and each reserved
// character becomes "%XX" (upper-case hex); every other byte stays.
class CURLEncode {
public:
    CURLEncode() = default;
    virtual ~CURLEncode() = default;

    // Bytes in the ANSI code page (CP949).
    QByteArray Encode(const QByteArray& text) const;
    // UTF-16 text: converted to CP949, encoded, widened again.
    QString Encode(const QString& text) const;

    // The 21 reserved characters, in their fixed order.
    static const char* ReservedChars();
};

// Encoder for form names and values: letters, digits and "*-._" stay, every other byte (the
// blank included) becomes "%XX".
QByteArray FormEncode(const QByteArray& text);
QByteArray FormEncode(const QString& text);  // CP949 bytes of the text

// "&" -> "&amp;", '"' -> "&quot;", "<" -> "&lt;", then CP949 -> UTF-8.
QByteArray XmlEscape(const QByteArray& ansiText);

// CP949 bytes -> UTF-8 bytes.
QByteArray AnsiToUtf8(const QByteArray& ansiText);

}  // namespace lks::net
