/*
 * Turns the login manager's PrepareForSleep bus signal into powerEvent emissions on one
 * process-wide object. Listen opens a privately named bus connection and subscribes
 * OnPrepareForSleep to it. StopListening unsubscribes and closes that connection, and Listen calls
 * it first, so at most one connection is active. m_strConnection holds the active connection's
 * name and doubles as the listening flag.
 */
#include "platform/PowerEvents.h"

#include <QDBusConnection>

namespace lks::platform {

namespace {

const char* const kService = "org.freedesktop.login1";
const char* const kPath = "/org/freedesktop/login1";
const char* const kInterface = "org.freedesktop.login1.Manager";
const char* const kSignal = "PrepareForSleep";

}  // namespace

CPowerEvents& CPowerEvents::Instance()
{
    static CPowerEvents* instance = new CPowerEvents;  // lives as long as the bus threads
    return *instance;
}

bool CPowerEvents::Listen(const QString& busAddress)
{
    StopListening();
    // Each attempt gets a fresh name, "lks-power-1", then "lks-power-2", so a new connection never
    // takes the name of one just closed.
    const QString name = QStringLiteral("lks-power-%1").arg(++m_nConnections);
    QDBusConnection bus = busAddress.isEmpty()
                              ? QDBusConnection::connectToBus(QDBusConnection::SystemBus, name)
                              : QDBusConnection::connectToBus(busAddress, name);
    // Naming the service makes the bus library drop the signal unless its sender owns the name.
    if (!bus.isConnected() ||
        !bus.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                     QString::fromLatin1(kInterface), QString::fromLatin1(kSignal), this,
                     SLOT(OnPrepareForSleep(bool)))) {
        // A failed connection still holds its name, so the name is released here before reporting
        // failure.
        QDBusConnection::disconnectFromBus(name);
        return false;
    }
    m_strConnection = name;
    return true;
}

void CPowerEvents::StopListening()
{
    if (m_strConnection.isEmpty())
        return;
    QDBusConnection bus(m_strConnection);
    bus.disconnect(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                   QString::fromLatin1(kInterface), QString::fromLatin1(kSignal), this,
                   SLOT(OnPrepareForSleep(bool)));
    QDBusConnection::disconnectFromBus(m_strConnection);
    m_strConnection.clear();
}

void CPowerEvents::OnPrepareForSleep(bool sleeping)
{
    // true arrives before sleep and maps to PBT_APMSUSPEND; false arrives after waking and maps to
    // PBT_APMRESUMESUSPEND.
    emit powerEvent(sleeping ? PBT_APMSUSPEND : PBT_APMRESUMESUSPEND);
}

}  // namespace lks::platform
