#pragma once

#include <QWidget>

#include "common/controls/WinGeom.h"

namespace lks::kit {

// Size limits a tracker clamps to.
struct SizeLimits {
    int minW = 50, minH = 50, maxW = 4000, maxH = 4000;
};

// Border zone of a point against a window rectangle (inclusive ranges, corners first):
// 0 none, 1 left, 2 top, 3 right, 4 bottom, 5 top-left, 6 top-right, 7 bottom-left,
// 8 bottom-right.
int HitTestRect(const WinRect& w, int x, int y, int border);
// The window edges a hit code moves, and the cursor shown over it (the arrow for 0).
Qt::Edges HitEdges(int hit);
Qt::CursorShape HitCursor(int hit);
// The dragged rectangle for a hit code, start point and current point.
WinRect CalcTrackRect(const WinRect& w, int hit, int startX, int startY, int x, int y,
                      const SizeLimits& limits);

// A press on a window's caption that may become a move: the window system's move starts only
// once the mouse has gone past the drag distance with the button held, so a double click still
// reaches the window (a window manager that took the move at the press would take the second
// click too).
class CDeferredMove {
public:
    void Press(const QPoint& global)
    {
        m_ptPress = global;
        m_bPending = true;
    }
    void Cancel() { m_bPending = false; }
    // A mouse move: true when it started the move (the event is used up).
    bool Move(QWidget* window, const QPoint& global, Qt::MouseButtons buttons);

private:
    bool m_bPending = false;
    QPoint m_ptPress;
};

// See-through pop-up showing the new outline as a dotted frame while a border is dragged.
class CDlgResizeWnd : public QWidget {
    Q_OBJECT
public:
    explicit CDlgResizeWnd(QWidget* owner, int border = 7);

    void BeginTrack(QWidget* parent, int x, int y);
    void TrackTo(QWidget* parent, int x, int y);
    WinRect EndTrack(QWidget* parent, int x, int y);
    WinRect CalcTrack(QWidget* parent, int x, int y) const;

    int m_nStartX = 0;
    int m_nStartY = 0;
    int m_nHit = 0;
    int m_nBorder = 7;
    SizeLimits m_limits;

protected:
    void paintEvent(QPaintEvent*) override;
};

// The main window's tracker, and the whole border resize of a frameless window: the window
// system's own resize when it agrees (startSystemResize), else this tracker, with the window's
// limits enforced either way (the window's minimum and maximum sizes are set from them).
//
//   m_pResize = new CMyDlgResizeWnd(this, 7);
//   m_pResize->m_limits = {700, 500, 4000, 4000};
//   mousePressEvent:   if (m_pResize->Press(this, zone, e->globalPosition().toPoint())) return;
//   mouseMoveEvent:    if (m_pResize->Move(this, e->globalPosition().toPoint())) return;
//   mouseReleaseEvent: if (m_pResize->Release(this, e->globalPosition().toPoint())) return;
class CMyDlgResizeWnd : public CDlgResizeWnd {
    Q_OBJECT
public:
    using CDlgResizeWnd::CDlgResizeWnd;

    // Starts a resize from border zone `zone` (1-8) at a screen point; false for zone 0.
    bool Press(QWidget* window, int zone, const QPoint& global);
    // While our own tracking runs: follow the pointer (true when the move was ours).
    bool Move(QWidget* window, const QPoint& global);
    // Ends our own tracking and applies the rectangle (true when the release was ours).
    bool Release(QWidget* window, const QPoint& global);
    bool IsTracking() const { return m_bTracking; }
    // Where a window system resize would have gone; tests force the kit's own tracker.
    bool m_bTrySystemResize = true;

private:
    bool m_bTracking = false;
};

}  // namespace lks::kit
