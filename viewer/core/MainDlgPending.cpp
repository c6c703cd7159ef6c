// Entry points of the main window that the sign-in reaches in the update check, covers,
// notices, shelves and library panes. Each does what can be done without those parts; the
// parts themselves fill them in.
#include "viewer/core/OrvexBooksReaderDlg.h"

void COrvexBooksReaderDlg::StartLeftPaneAnimation() {}

void COrvexBooksReaderDlg::StopLeftPaneAnimation() {}
