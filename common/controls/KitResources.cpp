#include "common/controls/KitResources.h"

#include <QFile>
#include <QHash>
#include <QResource>
#include <QVariant>
#include <QWidget>
#include <mutex>

#include "common/controls/KitHooks.h"
#include "common/controls/WinGeom.h"
#include "common/controls/res/RawPicture.h"

namespace lks::kit {

namespace {
QString g_program = QStringLiteral("viewer");
CKitHooks g_nullHooks;
CKitHooks* g_hooks = &g_nullHooks;

// A picture of the resources: from its pixels where they are stored beside it, else decoded.
QImage DecodePicture(const QString& path)
{
    const QResource raw(path + QStringLiteral(".raw"));
    if (raw.isValid() && raw.compressionAlgorithm() == QResource::NoCompression) {
        QImage img =
            lks::art::DecodeRawPicture(reinterpret_cast<const char*>(raw.data()), raw.size());
        if (!img.isNull())
            return img;
    }
    // Looked up first: for a file that is not there, QImage tries the name with every image
    // format's suffix, and loads every image format plugin to learn them.
    return QFile::exists(path) ? QImage(path) : QImage();
}

// A program's own picture of that number, else the kit's own (as a resource of the kit's
// library would be found when the program has none of that number).
QImage LoadResource(const QString& ownPath, const char* kind, int id)
{
    QImage img = DecodePicture(ownPath);
    if (img.isNull())
        img = DecodePicture(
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

QString BitmapResourcePath(int id)
{
    return QStringLiteral(":/res/%1/bmp/%2.png").arg(g_program, QString::number(id));
}

QString PngResourcePath(int id)
{
    return QStringLiteral(":/res/%1/png/%2.png").arg(g_program, QString::number(id));
}

namespace {
// Skin art is decoded once per process and shared: a window paints its strips on every paint
// and a dozen buttons use the same picture. QImage shares the pixels until one is changed.
QImage SharedImage(const QString& path, QImage::Format format, const char* kind = nullptr,
                   int id = 0)
{
    static std::mutex s_cs;
    static QHash<QString, QImage> s_mapImages;
    std::lock_guard lock(s_cs);
    const auto it = s_mapImages.constFind(path);
    if (it != s_mapImages.constEnd())
        return it.value();
    QImage img = kind ? LoadResource(path, kind, id) : DecodePicture(path);
    if (img.isNull())
        return img;
    if (format != QImage::Format_Invalid)
        img = img.convertToFormat(format);
    s_mapImages.insert(path, img);
    return img;
}
}  // namespace

QImage LoadBitmapResource(int id)
{
    // Bitmaps are opaque 24-bit pictures.
    return SharedImage(BitmapResourcePath(id), QImage::Format_RGB32, "bmp", id);
}

QImage LoadPngResource(int id)
{
    return SharedImage(PngResourcePath(id), QImage::Format_ARGB32_Premultiplied, "png", id);
}

QImage LoadSkinImage(const QString& path)
{
    return SharedImage(path, QImage::Format_Invalid);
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
