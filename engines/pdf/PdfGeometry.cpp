/*
 * Converts between PDF page space (bottom-left origin, y up) and the library's top-left space,
 * applies the view's quarter turns to sizes and points, and packs colours as 0x00BBGGRR. Each
 * rectangle conversion inverts the other for one page height; RotatePoint and UnrotatePoint invert
 * each other for one unrotated size.
 */
#include "engines/pdf/PdfGeometry.h"

#include <algorithm>

namespace lks::pdf {

// Min and max let swapped edges still give a positive size; with page height 800, t 700 and b 600
// give y 100 and height 100.
QRectF PdfToTopLeft(const PdfRect& rect, const QSizeF& pageSize)
{
    const double left = std::min(rect.l, rect.r);
    const double right = std::max(rect.l, rect.r);
    const double top = std::max(rect.t, rect.b);
    const double bottom = std::min(rect.t, rect.b);
    return QRectF(left, pageSize.height() - top, right - left, top - bottom);
}

PdfRect TopLeftToPdf(const QRectF& rect, const QSizeF& pageSize)
{
    const QRectF n = rect.normalized();
    return PdfRect{n.left(), pageSize.height() - n.top(), n.right(),
                   pageSize.height() - n.bottom()};
}

int NormaliseRotation(int nRotation)
{
    // C++ keeps the dividend's sign, so -1 % 4 is -1, and adding 4 gives 3.
    const int r = nRotation % 4;
    return r < 0 ? r + 4 : r;
}

QSizeF RotatedSize(const QSizeF& pageSize, int nRotation)
{
    return (NormaliseRotation(nRotation) % 2) ? pageSize.transposed() : pageSize;
}

QPointF RotatePoint(const QPointF& pt, const QSizeF& pageSize, int nRotation)
{
    const double w = pageSize.width();
    const double h = pageSize.height();
    switch (NormaliseRotation(nRotation)) {
        case 1:  // 90 clockwise: the left edge becomes the top
            return QPointF(h - pt.y(), pt.x());
        case 2:
            return QPointF(w - pt.x(), h - pt.y());
        case 3:
            return QPointF(pt.y(), w - pt.x());
        default:
            return pt;
    }
}

QPointF UnrotatePoint(const QPointF& pt, const QSizeF& pageSize, int nRotation)
{
    const double w = pageSize.width();
    const double h = pageSize.height();
    switch (NormaliseRotation(nRotation)) {
        case 1:
            // Inverts case 1 of RotatePoint: (h - y, x) comes back to (x, y).
            return QPointF(pt.y(), h - pt.x());
        case 2:
            return QPointF(w - pt.x(), h - pt.y());
        case 3:
            return QPointF(w - pt.y(), pt.x());
        default:
            return pt;
    }
}

QColor ColorFromRef(int nColorRef)
{
    // Bits above the low 24 are ignored.
    const auto v = static_cast<unsigned>(nColorRef);
    return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

int ColorToRef(const QColor& color)
{
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}

}  // namespace lks::pdf
