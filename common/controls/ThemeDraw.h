#pragma once

// Drawing primitives of the skinned control kit. Free functions on a QPainter; skin bitmaps are
// QImages whose 0xFF00FF pixels are transparent. Rectangles are Windows-style (WinRect).

#include <QImage>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

#include "common/controls/WinGeom.h"

class QLineEdit;
class QPainter;
class QWidget;

namespace lks::kit {

// Alignment flags of the aligned draws.
enum : int { ALIGN_HCENTER = 1, ALIGN_RIGHT = 2, ALIGN_VCENTER = 4, ALIGN_BOTTOM = 8 };

// ---- bitmaps ----
void DrawTransparentBitmap(QPainter& p, const QImage& bmp, const WinRect& src, const WinRect& dst);
void DrawTransparentUnscaled(QPainter& p, const QImage& bmp, const WinRect& src,
                             const WinRect& dst);
void DrawStretchedBitmap(const QImage& bmp, QPainter& p, const WinRect& dst);
void DrawNineGrid(QPainter& p, const QImage& bmp, const WinRect& dst);
void DrawNineGridPart(QPainter& p, const QImage& bmp, const WinRect& src, const WinRect& dst);
void DrawNineGridFixed(QPainter& p, const QImage& bmp, const WinRect& src, const WinRect& dst);
void DrawTiledBitmap(QPainter& p, const QImage& bmp, const WinRect& src, const WinRect& dst);
void DrawPatternBitmap(const WinRect& dst, const QImage& bmp, QPainter& p);
void DrawAlignedBitmap(QPainter& p, const QImage& bmp, int flags, const WinRect& dst);
void DrawAlignedPart(QPainter& p, const QImage& bmp, int flags, const WinRect& src,
                     const WinRect& dst);

// ---- shapes ----
void DrawBorder(QPainter& p, COLORREF left, COLORREF top, COLORREF right, COLORREF bottom,
                const WinRect& r);
void DrawThickLine(QPainter& p, COLORREF c, int x1, int y1, int x2, int y2);
// One-pixel line from (x1, y1) towards (x2, y2), the end point excluded as in GDI.
void DrawLine(QPainter& p, COLORREF c, int x1, int y1, int x2, int y2);
void DrawBevelRect(QPainter& p, int count, const WinRect& r, COLORREF fill, COLORREF light,
                   COLORREF dark);
// The bevel's rings alone: count one-pixel rings inwards from r's edge, light left and top.
void DrawBevelRings(QPainter& p, int count, const WinRect& r, COLORREF light, COLORREF dark);
void DrawRoundRect(QPainter& p, int penWidth, COLORREF fill, COLORREF pen, int diameter,
                   const WinRect& r);
void DrawEllipse(QPainter& p, const WinRect& r, COLORREF pen, COLORREF fill);
void GradientFillRect(QPainter& p, COLORREF start, COLORREF end, const WinRect& r);
void FillSolid(QPainter& p, const WinRect& r, COLORREF c);
// The dotted focus rectangle of a focused control's current row, just inside r.
void DrawFocusRect(QPainter& p, const WinRect& r, COLORREF c);

// ---- text ----
// The kit's font: face, height and weight (700 bold, else the given normal weight). Heights
// read as font-mapper heights: a positive one is the cell height (ascent plus descent), a
// negative one the character height (the em); every kit font goes through here.
QFont MakeKitFont(const QString& face, int height, bool bold, int normalWeight = 400);
// The Qt pixel (em) size of that font for a font-mapper height.
int KitFontPixelSize(const QFont& font, int height);
// "\\n" typed in resource strings becomes a line feed; split into at most 50 lines (the rest
// is dropped); a trailing line feed adds no empty line; an empty text gives one empty line.
QStringList SplitThemeLines(const QString& text);
// The longest start of text, in whole characters (a letter with its marks, a surrogate pair),
// that the font draws within width pixels.
QString CutToWidth(const QString& text, const QFont& font, int width);
// Line rectangles of DrawThemeText: equal integer heights, leftover shared above and below.
std::vector<WinRect> ThemeTextLineRects(int lineCount, const WinRect& r);
// Line rectangles of the controls' captions: h = height / n in floating point.
std::vector<WinRect> CaptionLineRects(int lineCount, const WinRect& r);
void DrawThemeText(QPainter& p, const QString& text, int fontHeight, COLORREF color,
                   unsigned format, bool bold, const WinRect& r);
// A control's caption: SplitThemeLines, each line single-line in its CaptionLineRects row, over
// a shadow one pixel down and right unless the shadow is the key colour.
void DrawCaptionLines(QPainter& p, const QString& caption, int fontHeight, COLORREF color,
                      COLORREF shadow, unsigned format, bool bold, const WinRect& r);
// One already-split line in its rectangle with DrawText flags (single line).
void DrawTextLine(QPainter& p, const QString& line, const QFont& font, COLORREF color,
                  unsigned format, const WinRect& r);

// The inner edit of the kit's bordered edits, as a single-line Windows edit shows it: the text's
// cell starts at the edit's top row (no vertical centring), in the given horizontal alignment;
// text colour and background as given, and the system grey text while disabled.
void SetupInnerEdit(QLineEdit* edit, Qt::Alignment horizontal);
void SetInnerEditColors(QLineEdit* edit, COLORREF text, COLORREF back);

// ---- arithmetic ----
WinRect GetMarginRect(const WinRect& client, int l, int t, int r, int b);
WinRect GetMarginRect(const QWidget* w, int l, int t, int r, int b);
int AnchorToPixel(int value, int extent);
WinRect AnchorsToRect(int l, int t, int r, int b, const WinRect& reference);
WinRect GetAnchorRect(const QWidget* w, int l, int t, int r, int b);
bool IsFixedAnchor(int l, int t, int r, int b);
// Where an aligned draw of a w x h picture lands.
WinRect AlignedPlacement(int flags, int w, int h, const WinRect& dst);

struct NinePiece {
    WinRect src;
    WinRect dst;
    bool corner;
};
// The nine pieces in drawing order: centre, top, bottom, left, right, four corners.
std::array<NinePiece, 9> NineGridPieces(const WinRect& src, const WinRect& dst, int cw, int ch);
int NineGridFixedCorner(int extent);

// Client rectangle of a widget as a WinRect (origin 0, 0).
WinRect ClientRect(const QWidget* w);

}  // namespace lks::kit
