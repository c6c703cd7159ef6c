/*
 * Free functions sort a point near a window's frame into zones 0 to 8: 0 for none, 1 to 4 for the
 * left, top, right and bottom edges, and 5 to 8 for the corners. Other functions map a zone to Qt
 * edges, a cursor and a resized rectangle. CDlgResizeWnd is a frameless, click-through overlay
 * that outlines the rectangle being tracked: BeginTrack, then TrackTo on each move, then EndTrack,
 * which hides it and returns the result. CMyDlgResizeWnd's Press, Move and Release try the
 * platform's own resize first and fall back to the overlay under a mouse grab. CDeferredMove
 * starts a system move once a drag passes the start distance.
 */
#include "common/controls/DlgResizeWnd.h"

#include <QApplication>
#include <QWindow>
#include <algorithm>

#include <QPainter>

#include "common/controls/ThemeDraw.h"

namespace lks::kit {

int HitTestRect(const WinRect& w, int x, int y, int c)
{
    const bool nearL = w.left <= x && x <= w.left + c;
    const bool nearR = w.right - c <= x && x <= w.right;
    const bool nearT = w.top <= y && y <= w.top + c;
    const bool nearB = w.bottom - c <= y && y <= w.bottom;
    // Corners are tested before edges, so a point near two edges counts as a corner. For
    // {100,100,500,400} with c = 4, the point (102,398) is near the left and the bottom, giving 7.
    if (nearL && nearT)
        return 5;
    if (nearR && nearT)
        return 6;
    if (nearL && nearB)
        return 7;
    if (nearR && nearB)
        return 8;
    if (nearL)
        return 1;
    if (nearT)
        return 2;
    if (nearR)
        return 3;
    if (nearB)
        return 4;
    return 0;
}

Qt::Edges HitEdges(int hit)
{
    static const Qt::Edges kEdges[] = {{},
                                       Qt::LeftEdge,
                                       Qt::TopEdge,
                                       Qt::RightEdge,
                                       Qt::BottomEdge,
                                       Qt::TopEdge | Qt::LeftEdge,
                                       Qt::TopEdge | Qt::RightEdge,
                                       Qt::BottomEdge | Qt::LeftEdge,
                                       Qt::BottomEdge | Qt::RightEdge};
    // A zone outside 0 to 8 maps to no edges.
    return hit >= 0 && hit <= 8 ? kEdges[hit] : Qt::Edges();
}

Qt::CursorShape HitCursor(int hit)
{
    // The top-left and bottom-right corners share the forward diagonal cursor, and the other two
    // corners share the backward one.
    static const Qt::CursorShape kShapes[] = {
        Qt::ArrowCursor,     Qt::SizeHorCursor,   Qt::SizeVerCursor,
        Qt::SizeHorCursor,   Qt::SizeVerCursor,   Qt::SizeFDiagCursor,
        Qt::SizeBDiagCursor, Qt::SizeBDiagCursor, Qt::SizeFDiagCursor};
    return hit >= 0 && hit <= 8 ? kShapes[hit] : Qt::ArrowCursor;
}

WinRect CalcTrackRect(const WinRect& w, int hit, int sx, int sy, int x, int y,
                      const SizeLimits& lim)
{
    WinRect r = w;
    if (hit == 1 || hit == 5 || hit == 7) {
        // Each moved edge shifts by the pointer's travel since the press, then is clamped so the
        // size stays within the limits while the opposite edge holds. Left at 100, right at 500, a
        // press at 100 and the pointer at 450 with minW 200: left becomes 450, giving width 50, so
        // it is pulled back to 300.
        r.left = x + r.left - sx;
        if (r.right - r.left < lim.minW)
            r.left = r.right - lim.minW;
        if (r.right - r.left > lim.maxW)
            r.left = r.right - lim.maxW;
    }
    if (hit == 2 || hit == 5 || hit == 6) {
        r.top = y + r.top - sy;
        if (r.bottom - r.top < lim.minH)
            r.top = r.bottom - lim.minH;
        if (r.bottom - r.top > lim.maxH)
            r.top = r.bottom - lim.maxH;
    }
    if (hit == 3 || hit == 6 || hit == 8) {
        r.right = x + r.right - sx;
        if (r.right - r.left < lim.minW)
            r.right = r.left + lim.minW;
        if (r.right - r.left > lim.maxW)
            r.right = r.left + lim.maxW;
    }
    if (hit == 4 || hit == 7 || hit == 8) {
        r.bottom = y + r.bottom - sy;
        if (r.bottom - r.top < lim.minH)
            r.bottom = r.top + lim.minH;
        if (r.bottom - r.top > lim.maxH)
            r.bottom = r.top + lim.maxH;
    }
    return r;
}

CDlgResizeWnd::CDlgResizeWnd(QWidget* owner, int border)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_nBorder(border)
{
    // A translucent overlay that ignores the mouse never takes the pointer from the window being
    // resized.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(0, 0, 10, 10);
    hide();
}

static WinRect WindowRect(QWidget* w)
{
    return w ? FromQRect(w->frameGeometry()) : WinRect{};
}

void CDlgResizeWnd::BeginTrack(QWidget* parent, int x, int y)
{
    m_nStartX = x;
    m_nStartY = y;
    // The zone is found from the window's frame rectangle at the press point.
    m_nHit = HitTestRect(WindowRect(parent), x, y, m_nBorder);
    setGeometry(ToQRect(WindowRect(parent)));
    show();
    update();
}

WinRect CDlgResizeWnd::CalcTrack(QWidget* parent, int x, int y) const
{
    // The window keeps its geometry until Release, so the rectangle passed in stays the one
    // tracking began from.
    return CalcTrackRect(WindowRect(parent), m_nHit, m_nStartX, m_nStartY, x, y, m_limits);
}

void CDlgResizeWnd::TrackTo(QWidget* parent, int x, int y)
{
    setGeometry(ToQRect(CalcTrack(parent, x, y)));
    update();
}

WinRect CDlgResizeWnd::EndTrack(QWidget* parent, int x, int y)
{
    const WinRect r = CalcTrack(parent, x, y);
    hide();
    return r;
}

void CDlgResizeWnd::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const WinRect r{0, 0, width() - 1, height() - 1};
    // The white border is drawn first, and the dotted dark outline goes over it so the frame shows
    // on any background.
    DrawBorder(p, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, r);
    QPen dotted(ColorFromRef(0x323232), 1, Qt::DotLine);
    p.setPen(dotted);
    p.drawRect(ToQRect(r));  // a one-pixel outline reaches r.right and r.bottom, as above
}

