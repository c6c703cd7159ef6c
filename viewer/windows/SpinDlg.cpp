#include "viewer/windows/SpinDlg.h"

CSpinDlg::CSpinDlg(QWidget* parent) : QDialog(parent)
{
    hide();
}

CSpinDlg::~CSpinDlg() = default;

void CSpinDlg::ShowSpinWindow(bool bShow)
{
    setVisible(bShow);
}
