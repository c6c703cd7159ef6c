#include "common/controls/PageComing.h"

#include <QPainter>
#include <QPen>
#include <algorithm>

namespace lks::kit {

void DrawPageComing(QPainter& p, const QRect& page, const QColor& paper)
{
    p.save();
    p.fillRect(page, paper);
    // Darker than the paper on a light page, lighter on a dark one: quiet either way.
    const QColor ink = paper.lightness() > 96 ? paper.darker(135) : paper.lighter(170);
    p.setPen(QPen(ink, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(page.adjusted(0, 0, -1, -1));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    const int side = std::min(page.width(), page.height());
    const int radius = std::max(2, side / 150), gap = std::max(6, side / 30);
    for (int i = -1; i <= 1; ++i)
        p.drawEllipse(page.center() + QPoint(i * gap, 0), radius, radius);
    p.restore();
}

}  // namespace lks::kit
