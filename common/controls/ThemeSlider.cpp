/*
 * Implements a slider whose thumb is a child CThemeButton moved over a painted track. Position and
 * pixel convert through SliderPosToPixel and SliderPixelToPos, with the thumb's centre standing
 * for the position. Every change moves the thumb through MoveThumb and reports through Send as
 * themeNotify: TB_POSCHANGED for a move, TB_RELEASED at the end of a drag or track press. Thumb
 * drags arrive as the thumb's own signals, while track clicks and keys arrive as this widget's
 * events. The thumb exists only after Create, which sizes it by calling resizeEvent.
 */
#include "common/controls/ThemeSlider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "common/controls/KitResources.h"
#include "common/controls/ThemeButton.h"
#include "common/controls/ThemeDraw.h"

namespace lks::kit {

int SliderPosToPixel(int pos, int minimum, int maximum, int length, int thumb)
{
    // Works in 64 bits so maximum - minimum cannot overflow int. Returns the thumb's centre pixel:
    // length 220, thumb 20, range 0 to 100 and position 50 give trunc(200 * 50 / 100) + 10 = 110.
    // A track shorter than the thumb, an empty or reversed range, or a position outside the range
    // all give 0.
    const qint64 range = qint64(maximum) - minimum;
    if (length < thumb || range <= 0 || pos < minimum || pos > maximum)
        return 0;
    return int(std::trunc(double(length - thumb) * double(qint64(pos) - minimum) / double(range))) +
           thumb / 2;
}

int SliderPixelToPos(int pixel, int minimum, int maximum, int length, int thumb)
{
    // The inverse of SliderPosToPixel: pixel 110 with the same numbers gives (110 - 10) * 100 /
    // 200 = 50, and pixels before the thumb's half or past the end clamp to the minimum or
    // maximum.
    const qint64 range = qint64(maximum) - minimum;
    if (length < thumb || range <= 0)
        return 0;
    if (length == thumb)
        return minimum;  // no room to move: the only position is the start
    // Multiply first, then divide: a short track still reaches every position.
    const qint64 step = (qint64(pixel) - thumb / 2) * range / (length - thumb);
    return int(std::clamp<qint64>(minimum + step, minimum, maximum));
}

CThemeSlider::CThemeSlider(QWidget* parent) : QWidget(parent)
{
    // Strong focus lets the arrow and page keys reach keyPressEvent, and mouse tracking delivers
    // moves without a pressed button, for the value tip and themeMouseMove.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
}

bool CThemeSlider::Create(unsigned style, const WinRect& rect, QWidget* parent, int id)
{
    m_bVertical = (style & TBS_VERT) ? 1 : 0;
    m_pThumb = new CThemeButton(this);
    m_pThumb->Create(WS_CHILD_VISIBLE_TABSTOP, {0, 0, m_nThumbWidth, m_nThumbHeight}, this,
                     IDC_SLIDER_THUMB);
    m_pThumb->m_nFaceKind = 1;
    m_pThumb->m_crFill = {0xFBD3C1, 0xFBD3C1, 0xFBD3C1, 0xFBD3C1};
    // The thumb never takes focus, so keys and the focus rectangle stay with the slider.
    m_pThumb->setFocusPolicy(Qt::NoFocus);
    // Thumb events carry points in the thumb's own coordinates; adding the thumb's position turns
    // them into slider coordinates for DragTo.
    connect(m_pThumb, &CThemeButton::themeLButtonDown, this, [this](int id, const QPoint& pt) {
        if (id != IDC_SLIDER_THUMB)
            return;
        m_bDragging = 1;
        DragTo(pt + m_pThumb->pos());
    });
    connect(m_pThumb, &CThemeButton::themeMouseMove, this, [this](int id, const QPoint& pt) {
        if (id == IDC_SLIDER_THUMB && m_bDragging)
            DragTo(pt + m_pThumb->pos());
    });
    // Releasing the thumb ends the drag and reports TB_RELEASED with the final position.
    connect(m_pThumb, &CThemeButton::themeLButtonUp, this, [this](int id, const QPoint&) {
        if (id != IDC_SLIDER_THUMB)
            return;
        m_bDragging = 0;
        Send(TB_RELEASED);
    });
    PlaceControl(this, style, rect, parent, id);
    // Called directly to size and place the thumb now that it exists; resizeEvent ignores its
    // argument.
    resizeEvent(nullptr);
    return true;
}

void CThemeSlider::SetRange(int minimum, int maximum)
{
    m_nMin = minimum;
    m_nMax = maximum;
    // Re-clamps the current position into the new range and moves the thumb.
    SetPos(m_nPos);
}

void CThemeSlider::SetPos(int pos)
{
    // A reversed range pins the position to the minimum, since std::clamp would have no valid
    // bounds.
    m_nPos = m_nMax >= m_nMin ? std::clamp(pos, m_nMin, m_nMax) : m_nMin;
    MoveThumb(ThumbRectForPos(m_nPos));
}

int CThemeSlider::PointToPos(const QPoint& pt) const
{
    return SliderPixelToPos(m_bVertical ? pt.y() : pt.x(), m_nMin, m_nMax, Length(), ThumbLength());
}

WinRect CThemeSlider::ThumbRectForPos(int pos) const
{
    const int tl = ThumbLength();
    const int c = SliderPosToPixel(pos, m_nMin, m_nMax, Length(), tl);
    const int across = m_bVertical ? width() : height();
    const int thick = m_bVertical ? m_nThumbWidth : m_nThumbHeight;
    const int a0 = across / 2 - thick / 2;
    if (m_bVertical)
        return {a0, c - tl / 2, a0 + thick, c + tl - tl / 2};
    return {c - tl / 2, a0, c + tl - tl / 2, a0 + thick};
}

WinRect CThemeSlider::ThumbRectForPoint(const QPoint& pt) const
{
    const int tl = ThumbLength();
    const int along = m_bVertical ? pt.y() : pt.x();
    // Unlike ThumbRectForPos, the thumb follows the pointer pixel exactly instead of snapping to a
    // position, clamped so it never leaves the track.
    const int start = std::clamp(along - tl / 2, 0, std::max(0, Length() - tl));
    const int across = m_bVertical ? width() : height();
    const int thick = m_bVertical ? m_nThumbWidth : m_nThumbHeight;
    const int a0 = across / 2 - thick / 2;
    if (m_bVertical)
        return {a0, start, a0 + thick, start + tl};
    return {start, a0, start + tl, a0 + thick};
}

void CThemeSlider::MoveThumb(const WinRect& r)
{
    // Does nothing until Create has made the thumb.
    if (m_pThumb)
        m_pThumb->setGeometry(ToQRect(r));
}

void CThemeSlider::Send(int code)
{
    emit themeNotify(CtrlId(this), code, m_nPos);
}

void CThemeSlider::resizeEvent(QResizeEvent*)
{
    // Sizes of 7 pixels or less leave the thumb untouched.
    if (width() <= 7 || height() <= 7)
        return;
    // Except with a bitmap background, the thumb spans the full cross size and is 20 pixels along
    // the track.
    if (m_nBackKind != 2) {
        if (m_bVertical) {
            m_nThumbWidth = width();
            m_nThumbHeight = 20;
        } else {
            m_nThumbWidth = 20;
            m_nThumbHeight = height();
        }
    }
    MoveThumb(ThumbRectForPos(m_nPos));
    RefreshAfterResize(this, m_tooltip);
}

void CThemeSlider::TrackClick(const QPoint& pt)
{
    const int at = PointToPos(pt);
    // With a page size, a click moves one page toward the click: position 50, page 10 and a click
    // at 80 give 60, and a click on the position itself steps up. The upper bound uses max so a
    // reversed range cannot invert the clamp bounds.
    if (m_nPage > 0) {
        const int next = at >= m_nPos ? m_nPos + m_nPage : m_nPos - m_nPage;
        m_nPos = std::clamp(next, m_nMin, std::max(m_nMin, m_nMax));
        MoveThumb(ThumbRectForPos(m_nPos));
    } else {
        // Without a page size, the position jumps to the click and the thumb centres under the
        // pointer.
        m_nPos = at;
        MoveThumb(ThumbRectForPoint(pt));
    }
    Send(TB_POSCHANGED);
}

void CThemeSlider::DragTo(const QPoint& pt)
{
    m_nPos = PointToPos(pt);
    MoveThumb(ThumbRectForPoint(pt));
    Send(TB_POSCHANGED);
}

bool CThemeSlider::OverThumb(const QPoint& pt) const
{
    // Presses and releases on the thumb are the thumb's (they may bubble up to here).
    return m_pThumb && m_pThumb->isVisible() && m_pThumb->geometry().contains(pt);
}

void CThemeSlider::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && !OverThumb(e->position().toPoint())) {
        // Remembered so that only a release ending a track press reports TB_RELEASED; thumb
        // releases report through the thumb's signal.
        m_bTrackPressed = true;
        TrackClick(e->position().toPoint());
    }
    QWidget::mousePressEvent(e);
}

