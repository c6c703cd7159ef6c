/*
 * Turns a bitmap into a window outline by keeping every pixel that is not the red colour key as
 * one-row rectangles, then gives a widget that size and outline.
 */
#include "viewer/windows/ShapedWindow.h"

#include <QWidget>

#include "common/controls/KitResources.h"

namespace lks::viewer {

QRegion CreateRegionFromBitmap(const QImage& bitmap, int* pWidth, int* pHeight)
{
    // RGB32 lets each row be read as QRgb values; masking with 0xFFFFFF ignores the top byte when
    // comparing with the key.
    const QImage img = bitmap.convertToFormat(QImage::Format_RGB32);
    if (pWidth)
        *pWidth = img.width();
    if (pHeight)
        *pHeight = img.height();
    QRegion region;
    const QRgb key = qRgb(255, 0, 0);
    for (int y = 0; y < img.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        int x = 0;
        while (x < img.width()) {
            while (x < img.width() && (row[x] & 0xFFFFFF) == (key & 0xFFFFFF)) ++x;
            const int start = x;
            while (x < img.width() && (row[x] & 0xFFFFFF) != (key & 0xFFFFFF)) ++x;
            if (x > start)
                region += QRect(start, y, x - start, 1);
        }
    }
    return region;
}

QImage ShapeWindowFromResource(QWidget* window, int bitmapId)
{
    const QImage bmp = lks::kit::LoadBitmapResource(bitmapId);
    // A missing bitmap or null window leaves size and outline untouched.
    if (bmp.isNull() || !window)
        return bmp;
    int w = 0, h = 0;
    const QRegion region = CreateRegionFromBitmap(bmp, &w, &h);
    window->setFixedSize(w, h);
    window->setMask(region);
    return bmp;
}

}  // namespace lks::viewer
