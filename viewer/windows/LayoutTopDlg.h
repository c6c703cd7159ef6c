#pragma once

#include <QDialog>

#include "viewer/windows/SingletonWindow.h"

// Top bar.
class CLayoutTopDlg : public QDialog, public CSingletonWindow<CLayoutTopDlg> {
    Q_OBJECT
public:
    enum { IDD = 131 };

    explicit CLayoutTopDlg(QWidget* parent = nullptr);
    ~CLayoutTopDlg() override;
};
