#pragma once

// Suspend and resume of the machine, as the login manager announces them on the system bus
// (org.freedesktop.login1.Manager.PrepareForSleep). Only the name's real owner is heard; without
// a system bus nothing is announced and nothing fails.

#include <QObject>
#include <QString>

namespace lks::platform {

class CPowerEvents : public QObject {
    Q_OBJECT
public:
    enum : int { PBT_APMSUSPEND = 4, PBT_APMRESUMESUSPEND = 7 };

    static CPowerEvents& Instance();

    // Listens on the bus at busAddress (empty: the system bus), in place of any earlier bus.
    // False when that bus cannot be reached.
    bool Listen(const QString& busAddress = QString());
    void StopListening();
    bool IsListening() const { return !m_strConnection.isEmpty(); }

signals:
    // PBT_APMSUSPEND before the machine sleeps, PBT_APMRESUMESUSPEND after it woke.
    void powerEvent(int type);

private slots:
    void OnPrepareForSleep(bool sleeping);

private:
    CPowerEvents() = default;
    QString m_strConnection;
    int m_nConnections = 0;
};

}  // namespace lks::platform
