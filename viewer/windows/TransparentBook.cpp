/*
 * Draws the cover part of a book tile and turns presses on it into selection, a drag toward a
 * shelf row, a double-click open or download, or a book menu whose choice goes to the host as a
 * command. The view is always reached through the owning tile, and the host through the view, and
 * each handler checks both before using them. paintEvent records the drawn cover box in m_rcDrawn,
 * and DragMove later sizes the drag picture from it. The download strip is either driven by a
 * timer while the book waits in the queue, or set to the real percent, and a real percent stops
 * the timer.
 */
#include "viewer/windows/TransparentBook.h"

#include <QAction>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include "common/controls/KitResources.h"
#include "common/controls/SkinMenu.h"
#include "platform/MessageBox.h"
#include "viewer/core/ViewerIds.h"
#include "viewer/core/ViewerTexts.h"
#include "viewer/windows/BookshelfHost.h"
#include "viewer/windows/CoverCache.h"
#include "viewer/windows/DragDropPictureDlg.h"
#include "viewer/windows/LibraryLayout.h"
#include "viewer/windows/ThumbnailView.h"
#include "viewer/windows/TransparentStatic.h"

using lks::kit::WinRect;
using namespace lks::viewer;

namespace {

// Book menu 189: its four pop-ups "책 메뉴" (sub-menu 2 is never shown).
struct SMenuItem {
    int id;
    const char* text;
};
// An out-of-range sub-menu index is clamped, so -1 gives the first list and 9 gives the last.
const std::vector<SMenuItem>& BookMenu(int sub)
{
    static const std::vector<SMenuItem> menus[4] = {
        {{ID_BOOK_DOWNLOAD, "다운로드"}, {ID_BOOK_REMOVE, "삭제"}, {ID_BOOK_REVIEW, "리뷰쓰기"}},
        {{ID_BOOK_REMOVE, "삭제"}, {ID_BOOK_REVIEW, "리뷰쓰기"}},
        {{ID_BOOK_CANCEL, "다운로드 취소"}, {ID_BOOK_REMOVE, "삭제"}, {ID_BOOK_REVIEW, "리뷰쓰기"}},
        {{ID_BOOK_DOWNLOAD, "다운로드"}, {ID_BOOK_REVIEW, "리뷰쓰기"}},
    };
    return menus[std::clamp(sub, 0, 3)];
}

const QImage& Resource(int id, bool png)
{
    // Images are loaded once and kept for the life of the program. References into a std::map stay
    // valid, so callers may hold the returned image.
    static std::map<int, QImage> cache;
    // The key doubles the id and adds the format bit, so the bitmap and the PNG of one id are
    // stored apart, e.g. id 196 as PNG is 393 and as bitmap is 392.
    auto it = cache.find(id * 2 + (png ? 1 : 0));
    if (it == cache.end()) {
        QImage img = png ? lks::kit::LoadPngResource(id) : lks::kit::LoadBitmapResource(id);
        it = cache.emplace(id * 2 + (png ? 1 : 0), img).first;
    }
    return it->second;
}

// Copies a piece repeatedly along a run, the last piece cut.
void TileAlong(QPainter& p, const QImage& img, int x, int y, int length, bool across)
{
    if (img.isNull() || length <= 0)
        return;
    const int step = across ? img.width() : img.height();
    // Example: a 25-px run with a 10-px piece draws pieces of 10, 10 and 5 px.
    for (int off = 0; off < length; off += step) {
        const int n = std::min(step, length - off);
        if (across)
            p.drawImage(QPoint(x + off, y), img, QRect(0, 0, n, img.height()));
        else
            p.drawImage(QPoint(x, y + off), img, QRect(0, 0, img.width(), n));
    }
}

}  // namespace

CTransparentBook::CTransparentBook(CTransparentStatic* tile) : QWidget(tile), m_pTile(tile)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_NoSystemBackground);
    m_downloadBar.setParent(this);
    lks::kit::SetCtrlId(&m_downloadBar, IDC_DOWNLOAD_BAR);
    // This position is only the start; ShowQueueProgress moves the strip to fit the current size.
    m_downloadBar.setGeometry(15, 153, 95, 12);
    m_downloadBar.setEnabled(false);
    m_downloadBar.hide();
    m_queueTimer.setInterval(100);
    connect(&m_queueTimer, &QTimer::timeout, this, [this] { OnQueueTimer(); });
}

void CTransparentBook::SetImage(const QString& path)
{
    m_picture.Release();
    m_strImagePath = path;
    update();
}

void CTransparentBook::SetDownloaded(bool bDownloaded)
{
    // Resetting the bar to 0 also lets the next ShowQueueProgress start the waiting animation
    // again.
    m_downloadBar.m_nPos = 0;
    m_downloadBar.update();
    m_bDownloaded = bDownloaded;
}

void CTransparentBook::ShowDownloadArrow(bool bShow)
{
    m_bShowArrow = bShow;
    update();
}

