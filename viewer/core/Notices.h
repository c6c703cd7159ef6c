#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace lks::viewer {

// One notice, recommended book or event banner: its title (or product name), its link and,
// for a banner, its picture's address.
struct ST_NOTICE_INFO {
    QString title;
    QString linkUrl;
    QString bannerImg;
    bool operator==(const ST_NOTICE_INFO&) const = default;
};

// What a PCVIEWER_0034 reply holds. Notices without a title are left out; recommendations are
// kept as they come; banner addresses are trimmed.
struct SNoticeReply {
    std::vector<ST_NOTICE_INFO> notices, recommended, banners;
};
bool ParseNoticeReply(const QByteArray& reply, SNoticeReply* out);

// The banner pictures into thumbDir as "tessaly_<n>.jpg", when the network is there; a banner
// that cannot be had leaves no file under its number.
void LoadEventThumbnails(const std::vector<ST_NOTICE_INFO>& banners, const QString& thumbDir,
                         const std::atomic<bool>& stop,
                         const std::function<void(const QString&)>& log);

// A text of 22 characters or more: its first 22 characters and "...".
QString ShortenText(const QString& text);

// The notices of the main window's footer, the left pane's recommendation list and its two
// event banners. Lives on the GUI thread; the fetch runs on a worker (never two at once) and
// hands its reply over under the board's lock. The windows draw what the signals carry.
class CNoticeBoard : public QObject {
    Q_OBJECT
public:
    // addressOf(code): the interface table's address; thumbDir(): the user's Thumb folder.
    CNoticeBoard(std::function<QString(const QString&)> addressOf,
                 std::function<QString()> thumbDir, QObject* parent = nullptr);
    ~CNoticeBoard() override;

    // Timer lengths (5022 and 5021); tests shorten them.
    void SetIntervals(int noticeMs, int tickerMs);
    int NoticeInterval() const { return m_nNoticeMs; }
    int TickerInterval() const { return m_nTickerMs; }

    // Both timers (re)armed and a fetch at once (after a sign-in or a refresh).
    void Restart();
    // The ticker (5021) stops; the fetch timer runs on (a sign-in's start).
    void Stop();
    // THREAD::OnNotice: false when a fetch is still running (it is not started twice).
    bool Fetch();
    bool IsFetching() const { return m_bFetching; }
    // Timer 5021: the next notice and banner pair.
    void NextNotice();
    // The recommendation rows and the next banner pair.
    void RefreshTessaly();
    // A sign-in's start: the notice and the banner rotation start over from their first. What
    // is shown stays, so the footer and the left pane are not bare behind the sign-in dialog.
    void Reset();
    // The daily log's writer for the fetch's and the refill's steps (any thread).
    void SetLog(std::function<void(const QString&)> fn) { m_fnLog = std::move(fn); }

    // What is shown.
    QString NoticeLink() const;
    int NoticeIndex() const;
    int NoticeCount() const;
    // The banner pair on show: indexes into the banners (-1 none), their titles and files.
    std::pair<int, int> BannerPair() const { return m_pairBanner; }
    QString BannerFile(int index) const;
    QString BannerTitle(int index) const;
    bool BannersLoaded() const { return m_bBannersLoaded; }

    // Links open only when they are web addresses. Row of the recommendation list; row 0 or 1
    // of the event list (the pair on show).
    bool OpenNoticeLink() const;
    bool OpenRecommendation(int row) const;
    bool OpenBanner(int row) const;

    bool IsTickerActive() const { return m_timerTicker.isActive(); }
    bool IsNoticeTimerActive() const { return m_timerNotice.isActive(); }
    int Fetches() const { return m_nFetches; }

signals:
    void noticeChanged(const QString& text);
    void recommendationsChanged(const QStringList& rows);
    void bannersChanged(int first, int second);
    // A fetch ended (ok: the reply was taken).
    void fetched(bool ok);

private:
    void Arm();
    void Apply(SNoticeReply&& reply, bool bBannersLoaded);
    static bool Open(const QString& url);

    std::function<QString(const QString&)> m_fnAddress;
    std::function<QString()> m_fnThumbDir;
    std::function<void(const QString&)> m_fnLog;
    void Log(const QString& step) const
    {
        if (m_fnLog)
            m_fnLog(step);
    }
    mutable std::mutex m_mutex;  // the three lists and the indexes
    SNoticeReply m_data;
    int m_nNoticeIndex = 0;
    int m_nBannerIndex = 0;
    std::pair<int, int> m_pairBanner{-1, -1};
    std::atomic<bool> m_bBannersLoaded{false};
    std::atomic<bool> m_bFetching{false};
    std::atomic<int> m_nFetches{0};
    int m_nNoticeMs = 600000;
    int m_nTickerMs = 10000;
    QTimer m_timerNotice;
    QTimer m_timerTicker;
};

}  // namespace lks::viewer