bool CMyDlgResizeWnd::Press(QWidget* window, int zone, const QPoint& global)
{
    if (!window || zone < 1 || zone > 8)
        return false;
    // Setting the limits on the window also bounds a system-driven resize.
    window->setMinimumSize(m_limits.minW, m_limits.minH);
    window->setMaximumSize(m_limits.maxW, m_limits.maxH);
    if (m_bTrySystemResize && window->windowHandle() &&
        window->windowHandle()->startSystemResize(HitEdges(zone)))
        return true;
    // Refused (many X11 window managers, offscreen): our own tracker does it.
    BeginTrack(window, global.x(), global.y());
    // The zone the caller gives overrides the one BeginTrack found by hit-testing.
    m_nHit = zone;
    m_bTracking = true;
    // The grab sends moves and the release to the window even when the pointer leaves it.
    window->grabMouse();
    return true;
}

bool CMyDlgResizeWnd::Move(QWidget* window, const QPoint& global)
{
    if (!m_bTracking)
        return false;
    TrackTo(window, global.x(), global.y());
    return true;
}

bool CMyDlgResizeWnd::Release(QWidget* window, const QPoint& global)
{
    if (!m_bTracking)
        return false;
    m_bTracking = false;
    window->releaseMouse();
    const WinRect r = EndTrack(window, global.x(), global.y());
    // The clamp keeps the final size within the limits even if the tracked rectangle fell outside
    // them.
    const int w = std::clamp(r.Width(), m_limits.minW, m_limits.maxW);
    const int h = std::clamp(r.Height(), m_limits.minH, m_limits.maxH);
    // The frame rectangle is tracked; the client keeps the frame's margins (none when frameless).
    const QRect frame = window->frameGeometry(), client = window->geometry();
    // A frame at (100,100) with its client at (108,131) puts the client 8 and 31 pixels in. A
    // frame 16 pixels wider than the client takes 16 off w.
    window->setGeometry(r.left + (client.x() - frame.x()), r.top + (client.y() - frame.y()),
                        w - (frame.width() - client.width()), h - (frame.height() - client.height()));
    return true;
}

bool CDeferredMove::Move(QWidget* window, const QPoint& global, Qt::MouseButtons buttons)
{
    // Without the left button nothing is pending any more, so a later move won't start a drag from
    // a stale press.
    if (!(buttons & Qt::LeftButton)) {
        m_bPending = false;
        return false;
    }
    // The move starts only while pending and once the pointer is at least the start-drag distance
    // (Manhattan length) from m_ptPress.
    if (!m_bPending || !window->windowHandle() ||
        (global - m_ptPress).manhattanLength() < QApplication::startDragDistance())
        return false;
    // Clearing pending makes the system move start only once for each press.
    m_bPending = false;
    window->windowHandle()->startSystemMove();
    return true;
}

}  // namespace lks::kit
