/*
 * Tests the ThemeDraw drawing helpers and the WinRect and COLORREF conversions by painting into
 * small QImage canvases through a QPainter and reading single pixels back with Px. Each drawing
 * test builds its source with Solid or Columns, draws, ends the painter and then checks chosen
 * pixels. Other tests check pure geometry and text functions against worked rectangles and counts.
 * WinRect holds left, top, right and bottom. The colours given to the drawing calls are COLORREF
 * values, whose red and blue bytes sit opposite to the QRgb values read back.
 */
#include <gtest/gtest.h>

#include <QFontMetricsF>

#include "KitTestUtil.h"
#include "common/controls/ThemeDraw.h"

using namespace lks::kit;
using kittest::Canvas;
using kittest::Px;

namespace {

// Builds a w by h RGB32 image filled with one colour, used as an opaque source bitmap.
QImage Solid(int w, int h, QRgb c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// Columns painted by a colour function, for nine-grid checks.
QImage Columns(int w, int h, const std::function<QRgb(int)>& colourOf)
{
    // Every row is the same, so a test can place colour borders on chosen columns and check where
    // they land after scaling.
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, colourOf(x));
    return img;
}

}  // namespace

TEST(ThemeDraw, KeyColourIsTransparentButANearKeyIsDrawn)
{
    QImage dst = Canvas(20, 20);
    QPainter p(&dst);
    // Only the exact key value is skipped: the left square stays at the canvas colour, while a
    // source one unit off in its first byte is painted as it is.
    DrawTransparentBitmap(p, Solid(4, 4, 0xFF00FF), {0, 0, 4, 4}, {0, 0, 10, 10});
    QImage nearKey = Solid(4, 4, 0xFE00FF);
    DrawTransparentBitmap(p, nearKey, {0, 0, 4, 4}, {10, 10, 20, 20});
    p.end();
    EXPECT_EQ(Px(dst, 5, 5), 0xFFFFFFu);
    EXPECT_EQ(Px(dst, 15, 15), 0xFE00FFu);
}

TEST(ThemeDraw, ZeroSizeRectanglesDrawNothing)
{
    const QImage red = Solid(4, 4, 0xFF0000);
    // Each case has zero or negative width or height in the source or the target, such as right
    // equal to left or, in the last case, left 2 beyond right 1. All three draw calls must leave
    // the canvas equal to a fresh one.
    const std::vector<std::pair<WinRect, WinRect>> cases = {
        {{0, 0, 0, 4}, {0, 0, 10, 10}}, {{0, 0, 4, 0}, {0, 0, 10, 10}},
        {{0, 0, 4, 4}, {3, 0, 3, 10}},  {{0, 0, 4, 4}, {0, 5, 10, 5}},
        {{2, 0, 1, 4}, {0, 0, 10, 10}},
    };
    for (const auto& [src, dst] : cases) {
        QImage img = Canvas(12, 12);
        QPainter p(&img);
        DrawTransparentBitmap(p, red, src, dst);
        DrawTransparentUnscaled(p, red, src, dst);
        DrawTiledBitmap(p, red, src, dst);
        p.end();
        EXPECT_EQ(img, Canvas(12, 12)) << src.left << "," << dst.left;
    }
}

