/*
 * Loads one image, from a numbered PNG resource or from a file path, and draws it at its own size;
 * a failed load leaves a null image, which Draw skips.
 */
#include "common/controls/GdiPlusBitmapResource.h"

#include <QPainter>

#include "common/controls/KitResources.h"

namespace lks::kit {

bool CGdiPlusBitmapResource::LoadPng(int resourceId)
{
    m_image = LoadPngResource(resourceId);
    return !m_image.isNull();
}

bool CGdiPlusBitmapResource::Load(const QString& path)
{
    m_image = QImage(path);
    return !m_image.isNull();
}

void CGdiPlusBitmapResource::Draw(QPainter& p, int x, int y) const
{
    if (!m_image.isNull())
        p.drawImage(x, y, m_image);
}

}  // namespace lks::kit
