/*
 * Checks that the power-event singleton turns the login manager's PrepareForSleep signals into
 * suspend and resume events, believing only the owner of the login manager's bus name, and that
 * nothing more arrives once it stops listening. Each test starts its own dbus-daemon and passes
 * that bus's address to Listen, so the test can claim the login manager's name itself and send
 * signals both as a stranger and as that owner. Events are collected through the powerEvent Qt
 * signal into a vector and compared in order. A second case checks that Listen on an address with
 * no bus behind it fails quietly.
 */
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <vector>

#include "PlatformTestUtil.h"
#include "platform/PowerEvents.h"

using lks::platform::CPowerEvents;

namespace {

// A message bus of the test's own, so that it can play the login manager.
class PrivateBus {
public:
    bool Start()
    {
        const QString exe = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (exe.isEmpty())
            return false;
        m_daemon.start(exe, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                             QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(5000))
            return false;
        QByteArray out;
        // With --print-address=1 the daemon writes its address and a newline to standard output,
        // so reading stops at the first full line; a 5 s silence also ends the loop with whatever
        // arrived.
        while (!out.contains('\n') && m_daemon.waitForReadyRead(5000))
            out += m_daemon.readAllStandardOutput();
        // Only the first line is the address; an empty result means the daemon printed nothing in
        // time.
        m_address = QString::fromUtf8(out).section(QLatin1Char('\n'), 0, 0).trimmed();
        return !m_address.isEmpty();
    }
    ~PrivateBus()
    {
        // Qt hands back an existing connection when connectToBus is given a name it already knows,
        // so each named connection is dropped before the daemon dies.
        for (const QString& name : m_names) QDBusConnection::disconnectFromBus(name);
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
    QDBusConnection Connect(const QString& name)
    {
        // Remembered so that the destructor can disconnect it.
        m_names << name;
        return QDBusConnection::connectToBus(m_address, name);
    }
    QString Address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
    QStringList m_names;
};

QDBusMessage SleepSignal(bool sleeping)
{
    QDBusMessage m = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                QStringLiteral("org.freedesktop.login1.Manager"),
                                                QStringLiteral("PrepareForSleep"));
    // The single boolean argument is true when going to sleep and false on waking.
    m << sleeping;
    return m;
}

}  // namespace

TEST(PowerEvents, HearsSleepAndWakeFromTheLoginManagerOnly)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.Start()) << "dbus-daemon is needed (scripts/deps.sh installs it)";
    CPowerEvents& power = CPowerEvents::Instance();
    ASSERT_TRUE(power.Listen(bus.Address()));
    std::vector<int> events;
    // Context object for the connection: the singleton outlives the test, and the lambda captures
    // a local vector, so the connection must end with this scope.
    QObject guard;
    QObject::connect(&power, &CPowerEvents::powerEvent, &guard,
                     [&events](int type) { events.push_back(type); });

    // Anyone may send the signal; only the owner of the login manager's name is believed.
    QDBusConnection stranger = bus.Connect(QStringLiteral("stranger"));
    ASSERT_TRUE(stranger.isConnected());
    // The stranger's signal goes first, so an accepted one would show up as an extra leading
    // suspend in the comparison below.
    ASSERT_TRUE(stranger.send(SleepSignal(true)));
    QDBusConnection manager = bus.Connect(QStringLiteral("login-manager"));
    ASSERT_TRUE(manager.registerService(QStringLiteral("org.freedesktop.login1")));
    ASSERT_TRUE(manager.send(SleepSignal(true)));
    ASSERT_TRUE(manager.send(SleepSignal(false)));
    LKS_WAIT_TRUE(events.size() >= 2);
    // The extra 200 ms gives any unwanted event time to arrive before the exact comparison.
    QTest::qWait(200);
    EXPECT_EQ(events, (std::vector<int>{CPowerEvents::PBT_APMSUSPEND,
                                        CPowerEvents::PBT_APMRESUMESUSPEND}));

    // After it stops listening nothing more arrives.
    power.StopListening();
    EXPECT_FALSE(power.IsListening());
    ASSERT_TRUE(manager.send(SleepSignal(true)));
    QTest::qWait(200);
    EXPECT_EQ(events.size(), 2u);
}

TEST(PowerEvents, NoBusIsNoFailure)
{
    CPowerEvents& power = CPowerEvents::Instance();
    // A socket path in this test's own empty folder, where nothing listens.
    EXPECT_FALSE(power.Listen(QStringLiteral("unix:path=") + lkstest::TestFolder() + "/no-bus"));
    EXPECT_FALSE(power.IsListening());
}
