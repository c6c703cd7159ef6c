#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <vector>

namespace lks::viewer {

// One cover to fetch: the book's key, the picture's address and the file it goes to.
struct SCoverJob {
    QString key;
    QString url;
    QString path;
};

struct SCoverOutcome {
    int nFetched = 0;
    int nSkipped = 0;  // the file was there already
    int nFailed = 0;   // no address, an error reply or no reply: the view draws a placeholder
    bool bServerDead = false;  // the rest were given up after repeated failures to connect
};

// Covers are fetched at most this many at a time.
inline constexpr int kCoverFetchParallel = 4;
// An image server that fails to answer this many fetches in a row is given up on.
inline constexpr int kCoverDeadServerAttempts = 3;
// The cover decoder refuses larger files; a larger picture never reaches the disk either.
inline constexpr qint64 kMaxCoverBytes = 20 * 1024 * 1024;

// Fetches the covers whose files do not exist yet, nParallel at a time, on the calling thread
// and helper threads. A fetch that fails leaves no file under the cover's name (the next
// refresh tries again); no default picture is stored in its place. onFetched(key) is called
// (on a helper thread) after each cover that arrived. stop ends the run early.
SCoverOutcome FetchCovers(const std::vector<SCoverJob>& jobs,
                          const std::function<void(const QString& key)>& onFetched,
                          const std::atomic<bool>* stop, int nParallel = kCoverFetchParallel,
                          qint64 nMaxBytes = kMaxCoverBytes);

}  // namespace lks::viewer
