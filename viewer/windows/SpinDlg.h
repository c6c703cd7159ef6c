#pragma once

#include <QDialog>

#include "viewer/windows/SingletonWindow.h"

// Waiting window.
class CSpinDlg : public QDialog, public CSingletonWindow<CSpinDlg> {
    Q_OBJECT
public:
    enum { IDD = 185 };

    explicit CSpinDlg(QWidget* parent = nullptr);
    ~CSpinDlg() override;

    void ShowSpinWindow(bool bShow);
};
