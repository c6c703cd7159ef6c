#pragma once

// Windows-style rectangles (right and bottom exclusive) and COLORREF colours. Every conversion
// to and from Qt goes through these helpers.

#include <QColor>
#include <QRect>

#include "common/controls/KitIds.h"

namespace lks::kit {

struct WinRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    constexpr int Width() const { return right - left; }
    constexpr int Height() const { return bottom - top; }
    constexpr bool IsEmpty() const { return right <= left || bottom <= top; }
    constexpr WinRect Offset(int dx, int dy) const
    {
        return {left + dx, top + dy, right + dx, bottom + dy};
    }
    constexpr WinRect Inflate(int dx, int dy) const
    {
        return {left - dx, top - dy, right + dx, bottom + dy};
    }
    constexpr bool operator==(const WinRect&) const = default;
};

// QRect's right()/bottom() are inclusive; these two functions are the only place that knows.
inline QRect ToQRect(const WinRect& r)
{
    return QRect(r.left, r.top, r.Width(), r.Height());
}
inline WinRect FromQRect(const QRect& r)
{
    return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

// 0x00BBGGRR.
inline QColor ColorFromRef(COLORREF c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}
inline COLORREF RefFromColor(const QColor& c)
{
    return COLORREF(c.red()) | (COLORREF(c.green()) << 8) | (COLORREF(c.blue()) << 16);
}
inline constexpr COLORREF Rgb(int r, int g, int b)
{
    return COLORREF(r & 0xFF) | (COLORREF(g & 0xFF) << 8) | (COLORREF(b & 0xFF) << 16);
}

}  // namespace lks::kit
