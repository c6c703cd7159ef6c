/*
 * Draws skinned-interface pieces with a QPainter, reproducing GDI-style pixel rules. Every bitmap
 * draw goes through KeyedPiece, which renders the requested source piece into a fresh ARGB image
 * and turns key-coloured pixels transparent. The stretched, unscaled, tiled, nine-grid and aligned
 * variants differ only in how they choose the source and destination rectangles. Line, border and
 * bevel helpers use one-pixel fillRect calls so that end points and corners land where GDI puts
 * them. Text helpers build fonts whose pixel size is converted from a signed cell height, split
 * captions on literal "\n" sequences, and share a rectangle out among the lines. Anchor helpers
 * turn encoded anchor values into pixel positions inside a reference extent.
 */
#include "common/controls/ThemeDraw.h"

#include <QFont>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>
#include <QPen>
#include <QTextBoundaryFinder>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace lks::kit {

namespace {

// Full alpha is included so the key matches the opaque pixels that an ARGB32 conversion produces.
constexpr QRgb kKeyRgb = 0xFFFF00FF;  // 0xFF00FF opaque, as a QRgb

// The piece as w x h pixels, key pixels made transparent. Pixels outside the bitmap stay key.
QImage KeyedPiece(const QImage& bmp, const WinRect& src, int w, int h, bool stretch)
{
    // Starting from a key fill means any area the bitmap does not cover becomes transparent in the
    // keying pass. In the unscaled case, this is the part of `want` that lies outside the bitmap.
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(kKeyRgb);
    {
        QPainter ip(&img);
        // Source mode copies the bitmap's pixels, alpha included, instead of blending them over
        // the key fill.
        ip.setCompositionMode(QPainter::CompositionMode_Source);
        if (stretch) {
            // Nearest-neighbour scaling never mixes colours, so key pixels stay exactly the key
            // and are still caught by the keying pass.
            const QImage part = bmp.copy(ToQRect(src)).convertToFormat(QImage::Format_ARGB32);
            ip.drawImage(0, 0, part.scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation));
        } else {
            // Only src's top-left corner is used here; the destination size decides how much is
            // taken. Example: src.left 90, w 20, on a 100-wide bitmap gives have = columns 90..99,
            // drawn at offset 0, and the last 10 columns stay key.
            const QRect want(src.left, src.top, w, h);
            const QRect have = want.intersected(bmp.rect());
            if (!have.isEmpty())
                ip.drawImage(have.topLeft() - want.topLeft(),
                             bmp.copy(have).convertToFormat(QImage::Format_ARGB32));
        }
    }
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // OR-ing in full alpha compares only the colour bytes, so a key-coloured pixel at any
            // nonzero alpha is cleared to fully transparent.
            if ((line[x] | 0xFF000000u) == kKeyRgb && qAlpha(line[x]) != 0)
                line[x] = 0;
        }
    }
    return img;
}

// Right and bottom are exclusive, so a zero-width or inverted rectangle on either side means there
// is nothing to draw.
bool Degenerate(const WinRect& src, const WinRect& dst)
{
    return src.left >= src.right || src.top >= src.bottom || dst.left >= dst.right ||
           dst.top >= dst.bottom;
}

WinRect WholeBitmap(const QImage& bmp)
{
    return {0, 0, bmp.width(), bmp.height()};
}

}  // namespace

void DrawTransparentBitmap(QPainter& p, const QImage& bmp, const WinRect& src, const WinRect& dst)
{
    if (bmp.isNull() || Degenerate(src, dst))
        return;
    p.drawImage(dst.left, dst.top, KeyedPiece(bmp, src, dst.Width(), dst.Height(), true));
}

// The amount taken from the bitmap is dst's size measured from src's top-left. The rest of src
// only matters for the degenerate check.
void DrawTransparentUnscaled(QPainter& p, const QImage& bmp, const WinRect& src, const WinRect& dst)
{
    if (bmp.isNull() || Degenerate(src, dst))
        return;
    p.drawImage(dst.left, dst.top, KeyedPiece(bmp, src, dst.Width(), dst.Height(), false));
}

