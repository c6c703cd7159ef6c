/*
 * Reads and writes two small XML files, the machine-wide local settings and a user's options, as a
 * flat key-to-text map through CXmlDoc, and builds the per-user folder paths below an ebook
 * folder. Both writers build a fresh CP949 document with its keys in a fixed order and save it
 * atomically. Both readers empty the map first, then fill only the keys whose elements exist. The
 * option title survives a round trip because the writer appends "_0" and the reader cuts at the
 * last underscore.
 */
#include "common/store/LocalFiles.h"

#include <QDir>
#include <QFileInfo>
#include <string>

#include "common/text/Xml.h"

namespace lks::viewer {

namespace {

const char* const kLocalRoot = "TessalyPCViewerLocalSettings";
const char* const kOptionRoot = "TessalyPCViewerUserOption";

// A missing key gives an empty string, so the writers still emit an element or attribute for every
// key.
QString Value(const TextMap& map, const char* key)
{
    const auto it = map.find(QString::fromLatin1(key));
    return it == map.end() ? QString() : it->second;
}

}  // namespace

QString DataFolderIn(const QString& appData)
{
    return appData + QStringLiteral("/Larkspire Tessaly PC Viewer");
}

bool ReadLocalSettings(const QString& path, TextMap* map)
{
    // The map is emptied before the load, so a false result always leaves it empty.
    map->clear();
    lks::text::CXmlDoc doc;
    if (!doc.LoadFile(path))
        return false;
    pugi::xml_node root = doc.Root();
    // A well-formed XML file with any other root counts as not ours.
    if (!root || std::string(root.name()) != kLocalRoot)
        return false;
    pugi::xml_node settings = lks::text::FirstChildElement(root, "Settings");
    if (!settings)
        return false;
    // The stored puid is not read back: the registry's device id wins.
    for (const char* key : {"memberNo", "userID", "country"}) {
        if (pugi::xml_node e = lks::text::FirstChildElement(settings, key))
            (*map)[QString::fromLatin1(key)] = doc.Text(e);
    }
    return true;
}

bool WriteLocalSettings(const QString& path, const TextMap& map)
{
    lks::text::CXmlDoc doc;
    pugi::xml_node root = doc.NewDocument(kLocalRoot, lks::text::XmlEncoding::Cp949);
    pugi::xml_node settings = root.append_child("Settings");
    for (const char* key : {"memberNo", "puid", "userID", "country"})
        doc.AddTextChild(settings, key, Value(map, key), true);
    return doc.SaveFileAtomic(path);
}

int ReadUserOptions(const QString& path, TextMap* map)
{
    map->clear();
    lks::text::CXmlDoc doc;
    if (!doc.LoadFile(path))
        return 0;
    pugi::xml_node root = doc.Root();
    if (!root || std::string(root.name()) != kOptionRoot)
        return 0;
    pugi::xml_node options = lks::text::FirstChildElement(root, "Options");
    // A root without Options still counts as read (1), with an empty map.
    if (!options)
        return 1;
    if (pugi::xml_node title = lks::text::FirstChildElement(options, "title")) {
        // The writer appends "_0": the logo is everything before the last underscore.
        const QString name = doc.Attribute(title, "name");
        // "Blue_0" gives cut 4 and title "Blue"; "My_Logo_0" gives "My_Logo"; a name with no
        // underscore gives an empty title.
        const int cut = name.lastIndexOf(QLatin1Char('_'));
        (*map)[QStringLiteral("title")] = cut < 0 ? QString() : name.left(cut);
    }
    if (pugi::xml_node sort = lks::text::FirstChildElement(options, "sort")) {
        // A missing or blank sort attribute is read as "0".
        const QString value = doc.Attribute(sort, "sort").trimmed();
        (*map)[QStringLiteral("sort")] = value.isEmpty() ? QStringLiteral("0") : value;
    }
    if (pugi::xml_node epub = lks::text::FirstChildElement(options, "epubsettings")) {
        // An absent attribute still creates its key, with an empty value.
        for (const char* key : {"highlight", "backgrd", "bright"})
            (*map)[QString::fromLatin1(key)] = doc.Attribute(epub, key);
    }
    return 1;
}

bool WriteUserOptions(const QString& path, const TextMap& map)
{
    lks::text::CXmlDoc doc;
    pugi::xml_node root = doc.NewDocument(kOptionRoot, lks::text::XmlEncoding::Cp949);
    pugi::xml_node options = root.append_child("Options");
    const QString title = Value(map, "title");
    // With an empty title no title element is written, so a later read leaves "title" out of the
    // map.
    if (!title.isEmpty()) {
        pugi::xml_node e = options.append_child("title");
        doc.SetAttribute(e, "name", (title + QStringLiteral("_0")).trimmed());
    }
    pugi::xml_node sort = options.append_child("sort");
    // The sort element is always written, even with an empty value, which the reader turns into
    // "0".
    doc.SetAttribute(sort, "sort", Value(map, "sort").trimmed());
    pugi::xml_node epub = options.append_child("epubsettings");
    for (const char* key : {"highlight", "backgrd", "bright"})
        doc.SetAttribute(epub, key, Value(map, key));
    return doc.SaveFileAtomic(path);
}

bool IsSafeUserId(const QString& userId)
{
    return lks::platform::IsSingleFolderName(userId);
}

bool BuildUserPaths(const QString& ebookDir, bool bGlobalUser, const QString& userId,
                    UserPaths* paths)
{
    if (!IsSafeUserId(userId))
        return false;
    UserPaths p;
    // ebookDir "/e" with bGlobalUser gives account "/e/GLOBAL_USER", user "/e/GLOBAL_USER/abc" and
    // option "/e/GLOBAL_USER/abc/Option.xml".
    p.account = ebookDir + (bGlobalUser ? QStringLiteral("/GLOBAL_USER") : QStringLiteral("/USER"));
    p.user = p.account + QLatin1Char('/') + userId;
    p.contents = p.user + QStringLiteral("/Contents");
    p.thumb = p.user + QStringLiteral("/Thumb");
    p.myebook = p.user + QStringLiteral("/Myebook");
    p.option = p.user + QStringLiteral("/Option.xml");
    // The paths are built in a local copy and assigned only after every one lies below ebookDir,
    // so paths stays untouched on failure.
    for (const QString* s : {&p.account, &p.user, &p.contents, &p.thumb, &p.myebook, &p.option}) {
        if (!IsPathInside(*s, ebookDir))
            return false;
    }
    *paths = p;
    return true;
}

}  // namespace lks::viewer
