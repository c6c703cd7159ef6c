#pragma once

#include <atomic>

class COrvexBooksReaderDlg;

// The worker threads of the account: each runs as a worker of the program's registry and
// reaches windows only through the GUI-thread bridge.
namespace THREAD {
// Reads the local settings, confirms the device or signs in, loads the purchase list and
// brings the library on screen.
void OnLogIn(COrvexBooksReaderDlg* pDlg, const std::atomic<bool>& stop);
// Asks for the password and deregisters this PC; on success the sign-in starts again.
void OnLogOut(COrvexBooksReaderDlg* pDlg, const std::atomic<bool>& stop);
// The refresh: device check (or sign-in), the purchase list in refresh mode, the merge of new
// books, their covers and the notice timers. The library-ready flag comes back on every exit.
void OnRefreshContents(COrvexBooksReaderDlg* pDlg, const std::atomic<bool>& stop);
}  // namespace THREAD

// Starts THREAD::OnLogIn / THREAD::OnLogOut for the main window.
void StartLogInThread(COrvexBooksReaderDlg* pDlg);
void StartLogOutThread(COrvexBooksReaderDlg* pDlg);
