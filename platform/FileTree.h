#pragma once

#include <QString>

namespace lks::platform {

// A name that stands for one entry of a folder and can lead nowhere else: not empty, not "."
// or "..", and without "/", "\", ":" or NUL.
bool IsSingleFolderName(const QString& name);

// True when path, cleaned, lies strictly below folder (both absolute).
bool IsPathInside(const QString& path, const QString& folder);

// Empties path (and removes it with bRemoveSelf). Refuses relative paths, the root, dataRoot
// itself and any path that does not lie strictly inside dataRoot; the path is walked down from
// dataRoot's real location one folder at a time without following a symbolic link, so no link
// on the way can lead elsewhere. Links inside are removed as links, never followed; read-only
// files and folders are deleted too. bKeepGoing: an entry that cannot be deleted does not stop
// the walk (the result is still false). True when everything asked for is gone.
bool DeleteFolderInside(const QString& path, bool bRemoveSelf, const QString& dataRoot,
                        bool bKeepGoing = false);

}  // namespace lks::platform