void DrawStretchedBitmap(const QImage& bmp, QPainter& p, const WinRect& dst)
{
    DrawTransparentBitmap(p, bmp, WholeBitmap(bmp), dst);
}

// Example: 90 gives 30, 102 gives 34, and 103 gives 50, so the corner size jumps at that
// threshold.
int NineGridFixedCorner(int extent)
{
    return extent <= 102 ? extent / 3 : 50;
}

// Corners are cw x ch on both sides, so they keep their size, while edges and centre stretch over
// what remains. Example: with s 0..90, cw 30 and d 0..200, the centre maps source 30..60 onto
// destination 30..170.
std::array<NinePiece, 9> NineGridPieces(const WinRect& s, const WinRect& d, int cw, int ch)
{
    auto piece = [](int sl, int st, int sr, int sb, int dl, int dt, int dr, int db, bool c) {
        return NinePiece{{sl, st, sr, sb}, {dl, dt, dr, db}, c};
    };
    const int sx1 = s.left + cw, sx2 = s.right - cw, sy1 = s.top + ch, sy2 = s.bottom - ch;
    const int dx1 = d.left + cw, dx2 = d.right - cw, dy1 = d.top + ch, dy2 = d.bottom - ch;
    return {
        piece(sx1, sy1, sx2, sy2, dx1, dy1, dx2, dy2, false),                   // centre
        piece(sx1, s.top, sx2, sy1, dx1, d.top, dx2, dy1, false),               // top
        piece(sx1, sy2, sx2, s.bottom, dx1, dy2, dx2, d.bottom, false),         // bottom
        piece(s.left, sy1, sx1, sy2, d.left, dy1, dx1, dy2, false),             // left
        piece(sx2, sy1, s.right, sy2, dx2, dy1, d.right, dy2, false),           // right
        piece(s.left, s.top, sx1, sy1, d.left, d.top, dx1, dy1, true),          // top-left
        piece(sx2, s.top, s.right, sy1, dx2, d.top, d.right, dy1, true),        // top-right
        piece(s.left, sy2, sx1, s.bottom, d.left, dy2, dx1, d.bottom, true),    // bottom-left
        piece(sx2, sy2, s.right, s.bottom, dx2, dy2, d.right, d.bottom, true),  // bottom-right
    };
}

void DrawNineGrid(QPainter& p, const QImage& bmp, const WinRect& dst)
{
    if (bmp.isNull())
        return;
    // Integer thirds leave the spare pixels in the centre: a width of 100 gives corners of 33 and
    // a centre of 34. If dst is narrower than two corners, the centre and edge destinations invert
    // and Degenerate skips them.
    for (const auto& pc : NineGridPieces(WholeBitmap(bmp), dst, bmp.width() / 3, bmp.height() / 3))
        DrawTransparentBitmap(p, bmp, pc.src, pc.dst);
}

void DrawNineGridPart(QPainter& p, const QImage& bmp, const WinRect& src, const WinRect& dst)
{
    if (bmp.isNull())
        return;
    // Each corner's destination is the same size as its source, so corners are copied without
    // scaling.
    for (const auto& pc : NineGridPieces(src, dst, src.Width() / 3, src.Height() / 3)) {
        if (pc.corner)
            DrawTransparentUnscaled(p, bmp, pc.src, pc.dst);
        else
            DrawTransparentBitmap(p, bmp, pc.src, pc.dst);
    }
}

void DrawNineGridFixed(QPainter& p, const QImage& bmp, const WinRect& src, const WinRect& dst)
{
    if (bmp.isNull())
        return;
    const int cw = NineGridFixedCorner(src.Width());
    const int ch = NineGridFixedCorner(src.Height());
    for (const auto& pc : NineGridPieces(src, dst, cw, ch))
        DrawTransparentBitmap(p, bmp, pc.src, pc.dst);
}

