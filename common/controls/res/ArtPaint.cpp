// The shapes shared by every generator of the artwork.
#include "common/controls/res/ArtPaint.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace lks::art {

// Sizes are set in pixels rather than points, so a glyph or label painted at a given px has the
// same height whatever the screen resolution.
QFont Font(int px, bool bold)
{
    QFont f(QStringLiteral("NanumGothic"));
    f.setPixelSize(px);
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

QImage Canvas(int w, int h, const QColor& fill, bool alpha)
{
    // Only alpha=true keeps transparency; the default RGB32 canvas is opaque, so any alpha in the
    // fill colour is lost. RoundMark, AppIcon and ReaderIcon ask for alpha because their corners
    // must stay clear.
    QImage img(w, h, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    img.fill(fill);
    return img;
}

void Smooth(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
}

// ---- glyphs: simple line icons in a square ----
void Glyph(QPainter& p, const QString& g, const QRectF& r, const QColor& c)
{
    // Everything set below (pen, brush, font, hints) is undone by the matching restore, so callers
    // such as BandTextButton can go on using their own pen after the glyph.
    p.save();
    Smooth(p);
    // The glyph lives in the largest square centred in r: P maps -1..1 onto that square. Example:
    // r 20x14 gives s = 14, so P(1, 0) lies 7 px right of the centre.
    const double s = std::min(r.width(), r.height());
    const QPointF o = r.center();
    auto P = [&](double x, double y) { return QPointF(o.x() + x * s / 2, o.y() + y * s / 2); };
    // Stroke width scales with the square but never drops below one pixel: s = 22 gives 2, while s
    // = 8 gives 0.73 and is raised to 1.
    QPen pen(c, std::max(1.0, s / 11.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    // Shapes are outlines unless a branch sets its own brush. An unknown name matches no branch
    // and draws nothing.
    p.setBrush(Qt::NoBrush);
    if (g == "list") {
        for (int i = -1; i <= 1; ++i) {
            p.drawLine(P(-0.45, i * 0.45), P(-0.3, i * 0.45));
            p.drawLine(P(-0.1, i * 0.45), P(0.6, i * 0.45));
        }
    } else if (g == "shelf") {
        p.drawRect(QRectF(P(-0.6, -0.6), P(-0.1, -0.1)));
        p.drawRect(QRectF(P(0.1, -0.6), P(0.6, -0.1)));
        p.drawRect(QRectF(P(-0.6, 0.1), P(-0.1, 0.6)));
        p.drawRect(QRectF(P(0.1, 0.1), P(0.6, 0.6)));
    } else if (g == "book") {
        QPainterPath path(P(0, -0.45));
        path.quadTo(P(-0.35, -0.6), P(-0.7, -0.45));
        path.lineTo(P(-0.7, 0.55));
        path.quadTo(P(-0.35, 0.4), P(0, 0.55));
        path.quadTo(P(0.35, 0.4), P(0.7, 0.55));
        path.lineTo(P(0.7, -0.45));
        path.quadTo(P(0.35, -0.6), P(0, -0.45));
        path.lineTo(P(0, 0.55));
        p.drawPath(path);
    } else if (g == "folder") {
        QPainterPath path(P(-0.7, -0.45));
        path.lineTo(P(-0.25, -0.45));
        path.lineTo(P(-0.1, -0.28));
        path.lineTo(P(0.7, -0.28));
        path.lineTo(P(0.7, 0.5));
        path.lineTo(P(-0.7, 0.5));
        path.closeSubpath();
        p.drawPath(path);
    } else if (g == "search") {
        p.drawEllipse(QRectF(P(-0.7, -0.7), P(0.25, 0.25)));
        // The handle is drawn 1.4 times as thick as the lens, e.g. 2 px becomes 2.8 px.
        pen.setWidthF(pen.widthF() * 1.4);
        p.setPen(pen);
        p.drawLine(P(0.2, 0.2), P(0.7, 0.7));
    } else if (g == "clear" || g == "close") {
        p.drawLine(P(-0.6, -0.6), P(0.6, 0.6));
        p.drawLine(P(-0.6, 0.6), P(0.6, -0.6));
    } else if (g == "min") {
        p.drawLine(P(-0.7, 0.6), P(0.7, 0.6));
    } else if (g == "max") {
        p.drawRect(QRectF(P(-0.7, -0.7), P(0.7, 0.7)));
        p.drawLine(P(-0.7, -0.5), P(0.7, -0.5));
    } else if (g == "restore") {
        p.drawRect(QRectF(P(-0.75, -0.3), P(0.35, 0.75)));
        p.drawLine(P(-0.35, -0.75), P(0.75, -0.75));
        p.drawLine(P(0.75, -0.75), P(0.75, 0.3));
    } else if (g == "chevron-left") {
        p.drawPolyline(QPolygonF({P(0.3, -0.6), P(-0.3, 0), P(0.3, 0.6)}));
    } else if (g == "chevron-right") {
        p.drawPolyline(QPolygonF({P(-0.3, -0.6), P(0.3, 0), P(-0.3, 0.6)}));
    } else if (g == "chevron-down") {
        p.drawPolyline(QPolygonF({P(-0.6, -0.25), P(0, 0.35), P(0.6, -0.25)}));
    } else if (g == "plus") {
        p.drawLine(P(-0.65, 0), P(0.65, 0));
        p.drawLine(P(0, -0.65), P(0, 0.65));
    } else if (g == "minus") {
        p.drawLine(P(-0.65, 0), P(0.65, 0));
    } else if (g == "refresh") {
        // Arc angles are in sixteenths of a degree: the arc starts at 60° and sweeps 280°, leaving
        // an 80° gap at the upper right where the arrowhead sits.
        p.drawArc(QRectF(P(-0.65, -0.65), P(0.65, 0.65)), 60 * 16, 280 * 16);
        // The arrowhead is a solid triangle: brush in the glyph colour and no pen, so it has no
        // rounded outline.
        p.setBrush(c);
        p.setPen(Qt::NoPen);
        p.drawPolygon(QPolygonF({P(0.15, -0.95), P(0.75, -0.6), P(0.15, -0.25)}));
    } else if (g == "library") {
        p.drawPolyline(QPolygonF({P(-0.75, -0.05), P(0, -0.7), P(0.75, -0.05)}));
        p.drawPolyline(QPolygonF({P(-0.5, -0.25), P(-0.5, 0.65), P(0.5, 0.65), P(0.5, -0.25)}));
    } else if (g == "review") {
        p.drawPolyline(QPolygonF({P(-0.55, 0.65), P(-0.6, 0.3), P(0.35, -0.65), P(0.65, -0.35),
                                  P(-0.3, 0.6), P(-0.55, 0.65)}));
    } else if (g == "bookmark") {
        p.drawPolygon(
            QPolygonF({P(-0.45, -0.7), P(0.45, -0.7), P(0.45, 0.7), P(0, 0.3), P(-0.45, 0.7)}));
    } else if (g == "layout") {
        p.drawRect(QRectF(P(-0.75, -0.6), P(-0.05, 0.6)));
        p.drawRect(QRectF(P(0.05, -0.6), P(0.75, 0.6)));
    } else if (g == "hand") {
        for (int i = 0; i < 4; ++i) {
            // Fingers stand at x = -0.45, -0.17, 0.11 and 0.39. The outer two reach only to -0.35,
            // the inner two to -0.6.
            const double x = -0.45 + i * 0.28;
            p.drawLine(P(x, 0.05), P(x, i == 0 || i == 3 ? -0.35 : -0.6));
        }
        // A 180° sweep starting at 180° is the lower half of the ellipse, which forms the palm
        // under the fingers.
        p.drawArc(QRectF(P(-0.6, -0.3), P(0.5, 0.7)), 180 * 16, 180 * 16);
    } else if (g == "textsel") {
        p.drawLine(P(0, -0.65), P(0, 0.65));
        p.drawLine(P(-0.3, -0.7), P(0.3, -0.7));
        p.drawLine(P(-0.3, 0.7), P(0.3, 0.7));
    } else if (g == "share") {
        // The brush fills the three dots, each of radius s * 0.1, i.e. 0.2 in glyph units. The
        // connecting lines are strokes and ignore the brush.
        p.setBrush(c);
        p.drawEllipse(P(0.5, -0.5), s * 0.1, s * 0.1);
        p.drawEllipse(P(-0.5, 0), s * 0.1, s * 0.1);
        p.drawEllipse(P(0.5, 0.5), s * 0.1, s * 0.1);
        p.drawLine(P(-0.5, 0), P(0.5, -0.5));
        p.drawLine(P(-0.5, 0), P(0.5, 0.5));
    } else if (g == "note") {
        p.drawPolygon(
            QPolygonF({P(-0.6, -0.6), P(0.6, -0.6), P(0.6, 0.2), P(0.2, 0.6), P(-0.6, 0.6)}));
        p.drawLine(P(-0.3, -0.25), P(0.3, -0.25));
        p.drawLine(P(-0.3, 0.05), P(0.1, 0.05));
    } else if (g == "highlight") {
        p.drawPolygon(QPolygonF({P(-0.2, 0.3), P(0.45, -0.65), P(0.7, -0.45), P(0.05, 0.5)}));
        // The marker swath uses the glyph colour at alpha 140 and width s / 6. Flat caps stop it
        // exactly at its end points.
        QPen thick(QColor(c.red(), c.green(), c.blue(), 140), s / 6.0, Qt::SolidLine, Qt::FlatCap);
        p.setPen(thick);
        p.drawLine(P(-0.75, 0.7), P(0.2, 0.7));
    } else if (g == "zoomin" || g == "zoomout") {
        p.drawEllipse(QRectF(P(-0.7, -0.7), P(0.3, 0.3)));
        p.drawLine(P(0.25, 0.25), P(0.7, 0.7));
        p.drawLine(P(-0.42, -0.2), P(0.02, -0.2));
        // Both zoom glyphs share the lens, the handle and the horizontal bar; only "zoomin" adds
        // the vertical bar that turns the minus into a plus.
        if (g == "zoomin")
            p.drawLine(P(-0.2, -0.42), P(-0.2, 0.02));
    } else if (g == "fitwidth") {
        p.drawLine(P(-0.75, 0), P(0.75, 0));
        p.drawPolyline(QPolygonF({P(-0.45, -0.3), P(-0.75, 0), P(-0.45, 0.3)}));
        p.drawPolyline(QPolygonF({P(0.45, -0.3), P(0.75, 0), P(0.45, 0.3)}));
        p.drawLine(P(-0.75, -0.65), P(-0.75, 0.65));
        p.drawLine(P(0.75, -0.65), P(0.75, 0.65));
    } else if (g == "fitpage") {
        p.drawRect(QRectF(P(-0.5, -0.7), P(0.5, 0.7)));
        p.drawLine(P(-0.25, -0.3), P(0.25, -0.3));
        p.drawLine(P(-0.25, 0), P(0.25, 0));
        p.drawLine(P(-0.25, 0.3), P(0.1, 0.3));
    } else if (g == "goto") {
        p.drawRect(QRectF(P(-0.6, -0.7), P(0.35, 0.7)));
        p.drawLine(P(-0.1, 0), P(0.75, 0));
        p.drawPolyline(QPolygonF({P(0.45, -0.3), P(0.75, 0), P(0.45, 0.3)}));
    } else if (g == "font") {
        // This glyph is a letter, not strokes. The pixel size is truncated to an int, and
        // setPen(c) replaces the round-cap line pen with a plain pen in the same colour.
        p.setFont(Font(int(s * 0.95), true));
        p.setPen(c);
        p.drawText(r, Qt::AlignCenter, QStringLiteral("가"));
    } else if (g == "underline") {
        p.setFont(Font(int(s * 0.8), true));
        p.setPen(c);
        // The letter is raised by s * 0.1 to clear the underline at y = 0.75. The line pen is then
        // put back for the stroke.
        p.drawText(r.adjusted(0, -s * 0.1, 0, -s * 0.1), Qt::AlignCenter, QStringLiteral("U"));
        p.setPen(pen);
        p.drawLine(P(-0.5, 0.75), P(0.5, 0.75));
    } else if (g == "download") {
        p.drawLine(P(0, -0.6), P(0, 0.35));
        p.drawPolyline(QPolygonF({P(-0.4, 0), P(0, 0.4), P(0.4, 0)}));
        p.drawLine(P(-0.55, 0.65), P(0.55, 0.65));
    } else if (g == "open") {
        // The folder's back is an open polyline; the front flap below is a closed polygon drawn
        // over it. With no brush set, both stay outlined.
        p.drawPolyline(QPolygonF({P(-0.7, 0.6), P(-0.7, -0.55), P(-0.2, -0.55), P(-0.05, -0.35),
                                  P(0.55, -0.35), P(0.55, -0.1)}));
        p.drawPolygon(QPolygonF({P(-0.7, 0.6), P(-0.4, -0.05), P(0.8, -0.05), P(0.5, 0.6)}));
    }
    p.restore();
}

// A strip of equal frames painted by f(painter, frame rectangle, state).
QImage Strip(int frames, int w, int h, const QColor& bg,
             const std::function<void(QPainter&, const QRect&, State)>& f,
             const std::vector<State>& order)
{
    // The strip is frames * w wide: frames = 4 and w = 24 give 96 px. Frame i occupies x from i *
    // w to i * w + w - 1.
    QImage img = Canvas(frames * w, h, bg);
    QPainter p(&img);
    for (int i = 0; i < frames; ++i) {
        p.save();
        // The clip keeps each frame's drawing inside its own cell, and save/restore resets pen,
        // brush and hints before the next frame. order[i] chooses the state, so order must hold at
        // least frames entries.
        p.setClipRect(QRect(i * w, 0, w, h));
        f(p, QRect(i * w, 0, w, h), order[size_t(i)]);
        p.restore();
    }
    return img;
}

// Tool bar button: the glyph on the bar colour, a soft rounded plate on hover and press.
QImage ToolButton(int frames, int w, int h, const QString& glyph, const QColor& bg)
{
    // The lambda captures by reference, which holds because Strip calls it before returning.
    return Strip(frames, w, h, bg, [&](QPainter& p, const QRect& r, State s) {
        Smooth(p);
        if (s == Hover || s == Pressed) {
            p.setPen(Qt::NoPen);
            p.setBrush(s == Hover ? kHover : kPress);
            // The plate is inset 1.5 px, leaving a one-pixel margin of bar colour around it.
            p.drawRoundedRect(QRectF(r).adjusted(1.5, 1.5, -1.5, -1.5), 3, 3);
        }
        const QColor c = s == Disabled ? kInkFaint : s == Pressed ? kAccent : kInk;
        // The glyph square is 62% of the frame's shorter side, e.g. 13.64 px in a 24x22 frame.
        // Pressed frames shift it half a pixel down and right.
        const double g = std::min(r.width(), r.height()) * 0.62;
        QRectF gr(0, 0, g, g);
        gr.moveCenter(QRectF(r).center() + (s == Pressed ? QPointF(0.5, 0.5) : QPointF()));
        Glyph(p, glyph, gr, c);
    });
}

// Caption-band glyph button (minimise, maximise, restore, close).
QImage CaptionButton(int frames, int w, int h, const QString& glyph)
{
    return Strip(frames, w, h, kBand, [&](QPainter& p, const QRect& r, State s) {
        // Caption buttons draw no plate; only the glyph colour tells the states apart.
        const QColor c = s == Hover      ? kWhite
                         : s == Pressed  ? QColor(255, 120, 140)
                         : s == Disabled ? QColor(110, 110, 110)
                                         : QColor(200, 200, 204);
        Glyph(p, glyph, QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), c);
    });
}

// A text button on the caption band ("메뉴").
QImage BandTextButton(int frames, int w, int h, const QString& text)
{
    return Strip(frames, w, h, kBand, [&](QPainter& p, const QRect& r, State s) {
        Smooth(p);
        if (s == Hover || s == Pressed) {
            p.setPen(Qt::NoPen);
            p.setBrush(s == Hover ? kBandHover : kAccentDark);
            p.drawRoundedRect(QRectF(r).adjusted(0.5, 1.5, -0.5, -1.5), 3, 3);
        }
        p.setPen(s == Disabled ? QColor(110, 110, 110) : kWhite);
        p.setFont(Font(12, true));
        // The label keeps 18 px clear on the right for the chevron. The chevron's 7x7 square
        // starts 14 px left of the right edge and reuses the label pen's colour, so it greys out
        // with the text when disabled.
        p.drawText(QRect(r.x() + 4, r.y(), r.width() - 18, r.height()), Qt::AlignCenter, text);
        Glyph(p, QStringLiteral("chevron-down"), QRectF(r.right() - 14, r.center().y() - 3, 7, 7),
              p.pen().color());
    });
}

// Accent pill (store, sign-in).
QImage AccentButton(int frames, int w, int h, const QString& text, int px, const QColor& bg,
                    double radius)
{
    return Strip(frames, w, h, bg, [&](QPainter& p, const QRect& r, State s) {
        Smooth(p);
        p.setPen(Qt::NoPen);
        p.setBrush(s == Hover      ? kAccentHover
                   : s == Pressed  ? kAccentDark
                   : s == Disabled ? QColor(200, 200, 200)
                                   : kAccent);
        p.drawRoundedRect(QRectF(r).adjusted(1, 1, -1, -1), radius, radius);
        p.setPen(kWhite);
        p.setFont(Font(px, true));
        // The label moves 1 px down and right when pressed; the pill itself stays put.
        p.drawText(QRectF(r).translated(s == Pressed ? 1 : 0, s == Pressed ? 1 : 0),
                   Qt::AlignCenter, text);
    });
}

// The header strip: caption band over a light tool bar.
QImage Header(int w)
{
    // The header is 66 rows: band at rows 0–24, accent line at row 25, tool bar at rows 26–64, and
    // a grey line at row 65.
    QImage img = Canvas(w, 66, kBar);
    QPainter p(&img);
    p.fillRect(0, 0, w, 25, kBand);
    p.fillRect(0, 25, w, 1, kAccent);
    p.fillRect(0, 65, w, 1, kLine);
    return img;
}

QImage Footer(int w)
{
    QImage img = Canvas(w, 23, kFoot);
    QPainter p(&img);
    p.fillRect(0, 0, w, 1, kLine);
    return img;
}

QImage Corner()
{
    // The corner is the footer without its top line: a 112x23 footer cut to 112x22.
    QImage img = Footer(112);
    img = img.copy(0, 1, 112, 22);
    QPainter p(&img);
    p.setPen(Qt::NoPen);
    p.setBrush(kInkFaint);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j <= i; ++j) p.drawRect(112 - 5 - j * 4, 22 - 5 - (i - j) * 4, 2, 2);
    return img;
}

QImage SearchFrame(int w, int h)
{
    QImage img = Canvas(w, h, kBar);
    QPainter p(&img);
    Smooth(p);
    p.setPen(QPen(QColor(196, 196, 196), 1));
    p.setBrush(kWhite);
    // The radius is half the pill height, so the ends are full semicircles: h = 24 gives a 21 px
    // pill with radius 10.5. The 0.5 offsets centre the 1 px border on pixel rows and leave one
    // bar-coloured row above and below.
    p.drawRoundedRect(QRectF(0.5, 1.5, w - 1, h - 3), (h - 3) / 2.0, (h - 3) / 2.0);
    return img;
}

QImage Logo(const QString& text)
{
    QImage img = Canvas(96, 21, kBar);
    QPainter p(&img);
    Smooth(p);
    p.setPen(kAccent);
    p.setFont(Font(17, true));
    p.drawText(QRect(0, 0, 96, 21), Qt::AlignCenter, text);
    return img;
}

QImage PlainFill(int w, int h, const QColor& c)
{
    return Canvas(w, h, c);
}

QImage Separator(int frames)
{
    // The painter does nothing, so every frame is just a one-pixel column of line colour, 22 px
    // tall.
    return Strip(frames, 1, 22, kLine, [](QPainter&, const QRect&, State) {});
}

QImage RoundMark(int size, const QColor& bg, const QString& glyph, bool slash)
{
    QImage img = Canvas(size, size, Qt::transparent, true);
    QPainter p(&img);
    Smooth(p);
    p.setPen(QPen(kWhite, 1.5));
    p.setBrush(bg);
    // The ellipse is inset 1 px so its 1.5 px white ring stays inside the canvas.
    p.drawEllipse(QRectF(1, 1, size - 2, size - 2));
    if (slash) {
        p.setPen(QPen(kWhite, size / 9.0, Qt::SolidLine, Qt::RoundCap));
        // With slash set, a diagonal stroke replaces the glyph and the glyph argument is ignored.
        // Otherwise the glyph fills the middle half of the mark.
        p.drawLine(QPointF(size * 0.3, size * 0.3), QPointF(size * 0.7, size * 0.7));
    } else {
        Glyph(p, glyph, QRectF(size * 0.25, size * 0.25, size * 0.5, size * 0.5), kWhite);
    }
    return img;
}

QImage RadioMark()
{
    QImage img = Canvas(26, 13, kKey);
    QPainter p(&img);
    // Antialiasing is off so the circles hold only exact colours over the magenta key, which the
    // header names as transparent in bitmaps.
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int half = 0; half < 2; ++half) {
        p.setPen(QPen(QColor(150, 150, 150), 1));
        p.setBrush(kWhite);
        p.drawEllipse(QRect(half * 13, 0, 12, 12));
        if (half == 1) {
            p.setPen(Qt::NoPen);
            p.setBrush(kAccent);
            // The filled dot appears only in the right 13 px cell, centred in its 12 px circle.
            // The left cell is the unchecked mark.
            p.drawEllipse(QRect(13 + 3, 3, 7, 7));
        }
    }
    return img;
}

QImage AppIcon(int size)
{
    QImage img = Canvas(size, size, Qt::transparent, true);
    QPainter p(&img);
    Smooth(p);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    // The corner radius is 20% of the side, and the book fills the central 64%: size 64 gives
    // radius 12.8 and a 40.96 px glyph square.
    p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.2, size * 0.2);
    Glyph(p, QStringLiteral("book"), QRectF(size * 0.18, size * 0.18, size * 0.64, size * 0.64),
          kWhite);
    return img;
}

