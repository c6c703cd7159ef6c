/*
 * Fetches the store's notices, recommendations and banners on a worker, parses the reply and
 * downloads the banner pictures as tessaly_N.jpg in the thumbnail folder. The result is posted
 * back to the GUI thread, where Apply stores it under m_mutex, re-arms the timers and emits the
 * change signals. Two timers drive the board: the notice timer fetches again, and the ticker moves
 * to the next notice, refreshes the recommendation rows and moves on to the next banner pair.
 * m_bFetching allows one fetch at a time and is cleared only on the GUI thread. The Open methods
 * pass only web addresses to the shell.
 */
#include "viewer/core/Notices.h"

#include <QFile>
#include <QPointer>

#include "common/net/Connectivity.h"
#include "common/net/HttpForm.h"
#include "common/net/StoreReply.h"
#include "common/text/Cp949.h"
#include "common/text/Xml.h"
#include "platform/GuiBridge.h"
#include "platform/ShellOpen.h"
#include "viewer/core/WorkerStop.h"

namespace lks::viewer {

namespace {
// Eight spaces: each recommendation row starts with them, and a row on its own fills a slot that
// has no recommendation.
const QString kZeroRow = QStringLiteral("        ");
// When there are recommendations, exactly this many rows are sent.
constexpr int kRecommendationRows = 5;
}  // namespace

// Removes the picture for every index in the list first, even when offline, so a failed or skipped
// download leaves no file under that index. Stops between pictures when stop is set. Banners with
// no image address are skipped.
void LoadEventThumbnails(const std::vector<ST_NOTICE_INFO>& banners, const QString& thumbDir,
                         const std::atomic<bool>& stop,
                         const std::function<void(const QString&)>& log)
{
    log(QStringLiteral("COrvexBooksReaderDlg::LoadEventThumbnails"));
    // Never the last reply's picture under a number, downloaded or not.
    for (size_t n = 0; n < banners.size(); ++n)
        QFile::remove(thumbDir + QStringLiteral("/tessaly_%1.jpg").arg(n));
    if (!lks::net::CheckInternetConnection())
        return;
    // The file number is the banner's index, so BannerFile(n) names the same file.
    for (size_t n = 0; n < banners.size() && !stop; ++n) {
        const QString img = banners[n].bannerImg;
        if (img.isEmpty())
            continue;
        lks::net::CHttpForm pic(img, 80);
        BindToWorker(pic);
        log(QStringLiteral("COrvexBooksReaderDlg::LoadEventThumbnails::DownloadFile"));
        pic.GetToFileEx(img, thumbDir + QStringLiteral("/tessaly_%1.jpg").arg(n));
    }
}

// Clears out first, so a failed parse leaves an empty reply. Fails when the XML does not parse,
// has no reply code, or its code is not a success. Each list is read from the content children of
// its element.
bool ParseNoticeReply(const QByteArray& reply, SNoticeReply* out)
{
    *out = SNoticeReply();
    lks::text::CXmlDoc doc;
    QString code;
    if (!doc.Parse(reply) || !lks::net::ReadReplyCode(doc, &code) || !lks::net::IsSuccessCode(code))
        return false;
    const pugi::xml_node response = doc.Root();
    auto each = [&](const char* list, auto fn) {
        const pugi::xml_node parent = lks::text::FirstChildElement(response, list);
        for (pugi::xml_node c = lks::text::FirstChildElement(parent, "content"); c;
             c = lks::text::NextSiblingElement(c, "content"))
            fn(c);
    };
    each("notice", [&](pugi::xml_node c) {
        const QString title = doc.ChildText(c, "title").trimmed();
        // Only notices with a non-empty trimmed title are kept. Recommendations and banners are
        // kept even when empty, with their titles left untrimmed.
        if (!title.isEmpty())
            out->notices.push_back({title, doc.ChildText(c, "linkUrl").trimmed(), {}});
    });
    each("recommended", [&](pugi::xml_node c) {
        out->recommended.push_back(
            {doc.ChildText(c, "prdName"), doc.ChildText(c, "linkUrl").trimmed(), {}});
    });
    each("advertise", [&](pugi::xml_node c) {
        out->banners.push_back({doc.ChildText(c, "title"), doc.ChildText(c, "linkUrl").trimmed(),
                                doc.ChildText(c, "bannerImg").trimmed()});
    });
    return true;
}

// Counts code points. Text under 22 is returned unchanged. Text of 30 characters becomes its first
// 22 plus "...", 25 in all.
QString ShortenText(const QString& text)
{
    // Characters, not UTF-16 units: a character outside the basic plane counts once.
    const QList<uint> chars = text.toUcs4();
    if (chars.size() < 22)
        return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()), 22) +
           QStringLiteral("...");
}

CNoticeBoard::CNoticeBoard(std::function<QString(const QString&)> addressOf,
                           std::function<QString()> thumbDir, QObject* parent)
    : QObject(parent), m_fnAddress(std::move(addressOf)), m_fnThumbDir(std::move(thumbDir))
{
    connect(&m_timerNotice, &QTimer::timeout, this, [this] { Fetch(); });
    connect(&m_timerTicker, &QTimer::timeout, this, [this] { NextNotice(); });
}

