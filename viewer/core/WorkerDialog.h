#pragma once

#include <QString>
#include <atomic>
#include <functional>

class QDialog;

namespace lks::viewer {

// A modal dialog asked for by a worker thread: make() runs on the GUI thread and returns the
// dialog (not yet shown); it is shown application-modal and the worker waits for its end without
// a nested event loop on the GUI side. Returns IDOK when it was accepted, else IDCANCEL; when
// stop is raised first the dialog is rejected and IDCANCEL returned at once.
int ExecDialogFromWorker(const std::function<QDialog*()>& make, const std::atomic<bool>& stop);

// Sleeps up to ms, in short steps; true when stop was raised meanwhile.
bool SleepUnlessStopped(int ms, const std::atomic<bool>& stop);

}  // namespace lks::viewer
