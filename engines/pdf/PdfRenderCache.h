#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <chrono>
#include <condition_variable>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engines/pdf/PdfDocument.h"

namespace lks::pdf {

// Keeps the rendered pages near the current one and renders the ones about to be needed on a
// small pool of threads, so that turning a page only draws an image already made. A render
// that runs past its time is abandoned; a page that cannot be drawn is remembered as failed.
class CPdfRenderCache : public QObject {
    Q_OBJECT
public:
    struct Request {
        int nPage;
        QSize size;
        int nRotation;
        // Drawn from the shared document's display list (see CPdfDocument::Render).
        bool bShared = false;
    };

    explicit CPdfRenderCache(QObject* parent = nullptr);
    ~CPdfRenderCache() override;

    // Stops and forgets the work for the previous document.
    void SetDocument(std::shared_ptr<CPdfDocument> pDoc);

    // The cached image of a page if it was made for this size and rotation.
    QImage Find(int nPage, QSize size, int nRotation) const;
    // True when the page could not be drawn at this size and rotation.
    bool HasFailed(int nPage, QSize size, int nRotation) const;
    // Renders at once on the calling thread (for a page that must be shown now). A render that
    // takes too long is handed to the pool and a null image returned; PageReady follows.
    QImage RenderNow(int nPage, QSize size, int nRotation);
    // Replaces the queue of background work; pages outside [nKeepFirst, nKeepLast] are dropped
    // and renders of them under way abandoned.
    void Prefetch(const std::vector<Request>& arrRequests, int nKeepFirst, int nKeepLast);
    // Waits until the pool has nothing left to do (benchmarks and tests).
    void WaitIdle();

    // Time limits: on the calling thread of RenderNow, and on a pool thread.
    void SetTimeLimits(int nNowMs, int nBackgroundMs);

signals:
    void PageReady(int nPage);

private:
    struct Entry {
        QImage img;
        QSize size;
        int nRotation;
        bool bFailed;
    };
    struct Running;
    void Run();
    void Watch();
    void EvictOverBudget(int nKeep);
    void StopWork();
    Running* Start(const Request& r, int nLimitMs);
    void Finish(Running* job);
    bool Matches(const Entry& e, QSize size, int nRotation) const
    {
        return e.size == size && e.nRotation == nRotation;
    }

    mutable std::mutex m_cs;
    std::condition_variable m_cvWork;
    std::condition_variable m_cvIdle;
    std::condition_variable m_cvWatch;
    std::map<int, Entry> m_mapImages;
    std::vector<Request> m_arrQueue;
    std::list<Running*> m_lstRunning;
    std::shared_ptr<CPdfDocument> m_pDoc;
    int m_nGeneration = 0;
    int m_nCenter = 0;
    int m_nBusyWorkers = 0;
    int m_nNowLimitMs = 250;
    int m_nBackgroundLimitMs = 20000;
    bool m_bQuit = false;
    std::vector<std::thread> m_arrThreads;
    std::thread m_watchdog;
};

}  // namespace lks::pdf
