/*
 * Paints a flat progress bar. paintEvent lays the gradient over the whole client rectangle,
 * overpaints the part past the position in the remainder colour, then draws the one-pixel frame
 * last so it sits over both fills.
 */
#include "common/controls/SkinProgress.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "common/controls/ThemeDraw.h"

namespace lks::kit {

int CSkinProgress::PositionX(const WinRect& r, int low, int high, int pos)
{
    // An empty range would divide by zero, so the remainder then starts at the left edge.
    if (high == low)
        return r.left;
    const int p = std::clamp(pos, std::min(low, high), std::max(low, high));
    // With left 0, right 200, low 0, high 100 and pos 30, the result is trunc(30/100*200) = 60. A
    // reversed range of low 100 and high 0 gives trunc(-70/-100*200) = 140.
    return r.left + int(std::trunc(double(p - low) / double(high - low) * (r.right - r.left)));
}

void CSkinProgress::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const WinRect r = ClientRect(this);
    GradientFillRect(p, m_crStart, m_crEnd, r);
    const int x = PositionX(r, m_nLow, m_nHigh, m_nPos);
    if (x < r.right)
        FillSolid(p, {x, r.top, r.right, r.bottom}, m_crRemainder);
    FillSolid(p, {r.left, r.top, r.left + 1, r.bottom}, m_crFrame);
    FillSolid(p, {r.left, r.top, r.right, r.top + 1}, m_crFrame);
    FillSolid(p, {r.right - 1, r.top, r.right, r.bottom}, m_crFrame);
    FillSolid(p, {r.left, r.bottom - 1, r.right, r.bottom}, m_crFrame);
}

}  // namespace lks::kit
