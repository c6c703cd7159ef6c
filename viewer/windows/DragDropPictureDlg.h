#pragma once

#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <functional>

#include "common/controls/Pics.h"
#include "viewer/windows/SingletonWindow.h"

// Picture of the dragged book that follows the mouse: the cover, see-through, with a mark
// that says whether a shelf is under the cursor.
namespace lks::viewer {
class CBookshelfHost;
}

class CDragDropPictureDlg : public QDialog, public CSingletonWindow<CDragDropPictureDlg> {
    Q_OBJECT
public:
    enum { IDD = 182 };

    explicit CDragDropPictureDlg(QWidget* parent = nullptr);
    ~CDragDropPictureDlg() override;

    void LoadPicture(const QString& path);

    // While a book is dragged, keys go wherever the focus is: from the press on `source` to the
    // end of the drag, Esc, Enter and Alt+F4 are swallowed and any other system key (Alt with a
    // key, F10) ends the drag through endDrag. A press that can no longer end in its release
    // ends the same way and lets the keys go: a modal window opened over it, the application
    // lost the focus, the button went up somewhere else, or a key came with no button down.
    void WatchDragKeys(QWidget* source, std::function<void()> endDrag);
    void StopWatchingDragKeys();
    // The key handling of a drag: true when the key was swallowed.
    bool HandleDragKey(const QKeyEvent* e);

    bool m_bOutside = false;
    lks::kit::CPics m_picture;
    QString m_strPath;

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void EndWatchedDrag();

    std::function<void()> m_fnEndDrag;
    QPointer<QWidget> m_pSource;
    bool m_bButtonDown = false;  // the left button, as the last mouse event told it
};

// A book dragged over the left pane's shelf list, as tiles and list rows drag it: the shelf row
// under the pointer is marked, and the picture says whether one is.
struct SShelfDrag {
    int nDropRow = -1;  // the marked row, counted from the list's top row; -1 for none
    bool bOverShelf = true;

    // Follows the pointer to a screen point.
    void Move(lks::viewer::CBookshelfHost* host, const QPoint& global);
    // Ends the drag where it was last: the mark goes, and back comes the add-to-shelf command of
    // that row (0 when it names no shelf: beside the list, its bottom line, a scrolled list).
    int Drop(lks::viewer::CBookshelfHost* host);
};
