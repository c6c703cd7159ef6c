/*
 * Keeps rendered page images in a map keyed by page under one mutex, filled by three pool threads
 * that take requests from a queue and by RenderNow on the caller's thread. Every render under way
 * is listed as a Running job with a deadline; a watchdog thread sleeps until the nearest deadline
 * and aborts late jobs through their cookie. A generation counter, raised by SetDocument, makes
 * renders that end after a document change discard their result and tells each worker to drop its
 * own copy of the old document. After each store the map is trimmed to a byte budget, farthest
 * pages from the current one first.
 */
#include "engines/pdf/PdfRenderCache.h"

#include <algorithm>
#include <cmath>

namespace lks::pdf {

namespace {
// Prefetch estimates 4 bytes a pixel against this: a 1000×1400 page is 5,600,000 bytes, so about
// five such pages fit in 33,554,432.
constexpr qint64 kCacheBudget = 32LL * 1024 * 1024;  // bytes of page images kept
// Pool threads only; RenderNow draws on its caller's thread besides these.
constexpr int kWorkers = 3;

qint64 Bytes(const QImage& img)
{
    return img.sizeInBytes();
}
}  // namespace

// One render under way: its request, the cookie through which it is aborted, the time after which
// the watchdog aborts it, and whether a pool worker runs it rather than RenderNow.
struct CPdfRenderCache::Running {
    Request r;
    CPdfCookie cookie;
    std::chrono::steady_clock::time_point deadline;
    bool bPool = false;
};

CPdfRenderCache::CPdfRenderCache(QObject* parent) : QObject(parent)
{
    // Workers and watchdog start at once and wait on their condition variables until there is
    // work.
    for (int i = 0; i < kWorkers; ++i) m_arrThreads.emplace_back([this] { Run(); });
    m_watchdog = std::thread([this] { Watch(); });
}

CPdfRenderCache::~CPdfRenderCache()
{
    {
        std::lock_guard lock(m_cs);
        m_bQuit = true;
        m_arrQueue.clear();
        // Aborting lets the workers' Render calls return early, so the joins below need not wait
        // out whole renders.
        for (Running* job : m_lstRunning) job->cookie.Abort();
    }
    m_cvWork.notify_all();
    m_cvWatch.notify_all();
    for (auto& t : m_arrThreads) t.join();
    m_watchdog.join();
}

void CPdfRenderCache::SetTimeLimits(int nNowMs, int nBackgroundMs)
{
    std::lock_guard lock(m_cs);
    // Zero or negative limits become 1 ms: SetTimeLimits(0, -5) gives 1 ms for both.
    m_nNowLimitMs = std::max(1, nNowMs);
    m_nBackgroundLimitMs = std::max(1, nBackgroundMs);
}

void CPdfRenderCache::StopWork()
{
    std::unique_lock lock(m_cs);
    m_arrQueue.clear();
    for (Running* job : m_lstRunning) job->cookie.Abort();
    // Only pool workers are counted, so a RenderNow on another thread is aborted but not waited
    // for.
    m_cvIdle.wait(lock, [this] { return m_nBusyWorkers == 0; });
}

void CPdfRenderCache::SetDocument(std::shared_ptr<CPdfDocument> pDoc)
{
    // StopWork empties the queue and waits for the pool first, so no worker is drawing when the
    // document changes.
    StopWork();
    {
        std::lock_guard lock(m_cs);
        m_pDoc = std::move(pDoc);
        // Renders begun before this compare their saved generation on return and throw their
        // result away.
        ++m_nGeneration;
        m_mapImages.clear();
    }
    m_cvWork.notify_all();  // the workers drop their copies of the previous document
}

void CPdfRenderCache::WaitIdle()
{
    std::unique_lock lock(m_cs);
    m_cvIdle.wait(lock, [this] { return m_nBusyWorkers == 0 && m_arrQueue.empty(); });
}

CPdfRenderCache::Running* CPdfRenderCache::Start(const Request& r, int nLimitMs)
{
    // Called with m_cs held.
    auto* job = new Running;
    job->r = r;
    job->deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nLimitMs);
    // The watchdog needs waking only when this deadline comes before every other.
    const bool bEarliest =
        std::all_of(m_lstRunning.begin(), m_lstRunning.end(),
                    [&](const Running* j) { return job->deadline < j->deadline; });
    m_lstRunning.push_back(job);
    // A later deadline needs no wake, as the watchdog already waits for an earlier one; with no
    // jobs listed all_of is true, which wakes a watchdog waiting for its first job.
    if (bEarliest)
        m_cvWatch.notify_all();
    return job;
}

