#include "viewer/windows/LayoutTopDlg.h"

CLayoutTopDlg::CLayoutTopDlg(QWidget* parent) : QDialog(parent)
{
    hide();
}

CLayoutTopDlg::~CLayoutTopDlg() = default;
