#include "common/controls/KitResources.h"

#include <QFile>
#include <QVariant>
#include <QWidget>

#include "common/controls/KitHooks.h"
#include "common/controls/WinGeom.h"

namespace lks::kit {

namespace {
QString g_program = QStringLiteral("viewer");
CKitHooks g_nullHooks;
CKitHooks* g_hooks = &g_nullHooks;

// A program's own picture of that number, else the kit's own (as a resource of the kit's
// library would be found when the program has none of that number).
QImage LoadResource(const QString& ownPath, const char* kind, int id)
{
    QImage img(ownPath);
    if (img.isNull())
        img.load(
            QStringLiteral(":/res/kit/%1/%2.png").arg(QLatin1String(kind), QString::number(id)));
    return img;
}
}  // namespace

CKitHooks& KitHooks()
{
    return *g_hooks;
}
void SetKitHooks(CKitHooks* hooks)
{
    g_hooks = hooks ? hooks : &g_nullHooks;
}

void SetResourceProgram(const QString& program)
{
    g_program = program;
}
QString ResourceProgram()
{
    return g_program;
}

QString BitmapResourcePath(int id)
{
    return QStringLiteral(":/res/%1/bmp/%2.png").arg(g_program, QString::number(id));
}

QString PngResourcePath(int id)
{
    return QStringLiteral(":/res/%1/png/%2.png").arg(g_program, QString::number(id));
}

QImage LoadBitmapResource(int id)
{
    const QImage img = LoadResource(BitmapResourcePath(id), "bmp", id);
    if (img.isNull())
        return img;
    // Bitmaps are opaque 24-bit pictures.
    return img.convertToFormat(QImage::Format_RGB32);
}

QImage LoadPngResource(int id)
{
    const QImage img = LoadResource(PngResourcePath(id), "png", id);
    if (img.isNull())
        return img;
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void SetCtrlId(QWidget* w, int id)
{
    if (w)
        w->setProperty("lksCtrlId", id);
}

int CtrlId(const QWidget* w)
{
    if (!w)
        return 0;
    const QVariant v = w->property("lksCtrlId");
    return v.isValid() ? v.toInt() : 0;
}

QWidget* FindChildById(QWidget* parent, int id)
{
    if (!parent)
        return nullptr;
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (w && CtrlId(w) == id)
            return w;
    }
    return nullptr;
}

void PlaceControl(QWidget* w, unsigned style, const WinRect& rect, QWidget* parent, int id)
{
    w->setParent(parent);
    w->setGeometry(ToQRect(rect));
    SetCtrlId(w, id);
    w->setVisible((style & WS_VISIBLE) != 0);
}

}  // namespace lks::kit
