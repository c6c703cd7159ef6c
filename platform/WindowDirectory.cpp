#include "platform/WindowDirectory.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/AtomicFile.h"
#include "platform/GuiBridge.h"
#include "platform/Paths.h"
#include "platform/ShortHash.h"

// Wire format, both ways over a local stream socket:
//   request:  u32 length (big-endian) of what follows, u8 kind, then for copydata u64 dwData
//             (big-endian) and the data bytes;
//   answer:   one byte kAck once the request is handled (copydata: after the slot returned;
//             close: once it is queued).

namespace lks::platform {

namespace {

enum : quint8 { kActivate = 1, kCopyData = 2, kClose = 3, kAck = 0x06 };
constexpr quint32 kMaxFrame = 16u * 1024 * 1024;
constexpr int kFindTimeoutMs = 1000;
constexpr int kRequestTimeoutMs = 3000;

std::mutex g_localMutex;
std::map<QString, QPointer<CWindowEndpoint>>& LocalEndpoints()
{
    static auto* m = new std::map<QString, QPointer<CWindowEndpoint>>;
    return *m;
}

QString SocketFolder()
{
    QString dir = RuntimeFolder();
    // A deep runtime folder falls back to a private one in /tmp.
    if (!detail::FitsSocketNames(dir)) {
        dir = QStringLiteral("/tmp/lks-run-%1").arg(::geteuid());
        const QByteArray native = QFile::encodeName(dir);
        ::mkdir(native.constData(), 0700);
        struct stat st {};
        if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
            return QString();  // not ours alone: use nothing rather than a shared place
    }
    return dir;
}

QString SocketPath(const QString& title)
{
    const QString dir = SocketFolder();
    if (dir.isEmpty())
        return QString();
    const QByteArray key = QByteArray::number(uint(::geteuid())) + ':' + title.toLower().toUtf8();
    return dir + QStringLiteral("/lks-win-") + detail::ShortHash(key);
}

QByteArray MakeFrame(quint8 kind, quint64 dwData = 0, const QByteArray& data = QByteArray())
{
    QByteArray body;
    body.append(char(kind));
    if (kind == kCopyData) {
        char be[8];
        qToBigEndian(dwData, be);
        body.append(be, 8);
        body.append(data);
    }
    char len[4];
    qToBigEndian(quint32(body.size()), len);
    return QByteArray(len, 4) + body;
}

// A descriptor closed when it goes out of scope.
struct SFd {
    int n = -1;
    explicit SFd(int fd) : n(fd) {}
    ~SFd()
    {
        if (n >= 0)
            ::close(n);
    }
    SFd(const SFd&) = delete;
    SFd& operator=(const SFd&) = delete;
};

bool FillAddress(const QString& path, sockaddr_un* addr)
{
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty() || native.size() >= int(sizeof addr->sun_path))
        return false;
    std::memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    std::memcpy(addr->sun_path, native.constData(), size_t(native.size()));
    return true;
}

int RemainingMs(const QDeadlineTimer& deadline)
{
    return int(std::clamp<qint64>(deadline.remainingTime(), 0, INT_MAX));
}

// Waits until fd has one of events (or an error or hang-up, which the next call reports).
bool PollFor(int fd, short events, const QDeadlineTimer& deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, RemainingMs(deadline));
        if (r > 0)
            return true;
        if (r == 0 || errno != EINTR)
            return false;
    }
}

