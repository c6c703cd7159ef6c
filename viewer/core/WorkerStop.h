#pragma once

#include <atomic>

namespace lks::net {
class CHttpForm;
}

namespace lks::viewer {

// True when this thread's worker has been asked to stop, so code deep inside a worker (forms made
// in helpers, message boxes) can end quietly at exit. Always false on the GUI thread.
bool StopRequested();

// Makes stop this thread's flag for the scope's lifetime; every worker body opens one.
class CWorkerStopScope {
public:
    explicit CWorkerStopScope(const std::atomic<bool>& stop);
    ~CWorkerStopScope();

    CWorkerStopScope(const CWorkerStopScope&) = delete;
    CWorkerStopScope& operator=(const CWorkerStopScope&) = delete;

private:
    const std::atomic<bool>* m_pPrevious;
};

// A second flag for the scope's lifetime that also counts as a stop request: a group of workers
// (the account's downloads) cancelled together while the program goes on.
class CWorkerCancelScope {
public:
    explicit CWorkerCancelScope(const std::atomic<bool>& cancel);
    ~CWorkerCancelScope();

    CWorkerCancelScope(const CWorkerCancelScope&) = delete;
    CWorkerCancelScope& operator=(const CWorkerCancelScope&) = delete;

private:
    const std::atomic<bool>* m_pPrevious;
};

// The form's running and later exchanges fail at once when this thread's worker is asked to
// stop: a stalled transfer must not hold the program's exit.
void BindToWorker(lks::net::CHttpForm& form);

}  // namespace lks::viewer
