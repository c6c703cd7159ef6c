/*
 * Starts the sign-in and sign-out routines as named workers of the registry, each wrapped in a
 * CWorkerStopScope over the registry's stop flag for the whole call.
 */
#include "viewer/core/SignInThread.h"

#include "platform/GuiBridge.h"
#include "viewer/core/WorkerStop.h"

void StartLogInThread(COrvexBooksReaderDlg* pDlg)
{
    // Only the pointer is captured, so the dialog must outlive the worker.
    auto run = [pDlg](const std::atomic<bool>& stop) {
        lks::viewer::CWorkerStopScope scope(stop);
        THREAD::OnLogIn(pDlg, stop);
    };
    lks::platform::CWorkerRegistry::Instance().Start("OnLogIn", run);
}

void StartLogOutThread(COrvexBooksReaderDlg* pDlg)
{
    auto run = [pDlg](const std::atomic<bool>& stop) {
        lks::viewer::CWorkerStopScope scope(stop);
        THREAD::OnLogOut(pDlg, stop);
    };
    lks::platform::CWorkerRegistry::Instance().Start("OnLogOut", run);
}