void CPdfRenderCache::Finish(Running* job)
{
    // Called with m_cs held.
    m_lstRunning.remove(job);
    // Start allocated the job; no caller may touch it after this.
    delete job;
}

void CPdfRenderCache::Watch()
{
    // Sleeps until the nearest deadline rather than waking at a fixed step while pages draw.
    std::unique_lock lock(m_cs);
    while (!m_bQuit) {
        if (m_lstRunning.empty()) {
            m_cvWatch.wait(lock);
            continue;
        }
        // The list is in start order, not deadline order, so every job is scanned for the nearest.
        auto next = m_lstRunning.front()->deadline;
        for (const Running* job : m_lstRunning) next = std::min(next, job->deadline);
        // Wakes early when Start adds an earlier deadline or on quit; the deadlines are checked
        // either way.
        m_cvWatch.wait_until(lock, next);
        const auto now = std::chrono::steady_clock::now();
        // Aborted jobs stay listed until their render returns and Finish removes them.
        for (Running* job : m_lstRunning)
            if (now >= job->deadline)
                job->cookie.Abort();
    }
}

void CPdfRenderCache::EvictOverBudget(int nKeep)
{
    // Called with m_cs held: drop the pages farthest from the current one first.
    qint64 total = 0;
    for (const auto& [page, e] : m_mapImages) total += Bytes(e.img);
    // Never drops the last image or nKeep, the page just stored. Example: centre 10, pages 8, 10
    // and 13 cached, nKeep 10: page 13 (distance 3) goes before page 8 (distance 2); on a tie the
    // lower page number goes first.
    while (total > kCacheBudget && m_mapImages.size() > 1) {
        auto far = m_mapImages.end();
        for (auto it = m_mapImages.begin(); it != m_mapImages.end(); ++it)
            if (it->first != nKeep &&
                (far == m_mapImages.end() ||
                 std::abs(it->first - m_nCenter) > std::abs(far->first - m_nCenter)))
                far = it;
        if (far == m_mapImages.end())
            break;
        total -= Bytes(far->second.img);
        m_mapImages.erase(far);
    }
}

QImage CPdfRenderCache::Find(int nPage, QSize size, int nRotation) const
{
    std::lock_guard lock(m_cs);
    const auto it = m_mapImages.find(nPage);
    // An image made at another size or rotation counts as absent; failed entries are returned too,
    // and HasFailed tells them apart.
    if (it == m_mapImages.end() || !Matches(it->second, size, nRotation))
        return QImage();
    return it->second.img;
}

bool CPdfRenderCache::HasFailed(int nPage, QSize size, int nRotation) const
{
    std::lock_guard lock(m_cs);
    const auto it = m_mapImages.find(nPage);
    return it != m_mapImages.end() && Matches(it->second, size, nRotation) && it->second.bFailed;
}