// Connects to a window's socket. -1 when nobody listens there (no file, or a file left by a
// killed owner), or when the owner's backlog stays full until the deadline.
int ConnectTo(const QString& path, const QDeadlineTimer& deadline)
{
    sockaddr_un addr;
    if (!FillAddress(path, &addr))
        return -1;
    for (;;) {
        SFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (fd.n < 0)
            return -1;
        if (::connect(fd.n, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
            const int connected = fd.n;
            fd.n = -1;
            return connected;
        }
        const int err = errno;
        if (err == EINPROGRESS || err == EINTR) {
            // Completes on its own; its outcome is in SO_ERROR once writable.
            int soError = 0;
            socklen_t len = sizeof soError;
            if (!PollFor(fd.n, POLLOUT, deadline) ||
                ::getsockopt(fd.n, SOL_SOCKET, SO_ERROR, &soError, &len) != 0 || soError != 0)
                return -1;
            const int connected = fd.n;
            fd.n = -1;
            return connected;
        }
        // A non-blocking connect to a full backlog fails at once: the owner is alive but busy.
        if (err != EAGAIN || deadline.hasExpired())
            return -1;
        ::poll(nullptr, 0, std::min(5, RemainingMs(deadline)));
    }
}

bool SendAll(int fd, const QByteArray& bytes, const QDeadlineTimer& deadline)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !deadline.hasExpired() &&
            PollFor(fd, POLLOUT, deadline))
            continue;
        return false;
    }
    return true;
}

bool ReadAck(int fd, const QDeadlineTimer& deadline)
{
    for (;;) {
        char ack = 0;
        const ssize_t n = ::recv(fd, &ack, 1, 0);
        if (n == 1)
            return quint8(ack) == kAck;
        if (n == 0)
            return false;  // the window dropped the request
        if (errno == EINTR)
            continue;
        if ((errno != EAGAIN && errno != EWOULDBLOCK) || deadline.hasExpired() ||
            !PollFor(fd, POLLIN, deadline))
            return false;
    }
}

// Sends one request and waits (bounded) for its acknowledgement. Blocking: any thread.
bool Exchange(const QString& title, const QByteArray& frame, int timeoutMs)
{
    const QString path = SocketPath(title);
    if (path.isEmpty() || title.isEmpty())
        return false;
    const QDeadlineTimer deadline(std::max(1, timeoutMs));
    const QDeadlineTimer connectBy(std::min<qint64>(deadline.remainingTime(), kFindTimeoutMs));
    SFd fd(ConnectTo(path, connectBy));
    return fd.n >= 0 && SendAll(fd.n, frame, deadline) && ReadAck(fd.n, deadline);
}

// A window of this process, when the caller is the GUI thread: a socket round trip would wait
// for the very thread that is waiting.
QPointer<CWindowEndpoint> LocalTargetOnGuiThread(const QString& title)
{
    if (!IsGuiThread())
        return nullptr;
    std::lock_guard<std::mutex> lock(g_localMutex);
    auto it = LocalEndpoints().find(title.toLower());
    return it == LocalEndpoints().end() ? nullptr : it->second;
}

bool SystemPeerUid(int fd, unsigned* pUid)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    *pUid = cred.uid;
    return true;
}

std::atomic<detail::PeerUidLookup> g_peerUid{&SystemPeerUid};

bool PeerIsSameUser(int fd)
{
    unsigned uid = 0;
    return g_peerUid.load()(fd, &uid) && uid == ::geteuid();
}

}  // namespace

namespace detail {

bool FitsSocketNames(const QString& folder)
{
    // sun_path holds 108 bytes: room for the socket's own name beside the folder.
    return QFile::encodeName(folder).size() + 48 < int(sizeof(sockaddr_un::sun_path));
}

QString WindowSocketPath(const QString& title)
{
    return SocketPath(title);
}

void SetPeerUidLookup(PeerUidLookup lookup)
{
    g_peerUid.store(lookup ? lookup : &SystemPeerUid);
}

// One sender's connection to a window. Nobody owns it: a handler may end the window while this
// connection's request runs, so it is only ever deleted later.
class CWindowConnection : public QObject {
public:
    CWindowConnection(int fd, CWindowEndpoint* owner, QSocketNotifier* listener)
        : m_nFd(fd),
          m_pOwner(owner),
          m_pNotifier(new QSocketNotifier(fd, QSocketNotifier::Read, this))
    {
        connect(m_pNotifier, &QSocketNotifier::activated, this, &CWindowConnection::OnReadable);
        // Ending the registration drops its connections.
        connect(listener, &QObject::destroyed, this, &CWindowConnection::Abort);
    }
    ~CWindowConnection() override { Close(); }
    CWindowConnection(const CWindowConnection&) = delete;
    CWindowConnection& operator=(const CWindowConnection&) = delete;

