#pragma once

#include <QString>

#include <sys/types.h>

#include <vector>

namespace lks::platform {

struct ProcessEntry {
    pid_t pid = 0;
    QString imageName;  // file name of /proc/<pid>/exe
};

// The current user's processes (never our own pid).
std::vector<ProcessEntry> ListOwnProcesses();

// Which running programs belong to this installation:
// - the image name, Windows style ("Larkspire PC Reader.exe"): ".exe" is dropped and the
//   comparison with the executable's file name ignores letter case;
// - the install folder, when given: the executable's real path must lie inside it;
// - always the system root: the process's own (from its environment, resolved against its
//   folder) and ours must be the same folder once symbolic links are resolved.
struct ProcessFilter {
    QString imageName;
    QString installDir;
};

// A process as it was found: its id and its start time (clock ticks after boot), which
// together name it even after the id has been given to another process.
struct ProcessRef {
    pid_t pid = 0;
    unsigned long long startTime = 0;
};

std::vector<ProcessRef> FindProcesses(const ProcessFilter& filter);
std::vector<pid_t> FindProcessesByImageName(const QString& imageName);

bool ImageNameMatches(const QString& imageName, const QString& exeFileName);

// Sends sig only to the process that was found: the id is pinned first (a pidfd, where the
// kernel has them), then start time and filter are checked again, and the signal goes through
// the pinned handle. False with errno ESRCH when that process is gone or no longer matches.
bool SignalFoundProcess(const ProcessRef& process, const ProcessFilter& filter, int sig);
// True while the process that was found runs (a zombie or a reused id counts as gone).
bool IsProcessAlive(const ProcessRef& process);

// Milliseconds since this process started, never more than have really passed: a wait that
// runs until this reaches n has lasted at least n ms from the start.
qint64 MsSinceProcessStart();

bool CloseProcess(pid_t pid);    // SIGTERM: the program runs its normal close path
bool EndProcess(pid_t pid);      // SIGKILL
bool IsProcessAlive(pid_t pid);  // false for a zombie too

}  // namespace lks::platform
