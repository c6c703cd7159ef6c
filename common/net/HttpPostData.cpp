/*
 * Builds a POST body from named variables, from raw bytes or from one file, and streams multipart
 * and file bodies through a Request. The variables constructor picks the format once: url-encoded
 * text, or multipart when any name begins with "&". For multipart it works out Length from the
 * same PartHeader and ClosingLine pieces that Send writes later, so the announced length matches
 * the bytes sent. Send walks the names in their given order. For each part it writes the header,
 * then the CP949 value or the file in 512-byte pieces, then a CRLF, and it reports progress after
 * each part.
 */
#include "common/net/HttpPostData.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include "common/net/URLEncode.h"
#include "common/text/Cp949.h"
#include "platform/Registry.h"

namespace lks::net {

namespace {

// Part lines carry two more dashes than the boundary in the content type ("--" + boundary).
constexpr const char* kDashes = "-----------------------------";
constexpr const char* kBoundaryDashes = "---------------------------";
// Read size for file bodies and file parts; each piece is one Write and one progress report.
constexpr qint64 kFilePiece = 512;

// Names kept in url-encoded text must be non-empty and free of '&', ':', '=' and '?', so a file
// field ("&name") never appears in a query string.
bool IsUrlField(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('&')) &&
           !name.contains(QLatin1Char(':')) && !name.contains(QLatin1Char('=')) &&
           !name.contains(QLatin1Char('?'));
}

// Multipart allows a leading '&' for file fields but still drops empty names and names with ':',
// '=' or '?'. The constructor's length and Send both use this filter, so a skipped name costs
// nothing in either.
bool IsMultipartField(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char(':')) &&
           !name.contains(QLatin1Char('=')) && !name.contains(QLatin1Char('?'));
}

// Either separator counts and the last one wins: "C:\dir/sub\a.txt" gives "a.txt". With no
// separator, lastIndexOf gives -1 and the whole path is returned.
QString FileNameOf(const QString& path)
{
    const int cut =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

}  // namespace

HttpPostData::HttpPostData(const VariableMap& variables, const QStringList& names)
    : m_mapVariables(variables), m_arrNames(names), m_bHasVariables(true)
{
    // The boundary: an address-like id and the time, as hexadecimal.
    m_strBoundaryId = QString::asprintf(
        "%08X%x", static_cast<unsigned>(reinterpret_cast<quintptr>(this) & 0xFFFFFFFFu),
        static_cast<unsigned>(QDateTime::currentSecsSinceEpoch()));
    // A single file field anywhere in the names switches the whole body to multipart.
    bool multipart = false;
    for (const QString& name : m_arrNames)
        multipart = multipart || name.startsWith(QLatin1Char('&'));
    if (!multipart) {
        m_strContentType = QStringLiteral("application/x-www-form-urlencoded");
        // For url-encoded bodies the length is simply the size of the text UrlEncodedText builds.
        m_nLength = UrlEncodedText().size();
        return;
    }
    m_strContentType = QStringLiteral("multipart/form-data; boundary=%1%2")
                           .arg(QLatin1String(kBoundaryDashes), m_strBoundaryId);
    qint64 length = 0;
    for (const QString& name : m_arrNames) {
        if (!IsMultipartField(name))
            continue;
        // Each part costs its header, its value and the CRLF that Send writes after it; this sum
        // has to match Send byte for byte.
        length += PartHeader(name).size() + 2;
        // std::map::at throws for a name missing from the map, so every listed name needs a value.
        const QString value = m_mapVariables.at(name);
        if (name.startsWith(QLatin1Char('&'))) {
            ++m_nStreamedParts;
            const QFileInfo info(value);
            // A file part counts the file's size at construction; a path that is not a regular
            // file counts 0.
            length += info.isFile() ? info.size() : 0;
        } else {
            // Plain values count their CP949 bytes, which is the form Send writes, not their
            // UTF-16 length.
            length += lks::text::ToCp949(value).size();
        }
    }
    length += ClosingLine().size();
    m_nLength = length;
    m_bMultipart = true;
}

HttpPostData HttpPostData::FromRaw(const QByteArray& data, const QString& strContentType)
{
    HttpPostData body;
    body.m_bRaw = true;
    body.m_raw = data;
    body.m_nLength = data.size();
    body.m_strContentType = strContentType.isEmpty()
                                ? QStringLiteral("application/x-www-form-urlencoded")
                                : strContentType;
    return body;
}

HttpPostData HttpPostData::FromFile(const QString& strPath, const QString& strContentType)
{
    HttpPostData body;
    body.m_strFilePath = strPath;
    const QFileInfo info(strPath);
    // Length is 0 when the path is not a regular file or cannot be opened for reading.
    body.m_nLength = info.isFile() && QFile(strPath).open(QIODevice::ReadOnly) ? info.size() : 0;
    body.m_strContentType = strContentType.isEmpty() ? FileContentType(strPath) : strContentType;
    body.m_nStreamedParts = 1;
    return body;
}

