#include "platform/GuiBridge.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace lks::platform {

namespace {

// One queue for Send and Post keeps their order, like one message queue. The GUI thread drains
// it from a queued call, and also while it waits in JoinAll, so a worker in GuiSend never
// blocks a join.
struct Call {
    std::function<void()> fn;
    bool blocking = false;
    bool done = false;
    std::exception_ptr error;
};

struct Queue {
    std::mutex m;
    std::condition_variable cv;  // signalled when a blocking call ends or a call is queued
    std::deque<std::shared_ptr<Call>> calls;
};

// Set on a registered worker's own thread; raised (under the queue's lock) when a join gave up
// on that worker. Its windows are about to go, so its later calls are dropped, not run.
thread_local std::shared_ptr<std::atomic<bool>> t_abandoned;

bool CurrentThreadAbandoned()
{
    return t_abandoned && t_abandoned->load();
}

Queue& TheQueue()
{
    static Queue* q = new Queue;  // outlives every detached worker
    return *q;
}

void Finish(const std::shared_ptr<Call>& c)
{
    Queue& q = TheQueue();
    {
        std::lock_guard<std::mutex> lock(q.m);
        c->done = true;
    }
    q.cv.notify_all();
}

void Run(const std::shared_ptr<Call>& c)
{
    try {
        c->fn();
    } catch (...) {
        if (c->blocking)
            c->error = std::current_exception();
    }
    Finish(c);
}

// Runs what is queued now; on the GUI thread only.
void DrainQueue()
{
    Queue& q = TheQueue();
    for (;;) {
        std::shared_ptr<Call> c;
        {
            std::lock_guard<std::mutex> lock(q.m);
            if (q.calls.empty())
                return;
            c = q.calls.front();
            q.calls.pop_front();
        }
        Run(c);
    }
}

// False when the call is refused (its thread was given up at exit).
bool Enqueue(const std::shared_ptr<Call>& c)
{
    Queue& q = TheQueue();
    {
        std::lock_guard<std::mutex> lock(q.m);
        if (CurrentThreadAbandoned())
            return false;
        q.calls.push_back(c);
    }
    q.cv.notify_all();
    QCoreApplication* app = QCoreApplication::instance();
    // The lambda owns a token; if Qt drops the event unrun (application torn down), the token's
    // end still releases a blocked sender.
    struct Token {
        std::shared_ptr<Call> call;
        ~Token()
        {
            Queue& q = TheQueue();
            {
                std::lock_guard<std::mutex> lock(q.m);
                // Taken already: it ran, or it runs now (in a nested loop) and ends by itself.
                // Still queued: it will never run, and must not run after its sender went on.
                if (std::erase(q.calls, call) == 0)
                    return;
            }
            Finish(call);
        }
    };
    auto token = std::make_shared<Token>();
    token->call = c;
    QMetaObject::invokeMethod(
        app, [token] { DrainQueue(); }, Qt::QueuedConnection);
    return true;
}

}  // namespace

bool IsGuiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void GuiSend(const std::function<void()>& fn)
{
    if (!fn || CurrentThreadAbandoned())
        return;
    if (IsGuiThread()) {
        fn();
        return;
    }
    auto c = std::make_shared<Call>();
    c->fn = fn;
    c->blocking = true;
    if (!Enqueue(c))
        return;
    Queue& q = TheQueue();
    {
        std::unique_lock<std::mutex> lock(q.m);
        q.cv.wait(lock, [&] { return c->done; });
    }
    if (c->error)
        std::rethrow_exception(c->error);
}

void GuiPost(std::function<void()> fn)
{
    if (!fn || CurrentThreadAbandoned())
        return;
    if (!QCoreApplication::instance()) {
        fn();
        return;
    }
    auto c = std::make_shared<Call>();
    c->fn = std::move(fn);
    Enqueue(c);
}

// ---------------------------------------------------------------------------------------------

struct CWorkerRegistry::Impl {
    struct Worker {
        std::string name;
        std::shared_ptr<std::atomic<bool>> stop;
        std::shared_ptr<std::atomic<bool>> finished;
        std::shared_ptr<std::atomic<bool>> abandoned;
        std::thread thread;
    };
    mutable std::mutex m;
    std::vector<Worker> workers;
    std::atomic<int> running{0};

