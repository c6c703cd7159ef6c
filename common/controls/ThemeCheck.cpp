/*
 * Draws theme check boxes and radios on a shared base. The base paints the face, a square or round
 * box holding a drawn or bitmap mark, and the caption, and it tracks hover and press through the
 * same state helpers the button uses. The two kinds differ only in release handling. A check
 * toggles its own m_bChecked, while a radio sets it and, through queued calls, clears the other
 * radios in its group.
 */
#include "common/controls/ThemeCheck.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include "common/controls/KitResources.h"
#include "common/controls/ThemeDraw.h"

namespace lks::kit {

CThemeCheckBase::CThemeCheckBase(QWidget* parent, bool radio)
    : QAbstractButton(parent), m_bRadio(radio)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::TabFocus);
}

bool CThemeCheckBase::Create(unsigned style, const WinRect& rect, QWidget* parent, int id)
{
    // The push-like bit is read before placing the control. When it is set, painting draws no box,
    // and a checked control looks pressed.
    m_bPushLike = (style & BS_PUSHLIKE) ? 1 : 0;
    PlaceControl(this, style, rect, parent, id);
    return true;
}

void CThemeCheckBase::SetText(const QString& text)
{
    m_strCaption = text;
    setText(text);
    RepaintFace();
}

void CThemeCheckBase::RepaintFace()
{
    RepaintButtonFace(this, m_nFaceKind);
}

void CThemeCheckBase::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const WinRect r = ClientRect(this);
    // Disabled forces state 3 in this paint; nothing here moves the state back when the control is
    // enabled again.
    if (!isEnabled())
        m_nState = 3;
    const int s = m_nState;
    const bool pushedLook = m_bPushLike && m_bChecked;

    ThemeFaceArgs face = ButtonFace(*this, s);
    if (pushedLook) {  // a checked push-like box looks pressed
        face.fill = m_crFill[2];
        face.sunken = true;
        // The pressed frame is borrowed only in the normal state, so hover keeps its own frame
        // while checked.
        if (s == 0)
            face.frame = m_nFrame[2];
    }
    DrawThemeFace(p, r, face);

    WinRect box{};
    if (!m_bPushLike) {
        // The box sits 4 pixels in when a face is drawn, and at the left edge otherwise.
        const int left = m_nFaceKind != FACE_NONE ? 4 : 0;
        int top;
        if (m_nFormat & DT_BOTTOM)
            top = r.bottom - m_nBoxSize;
        else if (m_nFormat & DT_VCENTER)
            top = (r.top + r.bottom) / 2 - m_nBoxSize / 2;
        else
            top = r.top;
        box = {left, top, left + m_nBoxSize, top + m_nBoxSize};
        if (m_nMarkKind == 2 && !m_bmpMark.isNull()) {
            // The mark bitmap holds both states side by side. With a 26-pixel width, the unchecked
            // half is x 0 to 13 and the checked half is x 13 to 26.
            const int half = m_bmpMark.width() / 2;
            const WinRect src = m_bChecked ? WinRect{half, 0, 2 * half, m_bmpMark.height()}
                                           : WinRect{0, 0, half, m_bmpMark.height()};
            DrawTransparentUnscaled(p, m_bmpMark, src, box);
        } else if (m_bRadio) {
            DrawEllipse(p, box, m_crLight, 0xFFFFFF);
            if (m_bChecked)
                DrawEllipse(p, box.Inflate(-3, -3), m_crLight, m_crMark);
        } else {
            FillSolid(p, box, 0xFFFFFF);
            DrawBorder(p, m_crLight, m_crLight, m_crDark, m_crDark,
                       {box.left, box.top, box.right - 1, box.bottom - 1});
            if (m_bChecked) {
                // The check mark is a cross of two thick diagonals, each inset 3 pixels from the
                // box corners.
                DrawThickLine(p, m_crMark, box.left + 3, box.top + 3, box.right - 3,
                              box.bottom - 3);
                DrawThickLine(p, m_crMark, box.left + 3, box.bottom - 3, box.right - 3,
                              box.top + 3);
            }
        }
    }

    WinRect area = r;
    if (!m_bPushLike) {
        // The caption starts 5 pixels past the box. When a face is drawn, it also stops 4 pixels
        // short of the right edge.
        area.left = box.right + 5;
        if (m_nFaceKind != FACE_NONE)
            area.right = r.right - 4;
    }
    WinRect t = GetMarginRect(r, m_nMarginLeft, m_nMarginTop, m_nMarginRight, m_nMarginBottom);
    // A left margin of zero or less falls back to the area beside the box. The margins then have
    // no effect, even if other sides are set.
    if (t.left <= 0)
        t = area;
    if (s == 2 || (pushedLook && s == 0))
        t = t.Offset(1, 1);
    // The shadow copy is drawn first, one pixel down and right, and is skipped when the state's
    // shadow is the key colour.
    if (m_crShadow[size_t(s)] != kKeyColor)
        DrawThemeText(p, m_strCaption, m_nFontHeight, m_crShadow[size_t(s)], m_nFormat, m_bBold,
                      t.Offset(1, 1));
    DrawThemeText(p, m_strCaption, m_nFontHeight, m_crText[size_t(s)], m_nFormat, m_bBold, t);
}