// Tiles start at dst's top-left. The last row and column take a smaller piece from src's top-left;
// for example, 32-wide tiles over 0..80 are drawn at 0, 32 and 64, and the last one is 16 wide.
void DrawTiledBitmap(QPainter& p, const QImage& bmp, const WinRect& src, const WinRect& dst)
{
    const int tw = src.Width(), th = src.Height();
    if (bmp.isNull() || tw <= 0 || th <= 0 || dst.IsEmpty())
        return;
    for (int y = dst.top; y < dst.bottom; y += th) {
        const int h = std::min(th, dst.bottom - y);
        for (int x = dst.left; x < dst.right; x += tw) {
            const int w = std::min(tw, dst.right - x);
            DrawTransparentUnscaled(p, bmp, {src.left, src.top, src.left + w, src.top + h},
                                    {x, y, x + w, y + h});
        }
    }
}

// The image becomes a brush pattern anchored at the painter's origin, so adjacent fills line up.
// No keying is done here, so key pixels are painted in their own colour.
void DrawPatternBitmap(const WinRect& dst, const QImage& bmp, QPainter& p)
{
    if (bmp.isNull() || dst.IsEmpty())
        return;
    // save/restore keeps the caller's brush origin.
    p.save();
    p.setBrushOrigin(0, 0);
    p.fillRect(ToQRect(dst), QBrush(bmp));
    p.restore();
}

// Right takes priority over centre, and bottom over vertical centre. Centring uses integer halves:
// d 0..101 with w 40 gives x = 50 - 20 = 30.
WinRect AlignedPlacement(int flags, int w, int h, const WinRect& d)
{
    int x;
    if (flags & ALIGN_RIGHT)
        x = d.right - w;
    else if (flags & ALIGN_HCENTER)
        x = (d.left + d.right) / 2 - w / 2;
    else
        x = d.left;
    int y;
    if (flags & ALIGN_BOTTOM)
        y = d.bottom - h;
    else if (flags & ALIGN_VCENTER)
        y = (d.top + d.bottom) / 2 - h / 2;
    else
        y = d.top;
    return {x, y, x + w, y + h};
}

void DrawAlignedBitmap(QPainter& p, const QImage& bmp, int flags, const WinRect& dst)
{
    if (bmp.isNull())
        return;
    const WinRect at = AlignedPlacement(flags, bmp.width(), bmp.height(), dst);
    DrawTransparentUnscaled(p, bmp, WholeBitmap(bmp), at);
}

void DrawAlignedPart(QPainter& p, const QImage& bmp, int flags, const WinRect& src,
                     const WinRect& dst)
{
    const WinRect at = AlignedPlacement(flags, src.Width(), src.Height(), dst);
    DrawTransparentUnscaled(p, bmp, src, at);
}

void FillSolid(QPainter& p, const WinRect& r, COLORREF c)
{
    if (!r.IsEmpty())
        p.fillRect(ToQRect(r), ColorFromRef(c));
}

// Edges are one pixel wide and the right and bottom edges sit at r.right and r.bottom. Example:
// (0,0,10,5) fills the left edge at x 0 over rows 1..5, the top at row 0 over columns 0..9, the
// right at x 10 over rows 0..4, and the bottom at y 5 over columns 1..10.
void DrawBorder(QPainter& p, COLORREF left, COLORREF top, COLORREF right, COLORREF bottom,
                const WinRect& r)
{
    // GDI lines leave out their end point: each edge owns the corner it starts from.
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w < 0 || h < 0)
        return;
    p.fillRect(QRect(r.left, r.top + 1, 1, h), ColorFromRef(left));
    p.fillRect(QRect(r.left, r.top, w, 1), ColorFromRef(top));
    p.fillRect(QRect(r.right, r.top, 1, h), ColorFromRef(right));
    p.fillRect(QRect(r.left + 1, r.bottom, w, 1), ColorFromRef(bottom));
}

