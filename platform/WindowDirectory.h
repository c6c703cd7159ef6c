#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

class QSocketNotifier;

namespace lks::platform {

namespace detail {
class CWindowConnection;

// Whether window sockets fit beside folder (a socket name is short); a runtime folder that does
// not fit sends them to the fallback folder.
bool FitsSocketNames(const QString& folder);

// The socket a window of this title listens on: in the runtime folder, or in a private
// fallback folder when that path would not fit a socket name. Empty when neither is to be had.
QString WindowSocketPath(const QString& title);

// How a window learns the user id of a process that connects to it (false: unknown, dropped).
// nullptr puts back the system's answer; tests put in another user.
using PeerUidLookup = bool (*)(int fd, unsigned* pUid);
void SetPeerUidLookup(PeerUidLookup lookup);
}  // namespace detail

// A top-level window that other processes look up by its title. While the object lives, the
// title is registered (a local stream socket named from a hash of the user id and the lower-cased
// title).
class CWindowEndpoint : public QObject {
    Q_OBJECT
public:
    explicit CWindowEndpoint(QObject* parent = nullptr);
    ~CWindowEndpoint() override;

    // Registers under title (replacing an earlier title). False if another live window holds it.
    bool Register(const QString& title);
    void Unregister();
    QString Title() const { return m_strTitle; }

signals:
    void activateRequested();
    // WM_COPYDATA: handled synchronously; the sender's acknowledgement follows the slot's return.
    void copyDataReceived(quint64 dwData, const QByteArray& data);
    void closeRequested();

private:
    friend class detail::CWindowConnection;
    void OnNewConnection();
    void HandleFrame(detail::CWindowConnection* connection, const QByteArray& frame);
    QString m_strTitle;
    int m_nListenFd = -1;
    QString m_strSocketPath;
    // Its destruction drops the connections it accepted (later, not under a running handler).
    QSocketNotifier* m_pListener = nullptr;
    int m_nLockFd = -1;  // held while registered: a live owner keeps it, a dead one drops it
};

// FindWindow by title (letter case ignored): true when a live window answers.
bool FindWindowByTitle(const QString& title);
// Asks the window to come to the front. The window manager may still refuse to raise it.
bool ActivateWindowByTitle(const QString& title);
// SendMessage(WM_COPYDATA): true when the window acknowledged within timeoutMs.
bool SendCopyData(const QString& title, quint64 dwData, const QByteArray& data,
                  int timeoutMs = 5000);
// PostMessage(WM_CLOSE).
bool PostCloseByTitle(const QString& title);

}  // namespace lks::platform
