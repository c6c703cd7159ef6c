#pragma once

#include <QString>
#include <QStringList>

#include "viewer/core/ContentInfo.h"
#include "viewer/core/DownloadInfo.h"

namespace lks::viewer {

// How long the refresh animation goes on turning once a refresh has finished.
inline constexpr int kRefreshAnimationTailMs = 2000;

// The list the left pane chooses: 0 for the whole library (kind 0); 1 + row of the download
// list (kind 1: row 0 downloaded, row 1 not downloaded); 3 + row of the shelf list (any other
// kind). No selected row counts as -1.
int CurSelLibrary(int kind, int downloadRow, int shelfRow);

// What a refresh found against list 0: the books it lacks and the keys the store no longer has.
struct SRefreshDiff {
    ContentMap newBooks;
    QStringList removedKeys;
    bool Empty() const { return newBooks.empty() && removedKeys.isEmpty(); }
};
// Off the GUI thread: libraryKeys are list 0's keys (sorted), fetched the refreshed list.
void DiffRefresh(const QStringList& libraryKeys, ContentMap&& fetched, SRefreshDiff* diff);

// The merge on the GUI thread: each new book into list 0 with both dates "00000000000000",
// then its dates and downloaded mark from download.xml when it has an entry there. Removed
// books stay until the next sign-in. Returns the books added.
int MergeNewBooks(ContentMap& list0, const ContentMap& newBooks, const DownloadInfoMap& info);

}  // namespace lks::viewer