TEST(ThemeDraw, NineGridKeepsCornersOfNineByNine)
{
    // Corners red, edges green, centre blue.
    QImage src(9, 9, QImage::Format_RGB32);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            // A pixel is a corner when both its column and its row fall in the outer three, an
            // edge when only one does, and centre otherwise.
            const bool cx = x < 3 || x >= 6, cy = y < 3 || y >= 6;
            src.setPixel(x, y, cx && cy ? 0xFF0000 : (cx || cy) ? 0x00FF00 : 0x0000FF);
        }
    QImage dst = Canvas(100, 30);
    QPainter p(&dst);
    DrawNineGrid(p, src, {0, 0, 100, 30});
    p.end();
    // The three-pixel corners are copied unscaled, so on the 100 by 30 target they cover columns 0
    // to 2 and 97 to 99 and rows 0 to 2 and 27 to 29.
    for (auto [x, y] : {std::pair{0, 0}, {2, 2}, {97, 0}, {99, 2}, {0, 27}, {99, 29}})
        EXPECT_EQ(Px(dst, x, y), 0xFF0000u) << x << "," << y;
    for (auto [x, y] : {std::pair{3, 0}, {96, 2}, {0, 3}, {99, 26}, {50, 29}})
        EXPECT_EQ(Px(dst, x, y), 0x00FF00u) << x << "," << y;
    EXPECT_EQ(Px(dst, 50, 15), 0x0000FFu);
}

TEST(ThemeDraw, TenWideSourceHasThreePixelCornersAndFourPixelMiddle)
{
    const QImage src = Columns(10, 9, [](int x) {
        // Columns 0 to 2 are red, 3 to 6 green and 7 to 9 blue. Drawn at the same size, the middle
        // must keep exactly four columns.
        return x < 3 ? 0xFF0000u : x < 7 ? 0x00FF00u : 0x0000FFu;
    });
    QImage dst = Canvas(10, 9);
    QPainter p(&dst);
    DrawNineGrid(p, src, {0, 0, 10, 9});
    p.end();
    EXPECT_EQ(Px(dst, 2, 4), 0xFF0000u);
    EXPECT_EQ(Px(dst, 3, 4), 0x00FF00u);
    EXPECT_EQ(Px(dst, 6, 4), 0x00FF00u);
    EXPECT_EQ(Px(dst, 7, 4), 0x0000FFu);
}

TEST(ThemeDraw, FixedNineGridCornersSwitchAbove102)
{
    EXPECT_EQ(NineGridFixedCorner(102), 34);
    EXPECT_EQ(NineGridFixedCorner(103), 50);
    for (int width : {102, 103}) {
        // The source's left corner columns are red and the rest green, so the first green column
        // on the 300-wide target shows where the drawn corner ends.
        const int corner = width == 102 ? 34 : 50;
        const QImage src =
            Columns(width, 30, [corner](int x) { return x < corner ? 0xFF0000u : 0x00FF00u; });
        QImage dst = Canvas(300, 30);
        QPainter p(&dst);
        DrawNineGridFixed(p, src, {0, 0, width, 30}, {0, 0, 300, 30});
        p.end();
        EXPECT_EQ(Px(dst, corner - 1, 15), 0xFF0000u) << width;
        EXPECT_EQ(Px(dst, corner, 15), 0x00FF00u) << width;
    }
}

TEST(ThemeDraw, AlignedPlacementIsUnscaled)
{
    // Centring a 5-pixel bitmap in 100 pixels leaves 95 to share out, and the expected left edge
    // is 48. The other codes put it at the top right, the bottom left and the middle of the left
    // side.
    EXPECT_EQ(AlignedPlacement(1, 5, 5, {0, 0, 100, 100}), (WinRect{48, 0, 53, 5}));
    EXPECT_EQ(AlignedPlacement(3, 5, 5, {0, 0, 100, 100}), (WinRect{95, 0, 100, 5}));
    EXPECT_EQ(AlignedPlacement(12, 5, 5, {0, 0, 100, 100}), (WinRect{0, 95, 5, 100}));
    EXPECT_EQ(AlignedPlacement(36, 5, 5, {0, 0, 100, 100}), (WinRect{0, 48, 5, 53}));
    QImage dst = Canvas(100, 10);
    QPainter p(&dst);
    DrawAlignedBitmap(p, Solid(5, 5, 0xFF0000), 1, {0, 0, 100, 10});
    p.end();
    // The bitmap keeps its 5 by 5 size: columns 48 to 52 are red, and 47 and 53 keep the canvas
    // colour.
    EXPECT_EQ(Px(dst, 47, 2), 0xFFFFFFu);
    EXPECT_EQ(Px(dst, 48, 2), 0xFF0000u);
    EXPECT_EQ(Px(dst, 52, 4), 0xFF0000u);
    EXPECT_EQ(Px(dst, 53, 2), 0xFFFFFFu);
}

