#pragma once

// Bitmap and PNG resources by number. The artwork is compiled in as Qt resources:
//   :/res/<program>/bmp/<number>.png   bitmap resources (opaque; 0xFF00FF is the key colour)
//   :/res/<program>/png/<number>.png   PNG resources (with alpha)
// <program> is "viewer" or "reader" (each program numbers its own resources). A number the
// program has no picture of is looked up among the kit's own pictures (:/res/kit/...).

#include <QImage>
#include <QString>

class QWidget;

namespace lks::kit {

struct WinRect;

void SetResourceProgram(const QString& program);

QString BitmapResourcePath(int id);
QString PngResourcePath(int id);
// Null image when the resource does not exist.
QImage LoadBitmapResource(int id);
QImage LoadPngResource(int id);
// A picture file of the skin (a resource path), decoded once per process and shared.
QImage LoadSkinImage(const QString& path);

// Control ids: every kit control (and template control) carries its id.
void SetCtrlId(QWidget* w, int id);
int CtrlId(const QWidget* w);
QWidget* FindChildById(QWidget* parent, int id);
// What every control's Create does: parent, place and id, shown when the style has WS_VISIBLE.
void PlaceControl(QWidget* w, unsigned style, const WinRect& rect, QWidget* parent, int id);

}  // namespace lks::kit
