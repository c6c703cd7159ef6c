/*
 * Judges whether a downloaded book file looks complete without reading it whole. An EPUB is
 * checked as a ZIP archive: the first bytes, the end record and where its central directory
 * starts. A PDF is checked by its header and by a startxref before the last %%EOF. Any other type
 * is accepted, and an EPUB or PDF that cannot be opened is rejected.
 */
#include "common/store/BookFile.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>

namespace lks::store {

namespace {

quint32 Le32(const char* p)
{
    return qFromLittleEndian<quint32>(p);
}

quint16 Le16(const char* p)
{
    return qFromLittleEndian<quint16>(p);
}

// Returns false when the seek fails or fewer bytes than length could be read, so a short file is
// never taken as whole.
bool ReadAt(QFile& file, qint64 pos, qint64 length, QByteArray* out)
{
    if (pos < 0 || !file.seek(pos))
        return false;
    *out = file.read(length);
    return out->size() == length;
}

bool IsWholeZip(QFile& file)
{
    constexpr qint64 kEndRecord = 22;
    constexpr qint64 kMaxComment = 0xFFFF;
    const qint64 size = file.size();
    QByteArray head;
    if (size < kEndRecord || !ReadAt(file, 0, 4, &head) || head != QByteArray("PK\x03\x04", 4))
        return false;
    // The end record lies within the last 22 bytes plus the longest possible comment, so only that
    // tail is read; a smaller file is read from 0.
    const qint64 tailStart = std::max<qint64>(0, size - kEndRecord - kMaxComment);
    QByteArray tail;
    if (!ReadAt(file, tailStart, size - tailStart, &tail))
        return false;
    // The end record is the last signature whose comment reaches exactly to the end.
    for (qsizetype at = tail.size() - kEndRecord; at >= 0; --at) {
        const char* p = tail.constData() + at;
        // The length check rejects signature bytes that occur inside a comment or in data. At the
        // last possible position, size minus 22, the comment length must be 0.
        if (Le32(p) != 0x06054b50 || at + kEndRecord + Le16(p + 20) != tail.size())
            continue;
        const quint32 cdSize = Le32(p + 12);
        const quint32 cdOffset = Le32(p + 16);
        const qint64 endPos = tailStart + at;
        if (cdSize == 0xFFFFFFFF || cdOffset == 0xFFFFFFFF) {
            // Zip64: its locator sits right before the end record.
            QByteArray locator;
            return endPos >= 20 && ReadAt(file, endPos - 20, 4, &locator) &&
                   Le32(locator.constData()) == 0x07064b50;
        }
        // A central directory that would run past the end record cannot belong to a whole file.
        if (qint64(cdOffset) + cdSize > endPos)
            return false;
        if (cdSize == 0)
            return true;
        QByteArray first;
        // The recorded offset must hold a central directory entry header.
        return ReadAt(file, cdOffset, 4, &first) && Le32(first.constData()) == 0x02014b50;
    }
    return false;
}

bool IsWholePdf(QFile& file)
{
    const qint64 size = file.size();
    QByteArray head;
    // The header may sit anywhere in the first 1024 bytes.
    if (!ReadAt(file, 0, std::min<qint64>(size, 1024), &head) || !head.contains("%PDF-"))
        return false;
    constexpr qint64 kTail = 2048;
    QByteArray tail;
    if (!ReadAt(file, std::max<qint64>(0, size - kTail), std::min(size, kTail), &tail))
        return false;
    const qsizetype eof = tail.lastIndexOf("%%EOF");
    if (eof < 0)
        return false;
    // startxref must appear before the last %%EOF, and both only within the final 2048 bytes.
    return tail.lastIndexOf("startxref", eof) >= 0;
}

}  // namespace

bool IsWholeBookFile(const QString& path, const QString& fileType)
{
    // The type is compared trimmed and case-insensitively, so " PDF " counts as pdf.
    const QString type = fileType.trimmed().toLower();
    if (type != QLatin1String("epub") && type != QLatin1String("pdf"))
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return type == QLatin1String("epub") ? IsWholeZip(file) : IsWholePdf(file);
}

}  // namespace lks::store
