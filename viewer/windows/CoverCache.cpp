/*
 * Keeps decoded covers in a path-keyed hash, with a most-recent-first list for eviction, and loads
 * misses on a two-thread pool. Lookup answers from the hash while the file's existence, time and
 * size still match; otherwise it marks the path pending and queues LoadCover. The worker hands its
 * result back through a queued call to Store on the cache's thread, which files the entry, evicts
 * past capacity and emits coverReady.
 */
#include "viewer/windows/CoverCache.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include "common/controls/Pics.h"
#include "viewer/windows/LibraryLayout.h"

namespace {

// Covers are small; anything far beyond a cover is refused rather than decoded.
constexpr qint64 kMaxCoverBytes = 20 * 1024 * 1024;

void FileStamp(const QString& path, bool* pExists, qint64* pMtime, qint64* pSize)
{
    const QFileInfo fi(path);
    *pExists = fi.isFile();
    *pMtime = *pExists ? fi.lastModified().toMSecsSinceEpoch() : 0;
    *pSize = *pExists ? fi.size() : 0;
}

}  // namespace

CCoverCache::CCoverCache(QObject* parent, int capacity) : QObject(parent), m_nCapacity(capacity)
{
    // Two decoders keep covers coming without taking the machine from the GUI thread.
    m_pool.setMaxThreadCount(2);
}

CCoverCache::~CCoverCache()
{
    // Drops queued loads and waits for running ones, whose callbacks capture this.
    m_pool.clear();
    m_pool.waitForDone();
}

CCoverCache& CCoverCache::Instance()
{
    // Built on first use with the application object as parent, so Qt deletes it with that object;
    // a QCoreApplication must exist by then.
    static CCoverCache* s_cache = new CCoverCache(QCoreApplication::instance());
    return *s_cache;
}

CCoverCache::EState CCoverCache::LoadCover(const QString& path, QImage* pImage, QString* pError)
{
    const QFileInfo fi(path);
    if (!fi.isFile())
        return Missing;
    const auto fail = [pError](const QString& why) {
        if (pError)
            *pError = why;
        return Failed;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    // The byte limit is checked before any decoding: a 30 MB file fails here with the no-memory
    // text.
    if (fi.size() > kMaxCoverBytes)
        return fail(QString::fromLatin1(lks::kit::CPics::kTextNoMemory));
    QImageReader reader(&file);
    reader.setAutoTransform(false);
    // The pixel count declared in the first 24 bytes is checked before decoding, so a small file
    // claiming a huge picture fails too.
    if (lks::kit::DeclaredPixels(file.peek(24), reader) > lks::kit::kMaxPicturePixels)
        return fail(QString::fromLatin1(lks::kit::CPics::kTextNoMemory));
    const QSize size = reader.size();
    if (size.isValid()) {
        int w = 0;
        int h = 0;
        lks::viewer::ScaledCoverSize(size.width(), size.height(), &w, &h);
        if (w != size.width() || h != size.height())
            reader.setScaledSize(QSize(w, h));
    }
    QImage img = reader.read();
    // A null read means bytes of no picture format: Failed, with pError left untouched.
    if (img.isNull())
        return Failed;
    int w = 0;
    int h = 0;
    // The decoded size is checked again, since the reader can ignore the requested scale or may
    // have reported no size.
    lks::viewer::ScaledCoverSize(img.width(), img.height(), &w, &h);
    if (w != img.width() || h != img.height())
        img = img.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    *pImage = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return Ready;
}

CCoverCache::EState CCoverCache::Lookup(const QString& path, QImage* pImage)
{
    if (path.isEmpty())
        return Missing;
    bool exists = false;
    qint64 mtime = 0;
    qint64 size = 0;
    auto it = m_mapCovers.find(path);
    if (it != m_mapCovers.end()) {
        FileStamp(path, &exists, &mtime, &size);
        // A Missing entry holds while the file is still absent; any other entry holds only while
        // the file exists with the same time and size.
        const bool same =
            it->state == Missing ? !exists : (exists && it->mtime == mtime && it->size == size);
        if (same) {
            Touch(*it, path);
            if (pImage)
                *pImage = it->image;
            return it->state;
        }
        m_lru.erase(it->lru);
        m_mapCovers.erase(it);
    }
    if (m_setPending.contains(path))
        return Pending;
    m_setPending.insert(path);
    m_pool.start([this, path] {
        bool exists = false;
        qint64 mtime = 0;
        qint64 size = 0;
        // Stamped before decoding, so a file replaced during the load differs at the next lookup
        // and is read again.
        FileStamp(path, &exists, &mtime, &size);
        QImage image;
        QString error;
        const EState state = LoadCover(path, &image, &error);
        QMetaObject::invokeMethod(
            this,
            [this, path, state, image, mtime, size, error] {
                Store(path, state, image, mtime, size, error);
            },
            Qt::QueuedConnection);
    });
    return Pending;
}

void CCoverCache::Store(const QString& path, EState state, const QImage& image, qint64 mtime,
                        qint64 size, const QString& error)
{
    // Clear removes pending marks, so a load started before it is dropped here; Invalidate leaves
    // them, so such a load still lands.
    if (!m_setPending.remove(path))
        return;  // cleared meanwhile
    // Said once per load: the failed entry answers later paints until the file changes.
    if (state == Failed && !error.isEmpty())
        lks::kit::ReportPictureError(error);
    auto it = m_mapCovers.find(path);
    if (it != m_mapCovers.end()) {
        m_lru.erase(it->lru);
        m_mapCovers.erase(it);
    }
    m_lru.push_front(path);
    SEntry e;
    e.state = state;
    e.image = image;
    e.mtime = mtime;
    e.size = size;
    e.lru = m_lru.begin();
    m_mapCovers.insert(path, e);
    // With capacity 800, the 801st entry evicts the least recently used path from the list tail.
    while (int(m_lru.size()) > m_nCapacity) {
        m_mapCovers.remove(m_lru.back());
        m_lru.pop_back();
    }
    emit coverReady(path);
}

void CCoverCache::Touch(SEntry& e, const QString& path)
{
    m_lru.erase(e.lru);
    m_lru.push_front(path);
    e.lru = m_lru.begin();
}

void CCoverCache::Invalidate(const QString& path)
{
    auto it = m_mapCovers.find(path);
    if (it != m_mapCovers.end()) {
        m_lru.erase(it->lru);
        m_mapCovers.erase(it);
    }
}

void CCoverCache::Clear()
{
    m_mapCovers.clear();
    m_lru.clear();
    m_setPending.clear();
}

bool CCoverCache::WaitIdle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (!m_setPending.isEmpty() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return m_setPending.isEmpty();
}