// Axis-parallel lines are fills that leave out the end point: (5,0) to (2,0) fills x 3..5.
// Zero-length lines draw nothing.
void DrawLine(QPainter& p, COLORREF c, int x1, int y1, int x2, int y2)
{
    if (x1 == x2 && y1 == y2)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    if (y1 == y2) {
        const int len = std::abs(x2 - x1);
        p.fillRect(QRect(x2 < x1 ? x2 + 1 : x1, y1, len, 1), ColorFromRef(c));
    } else if (x1 == x2) {
        const int len = std::abs(y2 - y1);
        p.fillRect(QRect(x1, y2 < y1 ? y2 + 1 : y1, 1, len), ColorFromRef(c));
    } else {
        p.setPen(QPen(ColorFromRef(c), 1));
        p.drawLine(x1, y1, x2, y2);
    }
    p.restore();
}

void DrawThickLine(QPainter& p, COLORREF c, int x1, int y1, int x2, int y2)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    // Flat caps stop the 2-pixel stroke from reaching past either end point.
    p.setPen(QPen(ColorFromRef(c), 2, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(x1, y1, x2, y2);
    p.restore();
}

void DrawBevelRect(QPainter& p, int count, const WinRect& r, COLORREF fill, COLORREF light,
                   COLORREF dark)
{
    FillSolid(p, r, fill);
    DrawBevelRings(p, count, r, light, dark);
}

// Because DrawBorder also paints at right and bottom, the first ring is shrunk by one so it lands
// on r's last column and row. Example: count 2 on (0,0,10,10) draws rings (0,0,9,9) and (1,1,8,8).
void DrawBevelRings(QPainter& p, int count, const WinRect& r, COLORREF light, COLORREF dark)
{
    WinRect ring{r.left, r.top, r.right - 1, r.bottom - 1};
    for (int i = 0; i < count; ++i) {
        DrawBorder(p, light, light, dark, dark, ring);
        ring = {ring.left + 1, ring.top + 1, ring.right - 1, ring.bottom - 1};
    }
}

void DrawRoundRect(QPainter& p, int penWidth, COLORREF fill, COLORREF pen, int diameter,
                   const WinRect& r)
{
    // The box is inset by half the pen on the near sides, and one less on the far sides for even
    // widths, so the stroke centred on the path stays inside r. Example: pen 2 on left 0, right 10
    // gives box x 1, width 8.
    const int half = penWidth / 2;
    const int farInset = std::max(0, penWidth % 2 == 0 ? half - 1 : half);
    const QRectF box(r.left + half, r.top + half, (r.right - farInset) - (r.left + half) - 1,
                     (r.bottom - farInset) - (r.top + half) - 1);
    if (box.width() < 0 || box.height() < 0)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(ColorFromRef(fill));
    if (penWidth > 0)
        p.setPen(QPen(ColorFromRef(pen), penWidth));
    else
        p.setPen(Qt::NoPen);
    const double rad = diameter / 2.0;
    // The half-pixel shift puts the path on pixel centres, so odd-width strokes cover whole
    // pixels.
    p.drawRoundedRect(box.translated(0.5, 0.5), rad, rad);
    p.restore();
}

void DrawEllipse(QPainter& p, const WinRect& r, COLORREF pen, COLORREF fill)
{
    if (r.IsEmpty())
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(ColorFromRef(fill));
    p.setPen(QPen(ColorFromRef(pen), 1));
    p.drawEllipse(QRectF(r.left + 0.5, r.top + 0.5, r.Width() - 1, r.Height() - 1));
    p.restore();
}

// Each column is interpolated so that column 0 gets start and the last column gets end exactly; a
// width of 1 paints start only.
void GradientFillRect(QPainter& p, COLORREF start, COLORREF end, const WinRect& r)
{
    if (r.IsEmpty())
        return;
    const QColor a = ColorFromRef(start), b = ColorFromRef(end);
    const int w = r.Width();
    for (int i = 0; i < w; ++i) {
        const double t = w > 1 ? double(i) / (w - 1) : 0.0;
        const QColor c(int(std::lround(a.red() + (b.red() - a.red()) * t)),
                       int(std::lround(a.green() + (b.green() - a.green()) * t)),
                       int(std::lround(a.blue() + (b.blue() - a.blue()) * t)));
        p.fillRect(QRect(r.left + i, r.top, 1, r.Height()), c);
    }
}

int KitFontPixelSize(const QFont& font, int height)
{
    // Negative values give the em height directly; zero becomes 1.
    if (height < 0)
        return std::max(1, -height);  // the character (em) height itself
    if (height == 0)
        return 1;
    // A positive height is the whole cell, ascent plus descent, as the font mapper reads it for
    // the named face. The two faces the programs name have known cells: "돋움" is exactly one em
    // high, "맑은 고딕" 4/3 em. The fonts installed in their place have taller cells, so the named
    // face's proportion decides the em, not the substitute's (which made a 12-pixel "돋움" about
    // 8 pixels high).
    const QString face = font.family();
    if (face == QString::fromUtf8(kFontDotum))
        return height;
    // Example: a 16-pixel cell gives a 12-pixel em.
    if (face == QString::fromUtf8(kFontMalgun))
        return std::max(1, int(std::lround(height * 3.0 / 4.0)));
    // Other faces are measured at 100 pixels and scaled: a 125-pixel cell there turns a height of
    // 20 into 16.
    constexpr int kReference = 100;
    QFont probe(font);
    probe.setPixelSize(kReference);
    const QFontMetricsF fm(probe);
    const double cell = fm.ascent() + fm.descent();
    if (cell <= 0.0)
        return height;
    return std::max(1, int(std::lround(height * kReference / cell)));
}

void DrawFocusRect(QPainter& p, const WinRect& r, COLORREF c)
{
    // Too small for an inner outline, so nothing is drawn.
    if (r.Width() < 3 || r.Height() < 3)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(ColorFromRef(c));
    pen.setStyle(Qt::DotLine);
    pen.setWidth(0);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // A one-pixel pen covers width+1 pixels, so this outline sits exactly one pixel inside r on
    // every side.
    p.drawRect(QRect(r.left + 1, r.top + 1, r.Width() - 3, r.Height() - 3));
    p.restore();
}

QFont MakeKitFont(const QString& face, int height, bool bold, int normalWeight)
{
    QFont f(face);
    // The named faces have no cut lighter than regular: the font mapper gives a weight-100
    // request the regular face, never a thin substitute (typed text looked like a grey cue).
    const int w = bold ? 700 : std::max(normalWeight, 400);
    // Bold is always 700. Lighter requests are raised to 400, and the clamp also caps any weight
    // at 900.
    f.setWeight(QFont::Weight(std::clamp(w, 400, 900)));
    f.setStyleStrategy(QFont::PreferAntialias);
    // The family has been set on f first, so KitFontPixelSize reads the requested face when it
    // picks the em.
    f.setPixelSize(KitFontPixelSize(f, height));
    return f;
}

// Returns the longest prefix that ends on a grapheme boundary and fits, without an ellipsis. It
// can be empty, and the scan stops at the first boundary that overflows.
QString CutToWidth(const QString& text, const QFont& font, int width)
{
    const QFontMetrics fm(font);
    if (fm.horizontalAdvance(text) <= width)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype fits = 0;
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        if (fm.horizontalAdvance(text.left(end)) > width)
            break;
        fits = end;
    }
    return text.left(fits);
}