void CThemeSlider::mouseDoubleClickEvent(QMouseEvent* e)
{
    // Takes the second click of a double click as another step. It does not set the track-press
    // flag, so the following release reports nothing.
    if (e->button() == Qt::LeftButton && !OverThumb(e->position().toPoint()))
        TrackClick(e->position().toPoint());
}

void CThemeSlider::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && m_bTrackPressed) {
        m_bTrackPressed = false;
        Send(TB_RELEASED);
    }
    QWidget::mouseReleaseEvent(e);
}

void CThemeSlider::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pt = e->position().toPoint();
    if (m_bValueTip)
        m_tooltip.SetTipText(QString::number(PointToPos(pt)));
    QWidget::mouseMoveEvent(e);
    emit themeMouseMove(CtrlId(this), pt);
}

void CThemeSlider::keyPressEvent(QKeyEvent* e)
{
    // Without a page size, a page is a tenth of the range and at least 1: 0 to 100 gives 10, and 0
    // to 5 gives 1.
    const int page = m_nPage > 0 ? m_nPage : std::max(1, (m_nMax - m_nMin) / 10);
    int pos = m_nPos;
    switch (e->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            pos -= 1;
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            pos += 1;
            break;
        case Qt::Key_PageUp:
            pos -= page;
            break;
        case Qt::Key_PageDown:
            pos += page;
            break;
        case Qt::Key_Home:
            pos = m_nMin;
            break;
        case Qt::Key_End:
            pos = m_nMax;
            break;
        default:
            // Other keys go to the base handler and are not accepted here.
            QWidget::keyPressEvent(e);
            return;
    }
    // SetPos clamps the result, and TB_POSCHANGED is sent even when the position did not change,
    // such as Home at the minimum.
    SetPos(pos);
    Send(TB_POSCHANGED);
    e->accept();
}

