#pragma once

#include <QSemaphore>
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace lks::epub::testbook {

// Takes every thread of a pool and holds it, so that nothing queued there can run, until Done()
// or, with a watchdog, until watchdogMs have passed: a test showing that something does not wait
// for the pool then fails instead of hanging.
class CPoolHold {
public:
    explicit CPoolHold(QThreadPool* pool, int watchdogMs = 0)
        : m_nThreads(pool->maxThreadCount())
    {
        for (int i = 0; i < m_nThreads; ++i)
            pool->start(
                [hold = m_pHold, held = m_pHeld] {
                    held->release();
                    hold->acquire();
                },
                100);
        m_bHeld = m_pHeld->tryAcquire(m_nThreads, 30000);
        if (watchdogMs > 0)
            m_watchdog = std::thread([this, watchdogMs] {
                for (int waited = 0; waited < watchdogMs && !m_bDone; waited += 50)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                LetGo(!m_bDone);
            });
    }
    ~CPoolHold() { Done(); }
    CPoolHold(const CPoolHold&) = delete;
    CPoolHold& operator=(const CPoolHold&) = delete;

    // Every thread of the pool is held.
    bool Held() const { return m_bHeld; }
    // What the hold was for is done: the threads go.
    void Done()
    {
        m_bDone = true;
        if (m_watchdog.joinable())
            m_watchdog.join();
        LetGo(false);
    }
    // The watchdog let the threads go: what was tested waited for the pool.
    bool LetGoByWatchdog() const { return m_bByWatchdog; }

private:
    void LetGo(bool byWatchdog)
    {
        if (m_bLetGo.exchange(true))
            return;
        m_bByWatchdog = byWatchdog;
        m_pHold->release(m_nThreads);
    }

    const int m_nThreads;
    std::shared_ptr<QSemaphore> m_pHold = std::make_shared<QSemaphore>();
    std::shared_ptr<QSemaphore> m_pHeld = std::make_shared<QSemaphore>();
    bool m_bHeld = false;
    std::atomic<bool> m_bDone{false}, m_bLetGo{false}, m_bByWatchdog{false};
    std::thread m_watchdog;
};

}  // namespace lks::epub::testbook
