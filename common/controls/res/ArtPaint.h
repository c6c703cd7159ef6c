#pragma once

// The painting kit of the artwork: the palette and the shapes of one flat look (a charcoal caption
// band, light tool bars, grey lines and a crimson accent), shared by the generator of the control
// kit's own pictures and by those of the programs' pictures. Magenta (255, 0, 255) is transparent
// in bitmaps that need it and pure red (255, 0, 0) lies outside the shaped windows.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <functional>
#include <vector>

class QPainter;
class QRect;
class QRectF;

namespace lks::art {

// One picture of the artwork: where it goes under :/res and how it is painted.
struct Resource {
    QString path;  // e.g. "viewer/bmp/140.png"
    int width;
    int height;
    QString what;  // a few words for the gallery sheet
    std::function<QImage()> paint;
};

// The pictures one generator paints: each generator links the list of its own pictures.
std::vector<Resource> AllResources();

// Pictures a program reads from its install folder rather than from resources: the path under
// that folder (e.g. "module/bookmark.bmp", written in the format its extension names) and how it
// is painted. Each list has its own, most none.
struct InstallPicture {
    QString path;
    std::function<QImage()> paint;
};
std::vector<InstallPicture> InstallFolderPictures();

Resource R(const QString& path, int w, int h, const QString& what, std::function<QImage()> f);

inline const QColor kInk(60, 60, 60);
inline const QColor kInkSoft(120, 120, 120);
inline const QColor kInkFaint(170, 170, 170);
inline const QColor kLine(210, 210, 210);
inline const QColor kFrame(100, 100, 100);
inline const QColor kBand(52, 54, 58);
inline const QColor kBandHover(72, 75, 80);
inline const QColor kBar(246, 246, 246);
inline const QColor kFoot(238, 238, 238);
inline const QColor kPane(245, 245, 245);
inline const QColor kHover(230, 230, 230);
inline const QColor kPress(214, 214, 214);
inline const QColor kAccent(210, 0, 50);
inline const QColor kAccentHover(228, 30, 72);
inline const QColor kAccentDark(150, 0, 36);
inline const QColor kWhite(255, 255, 255);
inline const QColor kKey(255, 0, 255);
inline const QColor kOutside(255, 0, 0);
inline const QColor kTree(245, 245, 244);

// Frame order of the strips.
enum State { Normal = 0, Pressed = 1, Hover = 2, Disabled = 3 };

QFont Font(int px, bool bold = false);
QImage Canvas(int w, int h, const QColor& fill, bool alpha = false);
void Smooth(QPainter& p);
// Simple line icons in a square ("book", "search", "chevron-left", ...).
void Glyph(QPainter& p, const QString& g, const QRectF& r, const QColor& c);
// A strip of equal frames painted by f(painter, frame rectangle, state).
QImage Strip(int frames, int w, int h, const QColor& bg,
             const std::function<void(QPainter&, const QRect&, State)>& f,
             const std::vector<State>& order = {Normal, Pressed, Hover, Disabled});
QImage ToolButton(int frames, int w, int h, const QString& glyph, const QColor& bg);
QImage CaptionButton(int frames, int w, int h, const QString& glyph);
QImage BandTextButton(int frames, int w, int h, const QString& text);
QImage AccentButton(int frames, int w, int h, const QString& text, int px, const QColor& bg,
                    double radius);
QImage Header(int w);
QImage Footer(int w);
QImage Corner();
QImage SearchFrame(int w, int h);
QImage Logo(const QString& text);
QImage PlainFill(int w, int h, const QColor& c);
QImage Separator(int frames);
QImage RoundMark(int size, const QColor& bg, const QString& glyph, bool slash = false);
QImage RadioMark();
QImage AppIcon(int size);
QImage ReaderIcon(int size);
// Dialog push button with four frames (normal, hover, pressed, disabled), its own label.
QImage DialogButton(const QString& text, bool primary);
// A card on pure red (outside the window): rounded corners, an optional band at the top.
QImage ShapedCard(int w, int h, int radius, const QColor& body, int band, const QColor& bandColor);
// The skinned message box of both programs, 320 x 160.
QImage MessageCard();

}  // namespace lks::art
