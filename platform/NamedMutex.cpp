#include "platform/NamedMutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>

#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/ShortHash.h"

namespace lks::platform {

namespace {

// Whether path names the file open on fd (and that file has not been removed).
bool PathNamesFile(int fd, const QByteArray& path)
{
    struct stat open = {};
    struct stat named = {};
    return ::fstat(fd, &open) == 0 && open.st_nlink > 0 && ::stat(path.constData(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

}  // namespace

CNamedMutex::~CNamedMutex()
{
    Release();
}

bool CNamedMutex::Create(const QString& name)
{
    Release();
    m_bAlreadyExists = false;
    // Mutex names are case-sensitive; the hash keeps any name a valid file name.
    const QByteArray path =
        QFile::encodeName(RuntimeFolder() + QLatin1Char('/') + QLatin1String(kMutexFilePrefix) +
                          detail::ShortHash(name.toUtf8()) + QStringLiteral(".lock"));
    // The last holder removes the file as it lets go. A file opened before that removal and
    // locked after it is no longer the mutex: it is let go and the path opened again, so two
    // holders never hold two different files of one name.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // O_CLOEXEC: a program started by the holder must not inherit (and keep) the lock.
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        int rc;
        do {
            rc = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (rc != 0 && errno == EINTR);
        const int error = rc == 0 ? 0 : errno;
        if (rc != 0 && error != EWOULDBLOCK) {
            ::close(fd);
            return false;
        }
        if (!PathNamesFile(fd, path)) {
            ::close(fd);
            continue;
        }
        if (rc != 0) {
            m_bAlreadyExists = true;
            ::close(fd);
            return false;
        }
        m_nFd = fd;
        m_path = path;
        return true;
    }
    // Taken and let go faster than it can be looked at: someone holds it all the time.
    m_bAlreadyExists = true;
    return false;
}

void CNamedMutex::Release()
{
    if (m_nFd < 0)
        return;
    // Removed while still held, so no lock file stays behind once nobody holds it. Only a holder
    // removes the file, and the holder's file is the one the path names.
    if (PathNamesFile(m_nFd, m_path))
        ::unlink(m_path.constData());
    ::close(m_nFd);
    m_nFd = -1;
    m_path.clear();
}

}  // namespace lks::platform