void CTransparentBook::ShowQueueProgress(bool bShow)
{
    if (bShow) {
        // A call made while the animation is running keeps its step, so repeated calls do not
        // restart it.
        if (!m_queueTimer.isActive())
            m_nQueueStep = 0;
        m_downloadBar.setGeometry(25, height() - 30, width() - 50, 12);
        m_downloadBar.show();
        // If a real percent has already been set (bar not at 0), the animation is not started over
        // it.
        if (!m_queueTimer.isActive() && m_downloadBar.m_nPos == 0)
            m_queueTimer.start();
    } else {
        m_downloadBar.hide();
        m_queueTimer.stop();
        update();
    }
}

void CTransparentBook::SetDownloadPercent(int percent)
{
    // Stopping the timer first keeps the animation from overwriting the real value on its next
    // tick.
    m_queueTimer.stop();
    m_downloadBar.m_nPos = std::clamp(percent, 0, 100);
    m_downloadBar.update();
}

void CTransparentBook::OnQueueTimer()
{
    // The bar moves 7 points every 100 ms through 0, 7, ..., 84. After 84 the step becomes 91,
    // which is over 90, so the timer stops after 13 ticks, about 1.3 s.
    if (m_nQueueStep < 100) {
        m_downloadBar.m_nPos = m_nQueueStep;
        m_downloadBar.update();
        m_nQueueStep += 7;
    }
    if (m_nQueueStep > 90)
        m_queueTimer.stop();
}

void CTransparentBook::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Cleared before any early return, so DragMove falls back to its default size when nothing was
    // drawn.
    m_rcDrawn = {};
    CThumbnailView* view = m_pTile->View();
    if (!view || (view->Host() && view->Host()->IsParked()))
        return;

    QImage cover;
    const CCoverCache::EState state = CCoverCache::Instance().Lookup(m_strImagePath, &cover);
    if (state == CCoverCache::Ready) {
        // Comparing cache keys re-takes the picture only when the cache holds a different image,
        // not on every paint.
        if (m_picture.m_image.cacheKey() != cover.cacheKey())
            m_picture.SetPicture(cover);
        m_rcDrawn = CoverBox(m_picture.m_nWidth, m_picture.m_nHeight);
        m_picture.Draw(&p, m_rcDrawn);
    } else if (state == CCoverCache::Missing || state == CCoverCache::Pending) {
        // No cover yet: the placeholder stands in until the picture is read.
        const QImage& ph = Resource(260, false);
        m_rcDrawn = {18, 10, 18 + ph.width(), 10 + ph.height()};
        p.drawImage(18, 10, ph);
    } else {
        return;  // a cover that cannot be read draws nothing, and no shadow
    }

    const WinRect& r = m_rcDrawn;
    // Each corner piece takes 10 px, so the runs between them are the box size less 20. Smaller
    // boxes get no shadow.
    if (!m_bNoShadow && r.Width() > 20 && r.Height() > 10) {
        p.drawImage(r.left - 10, r.bottom, Resource(264, false));
        TileAlong(p, Resource(269, false), r.left + 10, r.bottom, r.Width() - 20, true);
        p.drawImage(r.right - 10, r.bottom, Resource(266, false));
        p.drawImage(r.right, r.top - 10, Resource(267, false));
        TileAlong(p, Resource(268, false), r.right, r.top + 10, r.Height() - 10, false);
        TileAlong(p, Resource(265, false), r.left - 10, r.top - 1, r.Height() + 1, false);
        TileAlong(p, Resource(263, false), r.left, r.top - 10, r.Width(), true);
    }
    // The arrow sits 32 px in from the cover's bottom-right corner, so it needs a cover wider than
    // that.
    if (m_bShowArrow && r.Width() > 32)
        p.drawImage(r.right - 32, r.bottom - 32, Resource(196, true));
    if (m_bNotEpub && r.Width() > 15)
        p.drawImage(15, r.top + 5, Resource(261, true));
}

void CTransparentBook::TrackBookMenu(int subMenu, const QPoint& clientPoint)
{
    CThumbnailView* view = m_pTile->View();
    // A plain QMenu is built only as the item source that the skinned menu loads from.
    QMenu source;
    source.setTitle(QStringLiteral("책 메뉴"));
    for (const SMenuItem& item : BookMenu(subMenu)) {
        QAction* a = source.addAction(QString::fromUtf8(item.text));
        a->setData(item.id);
    }
    lks::kit::SkinMenuPoolCount = 0;
    lks::kit::CSkinMenu menu(view ? view->window() : nullptr);
    menu.m_crText = 0x450308;
    menu.m_crItemBack = 0xFFFFFF;
    menu.m_crSelBack = 0xC0C0C0;  // the third colour: hover rows stand out from a selected tile
    menu.m_crSepUpper = 0x808080;
    menu.m_crSepLower = 0xCCCCCC;
    // 70 px leaves no room for four Hangul letters after the 10-px indent in this face.
    menu.m_nItemWidth = 90;
    menu.LoadFromMenu(&source);
    // Listeners hear about the menu before exec blocks in its own loop.
    if (view)
        view->NotifyMenuShown(&menu);
    QAction* chosen = menu.exec(mapToGlobal(clientPoint));
    // A dismissed menu gives 0, and 0 is never sent to the host.
    m_nLastMenuCommand = chosen ? chosen->data().toInt() : 0;
    if (m_nLastMenuCommand && view && view->Host())
        view->Host()->SendCommand(m_nLastMenuCommand);
}