QImage ReaderIcon(int size)
{
    // The manager's book, reversed and open at a page of lines: the two programs' windows
    // must be told apart in a dock.
    QImage img = Canvas(size, size, Qt::transparent, true);
    QPainter p(&img);
    Smooth(p);
    p.setPen(QPen(kAccent, std::max(1.0, size / 16.0)));
    p.setBrush(kWhite);
    // The inset is half the pen width (size/32 against size/16), so at size 64 the 4 px border
    // just meets the canvas edge without being clipped.
    const double inset = size / 32.0;
    p.drawRoundedRect(QRectF(inset, inset, size - 2 * inset, size - 2 * inset), size * 0.2,
                      size * 0.2);
    Glyph(p, QStringLiteral("book"), QRectF(size * 0.18, size * 0.18, size * 0.64, size * 0.64),
          kAccent);
    p.setPen(QPen(kAccent, std::max(1.0, size / 40.0)));
    for (int i = 0; i < 3; ++i) {
        // Three short lines at 42%, 52% and 62% of the height lie on the book's right page,
        // between x = 58% and 70%.
        const double y = size * (0.42 + 0.1 * i);
        p.drawLine(QPointF(size * 0.58, y), QPointF(size * 0.7, y));
    }
    return img;
}

Resource R(const QString& path, int w, int h, const QString& what, std::function<QImage()> f)
{
    // Fields are filled in declaration order: path, width, height, what, paint.
    return {path, w, h, what, std::move(f)};
}

