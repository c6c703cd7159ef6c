/*
 * Declares the splash as a one-instance dialog whose key, close and reject handlers keep it
 * visible until code hides it.
 */
#pragma once

#include <QDialog>
#include <QImage>

#include "viewer/windows/SingletonWindow.h"

// Splash window shown while the library loads: the program's artwork with "Loading...".
class CSplashDlg : public QDialog, public CSingletonWindow<CSplashDlg> {
    Q_OBJECT
public:
    enum { IDD = 255 };

    explicit CSplashDlg(QWidget* parent = nullptr);
    ~CSplashDlg() override;

    void ShowSplashWindow(bool bShow);
    const QImage& Bitmap() const { return m_bmp; }

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    // Empty, so Escape through QDialog cannot hide the splash.
    void reject() override {}

private:
    QImage m_bmp;
};