void CTransparentBook::EndDrag()
{
    // However the drag ends (a key, a refresh), the shelf row under it is no longer a target.
    if (m_drag.nDropRow >= 0) {
        CThumbnailView* view = m_pTile->View();
        m_drag.Drop(view ? view->Host() : nullptr);
    }
    if (CDragDropPictureDlg* drag = CDragDropPictureDlg::Instance()) {
        drag->StopWatchingDragKeys();
        drag->hide();
    }
    // Releases the grab only when this widget holds it, so another widget's grab is left alone.
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
    m_bDragging = false;
}

void CTransparentBook::mousePressEvent(QMouseEvent* e)
{
    CThumbnailView* view = m_pTile->View();
    if (!view)
        return;
    CBookshelfHost* host = view->Host();
    if (e->button() == Qt::LeftButton) {
        // The view learns the position first, then the others are deselected and this tile
        // selected, so the view ends with this tile alone selected.
        view->SetSelectedTile(m_nPosition);
        if (host)
            host->BringMainWindowToFront();
        m_ptPress = e->globalPosition().toPoint();
        view->DeselectAll();
        m_pTile->Select();
        m_bDragging = true;
        m_bDragShown = false;
        // Clears any row left over from an earlier drag, so EndDrag cannot drop onto a stale
        // target.
        m_drag.nDropRow = -1;
        if (CDragDropPictureDlg* drag = CDragDropPictureDlg::Instance()) {
            // The key watcher may fire after the tile is gone; QPointer turns that call into
            // nothing.
            QPointer<CTransparentBook> self(this);
            drag->WatchDragKeys(this, [self] {
                if (self)
                    self->EndDrag();
            });
        }
        e->accept();
        return;
    }
    if (e->button() == Qt::RightButton) {
        // A right press during a left drag is ignored, so the menu never opens on top of a drag.
        if (m_bDragging)
            return;
        view->SetSelectedTile(m_nPosition);
        view->DeselectAll();
        m_pTile->Select();
        // A book that is downloading is selected but gets no menu.
        if (m_bDownloading)
            return;
        int sub = 3;
        if (m_bDownloaded)
            sub = 1;
        else if (host && host->LibraryKind() == 2)
            sub = 0;
        else if (host)
            host->SetNoOpenAfterDownload();
        TrackBookMenu(sub, e->position().toPoint());
        e->accept();
    }
}

void CTransparentBook::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_bDragging)
        return;
    const QPoint global = e->globalPosition().toPoint();
    // A move back to the exact press point does not count as a drag step.
    if (global == m_ptPress)
        return;
    DragMove(global);
}

void CTransparentBook::DragMove(const QPoint& global)
{
    CThumbnailView* view = m_pTile->View();
    m_drag.Move(view ? view->Host() : nullptr, global);
    if (CDragDropPictureDlg* drag = CDragDropPictureDlg::Instance()) {
        const int w = m_rcDrawn.IsEmpty() ? 110 : m_rcDrawn.Width();
        const int h = m_rcDrawn.IsEmpty() ? 173 : m_rcDrawn.Height();
        drag->setGeometry(global.x(), global.y(), w, h);
        // The picture follows the cursor from the start, but shows only once the cursor is more
        // than 100 px from the press on either axis. The first show also forces a repaint.
        if (std::abs(global.x() - m_ptPress.x()) > 100 ||
            std::abs(global.y() - m_ptPress.y()) > 100) {
            drag->show();
            if (!m_bDragShown) {
                drag->update();
                m_bDragShown = true;
            }
        }
    }
}

void CTransparentBook::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !m_bDragging)
        return;
    const QPoint global = e->globalPosition().toPoint();
    // A release at the exact press point is a click and drops nothing.
    if (global == m_ptPress) {
        EndDrag();
        return;  // a plain click
    }
    Drop(global);
}

void CTransparentBook::Drop(const QPoint& global)
{
    CThumbnailView* view = m_pTile->View();
    CBookshelfHost* host = view ? view->Host() : nullptr;
    // The command is read from the drag state before EndDrag tears that state down.
    const int command = m_drag.Drop(host);
    EndDrag();
    if (command)
        host->SendCommand(command);
}

void CTransparentBook::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    CThumbnailView* view = m_pTile->View();
    if (!view || !view->Host())
        return;
    view->SetSelectedTile(m_nPosition);
    // A downloaded book opens, and any other book is handed to the host to download.
    if (m_bDownloaded)
        view->Host()->OpenBook(m_pTile->BookKey());
    else
        view->Host()->DownloadBook(m_pTile->BookKey());
}

void CTransparentBook::keyPressEvent(QKeyEvent* e)
{
    // Esc and Enter stop here for the same reason as in the tile, so a dialog that closes on them
    // never sees them.
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}
