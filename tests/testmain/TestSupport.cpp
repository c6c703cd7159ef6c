#include "TestSupport.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <QTimer>

namespace lkstest {

QString SystemRoot() { return QString::fromLocal8Bit(qgetenv("LARKSPIRE_SYSTEM_ROOT")); }

QString BinDir()
{
    const QByteArray dir = qgetenv("LKS_BIN_DIR");
    if (!dir.isEmpty())
        return QString::fromLocal8Bit(dir);
    return QCoreApplication::applicationDirPath() + "/../bin";
}

QString DataDir() { return QStringLiteral(LKS_TEST_DATA_DIR); }

bool WaitFor(const std::function<bool()>& pred, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(10);
    }
    return true;
}

void PollUntil(QObject* owner, std::function<bool()> step)
{
    auto* timer = new QTimer(owner);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, step = std::move(step)] {
        if (step())
            timer->deleteLater();
    });
    timer->start(20);
}

}  // namespace lkstest
