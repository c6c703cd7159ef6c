/*
 * Paints the face shared by theme buttons, check boxes and radios. A colour face is a bevel or a
 * rounded frame whose light and dark colours swap when sunken; a bitmap face is one frame of a
 * horizontal strip, drawn nine-grid, stretched, tiled or aligned. A helper repaints a control,
 * together with the parent behind it when there is no face.
 */
#include "common/controls/ThemeFace.h"

#include <QPainter>
#include <QWidget>
#include <utility>

#include "common/controls/ThemeDraw.h"

namespace lks::kit {

WinRect FrameRect(const QImage& bmp, int frameCount, int frame)
{
    // A frame count of 0 or less counts as one frame. For example, a 120-pixel strip of 4 frames
    // gives frame 2 the columns 60 to 90; leftover columns from the integer division are never
    // used.
    const int w = frameCount > 0 ? bmp.width() / frameCount : bmp.width();
    return {frame * w, 0, frame * w + w, bmp.height()};
}

void DrawThemeFace(QPainter& p, const WinRect& r, const ThemeFaceArgs& a)
{
    if (a.kind == FACE_COLOR) {
        COLORREF light = a.light, dark = a.dark;
        if (a.sunken)
            std::swap(light, dark);
        if (a.corner > 0)
            DrawRoundRect(p, a.border, a.fill, light, a.corner, r);
        else
            DrawBevelRect(p, a.border, r, a.fill, light, dark);
    } else if (a.kind == FACE_BITMAP && a.bitmap && !a.bitmap->isNull()) {
        const WinRect src = FrameRect(*a.bitmap, a.frameCount, a.frame);
        switch (a.bitmapMode) {
            case BMP_NINEGRID:
                DrawNineGridPart(p, *a.bitmap, src, r);
                break;
            case BMP_STRETCH:
                DrawTransparentBitmap(p, *a.bitmap, src, r);
                break;
            case BMP_TILE:
                DrawTiledBitmap(p, *a.bitmap, src, r);
                break;
            default:
                DrawAlignedPart(p, *a.bitmap, a.alignFlags, src, r);
                break;
        }
    }
}

void RepaintButtonFace(QWidget* w, int faceKind)
{
    if (faceKind == FACE_NONE && w->parentWidget())
        w->parentWidget()->update(w->geometry());
    w->update();
}

}  // namespace lks::kit
