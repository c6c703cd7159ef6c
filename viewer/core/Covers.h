#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <vector>

namespace lks::viewer {

// One cover to fetch: the book's key, the picture's address, the file it goes to and the
// default picture that stands in for a book without a picture or whose picture cannot be had.
struct SCoverJob {
    QString key;
    QString url;
    QString path;
    QString defaultUrl;
};

// The image server's default cover, on the server of imgUrl (or, for a book without a picture,
// of storeUrl): "/2004/images/noimage_200.gif". Empty when neither names a web server.
QString DefaultCoverUrl(const QString& imgUrl, const QString& storeUrl);

struct SCoverOutcome {
    int nFetched = 0;          // the book's own picture
    int nDefaults = 0;         // the default picture in its place
    int nSkipped = 0;          // the file was there already
    int nFailed = 0;           // neither arrived: no file, the next fetch of covers tries again
    bool bServerDead = false;  // the rest were given up after repeated failures to connect
};

// Covers are fetched at most this many at a time.
inline constexpr int kCoverFetchParallel = 4;
// An image server that fails to answer this many fetches in a row is given up on.
inline constexpr int kCoverDeadServerAttempts = 3;
// The cover decoder refuses larger files; a larger picture never reaches the disk either.
inline constexpr qint64 kMaxCoverBytes = 20 * 1024 * 1024;

// Fetches the covers whose files do not exist yet, nParallel at a time, on the calling thread
// and helper threads. A book without a picture address, or whose picture cannot be fetched,
// gets the default picture under its cover's name, stored like any other cover; when that
// fails too, no file is left and the next fetch of covers tries again. onFetched(key) is
// called (on a helper thread) after each file that arrived; onDownload(url) before each
// request. stop ends the run early.
SCoverOutcome FetchCovers(const std::vector<SCoverJob>& jobs,
                          const std::function<void(const QString& key)>& onFetched,
                          const std::atomic<bool>* stop, int nParallel = kCoverFetchParallel,
                          qint64 nMaxBytes = kMaxCoverBytes,
                          const std::function<void(const QString& url)>& onDownload = {});

}  // namespace lks::viewer
