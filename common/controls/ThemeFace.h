#pragma once

// The face shared by theme buttons, check boxes and radios: a colour face with a bevel or a
// rounded frame, or one state frame of a skin bitmap.

#include <QImage>

#include "common/controls/WinGeom.h"

class QPainter;

namespace lks::kit {

enum : int { FACE_NONE = 0, FACE_COLOR = 1, FACE_BITMAP = 2 };
enum : int { BMP_NINEGRID = 0, BMP_STRETCH = 1, BMP_TILE = 2, BMP_ALIGNED = 3 };

struct ThemeFaceArgs {
    int kind = FACE_COLOR;
    COLORREF fill = 0;
    COLORREF light = 0;
    COLORREF dark = 0;
    int border = 0;
    int corner = 0;
    bool sunken = false;  // light and dark swapped
    const QImage* bitmap = nullptr;
    int frameCount = 1;
    int frame = 0;
    int bitmapMode = BMP_NINEGRID;
    int alignFlags = 5;
};

void DrawThemeFace(QPainter& p, const WinRect& r, const ThemeFaceArgs& a);
// The source rectangle of one frame of a strip of frameCount equal frames.
WinRect FrameRect(const QImage& bmp, int frameCount, int frame);

}  // namespace lks::kit
