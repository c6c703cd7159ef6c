/*
 * Fetches book covers to files in parallel. FetchCovers runs one worker lambda on the calling
 * thread and on up to nParallel-1 helper threads. Each worker takes the next job index from a
 * shared atomic counter, skips covers already on disk, and tries the book's own picture and then
 * the default picture. The counts go into one SCoverOutcome under a mutex. A run of unanswered
 * requests, counted across all workers, sets the shared dead flag, which stops every worker.
 */
#include "viewer/core/Covers.h"

#include <QFileInfo>
#include <QUrl>
#include <mutex>
#include <thread>

#include "common/net/HttpForm.h"

namespace lks::viewer {

QString DefaultCoverUrl(const QString& imgUrl, const QString& storeUrl)
{
    // imgUrl is tried first; storeUrl is used only when imgUrl is not an http or https address
    // with a host. Scheme, host and port are kept and everything else is dropped before the fixed
    // path is appended.
    for (const QString& text : {imgUrl.trimmed(), storeUrl.trimmed()}) {
        const QUrl url(text);
        if (url.isValid() && !url.host().isEmpty() &&
            (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")))
            return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                                QUrl::RemoveUserInfo)
                       .toString() +
                   QStringLiteral("/2004/images/noimage_200.gif");
    }
    return {};
}

SCoverOutcome FetchCovers(const std::vector<SCoverJob>& jobs,
                          const std::function<void(const QString& key)>& onFetched,
                          const std::atomic<bool>* stop, int nParallel, qint64 nMaxBytes,
                          const std::function<void(const QString& url)>& onDownload)
{
    SCoverOutcome outcome;
    std::mutex mutex;
    std::atomic<size_t> next{0};
    std::atomic<int> deadInARow{0};
    std::atomic<bool> dead{false};

    // One request; false when nothing usable arrived. Tracks whether the server answers.
    auto fetch = [&](const QString& url, const QString& path) {
        if (onDownload)
            onDownload(url);
        lks::net::CHttpForm form(url, 80);
        form.SetStopFlag(stop);
        if (form.GetToFile(url, path, nMaxBytes) > 0) {
            deadInARow = 0;
            return true;
        }
        // An HTTP status is an answer: the server lives, only this picture is missing.
        const int code = form.GetErrorCode();
        // Codes 100 to 599 reset the shared failure run. Any other code adds to it, unless stop is
        // set, so cancelling never marks the server dead. With kCoverDeadServerAttempts at 3, the
        // third such failure in a row across all threads sets dead.
        const bool answered = code >= 100 && code < 600;
        if (answered)
            deadInARow = 0;
        else if (!(stop && *stop) && ++deadInARow >= kCoverDeadServerAttempts)
            dead = true;
        return false;
    };

    auto worker = [&] {
        for (;;) {
            if ((stop && *stop) || dead)
                return;
            // The atomic post-increment hands each index to exactly one worker. Indexes past the
            // end end that worker.
            const size_t i = next++;
            if (i >= jobs.size())
                return;
            const SCoverJob& job = jobs[i];
            // An existing file counts as skipped: it is not fetched, and onFetched is not called
            // for it.
            if (QFileInfo::exists(job.path)) {
                std::lock_guard lock(mutex);
                ++outcome.nSkipped;
                continue;
            }
            const QString url = job.url.trimmed();
            const QString fallback = job.defaultUrl.trimmed();
            bool own = false;
            bool stand = false;
            if (!url.isEmpty())
                own = fetch(url, job.path);
            // Once: a default picture that cannot be had either leaves the cover for later.
            if (!own && !fallback.isEmpty() && fallback != url && !dead && !(stop && *stop))
                stand = fetch(fallback, job.path);
            {
                std::lock_guard lock(mutex);
                // Each job that is tried adds to exactly one of the three counters.
                ++(own ? outcome.nFetched : stand ? outcome.nDefaults : outcome.nFailed);
            }
            if ((own || stand) && onFetched)
                onFetched(job.key);
        }
    };

    // The calling thread is one of the workers. With nParallel 4 and 10 jobs there are 3 helpers;
    // with 1 job, or with nParallel 0 or less, there are none and the caller does all the work.
    const int helpers = std::max(0, std::min<int>(nParallel, int(jobs.size())) - 1);
    std::vector<std::thread> threads;
    threads.reserve(size_t(helpers));
    for (int i = 0; i < helpers; ++i) threads.emplace_back(worker);
    worker();
    for (std::thread& t : threads) t.join();
    outcome.bServerDead = dead;
    // Jobs that no worker took still count as failed. For example, with 10 jobs, 2 fetched, 1
    // default and 1 skipped, nFailed becomes 6.
    if (dead) {
        // What was never tried counts as failed: it waits for the next refresh.
        std::lock_guard lock(mutex);
        outcome.nFailed =
            int(jobs.size()) - outcome.nFetched - outcome.nDefaults - outcome.nSkipped;
    }
    return outcome;
}

}  // namespace lks::viewer
