#include "platform/FileTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <string>
#include <vector>

namespace lks::platform {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A read-only folder cannot be emptied: give its owner full rights on it first.
void MakeOwnerUsable(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) == 0 && (st.st_mode & S_IRWXU) != S_IRWXU)
        ::fchmod(fd, (st.st_mode & 07777) | S_IRWXU);
}

// Opens the folder name inside dirFd without following a link, made usable by its owner.
int OpenFolderAt(int dirFd, const char* name)
{
    int fd = ::openat(dirFd, name, kFolderFlags);
    if (fd < 0 && errno == EACCES) {
        // Not even listable: change its rights by name, still refusing a link.
        struct stat st {};
        if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
            ::fchmodat(dirFd, name, (st.st_mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW) == 0)
            fd = ::openat(dirFd, name, kFolderFlags);
    }
    if (fd >= 0)
        MakeOwnerUsable(fd);
    return fd;
}

// Empties the open folder dirFd. Entries are taken relative to the folder's descriptor and
// folders opened with O_NOFOLLOW, so a link swapped in meanwhile is never followed. A file
// needs no rights of its own to be unlinked, so read-only files go as they are.
bool EmptyFolderAt(int dirFd, bool bKeepGoing)
{
    const int listFd = ::dup(dirFd);
    if (listFd < 0)
        return false;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return false;
    }
    std::vector<std::string> names;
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

    bool ok = true;
    for (const std::string& name : names) {
        bool done = false;
        struct stat st {};
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            done = errno == ENOENT;  // gone meanwhile
        } else if (S_ISDIR(st.st_mode)) {
            const int sub = OpenFolderAt(dirFd, name.c_str());
            if (sub >= 0) {
                done = EmptyFolderAt(sub, bKeepGoing);
                ::close(sub);
            }
            done = done && ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) == 0;
        } else {
            done = ::unlinkat(dirFd, name.c_str(), 0) == 0;
        }
        if (!done) {
            ok = false;
            if (!bKeepGoing)
                return false;
        }
    }
    return ok;
}

}  // namespace

bool IsSingleFolderName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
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
    return p.size() > f.size() && p.startsWith(f);
}

bool DeleteFolderInside(const QString& path, bool bRemoveSelf, const QString& dataRoot,
                        bool bKeepGoing)
{
    if (path.size() <= 3 || !QDir::isAbsolutePath(path) || !IsPathInside(path, dataRoot))
        return false;
    const QString realRoot = QFileInfo(dataRoot).canonicalFilePath();
    if (realRoot.isEmpty())
        return false;
    const QStringList steps = QDir(QDir::cleanPath(dataRoot))
                                  .relativeFilePath(QDir::cleanPath(path))
                                  .split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (steps.isEmpty())
        return false;
    for (const QString& step : steps)
        if (step == QLatin1String(".") || step == QLatin1String(".."))
            return false;

    // Down from the root's real location, one folder at a time, never through a link.
    int parent = ::open(QFile::encodeName(realRoot).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return false;
    for (int i = 0; i + 1 < steps.size(); ++i) {
        const int next = ::openat(parent, QFile::encodeName(steps[i]).constData(), kFolderFlags);
        ::close(parent);
        if (next < 0)
            return false;
        parent = next;
    }
    const QByteArray last = QFile::encodeName(steps.last());
    const int fd = OpenFolderAt(parent, last.constData());
    bool ok = fd >= 0;  // missing, not a folder, or itself a link: refused
    if (ok) {
        ok = EmptyFolderAt(fd, bKeepGoing);
        ::close(fd);
    }
    if (ok && bRemoveSelf)
        ok = ::unlinkat(parent, last.constData(), AT_REMOVEDIR) == 0;
    ::close(parent);
    return ok;
}

}  // namespace lks::platform
