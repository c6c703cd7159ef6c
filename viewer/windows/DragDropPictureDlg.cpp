#include "viewer/windows/DragDropPictureDlg.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>
#include <utility>

#include "common/controls/KitResources.h"
#include "viewer/windows/BookshelfHost.h"
#include "viewer/windows/CoverCache.h"
#include "viewer/windows/LibraryLayout.h"

CDragDropPictureDlg::CDragDropPictureDlg(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowOpacity(180.0 / 255.0);
    hide();
}

CDragDropPictureDlg::~CDragDropPictureDlg() = default;

void SShelfDrag::Move(lks::viewer::CBookshelfHost* host, const QPoint& global)
{
    using namespace lks::viewer;
    CDragDropPictureDlg* drag = CDragDropPictureDlg::Instance();
    const int row = host ? DropRowAt(host->ShelfListScreenRect(), host->ShelfCount(), global) : -1;
    const bool over = row >= 0;
    if (over != bOverShelf && drag)
        drag->update();
    bOverShelf = over;
    nDropRow = row;
    if (drag)
        drag->m_bOutside = !over;
    if (host)
        host->MarkDropRow(row);
}

int SShelfDrag::Drop(lks::viewer::CBookshelfHost* host)
{
    const int row = std::exchange(nDropRow, -1);
    if (!host)
        return 0;
    host->MarkDropRow(-1);
    return row < 0 ? 0 : lks::viewer::AddToShelfCommand(row, host->ShelfTopIndex(), host->ShelfCount());
}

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
