#pragma once

#include <QImage>
#include <QString>

#include "common/controls/WinGeom.h"

class QImageReader;
class QPainter;

namespace lks::kit {

// A picture loaded from a file (covers, banners). Reads at most kMaxPictureBytes and draws a
// placeholder for a picture that could not be read. A file that cannot be opened, or a picture
// too large to hold, is reported in a "CPicture Error" box owned by the main window; the box
// comes up once the current event is done, as loading may run inside a paint or a drag.
class CPics {
public:
    static constexpr const char* kTextNoMemory = "Can not allocate enough memory\t";
    static constexpr const char* kTextNoInterface = "IPicture interface is not supported\t";

    bool OpenFile(const QString& path);
    bool CreateFromMemory(const QByteArray& bytes);
    // Takes a picture decoded elsewhere (the covers are decoded off the GUI thread).
    void SetPicture(const QImage& image);
    // Stretched into the rectangle; without a picture the placeholder, and false.
    bool Draw(QPainter* p, const WinRect& r, int flag = 0) const;
    void Release();
    bool HasPicture() const { return !m_image.isNull(); }
    static int HimetricToPixels(int himetric);

    QImage m_image;
    int m_nHeight = 0;
    qint64 m_nFileSize = 0;
    int m_nWidth = 0;
    QString m_strLastError;
    bool m_bFailed = false;  // a load was tried and gave no picture

private:
    void ReportError(const QString& text);
};

// Pixels a picture file declares, from its first bytes (`head`, at least its first 24) or its
// reader; -1 when neither tells. The PNG reader wants more than the header to tell the size,
// while a few dozen bytes of one can declare any size.
qint64 DeclaredPixels(const QByteArray& head, QImageReader& reader);
// More pixels than any picture of the programs has: refused before a byte is decoded.
inline constexpr qint64 kMaxPicturePixels = 64LL * 1024 * 1024;

// Reports a picture that could not be loaded as CPics does: a "CPicture Error" box with the
// error icon and English buttons, owned by the main window, once the current event is done.
void ReportPictureError(const QString& text);

// The placeholder of a picture that cannot be read.
void DrawPicturePlaceholder(QPainter& p, const WinRect& r);

}  // namespace lks::kit
