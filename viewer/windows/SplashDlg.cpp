#include "viewer/windows/SplashDlg.h"

CSplashDlg::CSplashDlg(QWidget* parent) : QDialog(parent)
{
    hide();
}

CSplashDlg::~CSplashDlg() = default;

void CSplashDlg::ShowSplashWindow(bool bShow)
{
    setVisible(bShow);
}
