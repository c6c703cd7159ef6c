#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace lks::pdf {

// A rectangle in PDF page space: points from the bottom left, y up, so top > bottom.
// This is what the annotation calls take and return and what the per-book file stores.
struct PdfRect {
    double l = 0, t = 0, r = 0, b = 0;
    bool operator==(const PdfRect&) const = default;
};

// The PDF library works in points from the top left of the page as shown (its sizes include the
// page's own /Rotate). Every conversion between the two spaces goes through these two functions.
QRectF PdfToTopLeft(const PdfRect& rect, const QSizeF& pageSize);
PdfRect TopLeftToPdf(const QRectF& rect, const QSizeF& pageSize);

// The user's view rotation (0-3, quarter turns clockwise) on top of the page.
// pageSize is the unrotated page (top-left points); the result is in the rotated frame.
QSizeF RotatedSize(const QSizeF& pageSize, int nRotation);
QPointF RotatePoint(const QPointF& pt, const QSizeF& pageSize, int nRotation);
QPointF UnrotatePoint(const QPointF& pt, const QSizeF& pageSize, int nRotation);

// Colours are 0x00BBGGRR integers at the interface.
QColor ColorFromRef(int nColorRef);
int ColorToRef(const QColor& color);

// Rotation values outside 0-3 are folded in (signed remainder, then made positive).
int NormaliseRotation(int nRotation);

}  // namespace lks::pdf
