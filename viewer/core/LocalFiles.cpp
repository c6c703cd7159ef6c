/*
 * Reads and writes two small XML files, the local settings and the user options, and builds the
 * per-user folder paths under the ebook folder. Each reader clears its map first and accepts a
 * file only when its root element has the expected name. Each writer builds a new document and
 * saves it in one atomic step. BuildUserPaths and DeleteFolderInside both use IsPathInside as a
 * gate, so a path built from a user id, or a folder chosen for deletion, has to lie strictly under
 * its root. Deletion works through directory descriptors and never follows a link out of the tree.
 */
#include "viewer/core/LocalFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <string>
#include <vector>

#include "common/text/Xml.h"

namespace lks::viewer {

namespace {

const char* const kLocalRoot = "TessalyPCViewerLocalSettings";
const char* const kOptionRoot = "TessalyPCViewerUserOption";

// A missing key gives a null QString, so the writers still emit an empty element or attribute for
// it.
QString Value(const TextMap& map, const char* key)
{
    const auto it = map.find(QString::fromLatin1(key));
    return it == map.end() ? QString() : it->second;
}

}  // namespace

bool ReadLocalSettings(const QString& path, TextMap* map)
{
    // Because the map is cleared first, a failed read leaves it empty rather than a mix of old and
    // new values.
    map->clear();
    lks::text::CXmlDoc doc;
    if (!doc.LoadFile(path))
        return false;
    pugi::xml_node root = doc.Root();
    // Any other well-formed XML file with a different root counts as a failed read.
    if (!root || std::string(root.name()) != kLocalRoot)
        return false;
    pugi::xml_node settings = lks::text::FirstChildElement(root, "Settings");
    if (!settings)
        return false;
    // The stored puid is not read back: the registry's device id wins.
    for (const char* key : {"memberNo", "userID", "country"}) {
        // Absent elements are left out of the map; present ones map to their text even when that
        // text is empty.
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
    // puid is written even though ReadLocalSettings skips it. All four keys are always written in
    // this order, with missing ones as empty text.
    for (const char* key : {"memberNo", "puid", "userID", "country"})
        doc.AddTextChild(settings, key, Value(map, key), true);
    return doc.SaveFileAtomic(path);
}

// Returns 0 for an unreadable file or a wrong root. Returns 1 otherwise, even when there is no
// Options element, in which case the map stays empty.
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
    if (!options)
        return 1;
    if (pugi::xml_node title = lks::text::FirstChildElement(options, "title")) {
        // The writer appends "_0": the logo is everything before the last underscore.
        const QString name = doc.Attribute(title, "name");
        // "MyLib_0" cuts at 5 and gives "MyLib"; "a_b_0" gives "a_b"; a name with no underscore
        // gives an empty title.
        const int cut = name.lastIndexOf(QLatin1Char('_'));
        (*map)[QStringLiteral("title")] = cut < 0 ? QString() : name.left(cut);
    }
    if (pugi::xml_node sort = lks::text::FirstChildElement(options, "sort")) {
        // An empty or whitespace-only value is stored as "0".
        const QString value = doc.Attribute(sort, "sort").trimmed();
        (*map)[QStringLiteral("sort")] = value.isEmpty() ? QStringLiteral("0") : value;
    }
    if (pugi::xml_node epub = lks::text::FirstChildElement(options, "epubsettings")) {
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
    // An empty title writes no title element, so a later read leaves "title" out of the map.
    // "MyLib" is written as "MyLib_0" and reads back as "MyLib".
    if (!title.isEmpty()) {
        pugi::xml_node e = options.append_child("title");
        doc.SetAttribute(e, "name", (title + QStringLiteral("_0")).trimmed());
    }
    pugi::xml_node sort = options.append_child("sort");
    // The sort element is always written, even when empty; the reader turns an empty value into
    // "0".
    doc.SetAttribute(sort, "sort", Value(map, "sort").trimmed());
    pugi::xml_node epub = options.append_child("epubsettings");
    for (const char* key : {"highlight", "backgrd", "bright"})
        doc.SetAttribute(epub, key, Value(map, key));
    return doc.SaveFileAtomic(path);
}

bool IsSafeUserId(const QString& userId)
{
    // Rejects ids that could name the parent folder or a path of their own: empty, "." or "..", or
    // any id holding a slash, backslash, colon or NUL.
    if (userId.isEmpty() || userId == QLatin1String(".") || userId == QLatin1String(".."))
        return false;
    for (const QChar c : userId) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') ||
            c.unicode() == 0)
            return false;
    }
    return true;
}

