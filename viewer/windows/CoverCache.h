#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <list>

// Cover pictures decoded and scaled off the GUI thread, kept by path. A lookup answers at once:
// the picture when it is ready, else starts its load and reports coverReady(path) when done.
class CCoverCache : public QObject {
    Q_OBJECT
public:
    enum EState { Pending, Ready, Missing, Failed };

    explicit CCoverCache(QObject* parent = nullptr, int capacity = 800);
    ~CCoverCache() override;

    // The program's cache.
    static CCoverCache& Instance();

    // GUI thread. A cover whose file changed since it was read is read again.
    EState Lookup(const QString& path, QImage* pImage);
    // Forgets a cover (its file was replaced).
    void Invalidate(const QString& path);
    void Clear();
    int PendingCount() const { return m_setPending.size(); }
    // Runs the event loop until no load is pending or ms have passed; true when idle.
    bool WaitIdle(int ms);

    // Decodes and scales one cover to its drawn size (any thread). A cover that is there but
    // cannot be loaded says why in pError, as the picture loader's box says it; bytes of no
    // picture format leave it empty.
    static EState LoadCover(const QString& path, QImage* pImage, QString* pError = nullptr);

signals:
    void coverReady(const QString& path);

private:
    struct SEntry {
        EState state = Pending;
        QImage image;
        qint64 mtime = 0;
        qint64 size = 0;
        std::list<QString>::iterator lru;
    };
    void Store(const QString& path, EState state, const QImage& image, qint64 mtime, qint64 size,
               const QString& error);
    void Touch(SEntry& e, const QString& path);

    QThreadPool m_pool;
    QHash<QString, SEntry> m_mapCovers;
    std::list<QString> m_lru;  // most recent first
    QSet<QString> m_setPending;
    int m_nCapacity;
};