QByteArray HttpPostData::UrlEncodedText() const
{
    if (m_bRaw)
        return m_raw;
    QByteArray text;
    for (const QString& name : m_arrNames) {
        if (!IsUrlField(name))
            continue;
        // Pairs are joined by '&' with none before the first, so names a and b with values 1 and 2
        // give "a=1&b=2".
        if (!text.isEmpty())
            text.append('&');
        text.append(FormEncode(name));
        text.append('=');
        text.append(FormEncode(m_mapVariables.at(name)));
    }
    return text;
}

QByteArray HttpPostData::PartHeader(const QString& strName) const
{
    QByteArray head = QByteArray(kDashes) + m_strBoundaryId.toLatin1() + "\r\n";
    // A file field's part gives the field name without its '&', the file's base name as filename,
    // and the type FileContentType picks.
    if (strName.startsWith(QLatin1Char('&'))) {
        const QString path = m_mapVariables.at(strName);
        head += "Content-Disposition: form-data; name=\"" + lks::text::ToCp949(strName.mid(1)) +
                "\"; filename=\"" + lks::text::ToCp949(FileNameOf(path)) +
                "\"\r\nContent-Type: " + lks::text::ToCp949(FileContentType(path)) + "\r\n\r\n";
    } else {
        head +=
            "Content-Disposition: form-data; name=\"" + lks::text::ToCp949(strName) + "\"\r\n\r\n";
    }
    return head;
}

QByteArray HttpPostData::ClosingLine() const
{
    return QByteArray(kDashes) + m_strBoundaryId.toLatin1() + "--\r\n";
}

QString HttpPostData::FileContentType(const QString& strPath)
{
    const QString name = FileNameOf(strPath);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // ext keeps its dot: "b.pdf" gives ".pdf", so the default type is "application/vnd.pdf" and
    // the registry key is HKEY_CLASSES_ROOT\.pdf. A name without a dot gives the type
    // "application/vnd".
    const QString ext = dot < 0 ? QString() : name.mid(dot);
    QString type = QStringLiteral("application/vnd") + ext;
    QString value;
    // An empty registry value leaves the default type in place.
    if (!ext.isEmpty() &&
        lks::platform::RegQueryString(QStringLiteral("HKEY_CLASSES_ROOT\\") + ext,
                                      QStringLiteral("Content Type"), &value) &&
        !value.isEmpty())
        type = value;
    return type;
}

int HttpPostData::SendFile(Request& request, const QString& strPath, qint64& nSent,
                           ProgressCallback pfnProgress, void* pUserData)
{
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly)) {
        request.SetError(-10, QStringLiteral("ERROR: Cannot Open File(%1)").arg(strPath));
        return -1;
    }
    char piece[kFilePiece];
    for (;;) {
        const qint64 n = file.read(piece, kFilePiece);
        if (n < 0) {
            request.SetError(-10, QStringLiteral("ERROR: Cannot Open File(%1)").arg(strPath));
            return -1;
        }
        if (n == 0)
            break;
        // A failed Write ends the send with -1 and sets no error here.
        if (request.Write(piece, static_cast<int>(n)) <= 0)
            return -1;
        nSent += n;
        // nSent runs across all parts, so progress reports the whole body's bytes against
        // m_nLength; a 0 from the callback stops the send with 0.
        if (pfnProgress && pfnProgress(pUserData, nSent, m_nLength) == 0)
            return 0;
    }
    return 1;
}

int HttpPostData::Send(Request& request, ProgressCallback pfnProgress, void* pUserData)
{
    qint64 sent = 0;
    // The callback first sees 0 of Length and can stop the send before any byte is written.
    if (pfnProgress && pfnProgress(pUserData, 0, m_nLength) == 0)
        return 0;
    // A file body is the file's bytes alone, with no part header or closing line.
    if (IsFile())
        return SendFile(request, m_strFilePath, sent, pfnProgress, pUserData);

    for (const QString& name : m_arrNames) {
        if (!IsMultipartField(name))
            continue;
        const QByteArray head = PartHeader(name);
        if (request.WriteString(head) <= 0)
            return -1;
        sent += head.size();
        if (name.startsWith(QLatin1Char('&'))) {
            const int r = SendFile(request, m_mapVariables.at(name), sent, pfnProgress, pUserData);
            if (r <= 0)
                return r;
        } else {
            const QByteArray value = lks::text::ToCp949(m_mapVariables.at(name));
            // An empty value writes nothing, but its part still gets its CRLF, matching the length
            // counted in the constructor.
            if (!value.isEmpty() && request.WriteString(value) <= 0)
                return -1;
            sent += value.size();
        }
        if (request.WriteString("\r\n") <= 0)
            return -1;
        sent += 2;
        if (pfnProgress && pfnProgress(pUserData, sent, m_nLength) == 0)
            return 0;
    }
    // The closing line is not added to sent, so no progress report follows it.
    const QByteArray closing = ClosingLine();
    if (request.WriteString(closing) <= 0)
        return -1;
    return 1;
}

}  // namespace lks::net
