#include "viewer/core/SignInThread.h"

#include "platform/GuiBridge.h"

void StartLogInThread(COrvexBooksReaderDlg* pDlg)
{
    lks::platform::CWorkerRegistry::Instance().Start(
        "OnLogIn", [pDlg](const std::atomic<bool>& stop) { THREAD::OnLogIn(pDlg, stop); });
}

void StartLogOutThread(COrvexBooksReaderDlg* pDlg)
{
    lks::platform::CWorkerRegistry::Instance().Start(
        "OnLogOut", [pDlg](const std::atomic<bool>& stop) { THREAD::OnLogOut(pDlg, stop); });
}
