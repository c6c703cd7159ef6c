#pragma once

#include <QString>

namespace lks::net {

inline constexpr const char* kReaderImageName = "Larkspire PC Reader.exe";
inline constexpr const char* kViewerImageName = "Larkspire PC Viewer.exe";
// Long enough for a reader's close path, which may wait on a 5 s request.
inline constexpr int kCloseWaitMs = 8000;

// Asks every process of that image name to close (no wait). 0, or -1 when the process list
// cannot be read.
int CloseProcessByName(const QString& strImageName);

// Ends every process of that image name. 0; -1 when the process list cannot be read; else the
// error number of the first process that could not be ended (the others are still ended).
int TerminateProcessByName(const QString& strImageName);

// The closing sequence: ask to close, wait until those processes are gone or nWaitMs passed,
// then end what is left. Result of TerminateProcessByName (or -1 from the close step).
int CloseThenTerminateProcessByName(const QString& strImageName, int nWaitMs = kCloseWaitMs);

}  // namespace lks::net