TEST(ThemeDraw, TilesAreCutAtTheRightAndBottom)
{
    const QImage tile = Columns(3, 2, [](int x) { return x == 0 ? 0xFF0000u : 0x00FF00u; });
    QImage dst = Canvas(10, 5);
    QPainter p(&dst);
    // Three-pixel tiles start at x 0, 3 and 6 in a 7-wide target, so the third keeps one column.
    // The two-pixel rows start at y 0 and 2, so the second keeps one row.
    DrawTiledBitmap(p, tile, {0, 0, 3, 2}, {0, 0, 7, 3});
    p.end();
    EXPECT_EQ(Px(dst, 3, 0), 0xFF0000u);
    EXPECT_EQ(Px(dst, 6, 2), 0xFF0000u);  // the third tile keeps its first column only
    EXPECT_EQ(Px(dst, 7, 0), 0xFFFFFFu);
    EXPECT_EQ(Px(dst, 0, 3), 0xFFFFFFu);
}

TEST(ThemeDraw, BorderEdgesSitOnRightAndBottom)
{
    QImage dst = Canvas(10, 10);
    QPainter p(&dst);
    // The colours go left, top, right, bottom. The right and bottom lines are drawn on the
    // rectangle's right and bottom coordinates (8), not one inside.
    DrawBorder(p, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, {1, 1, 8, 8});
    p.end();
    EXPECT_EQ(Px(dst, 1, 5), 0xFF0000u);  // left, COLORREF 0x0000FF is red
    EXPECT_EQ(Px(dst, 5, 1), 0x00FF00u);  // top
    EXPECT_EQ(Px(dst, 8, 5), 0x0000FFu);  // right at x = right
    EXPECT_EQ(Px(dst, 5, 8), 0xFFFF00u);  // bottom at y = bottom
    EXPECT_EQ(Px(dst, 9, 5), 0xFFFFFFu);
}

TEST(ThemeDraw, TextLinesShareTheLeftover)
{
    // A written backslash followed by n separates lines, while a real trailing newline adds no
    // line. An empty text still gives one line, and sixty newlines come back as 50 entries.
    EXPECT_EQ(SplitThemeLines(QStringLiteral("첫째\\n둘째")).size(), 2);
    EXPECT_EQ(SplitThemeLines(QStringLiteral("a\n")).size(), 1);
    EXPECT_EQ(SplitThemeLines(QString()).size(), 1);
    EXPECT_EQ(SplitThemeLines(QString(60, QLatin1Char('\n'))).size(), 50);
    // Each line gets height divided by count (31 / 2 = 15), and half the leftover goes above: 31 -
    // 30 = 1 halves to 0. For three lines in 32: 10 each, leftover 2, so they start at y 1.
    auto two = ThemeTextLineRects(2, {0, 0, 100, 31});
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0], (WinRect{0, 0, 100, 15}));
    EXPECT_EQ(two[1], (WinRect{0, 15, 100, 30}));
    auto three = ThemeTextLineRects(3, {0, 0, 100, 32});
    EXPECT_EQ(three[0], (WinRect{0, 1, 100, 11}));
    EXPECT_EQ(three[2], (WinRect{0, 21, 100, 31}));
}

TEST(ThemeDraw, TwoLineTextInksBothHalves)
{
    QImage dst = Canvas(120, 40);
    QPainter p(&dst);
    // The escaped separator in the text must produce two drawn lines, one in each 20-pixel half of
    // the 40-pixel box.
    DrawThemeText(p, QStringLiteral("WWWW\\nWWWW"), 14, 0x000000, DT_CENTER | DT_VCENTER, false,
                  {0, 0, 120, 40});
    p.end();
    auto inked = [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < 120; ++x)
                if (qGray(dst.pixel(x, y)) < 128)
                    return true;
        return false;
    };
    EXPECT_TRUE(inked(0, 20));
    EXPECT_TRUE(inked(20, 40));
}

