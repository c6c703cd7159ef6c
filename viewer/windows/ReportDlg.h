#pragma once

#include <QDialog>

#include "viewer/windows/SingletonWindow.h"

// List view pane.
class CReportDlg : public QDialog, public CSingletonWindow<CReportDlg> {
    Q_OBJECT
public:
    enum { IDD = 145 };

    explicit CReportDlg(QWidget* parent = nullptr);
    ~CReportDlg() override;
};
