#pragma once

#include <QDialog>
#include <QImage>
#include <QString>

#include "viewer/windows/SingletonWindow.h"

// Picture of the dragged book that follows the mouse: the cover, see-through, with a mark
// that says whether a shelf is under the cursor.
class CDragDropPictureDlg : public QDialog, public CSingletonWindow<CDragDropPictureDlg> {
    Q_OBJECT
public:
    enum { IDD = 182 };

    explicit CDragDropPictureDlg(QWidget* parent = nullptr);
    ~CDragDropPictureDlg() override;

    void LoadPicture(const QString& path);

    bool m_bOutside = false;
    QImage m_picture;
    QString m_strPath;

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
};
