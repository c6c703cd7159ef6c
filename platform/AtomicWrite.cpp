/*
 * File helpers for lks::platform::detail. WriteFileAtomic creates "<path>.tmp-XXXXXX" with
 * mkostemp, then sets the mode, writes, syncs, closes, renames over the target and syncs the
 * folder. AppendToFile opens the file with O_APPEND, writes and closes. ShortHash turns data into
 * a short hex name.
 */
#include "platform/AtomicWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>

namespace lks::platform::detail {

namespace {

bool WriteAll(int fd, const char* p, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += w;
        n -= size_t(w);
    }
    return true;
}

}  // namespace

bool WriteFileAtomic(const QString& path, const QByteArray& data, int mode)
{
    const QByteArray target = QFile::encodeName(path);
    // The temporary sits beside the target and is not hidden; for example, "/d/a.ini" gets
    // "/d/a.ini.tmp-XXXXXX".
    QByteArray tmpl = target + ".tmp-XXXXXX";
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // The chain stops at the first failing step. The mode is set before any data is written.
    bool ok = ::fchmod(fd, mode_t(mode)) == 0 &&
              WriteAll(fd, data.constData(), size_t(data.size())) && ::fsync(fd) == 0;
    // close always runs, and a close error also counts as failure.
    ok = (::close(fd) == 0) && ok;
    if (ok)
        ok = ::rename(tmpl.constData(), target.constData()) == 0;
    if (!ok) {
        ::unlink(tmpl.constData());
        return false;
    }
    // Make the rename itself durable.
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    const int dfd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

bool AppendToFile(const QString& path, const QByteArray& data)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool ok = WriteAll(fd, data.constData(), size_t(data.size()));
    return (::close(fd) == 0) && ok;
}

QString ShortHash(const QByteArray& data)
{
    // 32 hex digits cover the first 16 of the 32 SHA-256 bytes.
    return QString::fromLatin1(
        QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex().left(32));
}

}  // namespace lks::platform::detail