// The two-character sequence backslash-n counts as a line break. One trailing break adds no empty
// line, so "a\n" gives one line. Empty text still gives one empty line, and output is capped at 50
// lines.
QStringList SplitThemeLines(const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    QStringList lines = t.split(QLatin1Char('\n'));
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    if (lines.size() > 50)
        lines = lines.mid(0, 50);
    return lines;
}

// Lines share equal integer heights and the leftover is split around them. Example: height 100
// with 3 lines gives height 33 and tops 0, 33 and 66, with one pixel left at the bottom.
std::vector<WinRect> ThemeTextLineRects(int n, const WinRect& r)
{
    std::vector<WinRect> out;
    if (n <= 0)
        return out;
    const int height = r.bottom - r.top;
    const int lh = height / n;
    const int first = r.top + (height - lh * n) / 2;
    for (int k = 0; k < n; ++k)
        out.push_back({r.left, first + k * lh, r.right, first + (k + 1) * lh});
    return out;
}

// Tops come from the fractional share and are truncated, as are the heights. Example: height 100
// with 3 lines gives 33.33, so tops are 0, 33 and 66, each 33 high.
std::vector<WinRect> CaptionLineRects(int n, const WinRect& r)
{
    std::vector<WinRect> out;
    if (n <= 0)
        return out;
    const double h = double(r.bottom - r.top) / n;
    for (int i = 0; i < n; ++i) {
        const int top = r.top + int(std::trunc(i * h));
        out.push_back({r.left, top, r.right, top + int(std::trunc(h))});
    }
    return out;
}