void CThemeCheckBase::mouseMoveEvent(QMouseEvent* e)
{
    m_bPressed = (e->buttons() & Qt::LeftButton) ? 1 : 0;
    if (!m_bHover && rect().contains(e->position().toPoint()) && isEnabled())
        enterEvent(nullptr);
    QAbstractButton::mouseMoveEvent(e);
}

void CThemeCheckBase::enterEvent(QEnterEvent*)
{
    if (EnterButtonState(*this))
        RepaintFace();
}

void CThemeCheckBase::leaveEvent(QEvent*)
{
    LeaveButtonState(*this);
    RepaintFace();
}

void CThemeCheckBase::mousePressEvent(QMouseEvent* e)
{
    // Only the left button changes the theme state; every press still reaches the base handler.
    if (e->button() == Qt::LeftButton) {
        PressButtonState(*this, rect().contains(e->position().toPoint()));
        RepaintFace();
    }
    QAbstractButton::mousePressEvent(e);
}

void CThemeCheckBase::ResetLook(COLORREF mark, int boxSize)
{
    // Resets the look and the mark kind to a drawn mark. The caption, margins, mark bitmap,
    // checked flag and interaction state are left as they are.
    m_nFormat = 4;
    m_nFontHeight = 12;
    m_crText = {0x450308, 0x450308, 0x450308, 0xFFFFFF};
    m_crShadow = {kKeyColor, kKeyColor, kKeyColor, kKeyColor};
    m_nFaceKind = FACE_COLOR;
    m_nFrameCount = 4;
    m_nFrame = {0, 1, 2, 3};
    m_crFill = {0xE3E1D6, 0xE3E1D6, 0xE3E1D6, 0xC0C0C0};
    m_crLight = 0xA47B4E;
    m_crDark = 0xC8C3C0;
    m_nBorderWidth = 0;
    m_nCorner = 0;
    m_nMarkKind = 1;
    m_crMark = mark;
    m_nBoxSize = boxSize;
}

void CThemeCheckBase::resizeEvent(QResizeEvent* e)
{
    QAbstractButton::resizeEvent(e);
    RefreshAfterResize(this, m_tooltip);
}

CThemeCheck::CThemeCheck(QWidget* parent) : CThemeCheckBase(parent, false)
{
    ResetProps();
}

void CThemeCheck::ResetProps()
{
    ResetLook(0x450308, 12);
}

void CThemeCheck::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        const bool inside = rect().contains(e->position().toPoint());
        ReleaseButtonState(*this, inside);
        // The flag toggles before the base handler runs, so slots on clicked() already read the
        // new value through GetCheck. A release outside the box leaves it unchanged.
        if (inside)
            m_bChecked = !m_bChecked;
        RepaintFace();
    }
    QAbstractButton::mouseReleaseEvent(e);
}

CThemeRadio::CThemeRadio(QWidget* parent) : CThemeCheckBase(parent, true)
{
    ResetProps();
}

void CThemeRadio::ResetProps()
{
    ResetLook(0x6E3C14, 13);
}

bool CThemeRadio::LoadDefaultBitmap()
{
    SetMarkBitmap(LoadBitmapResource(IDB_RADIO_MARK));
    return m_nMarkKind == 2;
}

void CThemeRadio::SetMarkBitmap(const QImage& img)
{
    m_bmpMark = img;
    if (img.isNull()) {
        m_nMarkKind = 1;
    } else {
        m_nMarkKind = 2;
        // A bitmap mark sets the box size to the image height. A null image falls back to the
        // drawn mark and keeps the current box size.
        m_nBoxSize = img.height();
    }
}

void CThemeRadio::SetCheck(bool checked)
{
    m_bChecked = checked ? 1 : 0;
    // Unchecking, or a radio with no parent, affects only this control's flag.
    if (!checked || !parentWidget())
        return;
    for (QObject* o : parentWidget()->children()) {
        auto* other = qobject_cast<CThemeRadio*>(o);
        // Group peers are the CThemeRadio siblings under the same parent that share m_nGroup.
        if (!other || other == this || other->m_nGroup != m_nGroup)
            continue;
        // The signal fires immediately, while the peer's flag only clears once the event loop runs
        // the queued call.
        emit uncheckPosted(CtrlId(other));
        // The guard lets the queued call skip a peer that was destroyed before it ran.
        QPointer<CThemeRadio> guard(other);
        QMetaObject::invokeMethod(
            other,
            [guard] {
                if (guard)
                    guard->Uncheck();
            },
            Qt::QueuedConnection);
    }
}

void CThemeRadio::Uncheck()
{
    // Repaints only when the flag actually changes.
    if (m_bChecked) {
        m_bChecked = 0;
        RepaintFace();
    }
}

void CThemeRadio::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        // A click can only check a radio, never uncheck it; peers are cleared through SetCheck.
        if (rect().contains(e->position().toPoint())) {
            SetCheck(true);
            update();
        }
        ReleaseButtonState(*this, rect().contains(e->position().toPoint()));
        RepaintFace();
    }
    QAbstractButton::mouseReleaseEvent(e);
}

void CThemeRadio::mouseDoubleClickEvent(QMouseEvent* e)
{
    // A double click acts as a second press.
    mousePressEvent(e);
}

}  // namespace lks::kit
