#pragma once

#include <QByteArray>
#include <QString>
#include <map>

// The record of downloaded books (download.xml) and the small rules around it: file versions,
// time stamps, reading progress and the result codes of the download and delete replies.

// One entry of download.xml.
struct ST_DOWNLOAD_INFO {
    QString firstDate;  // when the book was downloaded, "%04d%02d%02d%02d%02d%02d" local time
    QString lastDate;   // when it was last opened; the download time until then
    int completed = 0;  // 1 when the server accepted the completion report
    QString fileVer;    // the purchase list's fileVer at the time of the download

    bool operator==(const ST_DOWNLOAD_INFO&) const = default;
};

// Book key to entry, in key order (the file's order).
using DownloadInfoMap = std::map<QString, ST_DOWNLOAD_INFO>;

namespace lks::viewer {

// The book file's extension, shared by the manager, the reader and the uninstall tool.
inline constexpr const char* kBookFileExtension = ".lkb";

// <contents>/<key>.lkb and <contents>/<key>.ipd.
QString BookFilePath(const QString& contentsDir, const QString& key);
QString IpdFilePath(const QString& contentsDir, const QString& key);
// <myebook>/download.xml
QString DownloadXmlPath(const QString& myebookDir);

// Reads download.xml: from the first "ebFileNo" in DownloadedContents/MyContents every
// following sibling element, whatever its name. Missing attributes read as empty text,
// "completed" by its leading number. A missing or unreadable file gives an empty map (false).
bool ReadDownloadInfoXml(const QString& path, DownloadInfoMap* map);
// ReadDownloadInfoXml for the list the manager keeps and writes back: a file that is there but
// cannot be read (damaged, cut short) is first moved aside as "<path>.broken", so the next
// write does not replace the books it still names; *pMovedTo, when given, names where to.
bool LoadDownloadInfoXml(const QString& path, DownloadInfoMap* map, QString* pMovedTo = nullptr);

// The document for map: declaration "1.0"/"euc-kr", DownloadedContents/MyContents with one
// empty "ebFileNo" element per entry (name, firstDate, lastDate, completed, fileVer).
QByteArray DownloadInfoXmlBytes(const DownloadInfoMap& map);
// Replaces path atomically with that document.
bool WriteDownloadInfoXml(const QString& path, const DownloadInfoMap& map);

// File versions compare part by part, each part by its leading number ("2.0" > "1.10",
// "1.10" > "1.9"); missing parts count as 0, so an empty version is the oldest.
int CompareFileVersions(const QString& a, const QString& b);
inline bool IsServerVersionNewer(const QString& local, const QString& server)
{
    return CompareFileVersions(server, local) > 0;
}

// The current local time as "%04d%02d%02d%02d%02d%02d".
QString LocalTimeStamp();

// Reading progress of a per-book file: 1 + floor(10 * (pageno + 1) / pagecount), from its
// ebookcontent/lastpage; 0 when either attribute is missing or the count is not positive.
// Callers cap it at 10.
int GetReadingProgress(const QString& ipdPath);

// Result of a reply whose frame is ebook-response/result/resultCode.
enum class EReplyResult { NoFrame, Ok, Refused };
EReplyResult ReadReplyResult(const QByteArray& reply, QString* code);

}  // namespace lks::viewer
