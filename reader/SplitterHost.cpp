/*
 * Lays out two frames side by side around a 4-pixel bar whose centre the left mouse button can
 * drag. The stored centre m_nBarX is clamped by ClampBar when the frames are placed and the bar is
 * painted, so a narrow window narrows the panel without losing the saved place. Left presses and
 * releases also reach the EPUB view, and a finished drag emits splitterMoved.
 */
#include "reader/SplitterHost.h"

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

#include "engines/epub/EpubCtrl.h"
#include "reader/SidePanel.h"
#include "reader/ViewCtrlDlg.h"

namespace lks::reader {

void CFillFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Every non-window child is stretched to the frame; a top-level window parented here keeps its
    // own geometry.
    for (QObject* o : children())
        if (auto* w = qobject_cast<QWidget*>(o); w && w->isWindow() == false)
            w->setGeometry(rect());
}

CSplitterHost::CSplitterHost(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    m_pLeft = new CFillFrame(this);
    m_pRight = new CFillFrame(this);
}

CTabCtrlDlg* CSplitterHost::SidePanel()
{
    // Built lazily on the first request and put into the left frame; later calls return the same
    // panel.
    if (!m_pPanel) {
        m_pPanel = new CTabCtrlDlg();
        AttachPane(m_pPanel, true);
    }
    return m_pPanel;
}

void CSplitterHost::AttachPane(QWidget* w, bool bLeft)
{
    QWidget* frame = bLeft ? m_pLeft : m_pRight;
    w->setParent(frame);
    w->setGeometry(frame->rect());
    w->show();
}

int CSplitterHost::ClampBar(int x, int width)
{
    // Width 1000 gives the range 205..410, so x 500 becomes 410; at width 700 the upper bound is
    // 110, and the outer max returns 205.
    return std::max(kPanelMinWidth, std::min(x, width - kViewMinWidth));
}

QRect CSplitterHost::BarRect() const
{
    return QRect(m_nBarX - 2, 0, 4, height());
}

void CSplitterHost::Place()
{
    const int x = ClampBar(m_nBarX, width());
    // The frames stop 2 pixels either side of the centre, leaving the 4-pixel bar; with the start
    // centre 206 the left frame is 204 wide.
    m_pLeft->setGeometry(0, 0, x - 2, height());
    m_pRight->setGeometry(x + 2, 0, std::max(0, width() - x - 2), height());
    update();
}

void CSplitterHost::MoveSplitter(int x)
{
    m_nBarX = ClampBar(x, width());
    Place();
}

void CSplitterHost::SetBarX(int x)
{
    // Only the lower bound here; Place applies the upper bound on each layout, so a wider window
    // shows the full saved place again.
    m_nBarX = std::max(int(kPanelMinWidth), x);
    Place();
}

void CSplitterHost::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The remembered place stays; a narrower window only shows it closer in.
    Place();
}

void CSplitterHost::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int x = ClampBar(m_nBarX, width());
    p.fillRect(x - 2, 0, 4, height(), QColor(211, 209, 204));
}

namespace {

// The EPUB control hears of every press and release on the splitter (call 28 with three empty
// texts): the page drops a selection the mouse was making.
void TellEpub(bool bRepaint)
{
    CViewCtrlDlg* view = CViewCtrlDlg::Instance();
    if (!view || !view->m_bDocumentOpen || view->m_bPdfActive)
        return;
    view->EpubCtrl()->SetGoToPageTexts(QString(), QString(), QString());
    if (bRepaint)
        view->EpubCtrl()->repaint();
}

}  // namespace

void CSplitterHost::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        TellEpub(false);
    if (event->button() == Qt::LeftButton &&
        BarRect().adjusted(-1, 0, 1, 0).contains(event->position().toPoint())) {
        m_bDragging = true;
        // While grabbed, move events keep coming even when the pointer leaves the widget.
        grabMouse(Qt::SizeHorCursor);
    }
}

void CSplitterHost::mouseMoveEvent(QMouseEvent* event)
{
    const int x = event->position().toPoint().x();
    if (m_bDragging)
        MoveSplitter(x);
    else
        setCursor(BarRect().adjusted(-1, 0, 1, 0).contains(event->position().toPoint())
                      ? Qt::SizeHorCursor
                      : Qt::ArrowCursor);
}

void CSplitterHost::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    TellEpub(true);
    if (window())
        window()->activateWindow();
    if (!m_bDragging)
        return;
    // The release point is clamped and stored first, so the signal carries the clamped centre.
    MoveSplitter(event->position().toPoint().x());
    m_bDragging = false;
    releaseMouse();
    emit splitterMoved(m_nBarX);
}

}  // namespace lks::reader
