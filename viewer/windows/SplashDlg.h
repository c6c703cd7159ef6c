#pragma once

#include <QDialog>

#include "viewer/windows/SingletonWindow.h"

// Splash window shown while the library loads.
class CSplashDlg : public QDialog, public CSingletonWindow<CSplashDlg> {
    Q_OBJECT
public:
    enum { IDD = 255 };

    explicit CSplashDlg(QWidget* parent = nullptr);
    ~CSplashDlg() override;

    void ShowSplashWindow(bool bShow);
};
