/*
 * Draws an owner-drawn push button and keeps its hover, pressed and disabled state. Mouse handlers
 * pass the state to the shared Enter, Leave, Press and Release helpers, repaint, then let
 * QAbstractButton do its usual work, and re-emit each event as a signal carrying the control id
 * and a client point. paintEvent uses m_nState (0 to 3) to index every per-state array.
 */
#include "common/controls/ThemeButton.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "common/controls/KitResources.h"
#include "common/controls/ThemeDraw.h"

namespace lks::kit {

CThemeButton::CThemeButton(QWidget* parent) : QAbstractButton(parent)
{
    ResetProps();
    // Tracking is needed so that mouseMoveEvent also arrives with no button held, which the hover
    // check there depends on.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

// Resets every look and state field. It leaves the name, the tooltip and the reader-build flag
// untouched.
void CThemeButton::ResetProps()
{
    m_strCaption.clear();
    m_nMarginLeft = m_nMarginTop = m_nMarginRight = m_nMarginBottom = 0;
    m_nFormat = 5;
    m_nFontHeight = 12;
    m_bBold = 0;
    m_crText = {0x450308, 0x450308, 0x450308, 0x808080};
    m_crShadow = {kKeyColor, kKeyColor, kKeyColor, kKeyColor};
    m_nFaceKind = FACE_COLOR;
    m_bmpFace = QImage();
    m_nBitmapMode = BMP_NINEGRID;
    m_nAlignFlags = 5;
    m_nFrameCount = 4;
    m_nFrame = {0, 1, 2, 3};
    m_crFill = {0xFFC040, 0xFF8000, 0x40C0FF, 0xC0C0C0};
    m_crLight = 0xC0C0C0;
    m_crDark = 0x000000;
    m_nBorderWidth = 2;
    m_nCorner = 0;
    m_nState = 0;
    m_bPressed = 0;
    m_bHover = 0;
    m_nAnchor = {-1, -1, -1, -1};
    m_pMenu = nullptr;
}

bool CThemeButton::Create(unsigned style, const WinRect& rect, QWidget* parent, int id)
{
    PlaceControl(this, style, rect, parent, id);
    return true;
}

void CThemeButton::SetText(const QString& text)
{
    m_strCaption = text;
    setText(text);
    RepaintFace();
}

bool CThemeButton::SetBitmap(int resourceId)
{
    SetBitmapImage(LoadBitmapResource(resourceId));
    // True only when the resource produced a non-null image; a null image leaves the button with
    // no face at all.
    return m_nFaceKind == FACE_BITMAP;
}

void CThemeButton::SetBitmapImage(const QImage& img)
{
    m_bmpFace = img;
    m_nFaceKind = img.isNull() ? FACE_NONE : FACE_BITMAP;
    update();
}

void CThemeButton::RepaintFace()
{
    RepaintButtonFace(this, m_nFaceKind);
}

void CThemeButton::UseReaderDefaults()
{
    m_bReaderBuild = true;
    m_nFontHeight = 16;
}

void CThemeButton::keyPressEvent(QKeyEvent* e)
{
    // Accepting the key stops it from propagating to the parent, so in the reader build Enter and
    // Esc pressed on the button do not reach the enclosing dialog.
    if (m_bReaderBuild &&
        (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape)) {
        e->accept();
        return;
    }
    QAbstractButton::keyPressEvent(e);
}

bool CThemeButton::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

void CThemeButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const WinRect r = ClientRect(this);
    // A disabled button always paints as state 3. Once it is enabled again, state 3 drops back to
    // normal before hover or press can set it.
    if (!isEnabled())
        m_nState = 3;
    else if (m_nState == 3)
        m_nState = 0;
    const int s = m_nState;

    DrawThemeFace(p, r, ButtonFace(*this, s));

    WinRect t = GetMarginRect(r, m_nMarginLeft, m_nMarginTop, m_nMarginRight, m_nMarginBottom);
    // Margins that would push the caption rectangle off the left edge, or more than one pixel
    // above the top, are ignored in favour of the full client rectangle.
    if (t.left < 0 || t.top < -1)
        t = r;
    // The pressed state shifts the caption one pixel right and down.
    if (s == 2)
        t = t.Offset(1, 1);
    DrawCaptionLines(p, m_strCaption, m_nFontHeight, m_crText[size_t(s)], m_crShadow[size_t(s)],
                     m_nFormat, m_bBold, t);
}

void CThemeButton::mouseMoveEvent(QMouseEvent* e)
{
    m_bPressed = (e->buttons() & Qt::LeftButton) ? 1 : 0;
    // If the pointer is inside an enabled button while the hover flag is clear, the enter handling
    // runs here so that the hover look still appears.
    if (!m_bHover && rect().contains(e->position().toPoint()) && isEnabled())
        enterEvent(nullptr);
    QAbstractButton::mouseMoveEvent(e);
    emit themeMouseMove(CtrlId(this), e->position().toPoint());
}

void CThemeButton::enterEvent(QEnterEvent*)
{
    if (EnterButtonState(*this))
        RepaintFace();
}

void CThemeButton::leaveEvent(QEvent*)
{
    LeaveButtonState(*this);
    RepaintFace();
}

void CThemeButton::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        QAbstractButton::mousePressEvent(e);
        return;
    }
    PressButtonState(*this, rect().contains(e->position().toPoint()));
    RepaintFace();
    emit themeLButtonDown(CtrlId(this), e->position().toPoint());
    QAbstractButton::mousePressEvent(e);
    // The attached menu opens after the base press handling, at the button's bottom-left corner in
    // its parent's coordinates.
    if (m_pMenu && parentWidget()) {
        const WinRect g = FromQRect(geometry());
        m_pMenu->PopupAt(parentWidget(), QPoint(g.left, g.bottom));
    }
}

void CThemeButton::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        QAbstractButton::mouseReleaseEvent(e);
        return;
    }
    ReleaseButtonState(*this, rect().contains(e->position().toPoint()));
    RepaintFace();
    QAbstractButton::mouseReleaseEvent(e);
    // Emitted after the base handler, so clicked() has already fired by the time listeners see the
    // button-up.
    emit themeLButtonUp(CtrlId(this), e->position().toPoint());
}

void CThemeButton::mouseDoubleClickEvent(QMouseEvent* e)
{
    QAbstractButton::mouseDoubleClickEvent(e);
    emit themeLButtonDblClk(CtrlId(this), e->position().toPoint());
}

void CThemeButton::changeEvent(QEvent* e)
{
    QAbstractButton::changeEvent(e);
    // Enabling or disabling changes which face state 3 selects, so the face is repainted.
    if (e->type() == QEvent::EnabledChange)
        RepaintFace();
}

void CThemeButton::resizeEvent(QResizeEvent* e)
{
    QAbstractButton::resizeEvent(e);
    RefreshAfterResize(this, m_tooltip);
}

}  // namespace lks::kit
