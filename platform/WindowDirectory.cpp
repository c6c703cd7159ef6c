#include "platform/WindowDirectory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QtEndian>
#include <cerrno>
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
    // sun_path holds 108 bytes; a deep runtime folder falls back to a private one in /tmp.
    if (QFile::encodeName(dir).size() + 48 >= int(sizeof(sockaddr_un::sun_path))) {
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

// Sends one request and waits (bounded) for its acknowledgement. Blocking: any thread.
bool Exchange(const QString& title, const QByteArray& frame, int timeoutMs)
{
    const QString path = SocketPath(title);
    if (path.isEmpty() || title.isEmpty())
        return false;
    QDeadlineTimer deadline(std::max(1, timeoutMs));
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(std::min<qint64>(deadline.remainingTime(), kFindTimeoutMs)))
        return false;
    socket.write(frame);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            return false;
    }
    while (socket.bytesAvailable() < 1) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    }
    char ack = 0;
    return socket.read(&ack, 1) == 1 && quint8(ack) == kAck;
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

bool PeerIsSameUser(QLocalSocket* socket)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == ::geteuid();
}

}  // namespace

CWindowEndpoint::CWindowEndpoint(QObject* parent) : QObject(parent) {}

CWindowEndpoint::~CWindowEndpoint()
{
    Unregister();
}

bool CWindowEndpoint::Register(const QString& title)
{
    Unregister();
    const QString path = SocketPath(title);
    if (title.isEmpty() || path.isEmpty())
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
    QLocalServer::removeServer(path);
    auto* server = new QLocalServer(this);
    if (!server->listen(path)) {
        delete server;
        ::close(fd);
        return false;
    }
    connect(server, &QLocalServer::newConnection, this, &CWindowEndpoint::OnNewConnection);
    m_pServer = server;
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
    if (m_pServer) {
        m_pServer->close();  // removes the socket file
        delete m_pServer;
        m_pServer = nullptr;
    }
    if (m_nLockFd >= 0) {
        ::close(m_nLockFd);
        m_nLockFd = -1;
    }
    m_strTitle.clear();
}

void CWindowEndpoint::OnNewConnection()
{
    while (m_pServer && m_pServer->hasPendingConnections()) {
        QLocalSocket* socket = m_pServer->nextPendingConnection();
        // Not owned by the server: a handler may end this window while a request runs. Ending
        // the registration still drops its connections, later.
        socket->setParent(nullptr);
        connect(m_pServer, &QObject::destroyed, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!PeerIsSameUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto buffer = std::make_shared<QByteArray>();
        QPointer<CWindowEndpoint> self(this);
        connect(socket, &QLocalSocket::readyRead, this, [self, socket, buffer] {
            QPointer<QLocalSocket> guard(socket);
            buffer->append(socket->readAll());
            while (self && guard && buffer->size() >= 4) {
                const quint32 len = qFromBigEndian<quint32>(buffer->constData());
                if (len == 0 || len > kMaxFrame) {
                    socket->abort();
                    return;
                }
                if (quint32(buffer->size()) < 4 + len)
                    return;
                const QByteArray frame = buffer->mid(4, int(len));
                buffer->remove(0, int(4 + len));
                self->HandleFrame(socket, frame);
            }
        });
    }
}

void CWindowEndpoint::HandleFrame(QLocalSocket* socket, const QByteArray& frame)
{
    QPointer<QLocalSocket> guard(socket);
    QPointer<CWindowEndpoint> self(this);
    auto ack = [guard] {
        if (guard) {
            const char a = char(kAck);
            guard->write(&a, 1);
            guard->flush();
        }
    };
    switch (quint8(frame.at(0))) {
        case kActivate:
            emit activateRequested();
            ack();
            break;
        case kCopyData: {
            if (frame.size() < 9) {
                if (guard)
                    guard->abort();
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
            if (guard)
                guard->abort();
            break;
    }
}

bool FindWindowByTitle(const QString& title)
{
    const QString path = SocketPath(title);
    if (title.isEmpty() || path.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(path);
    const bool found = socket.waitForConnected(kFindTimeoutMs);
    socket.abort();
    return found;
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