    // The descriptor goes now, the object later.
    void Abort()
    {
        Close();
        deleteLater();
    }

    // A sender that has left just misses it.
    void SendAck()
    {
        if (m_nFd < 0)
            return;
        const char ack = char(kAck);
        while (::send(m_nFd, &ack, 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {
        }
    }

private:
    void Close()
    {
        if (m_nFd >= 0) {
            m_pNotifier->setEnabled(false);
            ::close(m_nFd);
            m_nFd = -1;
        }
    }

    void OnReadable()
    {
        if (m_nFd < 0)
            return;
        QPointer<CWindowConnection> self(this);
        bool bEnded = false;  // the sender closed its side, or the connection broke
        // What has arrived, but not much more than the largest frame at a time.
        char chunk[64 * 1024];
        while (m_pending.size() < qsizetype(4 + kMaxFrame)) {
            const ssize_t n = ::recv(m_nFd, chunk, sizeof chunk, 0);
            if (n > 0) {
                m_pending.append(chunk, n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            bEnded = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
            break;
        }
        // A handler may run an event loop: nothing more from this sender until it returns.
        m_pNotifier->setEnabled(false);
        while (m_pending.size() >= 4) {
            const quint32 len = qFromBigEndian<quint32>(m_pending.constData());
            if (len == 0 || len > kMaxFrame || !m_pOwner) {
                Abort();
                return;
            }
            if (quint32(m_pending.size()) < 4 + len)
                break;
            const QByteArray frame = m_pending.mid(4, qsizetype(len));
            m_pending.remove(0, qsizetype(4 + len));
            m_pOwner->HandleFrame(this, frame);
            if (!self || m_nFd < 0)
                return;
        }
        if (bEnded || !m_pOwner) {
            Abort();  // a frame cut short goes with its sender
            return;
        }
        m_pNotifier->setEnabled(true);
    }

    int m_nFd;
    QPointer<CWindowEndpoint> m_pOwner;
    QSocketNotifier* m_pNotifier;
    QByteArray m_pending;
};

}  // namespace detail

CWindowEndpoint::CWindowEndpoint(QObject* parent) : QObject(parent) {}

CWindowEndpoint::~CWindowEndpoint()
{
    Unregister();
}

bool CWindowEndpoint::Register(const QString& title)
{
    Unregister();
    const QString path = SocketPath(title);
    sockaddr_un addr;
    if (title.isEmpty() || path.isEmpty() || !FillAddress(path, &addr))
        return false;

    const QByteArray lockPath = QFile::encodeName(path + QStringLiteral(".lock"));
    const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;  // a live window holds this title
    }
    // Whatever socket file is left belongs to an owner that died without cleaning up.
    ::unlink(addr.sun_path);
    const int listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listenFd < 0) {
        ::close(fd);
        return false;
    }
    if (::bind(listenFd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(listenFd);
        ::close(fd);
        return false;
    }
    if (::listen(listenFd, SOMAXCONN) != 0) {
        ::unlink(addr.sun_path);
        ::close(listenFd);
        ::close(fd);
        return false;
    }
    m_nListenFd = listenFd;
    m_pListener = new QSocketNotifier(listenFd, QSocketNotifier::Read, this);
    connect(m_pListener, &QSocketNotifier::activated, this, &CWindowEndpoint::OnNewConnection);
    m_strSocketPath = path;
    m_nLockFd = fd;
    m_strTitle = title;
    std::lock_guard<std::mutex> lock(g_localMutex);
    LocalEndpoints()[title.toLower()] = this;
    return true;
}

void CWindowEndpoint::Unregister()
{
    if (!m_strTitle.isEmpty()) {
        std::lock_guard<std::mutex> lock(g_localMutex);
        auto it = LocalEndpoints().find(m_strTitle.toLower());
        if (it != LocalEndpoints().end() && (it->second == this || it->second.isNull()))
            LocalEndpoints().erase(it);
    }
    if (m_pListener) {
        m_pListener->setEnabled(false);
        delete m_pListener;  // drops the connections it accepted
        m_pListener = nullptr;
    }
    if (m_nListenFd >= 0) {
        // The file goes while the lock is still held: no new owner's file can be removed.
        ::unlink(QFile::encodeName(m_strSocketPath).constData());
        ::close(m_nListenFd);
        m_nListenFd = -1;
    }
    m_strSocketPath.clear();
    if (m_nLockFd >= 0) {
        ::close(m_nLockFd);
        m_nLockFd = -1;
    }
    m_strTitle.clear();
}

void CWindowEndpoint::OnNewConnection()
{
    while (m_nListenFd >= 0) {
        const int fd = ::accept4(m_nListenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // The sender waits in the backlog; without a pause the notifier would fire
                // again at once for as long as descriptors are short.
                m_pListener->setEnabled(false);
                QSocketNotifier* listener = m_pListener;
                QTimer::singleShot(100, listener, [listener] { listener->setEnabled(true); });
            }
            return;
        }
        if (!PeerIsSameUser(fd)) {
            ::close(fd);
            continue;
        }
        new detail::CWindowConnection(fd, this, m_pListener);
    }
}

void CWindowEndpoint::HandleFrame(detail::CWindowConnection* connection, const QByteArray& frame)
{
    QPointer<detail::CWindowConnection> guard(connection);
    QPointer<CWindowEndpoint> self(this);
    auto ack = [guard] {
        if (guard)
            guard->SendAck();
    };
    switch (quint8(frame.at(0))) {
        case kActivate:
            emit activateRequested();
            ack();
            break;
        case kCopyData: {
            if (frame.size() < 9) {
                connection->Abort();
                return;
            }
            const quint64 dwData = qFromBigEndian<quint64>(frame.constData() + 1);
            emit copyDataReceived(dwData, frame.mid(9));
            ack();
            break;
        }
        case kClose:
            // Posted: the sender does not wait for the close to run.
            ack();
            QMetaObject::invokeMethod(
                this,
                [self] {
                    if (self)
                        emit self->closeRequested();
                },
                Qt::QueuedConnection);
            break;
        default:
            connection->Abort();
            break;
    }
}

bool FindWindowByTitle(const QString& title)
{
    const QString path = SocketPath(title);
    if (title.isEmpty() || path.isEmpty())
        return false;
    SFd fd(ConnectTo(path, QDeadlineTimer(kFindTimeoutMs)));
    return fd.n >= 0;
}
bool ActivateWindowByTitle(const QString& title)
{
    if (QPointer<CWindowEndpoint> local = LocalTargetOnGuiThread(title)) {
        emit local->activateRequested();
        return true;
    }
    return Exchange(title, MakeFrame(kActivate), kRequestTimeoutMs);
}

bool SendCopyData(const QString& title, quint64 dwData, const QByteArray& data, int timeoutMs)
{
    if (quint32(data.size()) > kMaxFrame - 9)
        return false;
    if (QPointer<CWindowEndpoint> local = LocalTargetOnGuiThread(title)) {
        emit local->copyDataReceived(dwData, data);
        return true;
    }
    return Exchange(title, MakeFrame(kCopyData, dwData, data), timeoutMs);
}

bool PostCloseByTitle(const QString& title)
{
    if (QPointer<CWindowEndpoint> local = LocalTargetOnGuiThread(title)) {
        QMetaObject::invokeMethod(
            local.data(),
            [local] {
                if (local)
                    emit local->closeRequested();
            },
            Qt::QueuedConnection);
        return true;
    }
    return Exchange(title, MakeFrame(kClose), kRequestTimeoutMs);
}

}  // namespace lks::platform
