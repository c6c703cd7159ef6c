#pragma once

#include <QString>

namespace lks::net {

inline constexpr const char* kReaderImageName = "Larkspire PC Reader.exe";
inline constexpr const char* kViewerImageName = "Larkspire PC Viewer.exe";
// Long enough for a reader's close path, which may wait on a 5 s request.
inline constexpr int kCloseWaitMs = 8000;

// Programs are matched by image name among this installation's processes: same system root
// and, when strInstallDir is given, an executable inside that folder (see
// lks::platform::ProcessFilter). A process id is checked again right before each signal.

// Asks every process of that image name to close (no wait). 0, or -1 when the process list
// cannot be read.
int CloseProcessByName(const QString& strImageName, const QString& strInstallDir = QString());

// Ends every process of that image name. 0; -1 when the process list cannot be read; else the
// error number of the first process that could not be ended (the others are still ended).
int TerminateProcessByName(const QString& strImageName, const QString& strInstallDir = QString());

// The closing sequence: ask every process of that image name to close, wait until those are
// gone or nWaitMs passed, then end those of them that still run. A process that started after
// the request was never asked and is left alone. Result as TerminateProcessByName.
int CloseThenTerminateProcessByName(const QString& strImageName, int nWaitMs = kCloseWaitMs,
                                    const QString& strInstallDir = QString());

}  // namespace lks::net