// A positive font height names the whole cell (ascent plus descent) of the named face, as the
// font mapper reads it; a negative one the character height. "돋움" is one em high, "맑은 고딕"
// 4/3 em, whatever font is installed in their place. Weights below regular draw regular.
TEST(ThemeDraw, FontHeightIsTheNamedFacesCellUnlessNegative)
{
    struct Case {
        const char* face;
        int height, em;
    };
    for (const Case& c : {Case{kFontDotum, 12, 12}, Case{kFontDotum, 15, 15}, Case{kFontMalgun, 12, 9},
                          Case{kFontMalgun, 16, 12}, Case{kFontMalgun, 24, 18},
                          Case{kFontDotum, -14, 14}, Case{kFontMalgun, -9, 9}}) {
        for (bool bold : {false, true}) {
            const QFont f = MakeKitFont(QString::fromUtf8(c.face), c.height, bold);
            EXPECT_EQ(f.pixelSize(), c.em) << c.face << " " << c.height;
        }
    }
    // A weight below regular draws regular, but the bold flag still gives Bold.
    EXPECT_EQ(MakeKitFont(QString::fromUtf8(kFontDotum), 12, false, 100).weight(), QFont::Normal);
    EXPECT_EQ(MakeKitFont(QString::fromUtf8(kFontDotum), 12, true, 100).weight(), QFont::Bold);
}

TEST(ThemeDraw, GradientEndsOnItsColours)
{
    QImage dst = Canvas(50, 4);
    QPainter p(&dst);
    // The start colour lands on the leftmost column and the end colour on the rightmost, with no
    // blend at the ends.
    GradientFillRect(p, 0x0000FF, 0xFF0000, {0, 0, 50, 4});
    p.end();
    EXPECT_EQ(Px(dst, 0, 1), 0xFF0000u);   // start colour (COLORREF red) at the left edge
    EXPECT_EQ(Px(dst, 49, 1), 0x0000FFu);  // end colour (COLORREF blue) at the right edge
}

TEST(ThemeDraw, AnchorArithmetic)
{
    struct Case {
        int v, extent, want;
    };
    // A negative value counts back from the extent (-10 of 300 gives 290), and a small positive
    // one stays as it is (25 gives 25). The large values must give the pixels listed.
    for (const Case& c : {Case{-10, 300, 290}, Case{10000000, 300, 300}, Case{5000010, 301, 160},
                          Case{-5000010, 301, 140}, Case{5000000, 300, 150}, Case{25, 300, 25}}) {
        EXPECT_EQ(AnchorToPixel(c.v, c.extent), c.want) << c.v << " " << c.extent;
    }
    // Negative right and bottom anchors count in from the far edges: 200 - 5 = 195 and 100 - 5 =
    // 95.
    EXPECT_EQ(AnchorsToRect(5, 5, -5, -5, {0, 0, 200, 100}), (WinRect{5, 5, 195, 95}));
}

TEST(ThemeDraw, FixedAnchors)
{
    struct Case {
        int l, t, r, b;
        bool fixed;
    };
    // All four at -1 count as fixed, but -2 in one place does not. Negative right and bottom
    // values, or the large anchor value, also make the rectangle not fixed.
    for (const Case& c : {Case{-1, -1, -1, -1, true}, Case{5, 5, 100, 40, true},
                          Case{5, 5, -5, -5, false}, Case{0, 0, 10000000, 40, false},
                          Case{-1, -1, -1, -2, false}, Case{9999, 0, 0, 0, true}}) {
        EXPECT_EQ(IsFixedAnchor(c.l, c.t, c.r, c.b), c.fixed) << c.l << c.t << c.r << c.b;
    }
}

