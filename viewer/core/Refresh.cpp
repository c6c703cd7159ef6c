/*
 * Works out the left pane's list number and, for a refresh, which books the library lacks and
 * which keys the store dropped; DiffRefresh moves the new records out of fetched, and
 * MergeNewBooks then copies them into list 0 with dates reset.
 */
#include "viewer/core/Refresh.h"

#include <algorithm>

namespace lks::viewer {

int CurSelLibrary(int kind, int downloadRow, int shelfRow)
{
    if (kind == 0)
        return 0;
    // Example: kind 1 with row 0 gives 1; kind 2 with row 0 gives 3.
    if (kind == 1)
        return 1 + std::max(-1, downloadRow);
    return 3 + std::max(-1, shelfRow);
}

void DiffRefresh(const QStringList& libraryKeys, ContentMap&& fetched, SRefreshDiff* diff)
{
    diff->newBooks.clear();
    diff->removedKeys.clear();
    // Both sides are in key order: one walk.
    auto f = fetched.begin();
    qsizetype l = 0;
    // A merge walk, so libraryKeys must be sorted by the same QString ordering as the map.
    // Example: library {a, c}, fetched {b, c} gives new b, removed a.
    while (f != fetched.end() || l < libraryKeys.size()) {
        if (l >= libraryKeys.size() || (f != fetched.end() && f->first < libraryKeys[l])) {
            // Keys arrive in ascending order, so inserting at end is the right hint; the record is
            // moved out of fetched.
            diff->newBooks.insert(diff->newBooks.end(), std::move(*f));
            ++f;
        } else if (f == fetched.end() || libraryKeys[l] < f->first) {
            diff->removedKeys << libraryKeys[l];
            ++l;
        } else {
            // A key on both sides is neither new nor removed; its fetched record is dropped.
            ++f;
            ++l;
        }
    }
}

int MergeNewBooks(ContentMap& list0, const ContentMap& newBooks, const DownloadInfoMap& info)
{
    static const QString kZero = QStringLiteral("00000000000000");
    int added = 0;
    for (const auto& [key, book] : newBooks) {
        ST_CONTENT_INFO record = book;
        // Both dates start at kZero, so a book without a download entry still gets a value.
        record.firstDate = kZero;
        record.lastDate = kZero;
        // The fetched record must not carry over a tile pointer.
        record.pTile = nullptr;
        if (auto it = info.find(key); it != info.end()) {
            if (!it->second.firstDate.isEmpty())
                record.firstDate = it->second.firstDate;
            if (!it->second.lastDate.isEmpty())
                record.lastDate = it->second.lastDate;
        }
        // A key already in list0 is overwritten and still counted in added.
        list0.insert_or_assign(key, std::move(record));
        ++added;
    }
    return added;
}

}  // namespace lks::viewer
