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

// Processes whose image matches a Windows-style image name ("Larkspire PC Reader.exe"):
// ".exe" is dropped and the comparison ignores letter case. Only processes running with the
// same LARKSPIRE_SYSTEM_ROOT as this one count.
std::vector<pid_t> FindProcessesByImageName(const QString& imageName);

bool ImageNameMatches(const QString& imageName, const QString& exeFileName);

bool CloseProcess(pid_t pid);    // SIGTERM: the program runs its normal close path
bool EndProcess(pid_t pid);      // SIGKILL
bool IsProcessAlive(pid_t pid);  // false for a zombie too

}  // namespace lks::platform
