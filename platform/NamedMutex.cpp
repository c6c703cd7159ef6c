#include "platform/NamedMutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>

#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/ShortHash.h"

namespace lks::platform {

CNamedMutex::~CNamedMutex()
{
    Release();
}

bool CNamedMutex::Create(const QString& name)
{
    Release();
    m_bAlreadyExists = false;
    // Mutex names are case-sensitive; the hash keeps any name a valid file name.
    const QString path = RuntimeFolder() + QLatin1Char('/') + QLatin1String(kMutexFilePrefix) +
                         detail::ShortHash(name.toUtf8()) + QStringLiteral(".lock");
    // O_CLOEXEC: a program started by the holder must not inherit (and keep) the lock.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        m_bAlreadyExists = (errno == EWOULDBLOCK);
        ::close(fd);
        return false;
    }
    m_nFd = fd;
    return true;
}

void CNamedMutex::Release()
{
    // The lock file stays: removing it would let a waiter lock a file nobody else sees.
    if (m_nFd >= 0) {
        ::close(m_nFd);
        m_nFd = -1;
    }
}

}  // namespace lks::platform
