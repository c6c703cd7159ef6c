/*
 * Turns text into escaped byte forms for URLs, form fields and XML text. QString inputs are first
 * converted to CP949 bytes, and each byte is then kept or written by one shared helper as a
 * percent sign with two upper-case hex digits. XmlEscape replaces entities while the text is still
 * CP949 and converts to UTF-8 only afterwards.
 */
#include "common/net/URLEncode.h"

#include <cstring>

#include "common/text/Cp949.h"

namespace lks::net {

namespace {

const char kHex[] = "0123456789ABCDEF";
const char kReserved[] = "\"<>%\\^[]`+$,@:;/!#?=&";

// High nibble first: byte 0xA1 gives "%A1" and byte 0x20 gives "%20".
void AppendEscaped(QByteArray& out, unsigned char c)
{
    out.append('%');
    out.append(kHex[c >> 4]);
    out.append(kHex[c & 0x0F]);
}

}  // namespace

const char* CURLEncode::ReservedChars()
{
    return kReserved;
}

QByteArray CURLEncode::Encode(const QByteArray& text) const
{
    QByteArray out;
    // In the worst case every byte becomes three characters, so one reservation covers the whole
    // result.
    out.reserve(text.size() * 3);
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // For example, 'a' stays, while a blank (32), '~' (126) and the reserved '@' become "%20",
        // "%7E" and "%40".
        if (c < 33 || c > 122 || std::strchr(kReserved, c) != nullptr)
            AppendEscaped(out, c);
        else
            out.append(ch);
    }
    return out;
}

QString CURLEncode::Encode(const QString& text) const
{
    // The result is pure ASCII.
    return QString::fromLatin1(Encode(lks::text::ToCp949(text)));
}

QByteArray FormEncode(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size() * 3);
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // Narrower than CURLEncode: a blank gives "%20" (never "+"), and '~' and '!' are escaped
        // too.
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '*' || c == '-' || c == '.' || c == '_';
        if (keep)
            out.append(ch);
        else
            AppendEscaped(out, c);
    }
    return out;
}

QByteArray FormEncode(const QString& text)
{
    return FormEncode(lks::text::ToCp949(text));
}

QByteArray XmlEscape(const QByteArray& ansiText)
{
    QByteArray out;
    out.reserve(ansiText.size() + 16);
    for (char ch : ansiText) {
        switch (ch) {
            case '&':
                out.append("&amp;");
                break;
            case '"':
                out.append("&quot;");
                break;
            case '<':
                out.append("&lt;");
                break;
            default:
                out.append(ch);
                break;
        }
    }
    return AnsiToUtf8(out);
}

QByteArray AnsiToUtf8(const QByteArray& ansiText)
{
    // Empty input returns empty bytes without calling the converter.
    if (ansiText.isEmpty())
        return {};
    return lks::text::FromCp949(ansiText).toUtf8();
}

}  // namespace lks::net
