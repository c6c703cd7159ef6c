#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace lks::platform {

bool IsGuiThread();

// SendMessage: runs fn on the GUI thread and waits for it (runs at once on the GUI thread).
// Never hold a lock across GuiSend that the GUI thread may take.
void GuiSend(const std::function<void()>& fn);

// PostMessage: queues fn on the GUI thread.
void GuiPost(std::function<void()> fn);

// Worker threads of the program. Each gets a stop flag; at exit the program asks every worker
// to stop and joins them (bounded) before windows and singletons are destroyed.
class CWorkerRegistry {
public:
    static CWorkerRegistry& Instance();

    // Starts fn on a new thread. fn should check the flag between long steps.
    void Start(const std::string& name, std::function<void(const std::atomic<bool>& stop)> fn);

    void RequestStopAll();
    // Joins every worker; false when some did not end within timeoutMs. Those are detached,
    // and from then on their GuiSend and GuiPost calls are dropped without running: the
    // windows they were given are about to be destroyed.
    bool JoinAll(int timeoutMs);
    int RunningCount() const;

private:
    CWorkerRegistry();
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace lks::platform
