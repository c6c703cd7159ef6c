#pragma once

#include <QColor>
#include <QRect>

class QPainter;

namespace lks::kit {

// A book page that is still being made: its paper, a frame and three quiet dots in the middle,
// so that it never passes for an empty page of the book.
void DrawPageComing(QPainter& p, const QRect& page, const QColor& paper);

}  // namespace lks::kit
