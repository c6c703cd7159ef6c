#pragma once

#include <QImage>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "common/controls/Pics.h"
#include "common/controls/SkinProgress.h"
#include "common/controls/WinGeom.h"
#include "viewer/windows/DragDropPictureDlg.h"

class CTransparentStatic;

// The cover part of a book tile: the picture with its shadow, the download arrow, the "PDF"
// badge and the download strip. Presses, drags, double clicks and the book menu start here.
class CTransparentBook : public QWidget {
    Q_OBJECT
public:
    enum { IDC_DOWNLOAD_BAR = 22000, TIMER_QUEUE_PROGRESS = 5020 };

    explicit CTransparentBook(CTransparentStatic* tile);

    void SetImage(const QString& path);
    void SetDownloaded(bool bDownloaded);
    void ShowDownloadArrow(bool bShow);
    void ShowQueueProgress(bool bShow);
    // The real download percent replaces the waiting animation.
    void SetDownloadPercent(int percent);
    void TrackBookMenu(int subMenu, const QPoint& clientPoint);
    void EndDrag();
    // The cover file changed on disk or finished loading.
    void CoverChanged()
    {
        m_picture.Release();
        update();
    }

    CTransparentStatic* m_pTile;
    lks::kit::CPics m_picture;  // the cover, taken from the cover cache at the first paint
    QString m_strImagePath;
    lks::kit::CSkinProgress m_downloadBar;
    bool m_bDragging = false;
    SShelfDrag m_drag;
    QPoint m_ptPress;
    bool m_bDragShown = false;
    bool m_bNotEpub = false;
    bool m_bNoShadow = true;
    int m_nPosition = 0;
    int m_nQueueStep = 0;
    bool m_bDownloaded = false;
    bool m_bDownloading = false;
    bool m_bShowArrow = true;
    lks::kit::WinRect m_rcDrawn;
    QTimer m_queueTimer;

    // The command the last book menu sent (0 none); for tests and the log.
    int m_nLastMenuCommand = 0;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void OnQueueTimer();
    void DragMove(const QPoint& global);
    void Drop(const QPoint& global);
};
