#pragma once

#include <QDialog>

#include "viewer/windows/SingletonWindow.h"

// Left pane: library lists, shelves and picture lists.
class CLayoutLeftDlg : public QDialog, public CSingletonWindow<CLayoutLeftDlg> {
    Q_OBJECT
public:
    enum { IDD = 129 };

    explicit CLayoutLeftDlg(QWidget* parent = nullptr);
    ~CLayoutLeftDlg() override;
};
