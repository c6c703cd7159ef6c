/*
 * Builds the book and download.xml paths and reads and writes download.xml. It also compares file
 * versions, makes time stamps, reads reading progress from a book's .ipd file and classifies
 * server replies. ReadDownloadInfoXml turns the file into a map keyed by each element's name
 * attribute. LoadDownloadInfoXml adds moving an unreadable file aside. DownloadInfoXmlBytes and
 * WriteDownloadInfoXml produce the document from a map and replace the file with it.
 */
#include "viewer/core/DownloadInfo.h"

#include <QDateTime>
#include <QStringList>
#include <cmath>

#include "common/net/StoreReply.h"
#include "common/text/IntParse.h"
#include "common/text/Xml.h"
#include "platform/AtomicFile.h"

namespace lks::viewer {

QString BookFilePath(const QString& contentsDir, const QString& key)
{
    return contentsDir + QLatin1Char('/') + key + QLatin1String(kBookFileExtension);
}

QString IpdFilePath(const QString& contentsDir, const QString& key)
{
    return contentsDir + QLatin1Char('/') + key + QStringLiteral(".ipd");
}

QString DownloadXmlPath(const QString& myebookDir)
{
    return myebookDir + QStringLiteral("/download.xml");
}

bool ReadDownloadInfoXml(const QString& path, DownloadInfoMap* map)
{
    // The map is cleared first, so every false return leaves it empty.
    map->clear();
    lks::text::CXmlDoc doc;
    if (!doc.LoadFile(path))
        return false;
    pugi::xml_node root = lks::text::FirstChildElement(doc.Doc(), "DownloadedContents");
    pugi::xml_node list =
        root ? lks::text::FirstChildElement(root, "MyContents") : pugi::xml_node();
    pugi::xml_node first = list ? lks::text::FirstChildElement(list, "ebFileNo") : pugi::xml_node();
    // The walk follows every later sibling element, whatever its name. A name that appears twice
    // keeps the attributes of its last element.
    for (pugi::xml_node e = first; e; e = lks::text::NextSiblingElement(e)) {
        ST_DOWNLOAD_INFO info;
        info.firstDate = doc.Attribute(e, "firstDate");
        info.lastDate = doc.Attribute(e, "lastDate");
        info.completed = lks::text::ToInt(doc.Attribute(e, "completed"));
        info.fileVer = doc.Attribute(e, "fileVer");
        (*map)[doc.Attribute(e, "name")] = info;
    }
    return true;
}

bool LoadDownloadInfoXml(const QString& path, DownloadInfoMap* map, QString* pMovedTo)
{
    // The file is handed to MoveAsideIfKept only when it cannot be read, and the map is then
    // empty.
    if (ReadDownloadInfoXml(path, map))
        return true;
    lks::text::MoveAsideIfKept(path, pMovedTo);
    return false;
}

QByteArray DownloadInfoXmlBytes(const DownloadInfoMap& map)
{
    lks::text::CXmlDoc doc;
    pugi::xml_node root = doc.NewDocument("DownloadedContents");
    pugi::xml_node list = root.append_child("MyContents");
    // The map is iterated in key order, so the file is always written sorted by key.
    for (const auto& [key, info] : map) {
        pugi::xml_node e = list.append_child("ebFileNo");
        doc.SetAttribute(e, "name", key);
        doc.SetAttribute(e, "firstDate", info.firstDate);
        doc.SetAttribute(e, "lastDate", info.lastDate);
        doc.SetAttribute(e, "completed", QString::number(info.completed));
        doc.SetAttribute(e, "fileVer", info.fileVer);
    }
    return doc.ToBytes();
}

bool WriteDownloadInfoXml(const QString& path, const DownloadInfoMap& map)
{
    return lks::text::WriteFileAtomic(path, DownloadInfoXmlBytes(map));
}

int CompareFileVersions(const QString& a, const QString& b)
{
    // For "1.10" against "1.9", the first parts are equal (1 and 1) and 10 beats 9, giving 1. For
    // "2" against "2.0", the missing part counts as 0, giving 0.
    const QStringList pa = a.trimmed().split(QLatin1Char('.'));
    const QStringList pb = b.trimmed().split(QLatin1Char('.'));
    const qsizetype n = std::max(pa.size(), pb.size());
    for (qsizetype i = 0; i < n; ++i) {
        const long long x = i < pa.size() ? lks::text::ToInt64(pa[i]) : 0;
        const long long y = i < pb.size() ? lks::text::ToInt64(pb[i]) : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

QString LocalTimeStamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
}

int GetReadingProgress(const QString& ipdPath)
{
    lks::text::CXmlDoc doc;
    if (!doc.LoadFile(ipdPath))
        return 0;
    pugi::xml_node content = lks::text::FirstChildElement(doc.Doc(), "ebookcontent");
    pugi::xml_node last =
        content ? lks::text::FirstChildElement(content, "lastpage") : pugi::xml_node();
    if (!last)
        return 0;
    const QString page = doc.Attribute(last, "pageno");
    const QString count = doc.Attribute(last, "pagecount");
    if (page.isEmpty() || count.isEmpty())
        return 0;
    // A count of zero or less returns 0 before the division below.
    const int c = lks::text::ToInt(count);
    if (c <= 0)
        return 0;
    // Single precision as the tiles have always shown it (6 of 10 gives 7, not 8).
    const float x = float((lks::text::ToInt(page) + 1.0) / c);
    // For pageno 5 and pagecount 10, the float x is slightly above 0.6, so trunc(-6.0000002) is -6
    // and v is 7. In double precision the result would be 6. The last page gives x of 1 and so 11,
    // which callers cap.
    const double v = 1.0 - std::trunc(-10.0 * double(x));
    // A negative pageno can make v negative; for example, -3 of 10 gives -1, which is returned as
    // 0.
    return v < 0 ? 0 : int(std::min(v, 1000.0));
}

EReplyResult ReadReplyResult(const QByteArray& reply, QString* code)
{
    code->clear();
    lks::text::CXmlDoc doc;
    // An unparsable reply or a missing result code gives NoFrame with code left empty. Otherwise
    // IsSuccessCode decides between Ok and Refused.
    if (!doc.Parse(reply))
        return EReplyResult::NoFrame;
    if (!lks::net::ReadReplyCode(doc, code))
        return EReplyResult::NoFrame;
    return lks::net::IsSuccessCode(*code) ? EReplyResult::Ok : EReplyResult::Refused;
}

}  // namespace lks::viewer