TEST(ThemeDraw, MarginRectCountsNonPositiveFromTheFarEdge)
{
    // A right margin of -27 counts from the right edge (200 - 27 = 173), a positive bottom of 24
    // stays absolute, and zeros keep the full rectangle.
    EXPECT_EQ(GetMarginRect(WinRect{0, 0, 200, 100}, 27, 8, -27, 24), (WinRect{27, 8, 173, 24}));
    EXPECT_EQ(GetMarginRect(WinRect{0, 0, 200, 100}, 0, 0, 0, 0), (WinRect{0, 0, 200, 100}));
}

TEST(ThemeDraw, BevelRingsLightTopLeftDarkBottomRight)
{
    QImage dst = Canvas(20, 20);
    QPainter p(&dst);
    // With a width of 2, columns 0 and 1 take the light colour and 18 and 19 the dark, and the
    // inside takes the fill.
    DrawBevelRect(p, 2, {0, 0, 20, 20}, 0x808080, 0xFFFFFF, 0x000000);
    p.end();
    EXPECT_EQ(Px(dst, 0, 10), 0xFFFFFFu);
    EXPECT_EQ(Px(dst, 1, 10), 0xFFFFFFu);
    EXPECT_EQ(Px(dst, 19, 10), 0x000000u);
    EXPECT_EQ(Px(dst, 18, 10), 0x000000u);
    EXPECT_EQ(Px(dst, 10, 10), 0x808080u);
}

TEST(WinGeom, ConversionsRoundTrip)
{
    const WinRect r{3, 4, 10, 20};
    // Width and height come from right minus left (10 - 3 = 7) and bottom minus top (20 - 4 = 16).
    EXPECT_EQ(ToQRect(r), QRect(3, 4, 7, 16));
    EXPECT_EQ(FromQRect(ToQRect(r)), r);
    // The low byte of the COLORREF becomes red and the third byte becomes blue.
    EXPECT_EQ(ColorFromRef(0x450308), QColor(0x08, 0x03, 0x45));
    EXPECT_EQ(RefFromColor(QColor(0x08, 0x03, 0x45)), 0x450308u);
}

// A text wider than its box ends at the last whole character that fits: never between the
// halves of a surrogate pair, nor between a letter and its mark.
TEST(ThemeDraw, CutToWidthKeepsWholeCharacters)
{
    const QFont font = MakeKitFont(QString::fromUtf8(kFontMalgun), 24, true);
    const QFontMetrics fm(font);
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");        // one pair
    const QString accented = QStringLiteral("e") + QChar(0x0301);       // e + combining acute
    const struct {
        QString text;
        QString unit;  // what the text repeats
    } cases[] = {
        {QString(40, QChar(0xAC00)), QString(QChar(0xAC00))},
        {emoji.repeated(40), emoji},
        {accented.repeated(60), accented},
    };
    for (const auto& c : cases) {
        // A width of three unit advances plus one pixel aims the cut at three whole units, where a
        // broken pair or mark would show.
        for (int width : {300, fm.horizontalAdvance(c.unit) * 3 + 1}) {
            SCOPED_TRACE(width);
            const QString cut = CutToWidth(c.text, font, width);
            ASSERT_FALSE(cut.isEmpty());
            EXPECT_TRUE(c.text.startsWith(cut));
            // Each unit is two UTF-16 code units, except the single Hangul syllable, so a length
            // that is not a multiple means a character was split.
            EXPECT_EQ(cut.size() % c.unit.size(), 0) << "a character split";
            EXPECT_LE(fm.horizontalAdvance(cut), width);
            EXPECT_GT(fm.horizontalAdvance(cut + c.unit), width) << "stopped too early";
        }
    }
    // A text narrower than the width comes back unchanged.
    EXPECT_EQ(CutToWidth(QStringLiteral("짧은 로고"), font, 300), QStringLiteral("짧은 로고"));
}
