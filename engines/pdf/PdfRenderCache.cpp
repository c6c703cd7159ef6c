#include "engines/pdf/PdfRenderCache.h"

#include <QPainter>
#include <QPdfDocument>
#include <QPdfDocumentRenderOptions>
#include <algorithm>
#include <cmath>

#include "engines/pdf/PdfOutlineReader.h"

namespace lks::pdf {

namespace {
constexpr qint64 kMaxPixels = 24'000'000;             // about 96 MB for one page image
constexpr qint64 kCacheBudget = 320LL * 1024 * 1024;  // bytes of page images kept

qint64 Bytes(const QImage& img)
{
    return img.sizeInBytes();
}

QSize CappedSize(QSize size)
{
    const qint64 px = qint64(size.width()) * size.height();
    if (px <= kMaxPixels)
        return size;
    const double f = std::sqrt(double(kMaxPixels) / double(px));
    return QSize(std::max(1, int(size.width() * f)), std::max(1, int(size.height() * f)));
}
}  // namespace

QImage RenderPageOnWhite(QPdfDocument* pDoc, int nPage, QSize pixelSize, int nRotation)
{
    if (!pDoc || nPage < 0 || nPage >= pDoc->pageCount() || pixelSize.isEmpty())
        return QImage();
    const QSize size = CappedSize(pixelSize);
    QPdfDocumentRenderOptions options;
    static constexpr QPdfDocumentRenderOptions::Rotation kRot[] = {
        QPdfDocumentRenderOptions::Rotation::None, QPdfDocumentRenderOptions::Rotation::Clockwise90,
        QPdfDocumentRenderOptions::Rotation::Clockwise180,
        QPdfDocumentRenderOptions::Rotation::Clockwise270};
    options.setRotation(kRot[((nRotation % 4) + 4) % 4]);
    options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
    QImage img;
    {
        const CQtPdfUse use;
        img = pDoc->render(nPage, size, options);
    }
    const QImage::Format format = img.format();
    if (img.isNull() ||
        (format != QImage::Format_ARGB32 && format != QImage::Format_ARGB32_Premultiplied)) {
        QImage out(size, QImage::Format_RGB32);
        out.fill(Qt::white);
        if (!img.isNull()) {
            QPainter p(&out);
            p.drawImage(0, 0, img);
        }
        return out;
    }
    // Over white, in place. Branch-free so the compiler can vectorise it: QPainter, or a loop
    // that tests each pixel, costs a good part of the PDF library's own time per page.
    const bool bPremultiplied = format == QImage::Format_ARGB32_Premultiplied;
    const int w = img.width();
    for (int y = 0; y < img.height(); ++y) {
        quint32* __restrict px = reinterpret_cast<quint32*>(img.scanLine(y));
        if (bPremultiplied) {
            // A premultiplied channel plus (255 - alpha) never passes 255.
            for (int x = 0; x < w; ++x) {
                const quint32 v = px[x];
                px[x] = (v + (255 - (v >> 24)) * 0x010101u) | 0xFF000000u;
            }
        } else {
            for (int x = 0; x < w; ++x) {
                const quint32 v = px[x];
                const quint32 a = v >> 24;
                const quint32 back = 255 * (255 - a) + 128;
                quint32 r = ((v >> 16) & 0xFF) * a + back;
                quint32 g = ((v >> 8) & 0xFF) * a + back;
                quint32 b = (v & 0xFF) * a + back;
                r = (r + (r >> 8)) >> 8;  // x / 255, exact for these values
                g = (g + (g >> 8)) >> 8;
                b = (b + (b >> 8)) >> 8;
                px[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
            }
        }
    }
    img.reinterpretAsFormat(QImage::Format_RGB32);
    return img;
}

CPdfRenderCache::CPdfRenderCache(QObject* parent) : QObject(parent)
{
    m_thread = std::thread([this] { Run(); });
}

CPdfRenderCache::~CPdfRenderCache()
{
    {
        std::lock_guard lock(m_cs);
        m_bQuit = true;
        m_arrQueue.clear();
    }
    m_cvWork.notify_all();
    m_thread.join();
}

void CPdfRenderCache::StopWork()
{
    std::unique_lock lock(m_cs);
    m_arrQueue.clear();
    m_cvIdle.wait(lock, [this] { return !m_bBusy; });
}

void CPdfRenderCache::SetDocument(QPdfDocument* pDoc)
{
    StopWork();
    std::lock_guard lock(m_cs);
    m_pDoc = pDoc;
    m_mapImages.clear();
}

void CPdfRenderCache::Clear()
{
    StopWork();
    std::lock_guard lock(m_cs);
    m_mapImages.clear();
}

void CPdfRenderCache::RunWhileIdle(const std::function<void()>& fn)
{
    std::unique_lock lock(m_cs);
    m_cvIdle.wait(lock, [this] { return !m_bBusy; });
    fn();
}

void CPdfRenderCache::WaitIdle()
{
    std::unique_lock lock(m_cs);
    m_cvIdle.wait(lock, [this] { return !m_bBusy && m_arrQueue.empty(); });
}

void CPdfRenderCache::EvictOverBudget(int nKeep)
{
    // Called with m_cs held: drop the pages farthest from the current one first.
    qint64 total = 0;
    for (const auto& [page, e] : m_mapImages) total += Bytes(e.img);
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
    if (it == m_mapImages.end() || it->second.size != size || it->second.nRotation != nRotation)
        return QImage();
    return it->second.img;
}

QImage CPdfRenderCache::RenderNow(int nPage, QSize size, int nRotation)
{
    QPdfDocument* pDoc;
    {
        std::unique_lock lock(m_cs);
        // Drop it from the queue, and if the worker is making it right now, take its result.
        m_arrQueue.erase(std::remove_if(m_arrQueue.begin(), m_arrQueue.end(),
                                        [&](const Request& r) { return r.nPage == nPage; }),
                         m_arrQueue.end());
        if (m_bBusy && m_busy.nPage == nPage && m_busy.size == size &&
            m_busy.nRotation == nRotation) {
            m_cvIdle.wait(lock, [this] { return !m_bBusy; });
            const auto it = m_mapImages.find(nPage);
            if (it != m_mapImages.end() && it->second.size == size &&
                it->second.nRotation == nRotation)
                return it->second.img;
        }
        pDoc = m_pDoc;
    }
    QImage img = RenderPageOnWhite(pDoc, nPage, size, nRotation);
    if (!img.isNull()) {
        std::lock_guard lock(m_cs);
        m_mapImages[nPage] = Entry{img, size, nRotation};
        EvictOverBudget(nPage);
    }
    return img;
}

void CPdfRenderCache::Prefetch(const std::vector<Request>& arrRequests, int nKeepFirst,
                               int nKeepLast)
{
    {
        std::lock_guard lock(m_cs);
        for (auto it = m_mapImages.begin(); it != m_mapImages.end();) {
            if (it->first < nKeepFirst || it->first > nKeepLast)
                it = m_mapImages.erase(it);
            else
                ++it;
        }
        m_arrQueue.clear();
        if (!arrRequests.empty())
            m_nCenter = arrRequests.front().nPage;
        // Ask for no more than fits the budget: at a high zoom only the nearest pages.
        qint64 planned = 0;
        for (const Request& r : arrRequests) {
            planned += qint64(r.size.width()) * r.size.height() * 4;
            if (planned > kCacheBudget && !m_arrQueue.empty())
                break;
            const auto it = m_mapImages.find(r.nPage);
            if (it != m_mapImages.end() && it->second.size == r.size &&
                it->second.nRotation == r.nRotation)
                continue;
            m_arrQueue.push_back(r);
        }
    }
    m_cvWork.notify_all();
}

void CPdfRenderCache::Run()
{
    std::unique_lock lock(m_cs);
    for (;;) {
        m_cvWork.wait(lock, [this] { return m_bQuit || (!m_arrQueue.empty() && m_pDoc); });
        if (m_bQuit)
            return;
        const Request r = m_arrQueue.front();
        m_arrQueue.erase(m_arrQueue.begin());
        QPdfDocument* pDoc = m_pDoc;
        m_bBusy = true;
        m_busy = r;
        lock.unlock();
        // QtPdf serialises its own calls into the PDF library, so rendering here is safe while
        // the GUI thread reads text; the document stays open until SetDocument() has waited.
        QImage img = RenderPageOnWhite(pDoc, r.nPage, r.size, r.nRotation);
        lock.lock();
        m_bBusy = false;
        if (!img.isNull() && pDoc == m_pDoc) {
            m_mapImages[r.nPage] = Entry{std::move(img), r.size, r.nRotation};
            EvictOverBudget(r.nPage);
            const int page = r.nPage;
            QMetaObject::invokeMethod(
                this, [this, page] { emit PageReady(page); }, Qt::QueuedConnection);
        }
        m_cvIdle.notify_all();
    }
}

}  // namespace lks::pdf
