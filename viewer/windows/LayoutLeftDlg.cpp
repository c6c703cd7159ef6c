#include "viewer/windows/LayoutLeftDlg.h"

CLayoutLeftDlg::CLayoutLeftDlg(QWidget* parent) : QDialog(parent)
{
    hide();
}

CLayoutLeftDlg::~CLayoutLeftDlg() = default;
