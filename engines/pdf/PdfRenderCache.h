#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

class QPdfDocument;

namespace lks::pdf {

// Renders one page at the given pixel size and view rotation, on white (QtPdf leaves the
// background transparent). Very large requests are rendered smaller and scaled when drawn.
QImage RenderPageOnWhite(QPdfDocument* pDoc, int nPage, QSize pixelSize, int nRotation);

// Keeps the rendered pages near the current one and renders the ones about to be needed on a
// worker thread, so that turning a page only draws an image already made.
class CPdfRenderCache : public QObject {
    Q_OBJECT
public:
    struct Request {
        int nPage;
        QSize size;
        int nRotation;
    };

    explicit CPdfRenderCache(QObject* parent = nullptr);
    ~CPdfRenderCache() override;

    // The document must outlive its use here: call SetDocument(nullptr) before closing it.
    void SetDocument(QPdfDocument* pDoc);

    // The cached image of a page if it was made for this size and rotation.
    QImage Find(int nPage, QSize size, int nRotation) const;
    // Renders at once on the calling thread (for a page that must be shown now).
    QImage RenderNow(int nPage, QSize size, int nRotation);
    // Replaces the queue of background work; pages outside [nKeepFirst, nKeepLast] are dropped.
    void Prefetch(const std::vector<Request>& arrRequests, int nKeepFirst, int nKeepLast);
    // Waits until the worker has nothing left to do (benchmarks and tests).
    void WaitIdle();
    void Clear();
    // Runs fn while the worker is idle and kept from starting (fn may use QtPdf or fork).
    void RunWhileIdle(const std::function<void()>& fn);

signals:
    void PageReady(int nPage);

private:
    struct Entry {
        QImage img;
        QSize size;
        int nRotation;
    };
    void Run();
    void EvictOverBudget(int nKeep);
    void StopWork();

    mutable std::mutex m_cs;
    std::condition_variable m_cvWork;
    std::condition_variable m_cvIdle;
    std::map<int, Entry> m_mapImages;
    std::vector<Request> m_arrQueue;
    QPdfDocument* m_pDoc = nullptr;
    int m_nCenter = 0;
    bool m_bBusy = false;
    Request m_busy{-1, QSize(), 0};
    bool m_bQuit = false;
    std::thread m_thread;
};

}  // namespace lks::pdf
