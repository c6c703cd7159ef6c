#pragma once

#include <QByteArray>
#include <QImage>

namespace lks::art {

// A picture stored as its pixels: a 24-byte header ("LKSRAW1", a zero byte, then width,
// height, QImage format and bytes per line as little-endian 32-bit numbers) and the scan
// lines. The programs' skin art is kept this way beside its PNG, so that a start does not
// inflate PNGs (nor load Qt's image format plugins, which every QImageReader does first).
QByteArray EncodeRawPicture(const QImage& image);
// The picture, or a null image when the bytes are not a whole, sane one.
QImage DecodeRawPicture(const char* data, qint64 size);

}  // namespace lks::art