QImage CPdfRenderCache::RenderNow(int nPage, QSize size, int nRotation)
{
    std::shared_ptr<CPdfDocument> pDoc;
    Running* job;
    int gen;
    {
        std::unique_lock lock(m_cs);
        // If the pool is making it right now, take its result.
        const auto inPool = [&] {
            return std::any_of(m_lstRunning.begin(), m_lstRunning.end(), [&](const Running* j) {
                return j->bPool && j->r.nPage == nPage && j->r.size == size &&
                       j->r.nRotation == nRotation;
            });
        };
        if (inPool()) {
            // Each worker notifies m_cvIdle after every job, so the predicate is rechecked as jobs
            // end, for up to the foreground limit.
            m_cvIdle.wait_for(lock, std::chrono::milliseconds(m_nNowLimitMs),
                              [&] { return !inPool(); });
            // Still running: the caller gets a null image now and the worker's PageReady later.
            if (inPool())
                return QImage();  // PageReady follows
            const auto it = m_mapImages.find(nPage);
            if (it != m_mapImages.end() && Matches(it->second, size, nRotation))
                return it->second.img;
        }
        // Queued requests for this page at any size are dropped, as this call draws it now.
        m_arrQueue.erase(std::remove_if(m_arrQueue.begin(), m_arrQueue.end(),
                                        [&](const Request& r) { return r.nPage == nPage; }),
                         m_arrQueue.end());
        pDoc = m_pDoc;
        if (!pDoc)
            return QImage();
        // Saved so that a result finished after SetDocument is not stored.
        gen = m_nGeneration;
        job = Start({nPage, size, nRotation}, m_nNowLimitMs);
    }
    RenderStatus status;
    // Drawn without the lock, so other threads use the cache meanwhile; the watchdog can abort it
    // through the cookie.
    QImage img = pDoc->Render(nPage, size, nRotation, &job->cookie, &status);
    std::lock_guard lock(m_cs);
    Finish(job);
    // The document changed while drawing: the image belongs to the old one.
    if (gen != m_nGeneration)
        return QImage();
    if (status == RenderStatus::Aborted) {
        // Too slow to make while the window waits: the pool makes it, given more time.
        m_arrQueue.insert(m_arrQueue.begin(), Request{nPage, size, nRotation});
        // The request went to the front of the queue, so the one woken worker takes it next.
        m_cvWork.notify_one();
        return QImage();
    }
    // Any status other than Ok, aborts excepted, stores the page as failed at this size and
    // rotation.
    m_mapImages[nPage] = Entry{img, size, nRotation, status != RenderStatus::Ok};
    // Passing this page as nKeep keeps the image just returned from being evicted by its own
    // store.
    EvictOverBudget(nPage);
    return img;
}

void CPdfRenderCache::Prefetch(const std::vector<Request>& arrRequests, int nKeepFirst,
                               int nKeepLast)
{
    {
        std::lock_guard lock(m_cs);
        // Pages outside the range go whatever their size: with a range of 4 to 9, pages 2 and 11
        // are erased.
        for (auto it = m_mapImages.begin(); it != m_mapImages.end();) {
            if (it->first < nKeepFirst || it->first > nKeepLast)
                it = m_mapImages.erase(it);
            else
                ++it;
        }
        // The queue is replaced, not merged.
        m_arrQueue.clear();
        // The first request serves as the current page for eviction distances; an empty list keeps
        // the old centre.
        if (!arrRequests.empty())
            m_nCenter = arrRequests.front().nPage;
        // Renders of pages no longer wanted (another zoom, or far away) are abandoned.
        for (Running* job : m_lstRunning) {
            // RenderNow jobs are never abandoned here; a pool job survives only when a request has
            // its page, size and rotation.
            if (!job->bPool)
                continue;
            const bool wanted =
                std::any_of(arrRequests.begin(), arrRequests.end(), [&](const Request& r) {
                    return r.nPage == job->r.nPage && r.size == job->r.size &&
                           r.nRotation == job->r.nRotation;
                });
            if (!wanted)
                job->cookie.Abort();
        }
        // Ask for no more than fits the budget: at a high zoom only the nearest pages.
        qint64 planned = 0;
        for (const Request& r : arrRequests) {
            // Cached pages count toward the plan too. The first queued request is never held back:
            // one 4000×3000 request plans 48,000,000 bytes, over budget, and is still queued.
            planned += qint64(r.size.width()) * r.size.height() * 4;
            if (planned > kCacheBudget && !m_arrQueue.empty())
                break;
            const auto it = m_mapImages.find(r.nPage);
            // Already cached at this size and rotation, failed or not, so not asked for again.
            if (it != m_mapImages.end() && Matches(it->second, r.size, r.nRotation))
                continue;
            const bool running =
                std::any_of(m_lstRunning.begin(), m_lstRunning.end(), [&](const Running* j) {
                    return j->r.nPage == r.nPage && j->r.size == r.size &&
                           j->r.nRotation == r.nRotation && !j->cookie.Aborted();
                });
            // Aborted jobs do not count as running, so their page can be queued again.
            if (!running)
                m_arrQueue.push_back(r);
        }
    }
    m_cvWork.notify_all();
}

