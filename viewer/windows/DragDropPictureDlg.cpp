#include "viewer/windows/DragDropPictureDlg.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>

#include "common/controls/KitResources.h"
#include "viewer/windows/CoverCache.h"

CDragDropPictureDlg::CDragDropPictureDlg(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowOpacity(180.0 / 255.0);
    hide();
}

CDragDropPictureDlg::~CDragDropPictureDlg() = default;

void CDragDropPictureDlg::LoadPicture(const QString& path)
{
    m_picture = QImage();
    m_strPath = path;
    if (QFileInfo(path).isFile())
        CCoverCache::LoadCover(path, &m_picture);
}

void CDragDropPictureDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!m_picture.isNull())
        p.drawImage(rect(), m_picture);
    else
        p.drawImage(0, 0, lks::kit::LoadBitmapResource(260));
    const QImage mark = lks::kit::LoadPngResource(m_bOutside ? 197 : 198);
    p.drawImage(width() - 28, height() - 28, mark);
}

void CDragDropPictureDlg::keyPressEvent(QKeyEvent* e)
{
    // Esc and Enter must not close the window; the drag ends on other keys by the mouse.
    e->accept();
}
