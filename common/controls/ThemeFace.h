#pragma once

// The face shared by theme buttons, check boxes and radios: a colour face with a bevel or a
// rounded frame, or one state frame of a skin bitmap.

#include <QImage>
#include <cstddef>

#include "common/controls/WinGeom.h"

class QPainter;
class QWidget;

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

// The button, the check box and the radio name their face, state and mouse members alike
// (m_nFaceKind, m_crFill, m_nFrame, ..., m_nState, m_bHover, m_bPressed); these work on either.
// States: 0 normal, 1 hover, 2 pressed, 3 disabled.

// The face in a state.
template <class Button>
ThemeFaceArgs ButtonFace(const Button& b, int state)
{
    ThemeFaceArgs face;
    face.kind = b.m_nFaceKind;
    face.fill = b.m_crFill[size_t(state)];
    face.light = b.m_crLight;
    face.dark = b.m_crDark;
    face.border = b.m_nBorderWidth;
    face.corner = b.m_nCorner;
    face.sunken = state == 2;
    face.bitmap = &b.m_bmpFace;
    face.frameCount = b.m_nFrameCount;
    face.frame = b.m_nFrame[size_t(state)];
    face.bitmapMode = b.m_nBitmapMode;
    face.alignFlags = b.m_nAlignFlags;
    return face;
}

// The mouse came over: hover, or pressed again while the left button is still held. True when
// the face must be repainted.
template <class Button>
bool EnterButtonState(Button& b)
{
    b.m_bHover = 1;
    if (b.m_bPressed) {
        b.m_nState = 2;
        return false;
    }
    if (b.m_nState == 1)
        return false;
    b.m_nState = 1;
    return true;
}

template <class Button>
void LeaveButtonState(Button& b)
{
    b.m_bHover = 0;
    b.m_bPressed = 0;
    b.m_nState = 0;
}

// The left button went down, inside the control or not.
template <class Button>
void PressButtonState(Button& b, bool inside)
{
    b.m_bPressed = 1;
    if (inside)
        b.m_bHover = 1;
    b.m_nState = b.m_bHover ? 2 : 0;
}

// The left button came up, inside the control or not.
template <class Button>
void ReleaseButtonState(Button& b, bool inside)
{
    b.m_bPressed = 0;
    b.m_bHover = inside ? 1 : 0;
    b.m_nState = inside ? 1 : 0;
}

// Repaints a control; without a face the parent shows through and repaints behind it too.
void RepaintButtonFace(QWidget* w, int faceKind);

}  // namespace lks::kit
