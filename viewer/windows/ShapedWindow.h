#pragma once

#include <QImage>
#include <QRegion>

class QWidget;

namespace lks::viewer {

// The outline of a shaped window: every pixel of the bitmap that is not pure red (255, 0, 0),
// as one-row rectangles of maximal runs, scanned from the top row down and left to right.
// Stores the bitmap's size in *pWidth and *pHeight when given.
QRegion CreateRegionFromBitmap(const QImage& bitmap, int* pWidth = nullptr,
                               int* pHeight = nullptr);

// Shapes a window with a bitmap resource: resizes it to the bitmap (without moving it) and
// gives it the bitmap's outline. Returns the bitmap (its background); null when missing.
QImage ShapeWindowFromResource(QWidget* window, int bitmapId);

}  // namespace lks::viewer
