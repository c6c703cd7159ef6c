/*
 * Writes, reads and clears up files so that a crash or a killed program leaves no half-written
 * file in place. WriteFileAtomic writes a hidden mkostemp temporary beside the target, then sets
 * its mode, syncs, closes and renames it over the target, and finally syncs the folder.
 * RemoveLeftovers later deletes such temporaries, and ".part" files, last modified before a cutoff
 * that defaults to SessionStart. ReadWholeFile reads with an optional size bound, and AppendToFile
 * adds data through O_APPEND. MovedAsidePath and MoveAsideIfKept rename a damaged file out of the
 * way before a new one is written.
 */
#include "platform/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

namespace lks::text {

namespace {

// Taken once, when this file's statics are initialised. It is RemoveLeftovers' default cutoff, so
// files that running programs write after it are kept.
const QDateTime g_sessionStart = QDateTime::currentDateTimeUtc();

// ".<name>.XXXXXX" as mkostemp fills it in.
bool IsAtomicTemporary(const QString& name)
{
    // The shortest match is 9 characters: the dot, one name character, a dot and six characters,
    // as in ".a.XXXXXX".
    const qsizetype n = name.size();
    if (n < 9 || !name.startsWith(QLatin1Char('.')) || name[n - 7] != QLatin1Char('.'))
        return false;
    for (qsizetype i = n - 6; i < n; ++i) {
        const QChar c = name[i];
        // Each of the six suffix characters must be an ASCII letter or digit.
        if (c.unicode() > 127 || !c.isLetterOrNumber())
            return false;
    }
    return true;
}

bool WriteAll(int fd, const char* p, qsizetype n)
{
    while (n > 0) {
        // write may store fewer bytes than asked; the loop resumes from where it stopped, and
        // EINTR retries.
        const ssize_t written = ::write(fd, p, static_cast<size_t>(n));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += written;
        n -= written;
    }
    return true;
}

// Makes the rename itself durable; a failure here does not undo the save.
void SyncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

bool WriteFileAtomic(const QString& path, const QByteArray& data, int mode)
{
    // An empty path is refused before any file is created.
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    const QByteArray target = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    // Hidden temporary beside the target, so the rename stays within one file system.
    QByteArray temp = folder + "/." + QFile::encodeName(info.fileName()) + ".XXXXXX";

    // mkostemp replaces the six X's in temp in place, so temp afterwards names the file to unlink
    // if a later step fails.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, data.constData(), data.size());
    // The mode is set with fchmod, so the umask does not reduce it.
    ok = ok && ::fchmod(fd, static_cast<mode_t>(mode)) == 0;
    ok = ok && ::fsync(fd) == 0;
    // close runs even when an earlier step failed, so the descriptor is always released; a close
    // error also fails the save.
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temp.constData(), target.constData()) == 0;
    if (!ok) {
        ::unlink(temp.constData());
        return false;
    }
    SyncFolder(folder);
    return true;
}

bool ReadWholeFile(const QString& path, QByteArray* data, qint64 maxBytes)
{
    // The output is cleared first, so on failure the caller sees an empty array, never stale or
    // partial data.
    if (data)
        data->clear();
    if (path.isEmpty())
        return false;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    // Directories are refused. A regular file already larger than maxBytes is refused before
    // reading, and a negative maxBytes means no limit.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) ||
        (maxBytes >= 0 && S_ISREG(st.st_mode) && st.st_size > maxBytes)) {
        ::close(fd);
        return false;
    }
    QByteArray buffer;
    if (S_ISREG(st.st_mode) && st.st_size > 0)
        buffer.reserve(static_cast<qsizetype>(st.st_size));
    char chunk[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        if (n == 0)
            break;
        // The size can change while reading (or the file is not a regular one): keep the bound.
        if (maxBytes >= 0 && buffer.size() + n > maxBytes) {
            ok = false;
            break;
        }
        buffer.append(chunk, n);
    }
    ::close(fd);
    if (ok && data)
        *data = std::move(buffer);
    return ok;
}

bool AppendToFile(const QString& path, const QByteArray& data)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool ok = WriteAll(fd, data.constData(), data.size());
    return (::close(fd) == 0) && ok;
}

QDateTime SessionStart()
{
    return g_sessionStart;
}

int RemoveLeftovers(const QString& folder, const QDateTime& since)
{
    // Names first: a folder of covers holds tens of thousands of files, and only the rare
    // leftover needs its metadata read.
    QStringList candidates;
    const QByteArray dirName = QFile::encodeName(folder);
    if (DIR* dir = ::opendir(dirName.constData())) {
        while (const dirent* e = ::readdir(dir)) {
            const char* raw = e->d_name;
            const size_t len = std::strlen(raw);
            // len > 5 means a name that is exactly ".part" is not taken.
            const bool part = len > 5 && std::strcmp(raw + len - 5, ".part") == 0;
            // This filter works on raw bytes, so only names ending in ".part" or starting with a
            // dot are decoded and checked further.
            if (!part && raw[0] != '.')
                continue;
            const QString name = QFile::decodeName(raw);
            if (part || IsAtomicTemporary(name))
                candidates << name;
        }
        ::closedir(dir);
    }
    const qint64 sinceMs = since.toMSecsSinceEpoch();
    int removed = 0;
    for (const QString& name : candidates) {
        const QString path = folder + QLatin1Char('/') + name;
        struct stat st {};
        // lstat does not follow links, so a link named like a leftover is left alone.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;  // links and anything but a plain file are left alone
        // Milliseconds from the timespec; for example, 12 s and 345678901 ns give 12345.
        const qint64 mtimeMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
        // A file modified at or after since is kept.
        if (mtimeMs >= sinceMs)
            continue;
        if (QFile::remove(path))
            ++removed;
    }
    return removed;
}

QString MovedAsidePath(const QString& path)
{
    QString aside = path + QStringLiteral(".broken");
    // There is no "-1": if "x.broken" and "x.broken-2" both exist, the result is "x.broken-3".
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = path + QStringLiteral(".broken-") + QString::number(n);
    return aside;
}

bool MoveAsideIfKept(const QString& path, QString* pMovedTo)
{
    struct stat st {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0 ||
        !S_ISREG(st.st_mode) || st.st_size == 0)
        return false;
    const QString aside = MovedAsidePath(path);
    // If the rename fails, the file stays where it is, the function returns false and *pMovedTo is
    // not touched.
    if (!QFile::rename(path, aside))
        return false;
    if (pMovedTo)
        *pMovedTo = aside;
    return true;
}

}  // namespace lks::text
