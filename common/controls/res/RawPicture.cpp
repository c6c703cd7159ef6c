/*
 * Turns a QImage into a flat byte form and back. EncodeRawPicture writes the magic, then width,
 * height, format and stride as little-endian 32-bit fields, then appends each scan line at its
 * full stride. DecodeRawPicture checks the magic, the sizes, the format and the stride before it
 * copies the lines into a newly allocated image. Both sides must agree on the 24-byte layout. A
 * stored stride that differs from the one QImage allocates for the same width and format is
 * refused, not converted.
 */
#include "common/controls/res/RawPicture.h"

#include <QtEndian>
#include <cstring>

namespace lks::art {

namespace {
constexpr char kMagic[8] = {'L', 'K', 'S', 'R', 'A', 'W', '1', '\0'};
constexpr int kHeader = 24;
constexpr quint32 kMaxSide = 16384;
}  // namespace

QByteArray EncodeRawPicture(const QImage& image)
{
    if (image.isNull() || image.colorCount() > 0)
        return {};  // a colour table is not kept
    QByteArray out(kHeader, '\0');
    std::memcpy(out.data(), kMagic, sizeof kMagic);
    const quint32 fields[4] = {quint32(image.width()), quint32(image.height()),
                               quint32(image.format()), quint32(image.bytesPerLine())};
    for (int i = 0; i < 4; ++i) qToLittleEndian(fields[i], out.data() + 8 + 4 * i);
    for (int y = 0; y < image.height(); ++y)
        out.append(reinterpret_cast<const char*>(image.constScanLine(y)), image.bytesPerLine());
    return out;
}

QImage DecodeRawPicture(const char* data, qint64 size)
{
    if (!data || size < kHeader || std::memcmp(data, kMagic, sizeof kMagic) != 0)
        return {};
    const quint32 w = qFromLittleEndian<quint32>(data + 8);
    const quint32 h = qFromLittleEndian<quint32>(data + 12);
    const quint32 format = qFromLittleEndian<quint32>(data + 16);
    const quint32 bpl = qFromLittleEndian<quint32>(data + 20);
    // Invalid and every format numbered up to Indexed8 are refused, as are numbers past the last
    // format Qt knows.
    if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide || format <= QImage::Format_Indexed8 ||
        format >= QImage::NImageFormats)
        return {};
    QImage image{int(w), int(h), QImage::Format(format)};
    // Example: a 100x50 ARGB32 image has a 400-byte stride, so at least 24 + 400*50 = 20024 bytes
    // must be present; the product is formed in qint64, so a large stride times height cannot
    // overflow.
    if (image.isNull() || quint32(image.bytesPerLine()) != bpl || size - kHeader < qint64(bpl) * h)
        return {};
    // Copied: the stored lines need not be aligned as QImage's own are.
    for (quint32 y = 0; y < h; ++y)
        std::memcpy(image.scanLine(int(y)), data + kHeader + qint64(bpl) * y, bpl);
    return image;
}

}  // namespace lks::art
