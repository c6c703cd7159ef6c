#include "common/net/ProcessControl.h"

#include <QDir>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/Processes.h"

namespace lks::net {

namespace {

bool CanListProcesses()
{
    return QDir(QStringLiteral("/proc")).isReadable() &&
           QFile::exists(QStringLiteral("/proc/self/exe"));
}

}  // namespace

int CloseProcessByName(const QString& strImageName)
{
    if (!CanListProcesses())
        return -1;
    for (pid_t pid : lks::platform::FindProcessesByImageName(strImageName))
        lks::platform::CloseProcess(pid);
    return 0;
}

int TerminateProcessByName(const QString& strImageName)
{
    if (!CanListProcesses())
        return -1;
    int first = 0;
    for (pid_t pid : lks::platform::FindProcessesByImageName(strImageName)) {
        errno = 0;
        if (!lks::platform::EndProcess(pid) && first == 0) {
            const int err = errno;
            // Already gone between listing and ending: nothing left to end.
            if (err != ESRCH)
                first = err != 0 ? err : -1;
        }
    }
    return first;
}

int CloseThenTerminateProcessByName(const QString& strImageName, int nWaitMs)
{
    if (!CanListProcesses())
        return -1;
    const std::vector<pid_t> asked = lks::platform::FindProcessesByImageName(strImageName);
    for (pid_t pid : asked) lks::platform::CloseProcess(pid);

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(nWaitMs);
    for (;;) {
        bool anyAlive = false;
        for (pid_t pid : asked) anyAlive = anyAlive || lks::platform::IsProcessAlive(pid);
        if (!anyAlive || Clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return TerminateProcessByName(strImageName);
}

}  // namespace lks::net
