#include "common/net/ProcessControl.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

#include "platform/Processes.h"

namespace lks::net {

namespace {

using lks::platform::ProcessFilter;
using lks::platform::ProcessRef;

bool CanListProcesses()
{
    return QDir(QStringLiteral("/proc")).isReadable() &&
           QFile::exists(QStringLiteral("/proc/self/exe"));
}

// Waits until none of processes runs or the time is up.
void WaitForExit(const std::vector<ProcessRef>& processes, int nWaitMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(nWaitMs);
    for (;;) {
        bool anyAlive = false;
        for (const ProcessRef& p : processes)
            anyAlive = anyAlive || lks::platform::IsProcessAlive(p);
        if (!anyAlive || Clock::now() >= deadline)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// SIGKILL to each; 0 or the error number of the first that could not be ended.
int EndAll(const std::vector<ProcessRef>& processes, const ProcessFilter& filter)
{
    int first = 0;
    for (const ProcessRef& p : processes) {
        if (lks::platform::SignalFoundProcess(p, filter, SIGKILL) || first != 0)
            continue;
        // Gone (or replaced) between listing and ending: nothing left to end.
        const int err = errno;
        if (err != ESRCH)
            first = err != 0 ? err : -1;
    }
    // A killed process may still be on its way out: let it go before callers touch its files.
    WaitForExit(processes, 2000);
    return first;
}

}  // namespace

int CloseProcessByName(const QString& strImageName, const QString& strInstallDir)
{
    if (!CanListProcesses())
        return -1;
    const ProcessFilter filter{strImageName, strInstallDir};
    for (const ProcessRef& p : lks::platform::FindProcesses(filter))
        lks::platform::SignalFoundProcess(p, filter, SIGTERM);
    return 0;
}

int TerminateProcessByName(const QString& strImageName, const QString& strInstallDir)
{
    if (!CanListProcesses())
        return -1;
    const ProcessFilter filter{strImageName, strInstallDir};
    return EndAll(lks::platform::FindProcesses(filter), filter);
}

int CloseThenTerminateProcessByName(const QString& strImageName, int nWaitMs,
                                    const QString& strInstallDir)
{
    if (!CanListProcesses())
        return -1;
    const ProcessFilter filter{strImageName, strInstallDir};
    std::vector<ProcessRef> asked;
    for (const ProcessRef& p : lks::platform::FindProcesses(filter))
        if (lks::platform::SignalFoundProcess(p, filter, SIGTERM))
            asked.push_back(p);
    WaitForExit(asked, nWaitMs);
    // Only those asked: one started meanwhile never had the chance to close by itself.
    std::vector<ProcessRef> left;
    for (const ProcessRef& p : asked)
        if (lks::platform::IsProcessAlive(p))
            left.push_back(p);
    return EndAll(left, filter);
}

}  // namespace lks::net
