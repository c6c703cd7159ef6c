#pragma once

#include <functional>

namespace lks::platform {

// Turns SIGTERM into a call of onTerm on the GUI thread (self-pipe + QSocketNotifier).
// Call once, after the QApplication exists.
void InstallTermHandler(std::function<void()> onTerm);

}  // namespace lks::platform
