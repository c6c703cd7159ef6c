/*
 * Loads a picture from a file or from bytes into a QImage, refusing files over kMaxPictureBytes
 * and pictures whose declared pixel count passes kMaxPicturePixels before they are decoded.
 * OpenFile clears the old picture, reads the bytes, passes them to CreateFromMemory and then
 * records the size or the failure. Draw stretches the image, or after a failed load draws the
 * placeholder. Errors are kept in m_strLastError and shown later through ReportPictureError.
 */
#include "common/controls/Pics.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QTimer>

#include "common/controls/KitHooks.h"
#include "common/controls/ThemeDraw.h"
#include "platform/MessageBox.h"

namespace lks::kit {

// Converts HIMETRIC units to 96-dpi pixels, rounding half away from zero: 100 gives (9600 + 1270)
// / 2540 = 4, and -100 gives -4.
int CPics::HimetricToPixels(int v)
{
    // MulDiv(v, 96, 2540), rounded.
    const long long n = static_cast<long long>(v) * 96;
    return int(n >= 0 ? (n + 1270) / 2540 : (n - 1270) / 2540);
}

qint64 DeclaredPixels(const QByteArray& head, QImageReader& reader)
{
    static const QByteArray kPng("\x89PNG\r\n\x1a\n", 8);
    // Checks the PNG signature and the first chunk type at bytes 12 to 15. Width and height follow
    // as big-endian 32-bit values at 16 and 20, which is why 24 bytes are needed.
    if (head.size() >= 24 && head.startsWith(kPng) && head.mid(12, 4) == "IHDR") {
        const auto be32 = [&head](int at) {
            qint64 v = 0;
            for (int i = 0; i < 4; ++i) v = (v << 8) | quint8(head[at + i]);
            return v;
        };
        return be32(16) * be32(20);
    }
    const QSize s = reader.size();
    return s.isValid() ? qint64(s.width()) * s.height() : -1;
}

void CPics::Release()
{
    m_image = QImage();
    m_nWidth = m_nHeight = 0;
    m_nFileSize = 0;
    m_bFailed = false;
}

bool CPics::OpenFile(const QString& path)
{
    // Clears first, so a failed load leaves no old picture behind and Draw shows the placeholder.
    Release();
    m_strLastError.clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        m_bFailed = true;
        ReportError(f.errorString());
        return false;
    }
    const qint64 size = f.size();
    if (size > kMaxPictureBytes) {
        m_bFailed = true;
        ReportError(QString::fromLatin1(kTextNoMemory));
        return false;
    }
    const QByteArray bytes = f.read(kMaxPictureBytes);
    m_nFileSize = size;
    // An empty file skips decoding and fails below without an error box.
    if (!bytes.isEmpty())
        CreateFromMemory(bytes);
    if (m_image.isNull()) {
        m_nWidth = m_nHeight = 0;
        m_bFailed = true;
        return false;
    }
    m_nWidth = m_image.width();
    m_nHeight = m_image.height();
    return true;
}

bool CPics::CreateFromMemory(const QByteArray& bytes)
{
    // On failure m_image is left as it was, and the size fields are not touched here; OpenFile and
    // SetPicture set them.
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf);
    // For example, a 10000 x 10000 PNG declares 100,000,000 pixels, which is over 67,108,864, so
    // it is refused whatever its file size.
    reader.setAutoTransform(true);
    // Refuse pictures whose pixels alone would be absurd (a small file can declare huge sizes).
    if (DeclaredPixels(bytes.left(24), reader) > kMaxPicturePixels) {
        ReportError(QString::fromLatin1(kTextNoMemory));
        return false;
    }
    const bool known = reader.canRead();
    const QImage img = reader.read();
    if (img.isNull()) {
        // A format the decoders claim but cannot deliver; bytes of no known format stay quiet.
        if (known && reader.error() == QImageReader::UnsupportedFormatError)
            ReportError(QString::fromLatin1(kTextNoInterface));
        return false;
    }
    m_image = img;
    return true;
}

void CPics::SetPicture(const QImage& image)
{
    Release();
    m_image = image;
    m_nWidth = image.width();
    m_nHeight = image.height();
}

void DrawPicturePlaceholder(QPainter& p, const WinRect& r)
{
    if (r.IsEmpty())
        return;
    FillSolid(p, r, 0xF0F0F0);
    DrawBorder(p, 0xC8C8C8, 0xC8C8C8, 0xC8C8C8, 0xC8C8C8,
               {r.left, r.top, r.right - 1, r.bottom - 1});
    // A small picture sign in the middle.
    const int s = std::min(r.Width(), r.Height()) / 3;
    // The sign needs a smaller side of at least 18 pixels. For 90 x 60, s = 20, which gives a 20 x
    // 20 frame at the centre whose two lines meet at (left + 6, top + 10).
    if (s >= 6) {
        const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
        const WinRect box{cx - s / 2, cy - s / 2, cx + s / 2, cy + s / 2};
        DrawBorder(p, 0xB4B4B4, 0xB4B4B4, 0xB4B4B4, 0xB4B4B4,
                   {box.left, box.top, box.right - 1, box.bottom - 1});
        DrawLine(p, 0xB4B4B4, box.left, box.bottom - 1, box.left + s / 3, box.top + s / 2);
        DrawLine(p, 0xB4B4B4, box.left + s / 3, box.top + s / 2, box.right - 1, box.bottom - 1);
    }
}

// The flag is ignored, and the image is stretched to r without keeping its aspect. A CPics that
// never tried a load draws nothing.
bool CPics::Draw(QPainter* p, const WinRect& r, int) const
{
    if (!p)
        return false;
    if (m_image.isNull()) {
        if (m_bFailed)
            DrawPicturePlaceholder(*p, r);
        return false;
    }
    p->save();
    p->setRenderHint(QPainter::SmoothPixmapTransform, true);
    p->drawImage(ToQRect(r), m_image);
    p->restore();
    return true;
}

void CPics::ReportError(const QString& text)
{
    m_strLastError = text;
    ReportPictureError(text);
}

void ReportPictureError(const QString& text)
{
    if (!qApp)
        return;
    // A zero-time timer on qApp puts the box off until the event loop runs. The text is captured
    // by value.
    QTimer::singleShot(0, qApp, [text] {
        lks::platform::ShowMessageBox(
            text, QStringLiteral("CPicture Error"),
            lks::platform::MB_OK | lks::platform::MB_ICONERROR | lks::platform::MB_ENGLISH,
            KitHooks().MainWindow());
    });
}

}  // namespace lks::kit
