#include "viewer/windows/ReportDlg.h"

CReportDlg::CReportDlg(QWidget* parent) : QDialog(parent)
{
    hide();
}

CReportDlg::~CReportDlg() = default;
