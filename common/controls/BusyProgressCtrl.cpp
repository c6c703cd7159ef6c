/*
 * Drives a row of blocks lit up to a position. BusyStepper keeps the position arithmetic, and the
 * control owns one of them plus a QTimer whose timeout advances it and repaints. Settings arrive
 * through SendMessage, which maps message ids onto fields and recomputes block sizes when the
 * count or the gap changes. Painting fills the client area with the background, then fills each
 * lit block; the lit test scales the position by the range width and the block count. While system
 * colours are on, the background follows the palette's Button colour.
 */
#include "common/controls/BusyProgressCtrl.h"

#include <QApplication>
#include <QPainter>
#include <cmath>

#include "common/controls/KitResources.h"
#include "common/controls/ThemeDraw.h"

namespace lks::kit {

void BusyStepper::Advance()
{
    // Only busy mode turns at the ends of the span; progress mode just adds the direction. The
    // span is the block count for kind 1, spanBlocks for kind 2 and 0 otherwise.
    if (mode == 1) {
        const int span = spanKind == 1 ? blocks : spanKind == 2 ? spanBlocks : 0;
        switch (motion) {
            case 1:
                // Bounce, 10 blocks: at 9 the direction becomes -1, so the next position is 8; at
                // 0 it becomes +1 again.
                if (position >= span - 1)
                    direction = -1;
                if (position <= 0)
                    direction = 1;
                break;
            case 2:
                // Wrap: setting -1 at the last block makes the step below land on 0.
                if (position == span - 1)
                    position = -1;
                break;
            case 4:
                // Reverse: jumping to span at 0 makes the step below, with direction -1, land on
                // span - 1.
                if (position == 0)
                    position = span;
                break;
            default:
                break;
        }
    }
    position += direction;
}

void BusyStepper::Restart()
{
    if (mode == 1) {
        // Reverse starts from the top end. With kind 2 and factor 5 on 10 blocks it starts at 50;
        // the first Advance steps it to 49.
        position = motion == 4 ? (spanKind == 2 ? spanFactor * blocks : blocks) : 0;
        direction = motion == 4 ? -1 : 1;
    } else if (mode == 2) {
        position = 0;
        direction = 1;
    }
}

CKCBusyProgressCtrl::CKCBusyProgressCtrl(QWidget* parent) : QWidget(parent)
{
    m_crBack = RefFromColor(QApplication::palette().color(QPalette::Button));
    // Stepping runs on a GUI-thread timer: nothing outlives the control.
    m_timer.setParent(this);
    connect(&m_timer, &QTimer::timeout, this, &CKCBusyProgressCtrl::StepOnce);
}

CKCBusyProgressCtrl::~CKCBusyProgressCtrl()
{
    m_timer.stop();
}

bool CKCBusyProgressCtrl::Create(unsigned style, const WinRect& rect, QWidget* parent, int id)
{
    PlaceControl(this, style, rect, parent, id);
    RecalcBlocks();
    return true;
}

void CKCBusyProgressCtrl::RecalcBlocks()
{
    if (m_rcClient.IsEmpty())
        m_rcClient = ClientRect(this);
    // A block count of zero or less is taken as 1, so the division never divides by zero.
    const int blocks = m_step.blocks > 0 ? m_step.blocks : 1;
    // Each block gets an equal share of the width left after one gap per block. A width of 109
    // with 10 blocks and gap 1 gives (109 - 10) / 10 = 9.9.
    m_dBlockWidth = double(m_rcClient.Width() - blocks * m_nGap) / blocks;
    m_dBlockHeight = m_rcClient.Height();
}

void CKCBusyProgressCtrl::StartStepping()
{
    if (m_step.mode != 1)
        return;
    // One timer: a second start replaces the stepping that ran.
    m_timer.stop();
    // The interval is held to at least 1 ms.
    m_timer.start(std::max(1, m_nInterval));
}

void CKCBusyProgressCtrl::StopStepping()
{
    m_timer.stop();
}

void CKCBusyProgressCtrl::StepOnce()
{
    m_step.Advance();
    update();
}

int CKCBusyProgressCtrl::SendMessage(int message, quintptr wParam, qintptr lParam)
{
    const int w = int(wParam);
    switch (message) {
        case UM_BUSY_BLOCKS:
            m_step.blocks = w;
            RecalcBlocks();
            update();
            break;
        case UM_BUSY_POS:
            m_step.position = w;
            update();
            break;
        case UM_BUSY_GAP:
            m_nGap = w;
            RecalcBlocks();
            update();
            break;
        case UM_BUSY_INTERVAL:
            m_nInterval = w;
            // A stopped timer only stores the interval; the next StartStepping uses it.
            if (m_timer.isActive())
                m_timer.setInterval(std::max(1, w));
            break;
        case UM_BUSY_RANGE:
            m_nLow = w;
            // The low end comes from wParam and the high end from lParam.
            m_nHigh = int(lParam);
            break;
        case UM_BUSY_MODE:
            StopStepping();
            // The new mode is taken only while the current one is 1 or 2. Progress mode is forced
            // to count forward.
            if (m_step.mode == 1 || m_step.mode == 2) {
                m_step.mode = w;
                if (w == 2)
                    m_step.direction = 1;
            }
            break;
        case UM_BUSY_START:
            StartStepping();
            break;
        case UM_BUSY_STOP:
            StopStepping();
            break;
        case UM_BUSY_STEP:
            m_step.Advance();
            update();
            break;
        case UM_BUSY_MOTION:
            m_step.motion = w;
            if (m_step.mode == 1) {
                // Wrap always steps forward, and reverse always steps backward.
                if (w == 2)
                    m_step.direction = 1;
                else if (w == 4)
                    m_step.direction = -1;
            }
            break;
        case UM_BUSY_SPAN_KIND:
            if (m_step.mode == 1) {
                m_step.spanKind = w;
                // With kind 2 the span is recomputed from the factor and the current block count
                // before Restart puts the position at its start.
                if (w == 2)
                    m_step.spanBlocks = m_step.spanFactor * m_step.blocks;
                m_step.Restart();
            }
            break;
        case UM_BUSY_SPAN:
            m_step.spanFactor = w;
            if (m_step.mode == 1) {
                if (m_step.spanKind == 2)
                    m_step.spanBlocks = m_step.blocks * m_step.spanFactor;
                m_step.Restart();
            }
            break;
        case UM_BUSY_BKCOLOR:
            m_crBack = COLORREF(wParam);
            update();
            break;
        case UM_BUSY_FILLCOLOR:
            m_crFill = COLORREF(wParam);
            update();
            break;
        case UM_BUSY_EDGECOLOR:
            m_crEdge = COLORREF(wParam);
            update();
            break;
        case UM_BUSY_HIFILLCOLOR:
            m_crHiFill = COLORREF(wParam);
            update();
            break;
        case UM_BUSY_HIEDGECOLOR:
            m_crHiEdge = COLORREF(wParam);
            update();
            break;
        case UM_BUSY_RECALC:
            RecalcBlocks();
            break;
        case UM_BUSY_RESTART:
            m_step.Restart();
            break;
        case UM_BUSY_SYSCOLOR:
            m_bSysColor = wParam != 0;
            // Turning system colours off keeps the current background until a BKCOLOR message
            // changes it.
            if (m_bSysColor)
                m_crBack = RefFromColor(QApplication::palette().color(QPalette::Button));
            update();
            break;
        default:
            break;
    }
    return 0;
}

bool CKCBusyProgressCtrl::IsBlockLit(int i) const
{
    const int range = m_nHigh - m_nLow;
    if (range == 0)
        return false;
    // Position 35 in a range of 100 on 10 blocks gives trunc(3.5) - 1 = 2, so blocks 0 to 2 are
    // lit. A zero or negative position lights nothing, and so does an empty range.
    const int lastLit = int(std::trunc(double(m_step.position) / range * m_step.blocks)) - 1;
    return i <= lastLit;
}

QRect CKCBusyProgressCtrl::BlockRect(int i) const
{
    // Block 2 with gap 1 and width 9.9 starts at x = 21.8. That gives l = 21 and r = int(31.7) =
    // 31, so the rect is {21, 0, 32, height}.
    const double x = i * (m_nGap + m_dBlockWidth);
    const int l = int(x), r = int(x + m_dBlockWidth);
    return ToQRect({l, 0, r + 1, int(m_dBlockHeight)});
}

void CKCBusyProgressCtrl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_rcClient.IsEmpty())
        m_rcClient = ClientRect(this);
    FillSolid(p, m_rcClient, m_crBack);
    for (int i = 0; i < m_step.blocks; ++i) {
        // Only lit blocks are drawn over the background fill.
        if (IsBlockLit(i))
            FillSolid(p, FromQRect(BlockRect(i)), m_crHiFill);
    }
}

void CKCBusyProgressCtrl::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Only the client rect is refreshed here; block sizes stay as they were until RecalcBlocks
    // runs.
    m_rcClient = ClientRect(this);
}

void CKCBusyProgressCtrl::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    // A palette change re-reads the Button colour only while system colours are on.
    if (e->type() == QEvent::PaletteChange && m_bSysColor) {
        m_crBack = RefFromColor(QApplication::palette().color(QPalette::Button));
        update();
    }
}

}  // namespace lks::kit