void CPdfRenderCache::Run()
{
    // Each worker interprets and draws its pages apart from the others and from the window's
    // thread, on a library context and a copy of the document of its own.
    CPdfDocument::UseOwnLibraryOnThisThread();
    std::unique_lock lock(m_cs);
    // The generation of this worker's own document copy; a change makes it drop the copy before
    // drawing again.
    int nCopyGeneration = m_nGeneration;
    for (;;) {
        // Also wakes on a generation change with an empty queue, so the old copy is dropped at
        // once.
        m_cvWork.wait(lock, [&] {
            return m_bQuit || (!m_arrQueue.empty() && m_pDoc) || nCopyGeneration != m_nGeneration;
        });
        if (m_bQuit)
            return;
        if (nCopyGeneration != m_nGeneration) {
            nCopyGeneration = m_nGeneration;
            lock.unlock();
            // Dropped with the lock released, so other threads are not held up meanwhile.
            CPdfDocument::DropOwnLibraryDocument();
            lock.lock();
            continue;
        }
        // Taken from the front, where RenderNow puts the renders it gave up on.
        const Request r = m_arrQueue.front();
        m_arrQueue.erase(m_arrQueue.begin());
        std::shared_ptr<CPdfDocument> pDoc = m_pDoc;
        const int gen = m_nGeneration;
        Running* job = Start(r, m_nBackgroundLimitMs);
        // Marked so RenderNow can wait for it and Prefetch can abandon it.
        job->bPool = true;
        // Counted busy until after Finish below; StopWork and WaitIdle wait on this count.
        ++m_nBusyWorkers;
        lock.unlock();
        RenderStatus status;
        // Only pool renders pass bShared; RenderNow never draws from the shared display list.
        QImage img = pDoc->Render(r.nPage, r.size, r.nRotation, &job->cookie, &status, r.bShared);
        // Released before the lock is retaken, so that if this was the last reference, the
        // document is destroyed without m_cs held.
        pDoc.reset();
        lock.lock();
        // An abort before the deadline came from Prefetch, StopWork or the destructor, and its
        // page is not stored.
        const bool bTimedOut =
            status == RenderStatus::Aborted && std::chrono::steady_clock::now() >= job->deadline;
        Finish(job);
        --m_nBusyWorkers;
        // Example: a page aborted at its 20000 ms background limit is stored as failed and
        // signalled; one abandoned by Prefetch after 500 ms is neither.
        if (gen == m_nGeneration && !m_bQuit && (status != RenderStatus::Aborted || bTimedOut)) {
            // A page that failed, or ran out of time, is drawn as failed rather than retried.
            m_mapImages[r.nPage] =
                Entry{std::move(img), r.size, r.nRotation, status != RenderStatus::Ok};
            EvictOverBudget(r.nPage);
            const int page = r.nPage;
            // Queued on this object, so PageReady is emitted on the thread that owns it, not on
            // the worker.
            QMetaObject::invokeMethod(
                this, [this, page] { emit PageReady(page); }, Qt::QueuedConnection);
        }
        // Wakes StopWork, WaitIdle and RenderNow's wait for a pool job, whether or not anything
        // was stored.
        m_cvIdle.notify_all();
    }
}

}  // namespace lks::pdf
