#pragma once

#include <QString>
#include <map>

#include "platform/FileTree.h"

namespace lks::viewer {

using TextMap = std::map<QString, QString>;

// The machine-wide data folder inside the common application-data folder (appData).
QString DataFolderIn(const QString& appData);

// Localsettings.xml: root TessalyPCViewerLocalSettings / Settings with memberNo, puid, userID and
// country as CDATA, euc-kr. Reading takes memberNo, userID and country (never puid) into map,
// each only when its element exists. False when the file is missing or not our document.
bool ReadLocalSettings(const QString& path, TextMap* map);
bool WriteLocalSettings(const QString& path, const TextMap& map);

// Option.xml: root TessalyPCViewerUserOption / Options with title@name ("<logo>_0"), sort@sort
// and epubsettings@highlight/backgrd/bright. Returns 1 when the root was found, else 0.
int ReadUserOptions(const QString& path, TextMap* map);
bool WriteUserOptions(const QString& path, const TextMap& map);

// A user id names a folder: refuse ids that could leave it ("/", "\", ":", NUL, "." or "..").
bool IsSafeUserId(const QString& userId);

// True when path, cleaned, lies strictly below folder (both absolute).
using lks::platform::IsPathInside;

struct UserPaths {
    QString account;   // <ebook>/USER or <ebook>/GLOBAL_USER
    QString user;      // <account>/<userID>
    QString contents;  // <user>/Contents
    QString thumb;     // <user>/Thumb
    QString myebook;   // <user>/Myebook
    QString option;    // <user>/Option.xml
};

// Builds the per-user paths; false (paths untouched) for an unsafe id or any path that would
// not lie below ebookDir.
bool BuildUserPaths(const QString& ebookDir, bool bGlobalUser, const QString& userId,
                    UserPaths* paths);

// Empties path (and removes it with bRemoveSelf), only inside dataRoot, never through a link.
using lks::platform::DeleteFolderInside;

}  // namespace lks::viewer
