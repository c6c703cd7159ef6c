#include "viewer/core/Covers.h"

#include <QFileInfo>
#include <mutex>
#include <thread>

#include "common/net/HttpForm.h"

namespace lks::viewer {

SCoverOutcome FetchCovers(const std::vector<SCoverJob>& jobs,
                          const std::function<void(const QString& key)>& onFetched,
                          const std::atomic<bool>* stop, int nParallel, qint64 nMaxBytes)
{
    SCoverOutcome outcome;
    std::mutex mutex;
    std::atomic<size_t> next{0};
    std::atomic<int> deadInARow{0};
    std::atomic<bool> dead{false};

    auto worker = [&] {
        for (;;) {
            if ((stop && *stop) || dead)
                return;
            const size_t i = next++;
            if (i >= jobs.size())
                return;
            const SCoverJob& job = jobs[i];
            if (QFileInfo::exists(job.path)) {
                std::lock_guard lock(mutex);
                ++outcome.nSkipped;
                continue;
            }
            const QString url = job.url.trimmed();
            if (url.isEmpty()) {
                std::lock_guard lock(mutex);
                ++outcome.nFailed;
                continue;
            }
            lks::net::CHttpForm form(url, 80);
            form.SetStopFlag(stop);
            const bool ok = form.GetToFile(url, job.path, nMaxBytes) > 0;
            if (ok) {
                deadInARow = 0;
                {
                    std::lock_guard lock(mutex);
                    ++outcome.nFetched;
                }
                if (onFetched)
                    onFetched(job.key);
                continue;
            }
            // An HTTP status is an answer: the server lives, only this picture is missing.
            const int code = form.GetErrorCode();
            const bool answered = code >= 100 && code < 600;
            if (!answered && !(stop && *stop) &&
                ++deadInARow >= kCoverDeadServerAttempts)
                dead = true;
            else if (answered)
                deadInARow = 0;
            std::lock_guard lock(mutex);
            ++outcome.nFailed;
        }
    };

    const int helpers = std::max(0, std::min<int>(nParallel, int(jobs.size())) - 1);
    std::vector<std::thread> threads;
    threads.reserve(size_t(helpers));
    for (int i = 0; i < helpers; ++i) threads.emplace_back(worker);
    worker();
    for (std::thread& t : threads) t.join();
    outcome.bServerDead = dead;
    if (dead) {
        // What was never tried counts as failed: it waits for the next refresh.
        std::lock_guard lock(mutex);
        outcome.nFailed = int(jobs.size()) - outcome.nFetched - outcome.nSkipped;
    }
    return outcome;
}

}  // namespace lks::viewer
