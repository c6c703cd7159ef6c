/*
 * Shows a see-through, always-on-top tool window with the dragged book's picture and an in/out
 * mark, and watches keys and the mouse across the application while a drag runs. SShelfDrag::Move
 * maps the pointer to a shelf row through the host, marks that row and sets the picture's mark.
 * Drop clears the mark and turns the last row into an add-to-shelf command. WatchDragKeys installs
 * an application-wide event filter that stays until StopWatchingDragKeys or EndWatchedDrag removes
 * it.
 */
#include "viewer/windows/DragDropPictureDlg.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>
#include <utility>

#include "common/controls/KitResources.h"
#include "common/controls/ThemeDraw.h"
#include "viewer/windows/BookshelfHost.h"
#include "viewer/windows/LibraryLayout.h"

CDragDropPictureDlg::CDragDropPictureDlg(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus)
{
    // Shown without activation and refusing focus, so the keys stay with the window that started
    // the drag.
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
    // update() only schedules a paint, so the paint draws the m_bOutside set below; it is
    // scheduled only when the state flips.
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
    // The row is taken and reset at once, so a second Drop without a Move returns 0.
    const int row = std::exchange(nDropRow, -1);
    if (!host)
        return 0;
    host->MarkDropRow(-1);
    return row < 0 ? 0
                   : lks::viewer::AddToShelfCommand(row, host->ShelfTopIndex(), host->ShelfCount());
}

void CDragDropPictureDlg::LoadPicture(const QString& path)
{
    // The old picture goes first, so a path that is no file leaves no picture and paintEvent falls
    // back to the built-in bitmap.
    m_picture.Release();
    m_strPath = path;
    if (QFileInfo(path).isFile())
        m_picture.OpenFile(path);
}

void CDragDropPictureDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_picture.HasPicture())
        m_picture.Draw(&p, lks::kit::ClientRect(this));
    else
        p.drawImage(0, 0, lks::kit::LoadBitmapResource(260));
    const QImage mark = lks::kit::LoadPngResource(m_bOutside ? 197 : 198);
    p.drawImage(width() - 28, height() - 28, mark);
}

void CDragDropPictureDlg::WatchDragKeys(QWidget* source, std::function<void()> endDrag)
{
    // m_fnEndDrag doubles as the installed flag: a second call replaces the callback and source
    // without installing twice.
    if (!m_fnEndDrag)
        qApp->installEventFilter(this);
    m_fnEndDrag = std::move(endDrag);
    m_pSource = source;
    m_bButtonDown = true;
}

void CDragDropPictureDlg::StopWatchingDragKeys()
{
    if (m_fnEndDrag)
        qApp->removeEventFilter(this);
    m_fnEndDrag = nullptr;
    m_pSource = nullptr;
}

void CDragDropPictureDlg::EndWatchedDrag()
{
    // Copied first because StopWatchingDragKeys clears m_fnEndDrag; the callback runs after the
    // filter is gone.
    if (std::function<void()> end = m_fnEndDrag) {
        StopWatchingDragKeys();
        end();
    }
}

bool CDragDropPictureDlg::HandleDragKey(const QKeyEvent* e)
{
    const int key = e->key();
    const bool alt = e->modifiers() & Qt::AltModifier;
    // Keys that would close a window are swallowed but do not end the drag.
    if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter ||
        (key == Qt::Key_F4 && alt))
        return true;
    // Alt held with any key, Alt alone, or F10 ends the drag; Alt+D, for example, ends it and is
    // swallowed.
    const bool systemKey = alt || key == Qt::Key_Alt || key == Qt::Key_F10;
    if (!systemKey)
        return false;
    EndWatchedDrag();
    return true;
}

bool CDragDropPictureDlg::eventFilter(QObject* o, QEvent* e)
{
    if (!m_fnEndDrag)
        return QDialog::eventFilter(o, e);
    // Otherwise a press whose release went elsewhere would keep every window's keys.
    switch (e->type()) {
        case QEvent::KeyPress:
            // A key with no button down means the release went elsewhere: the drag ends and the
            // key goes on.
            if (!m_bButtonDown) {
                EndWatchedDrag();
                return false;
            }
            return HandleDragKey(static_cast<QKeyEvent*>(e));
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
            if (o->isWidgetType()) {
                // buttons() is the state after the event, so releasing the left button sets false.
                m_bButtonDown = static_cast<QMouseEvent*>(e)->buttons() & Qt::LeftButton;
                // A release over the source is left to the source; a release anywhere else ends
                // the drag here.
                if (!m_bButtonDown && o != m_pSource.data())
                    EndWatchedDrag();
            }
            break;
        case QEvent::WindowBlocked:
            // Both the top-level widget and its native window are checked, as either may receive
            // WindowBlocked.
            if (m_pSource && (o == m_pSource->window() ||
                              o == static_cast<QObject*>(m_pSource->window()->windowHandle())))
                EndWatchedDrag();
            break;
        case QEvent::ApplicationStateChange:
            if (static_cast<QApplicationStateChangeEvent*>(e)->applicationState() !=
                Qt::ApplicationActive)
                EndWatchedDrag();
            break;
        default:
            break;
    }
    return QDialog::eventFilter(o, e);
}

void CDragDropPictureDlg::keyPressEvent(QKeyEvent* e)
{
    // Esc and Enter must not close the window.
    HandleDragKey(e);
    // Accepted whatever HandleDragKey returns, so no key goes on to the parent.
    e->accept();
}