void DrawTextLine(QPainter& p, const QString& line, const QFont& font, COLORREF color,
                  unsigned format, const WinRect& r)
{
    // Right wins over centre and bottom wins over vertical centre; with neither, text goes left
    // and top.
    int align = 0;
    if (format & DT_RIGHT)
        align |= Qt::AlignRight;
    else if (format & DT_CENTER)
        align |= Qt::AlignHCenter;
    else
        align |= Qt::AlignLeft;
    if (format & DT_BOTTOM)
        align |= Qt::AlignBottom;
    else if (format & DT_VCENTER)
        align |= Qt::AlignVCenter;
    else
        align |= Qt::AlignTop;
    p.save();
    p.setFont(font);
    p.setPen(ColorFromRef(color));
    const QRect qr = ToQRect(r);
    QString shown = line;
    if (format & DT_END_ELLIPSIS)
        shown = QFontMetrics(font).elidedText(line, Qt::ElideRight, qr.width());
    // Clipping keeps a long unelided line from drawing outside its own slot.
    p.setClipRect(qr, Qt::IntersectClip);
    p.drawText(qr, align | Qt::TextSingleLine, shown);
    p.restore();
}

void DrawThemeText(QPainter& p, const QString& text, int fontHeight, COLORREF color,
                   unsigned format, bool bold, const WinRect& r)
{
    const QStringList lines = SplitThemeLines(text);
    const auto rects = ThemeTextLineRects(int(lines.size()), r);
    // The face is always the kFontMalgun one, whatever the caller's context.
    const QFont font = MakeKitFont(QString::fromUtf8(kFontMalgun), fontHeight, bold);
    for (int i = 0; i < lines.size(); ++i)
        DrawTextLine(p, lines[i], font, color, format | DT_SINGLELINE, rects[size_t(i)]);
}

void DrawCaptionLines(QPainter& p, const QString& caption, int fontHeight, COLORREF color,
                      COLORREF shadow, unsigned format, bool bold, const WinRect& r)
{
    const QStringList lines = SplitThemeLines(caption);
    const auto rects = CaptionLineRects(int(lines.size()), r);
    for (int i = 0; i < lines.size(); ++i) {
        const WinRect& lr = rects[size_t(i)];
        // The shadow goes first, one pixel down and right, so the text covers it. Passing the key
        // colour as the shadow turns the shadow off.
        if (shadow != kKeyColor)
            DrawThemeText(p, lines[i], fontHeight, shadow, format | DT_SINGLELINE, bold,
                          lr.Offset(1, 1));
        // Each line is already single, so DrawThemeText gives it the whole slot.
        DrawThemeText(p, lines[i], fontHeight, color, format | DT_SINGLELINE, bold, lr);
    }
}