bool IsPathInside(const QString& path, const QString& folder)
{
    if (!QDir::isAbsolutePath(path) || !QDir::isAbsolutePath(folder))
        return false;
    const QString p = QDir::cleanPath(path);
    QString f = QDir::cleanPath(folder);
    if (!f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    // Strictly inside: with folder "/data" turned into "/data/", "/data/x" passes, while "/data"
    // itself and "/database" fail. Cleaning first makes "/data/a/../../etc" become "/etc", which
    // then fails.
    return p.size() > f.size() && p.startsWith(f);
}

bool BuildUserPaths(const QString& ebookDir, bool bGlobalUser, const QString& userId,
                    UserPaths* paths)
{
    // *paths is assigned only when every check passes, so a failure leaves it untouched. A
    // relative ebookDir also fails, because IsPathInside demands absolute paths.
    if (!IsSafeUserId(userId))
        return false;
    UserPaths p;
    p.account = ebookDir + (bGlobalUser ? QStringLiteral("/GLOBAL_USER") : QStringLiteral("/USER"));
    p.user = p.account + QLatin1Char('/') + userId;
    p.contents = p.user + QStringLiteral("/Contents");
    p.thumb = p.user + QStringLiteral("/Thumb");
    p.myebook = p.user + QStringLiteral("/Myebook");
    p.option = p.user + QStringLiteral("/Option.xml");
    for (const QString* s : {&p.account, &p.user, &p.contents, &p.thumb, &p.myebook, &p.option}) {
        if (!IsPathInside(*s, ebookDir))
            return false;
    }
    *paths = p;
    return true;
}

namespace {

// Empties the open folder dirFd. Entries are taken relative to the folder's descriptor and
// opened with O_NOFOLLOW, so a link swapped in meanwhile is never followed.
bool EmptyFolderAt(int dirFd)
{
    // The duplicate is needed because closedir closes the descriptor that fdopendir took over;
    // dirFd must stay open for the fstatat and unlinkat calls below.
    const int listFd = ::dup(dirFd);
    if (listFd < 0)
        return false;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return false;
    }
    // Names are collected first and removed only after the stream is closed, so removing entries
    // cannot disturb the listing.
    std::vector<std::string> names;
    // errno is reset before each readdir, so a nonzero errno after the loop means a read error
    // rather than the normal end of the listing.
    errno = 0;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
        errno = 0;
    }
    const bool listed = errno == 0;
    ::closedir(dir);
    if (!listed)
        return false;

    for (const std::string& name : names) {
        struct stat st;
        // AT_SYMLINK_NOFOLLOW stats a link as itself, so a link to a folder takes the else branch
        // and only the link is unlinked.
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        if (S_ISDIR(st.st_mode)) {
            const int sub =
                ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0)
                return false;
            const bool ok = EmptyFolderAt(sub);
            ::close(sub);
            // The first failure stops the whole walk, which can leave the tree partly emptied.
            if (!ok || ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0)
                return false;
        } else {
            // A regular file without owner write permission gets it added first. The chmod result
            // is ignored; the unlinkat below decides success.
            if (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))
                ::fchmodat(dirFd, name.c_str(), st.st_mode | S_IWUSR, 0);
            if (::unlinkat(dirFd, name.c_str(), 0) != 0)
                return false;
        }
    }
    return true;
}

}  // namespace

bool DeleteFolderInside(const QString& path, bool bRemoveSelf, const QString& dataRoot)
{
    // The length test turns away very short paths such as "/". The path must also lie lexically
    // under dataRoot.
    if (path.size() <= 3 || !QDir::isAbsolutePath(path) || !IsPathInside(path, dataRoot))
        return false;
    // The real location must also be inside: no link on the way may lead elsewhere.
    const QString realPath = QFileInfo(path).canonicalFilePath();
    const QString realRoot = QFileInfo(dataRoot).canonicalFilePath();
    // canonicalFilePath returns an empty string for a path that does not exist, so a missing
    // folder fails here.
    if (realPath.isEmpty() || realRoot.isEmpty() || !IsPathInside(realPath, realRoot))
        return false;
    const QByteArray native = QDir::cleanPath(path).toLocal8Bit();
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;  // missing, not a folder, or itself a link
    const bool ok = EmptyFolderAt(fd);
    ::close(fd);
    if (!ok)
        return false;
    // With bRemoveSelf false the folder is kept, now empty, and the call succeeds.
    return !bRemoveSelf || ::rmdir(native.constData()) == 0;
}

}  // namespace lks::viewer