CNoticeBoard::~CNoticeBoard() = default;

// New intervals take effect at once only while the notice timer runs; otherwise they wait for the
// next Arm.
void CNoticeBoard::SetIntervals(int noticeMs, int tickerMs)
{
    m_nNoticeMs = noticeMs;
    m_nTickerMs = tickerMs;
    if (m_timerNotice.isActive())
        Arm();
}

void CNoticeBoard::Arm()
{
    m_timerNotice.start(m_nNoticeMs);
    m_timerTicker.start(m_nTickerMs);
}

// Fetch may refuse because a fetch is still running, yet both timers are armed in either case.
void CNoticeBoard::Restart()
{
    m_timerNotice.stop();
    m_timerTicker.stop();
    Fetch();
    Arm();
}

// Only the ticker stops. The notice timer keeps fetching, and the next Apply starts the ticker
// again.
void CNoticeBoard::Stop()
{
    m_timerTicker.stop();
}

// Leaves the stored reply alone.
void CNoticeBoard::Reset()
{
    std::lock_guard lock(m_mutex);
    m_nNoticeIndex = 0;
    m_nBannerIndex = 0;
}

// Returns false and starts nothing while a fetch is running. Otherwise it returns true once the
// worker is started, before any reply.
bool CNoticeBoard::Fetch()
{
    if (m_bFetching.exchange(true))
        return false;  // the last one is still on its way
    ++m_nFetches;
    const QString url = m_fnAddress(QStringLiteral("PCVIEWER_0034"));
    const QString thumb = m_fnThumbDir();
    // The logger is copied so the worker never touches the board's members. When none is set, a
    // lambda that does nothing is used.
    const auto log = m_fnLog ? m_fnLog : [](const QString&) {};
    lks::platform::CWorkerRegistry::Instance().Start(
        "OnNotice",
        [url, thumb, log, guard = QPointer<CNoticeBoard>(this)](const std::atomic<bool>& stop) {
            CWorkerStopScope scope(stop);
            log(QStringLiteral("THREAD::OnNotice"));
            SNoticeReply reply;
            bool ok = false;
            if (!url.isEmpty()) {
                // This request's own reply only: a failed one keeps what is shown.
                lks::net::CHttpForm form(url);
                BindToWorker(form);
                if (form.Get(url) > 0) {
                    log(QStringLiteral("GetNoticeXML:\n%1\n")
                            .arg(lks::text::DecodeXmlBytes(form.GetResponse())));
                    ok = ParseNoticeReply(form.GetResponse(), &reply);
                    if (!ok)
                        log(QStringLiteral("THREAD::OnNotice error"));
                }
            }
            if (!ok) {
                // On failure the shown data stays as it was, and the flag is freed so the next
                // timer tick can fetch.
                lks::platform::GuiPost([guard] {
                    if (!guard)
                        return;
                    guard->m_bFetching = false;
                    emit guard->fetched(false);
                });
                return;
            }
            // The pictures first, then the notices and the first banner pair, so the pair
            // shown comes from this reply's pictures. The last reply's pairs stop meanwhile.
            lks::platform::GuiPost([guard] {
                if (guard)
                    guard->m_bBannersLoaded = false;
            });
            bool bBannersLoaded = false;
            if (!reply.banners.empty() && !thumb.isEmpty()) {
                log(QStringLiteral("THREAD::OnNotice::LoadEventThumbnails"));
                LoadEventThumbnails(reply.banners, thumb, stop, log);
                // Set even if some downloads failed or stop cut the loop short.
                bBannersLoaded = true;
            }
            lks::platform::GuiPost([guard, bBannersLoaded, reply = std::move(reply)]() mutable {
                if (!guard)
                    return;
                guard->Apply(std::move(reply), bBannersLoaded);
                guard->m_bFetching = false;
                emit guard->fetched(true);
            });
        });
    return true;
}

// Replaces the data and resets the banner rotation, but not the notice index, which NextNotice
// wraps. With 4 banners and at least one notice, RefreshTessaly emits (0,1), then NextNotice's own
// refresh emits (2,3). Only a reply with notices refreshes the rows and banners here.
void CNoticeBoard::Apply(SNoticeReply&& reply, bool bBannersLoaded)
{
    bool hasNotices = false;
    {
        std::lock_guard lock(m_mutex);
        m_data = std::move(reply);
        m_nBannerIndex = 0;
        m_pairBanner = {-1, -1};
        hasNotices = !m_data.notices.empty();
    }
    m_bBannersLoaded = bBannersLoaded;
    // The reply re-arms both timers.
    Arm();
    if (hasNotices) {
        Log(QStringLiteral("THREAD::OnNotice::RefreshTessaly "));
        RefreshTessaly();
        Log(QStringLiteral("THREAD::OnNotice::RefreshNotice "));
        NextNotice();
    }
}