void SetupInnerEdit(QLineEdit* edit, Qt::Alignment horizontal)
{
    if (!edit)
        return;
    edit->setFrame(false);
    // Only the caller's horizontal bits are kept; vertical alignment is always top.
    edit->setAlignment((horizontal & Qt::AlignHorizontal_Mask) | Qt::AlignTop);
    // QLineEdit keeps one pixel above top-aligned text; the cell belongs on the top row.
    edit->setTextMargins(0, -1, 0, 0);
}

void SetInnerEditColors(QLineEdit* edit, COLORREF text, COLORREF back)
{
    if (!edit)
        return;
    QPalette pal = edit->palette();
    pal.setColor(QPalette::Base, ColorFromRef(back));
    // Active and inactive text share one colour, so the text colour does not change when the
    // window loses focus.
    pal.setColor(QPalette::Active, QPalette::Text, ColorFromRef(text));
    pal.setColor(QPalette::Inactive, QPalette::Text, ColorFromRef(text));
    // A disabled edit writes in the system's grey whatever colour its owner asks for.
    pal.setColor(QPalette::Disabled, QPalette::Text, ColorFromRef(kGrayText));
    edit->setPalette(pal);
}

WinRect ClientRect(const QWidget* w)
{
    return w ? WinRect{0, 0, w->width(), w->height()} : WinRect{};
}

// Left and top are always offsets. A right or bottom of zero or less counts back from the far
// edge, while a positive one is an absolute coordinate. Example: client 200x100 with (5,5,-5,0)
// gives (5,5,195,100).
WinRect GetMarginRect(const WinRect& c, int l, int t, int r, int b)
{
    return {c.left + l, c.top + t, r <= 0 ? c.right + r : r, b <= 0 ? c.bottom + b : b};
}

WinRect GetMarginRect(const QWidget* w, int l, int t, int r, int b)
{
    return GetMarginRect(ClientRect(w), l, t, r, b);
}

// Below 10000 in magnitude, a non-negative value is absolute and a negative one counts from the
// far edge (-1 gives extent-1). Larger values hold per-mille of the extent in the ten-thousands
// and a pixel offset in the remainder. Example: 250010 on 400 gives per 25, base 10, result 20;
// -250010 gives 0.
int AnchorToPixel(int v, int extent)
{
    if (std::abs(v) < 10000)
        return v >= 0 ? v : extent + v;
    const long long av = std::llabs(static_cast<long long>(v));
    const long long per = av / 10000;
    const long long off = av - per * 10000;
    const long long base = static_cast<long long>(std::trunc(extent / 1000.0 * double(per)));
    return int(v > 0 ? base + off : base - off);
}

WinRect AnchorsToRect(int l, int t, int r, int b, const WinRect& ref)
{
    const int w = ref.Width(), h = ref.Height();
    return {AnchorToPixel(l, w), AnchorToPixel(t, h), AnchorToPixel(r, w), AnchorToPixel(b, h)};
}

WinRect GetAnchorRect(const QWidget* w, int l, int t, int r, int b)
{
    return AnchorsToRect(l, t, r, b, ClientRect(w));
}

// A rectangle is fixed only when it has no proportional part and is either all absolute or all -1.
// A mix that includes far-edge offsets is not fixed.
bool IsFixedAnchor(int l, int t, int r, int b)
{
    for (int v : {l, t, r, b})
        if (v <= -10000 || v >= 10000)
            return false;
    const bool allNonNeg = l >= 0 && t >= 0 && r >= 0 && b >= 0;
    const bool allMinusOne = l == -1 && t == -1 && r == -1 && b == -1;
    return allNonNeg || allMinusOne;
}

}  // namespace lks::kit