    // Joins workers whose function has returned; called with m held.
    void ReapFinished()
    {
        for (auto it = workers.begin(); it != workers.end();) {
            if (it->finished->load()) {
                if (it->thread.joinable())
                    it->thread.join();
                it = workers.erase(it);
            } else {
                ++it;
            }
        }
    }
};

CWorkerRegistry::CWorkerRegistry() : d(std::make_unique<Impl>()) {}

CWorkerRegistry& CWorkerRegistry::Instance()
{
    // Never destroyed: detached stragglers may still report their end during exit.
    static CWorkerRegistry* instance = new CWorkerRegistry;
    return *instance;
}

void CWorkerRegistry::Start(const std::string& name,
                            std::function<void(const std::atomic<bool>& stop)> fn)
{
    Impl::Worker w;
    w.name = name;
    w.stop = std::make_shared<std::atomic<bool>>(false);
    w.finished = std::make_shared<std::atomic<bool>>(false);
    w.abandoned = std::make_shared<std::atomic<bool>>(false);
    Impl* impl = d.get();
    impl->running.fetch_add(1);
    std::lock_guard<std::mutex> lock(impl->m);
    impl->ReapFinished();
    w.thread = std::thread(
        [impl, stop = w.stop, finished = w.finished, abandoned = w.abandoned, fn = std::move(fn)] {
            t_abandoned = abandoned;
            try {
                fn(*stop);
            } catch (...) {
                // Nothing is thrown across modules; a worker's failure ends only that worker.
            }
            finished->store(true);
            impl->running.fetch_sub(1);
            Queue& q = TheQueue();
            {
                std::lock_guard<std::mutex> ql(q.m);
            }
            q.cv.notify_all();
        });
    impl->workers.push_back(std::move(w));
}

void CWorkerRegistry::RequestStopAll()
{
    std::lock_guard<std::mutex> lock(d->m);
    for (auto& w : d->workers) w.stop->store(true);
}

bool CWorkerRegistry::JoinAll(int timeoutMs)
{
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
    const bool gui = QCoreApplication::instance() && IsGuiThread();
    const std::thread::id self = std::this_thread::get_id();

    std::vector<std::shared_ptr<std::atomic<bool>>> pending;
    {
        std::lock_guard<std::mutex> lock(d->m);
        for (auto& w : d->workers)
            if (w.thread.get_id() != self)
                pending.push_back(w.finished);
    }
    auto allDone = [&] {
        for (auto& f : pending)
            if (!f->load())
                return false;
        return true;
    };

    Queue& q = TheQueue();
    while (!allDone() && std::chrono::steady_clock::now() < deadline) {
        if (gui)
            DrainQueue();  // workers waiting in GuiSend get their answer and can end
        std::unique_lock<std::mutex> lock(q.m);
        q.cv.wait_until(
            lock,
            std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(20)),
            [&] { return (gui && !q.calls.empty()) || allDone(); });
    }
    if (!allDone()) {
        std::vector<std::shared_ptr<std::atomic<bool>>> stragglers;
        {
            std::lock_guard<std::mutex> lock(d->m);
            for (auto& w : d->workers)
                if (w.thread.get_id() != self && !w.finished->load())
                    stragglers.push_back(w.abandoned);
        }
        // Under the queue's lock: a straggler's call is either queued already (and drained
        // below, while the windows still stand) or refused from now on.
        std::lock_guard<std::mutex> lock(q.m);
        for (auto& a : stragglers) a->store(true);
    }
    if (gui)
        DrainQueue();

    const bool ok = allDone();
    std::lock_guard<std::mutex> lock(d->m);
    for (auto it = d->workers.begin(); it != d->workers.end();) {
        if (it->thread.get_id() == self) {
            ++it;
            continue;
        }
        if (it->finished->load())
            it->thread.join();
        else
            it->thread.detach();  // cannot wait longer: it keeps running on its own
        it = d->workers.erase(it);
    }
    return ok;
}

int CWorkerRegistry::RunningCount() const
{
    return d->running.load();
}

}  // namespace lks::platform
