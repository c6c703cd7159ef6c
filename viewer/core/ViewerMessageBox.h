#pragma once

#include <QString>
#include <functional>

#include "platform/MessageBox.h"

class QWidget;

namespace lks::viewer {

// A message box from any thread: workers reach the GUI thread through the bridge. A worker
// asked to stop shows none (IDCANCEL): the program is ending.
int ViewerMessageBox(const QString& text, const QString& caption,
                     unsigned type = lks::platform::MB_OK, QWidget* owner = nullptr);

// Runs fn on the GUI thread and waits (at once when already there).
void OnGuiThread(const std::function<void()>& fn);

}  // namespace lks::viewer