void CThemeSlider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const WinRect c = ClientRect(this);
    if (m_nBackKind == 1) {
        if (m_nCorner > 0)
            DrawRoundRect(p, m_nBorderWidth, m_crFill, m_crLight, m_nCorner, c);
        else
            DrawBevelRect(p, m_nBorderWidth, c, m_crFill, m_crLight, m_crDark);
    } else if (m_nBackKind == 2) {
        // A bitmap background is drawn nine-grid in mode 0, stretched in 1, tiled in 2 and aligned
        // by m_nAlignFlags otherwise; other background kinds draw nothing.
        switch (m_nBitmapMode) {
            case 0:
                DrawNineGrid(p, m_bmpBack, c);
                break;
            case 1:
                DrawStretchedBitmap(m_bmpBack, p, c);
                break;
            case 2:
                DrawPatternBitmap(c, m_bmpBack, p);
                break;
            default:
                DrawAlignedBitmap(p, m_bmpBack, m_nAlignFlags, c);
                break;
        }
    }
    // The focus rectangle sits just inside the border, and focusInEvent and focusOutEvent repaint
    // so it appears and disappears.
    if (hasFocus())
        DrawFocusRect(p, c.Inflate(-m_nBorderWidth, -m_nBorderWidth), 0x000000);
}

void CThemeSlider::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    update();
}

void CThemeSlider::focusOutEvent(QFocusEvent* e)
{
    QWidget::focusOutEvent(e);
    update();
}

}  // namespace lks::kit