void CNoticeBoard::NextNotice()
{
    QString text;
    {
        std::lock_guard lock(m_mutex);
        const int count = int(m_data.notices.size());
        // With no notices, the incremented index is always at least 0, so it goes back to 0. For 3
        // notices at index 2, it goes to 3, then wraps to 0.
        if (++m_nNoticeIndex >= count)
            m_nNoticeIndex = 0;
        // Returns before RefreshTessaly, so while there are no notices the ticker changes neither
        // the rows nor the banners.
        if (count == 0)
            return;
        text = QStringLiteral("[ 알림 ] ") + m_data.notices[size_t(m_nNoticeIndex)].title;
    }
    emit noticeChanged(text);
    RefreshTessaly();
}

// Builds the rows and the next banner pair under the lock, then emits outside it.
void CNoticeBoard::RefreshTessaly()
{
    Log(QStringLiteral("COrvexBooksReaderDlg::RefreshTessaly"));
    QStringList rows;
    std::pair<int, int> pair{-1, -1};
    bool bannersChangedNow = false;
    // With banners to show, the recommendations are emptied before they are filled again: a
    // reply without them leaves none of the last reply's.
    bool bEmptyRows = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_bBannersLoaded && !m_data.banners.empty()) {
            Log(
                QStringLiteral("COrvexBooksReaderDlg::RefreshTessaly::THEAPP->m_pLayoutLeftDlg->"
                               "m_listEvent.LoadThumbnail()"));
            bEmptyRows = true;
        }
        if (!m_data.recommended.empty()) {
            // The list is refilled, never added to.
            for (int i = 0; i < kRecommendationRows; ++i) {
                if (i >= int(m_data.recommended.size())) {
                    rows << kZeroRow;
                    continue;
                }
                const QString row = kZeroRow + m_data.recommended[size_t(i)].title;
                // Measured in CP949 bytes: Hangul takes two each. A 20-syllable title makes a row
                // of 48 bytes, cut to the 8 spaces plus 14 syllables and "...".
                rows << (lks::text::ToCp949(row).size() >= 23 ? ShortenText(row) : row);
            }
        }
        const int banners = int(m_data.banners.size());
        if (m_bBannersLoaded && banners > 0) {
            // With 5 banners at index 4, the pair is (4,0) and the next index is 1. With a single
            // banner, both slots show banner 0.
            pair = {m_nBannerIndex % banners, (m_nBannerIndex + 1) % banners};
            m_nBannerIndex = (m_nBannerIndex + 2) % banners;
            m_pairBanner = pair;
            bannersChangedNow = true;
        }
    }
    // With no recommendations and no loaded banners, no signal is sent and the last rows stay.
    if (!rows.isEmpty() || bEmptyRows)
        emit recommendationsChanged(rows);
    if (bannersChangedNow)
        emit bannersChanged(pair.first, pair.second);
}

QString CNoticeBoard::NoticeLink() const
{
    std::lock_guard lock(m_mutex);
    return m_data.notices.empty() ? QString() : m_data.notices[size_t(m_nNoticeIndex)].linkUrl;
}

int CNoticeBoard::NoticeIndex() const
{
    std::lock_guard lock(m_mutex);
    return m_nNoticeIndex;
}

int CNoticeBoard::NoticeCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_data.notices.size());
}

// Gives only the name. The file may be missing if its download failed or the banner had no image.
QString CNoticeBoard::BannerFile(int index) const
{
    std::lock_guard lock(m_mutex);
    if (index < 0 || index >= int(m_data.banners.size()))
        return {};
    return m_fnThumbDir() + QStringLiteral("/tessaly_%1.jpg").arg(index);
}

QString CNoticeBoard::BannerTitle(int index) const
{
    std::lock_guard lock(m_mutex);
    if (index < 0 || index >= int(m_data.banners.size()))
        return {};
    return m_data.banners[size_t(index)].title;
}

// An empty or non-web address returns false without reaching the shell.
bool CNoticeBoard::Open(const QString& url)
{
    return lks::platform::IsWebAddress(url) && lks::platform::ShellOpenUrl(url);
}

bool CNoticeBoard::OpenNoticeLink() const
{
    return Open(NoticeLink());
}

bool CNoticeBoard::OpenRecommendation(int row) const
{
    QString url;
    {
        std::lock_guard lock(m_mutex);
        if (row >= 0 && row < int(m_data.recommended.size()))
            url = m_data.recommended[size_t(row)].linkUrl;
    }
    return Open(url);
}

bool CNoticeBoard::OpenBanner(int row) const
{
    QString url;
    {
        std::lock_guard lock(m_mutex);
        const int banners = int(m_data.banners.size());
        // Before any pair has been shown, both slots are -1 and nothing opens.
        const int index = row == 0 ? m_pairBanner.first : row == 1 ? m_pairBanner.second : -1;
        if (index >= 0 && index < banners)
            url = m_data.banners[size_t(index)].linkUrl;
    }
    return Open(url);
}

}  // namespace lks::viewer