QImage DialogButton(const QString& text, bool primary)
{
    // Four 97x22 frames make a 388x22 strip. This order (normal, hover, pressed, disabled) differs
    // from Strip's default, where pressed comes second.
    return Strip(4, 97, 22, kWhite,
                 [&](QPainter& p, const QRect& r, State s) {
                     Smooth(p);
                     QColor fill = primary ? kAccent : kWhite,
                            edge = primary ? kAccent : QColor(190, 190, 190);
                     QColor ink = primary ? kWhite : kInk;
                     // Each state starts from the normal colours: hover and pressed change only
                     // the fill, while disabled replaces fill, edge and ink.
                     if (s == Hover)
                         fill = primary ? kAccentHover : QColor(242, 242, 242);
                     if (s == Pressed)
                         fill = primary ? kAccentDark : kPress;
                     if (s == Disabled) {
                         fill = QColor(235, 235, 235);
                         edge = kLine;
                         ink = kInkFaint;
                     }
                     p.setPen(QPen(edge, 1));
                     p.setBrush(fill);
                     // A 3.5 px horizontal inset keeps a gap at each side of the frame, and the
                     // half-pixel offsets put the 1 px edge on pixel centres.
                     p.drawRoundedRect(QRectF(r).adjusted(3.5, 0.5, -3.5, -0.5), 3, 3);
                     p.setPen(ink);
                     p.setFont(Font(12, true));
                     p.drawText(QRectF(r).translated(s == Pressed ? 1 : 0, s == Pressed ? 1 : 0),
                                Qt::AlignCenter, text);
                 },
                 {Normal, Hover, Pressed, Disabled});
}

QImage ShapedCard(int w, int h, int radius, const QColor& body, int band, const QColor& bandColor)
{
    QImage img = Canvas(w, h, kOutside);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);  // hard edge: red must stay pure
    QPainterPath card;
    card.addRoundedRect(QRectF(0, 0, w, h), radius, radius);
    // Painting is clipped to the rounded shape, so the corners outside it keep the red of the
    // canvas. The band is clipped too, so its top corners are rounded.
    p.setClipPath(card);
    p.fillRect(0, 0, w, h, body);
    if (band > 0)
        p.fillRect(0, 0, w, band, bandColor);
    p.setClipping(false);
    return img;
}

QImage MessageCard()
{
    // Light title band: the box writes its title in dark grey at (12, 13)-(270, 33).
    QImage img = ShapedCard(320, 160, 8, kWhite, 38, QColor(242, 242, 242));
    QPainter p(&img);
    // The accent line sits on row 38, right under the 38 px band; a faint line crosses at row 124.
    p.fillRect(0, 38, 320, 1, kAccent);
    p.fillRect(0, 124, 320, 1, QColor(235, 235, 235));
    return img;
}

}  // namespace lks::art
