#pragma once

#include <QImage>

class QPainter;

namespace lks::kit {

// A PNG resource by number, drawn at its own size.
class CGdiPlusBitmapResource {
public:
    bool LoadPng(int resourceId);
    bool Load(const QString& path);
    void Draw(QPainter& p, int x, int y) const;
    bool IsLoaded() const { return !m_image.isNull(); }
    const QImage& Image() const { return m_image; }

private:
    QImage m_image;
};

}  // namespace lks::kit
