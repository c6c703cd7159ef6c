#include "PlatformTestUtil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

namespace lkstest {

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void HelperDeleter::operator()(QProcess* p) const
{
    if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(10000);
    }
    delete p;
}

Helper StartHelper(const QString& program, const QStringList& args)
{
    Helper p(new QProcess);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->setProgram(program);
    p->setArguments(args);
    p->start();
    p->waitForStarted(20000);
    return p;
}

bool WaitForExit(QProcess* helper, int timeoutMs)
{
    return WaitFor([helper] { return helper->state() == QProcess::NotRunning; }, timeoutMs);
}

QString WaitForReady(const QString& readyFile, int timeoutMs)
{
    WaitFor([&] { return QFile::exists(readyFile); }, timeoutMs);
    return QString::fromUtf8(ReadFile(readyFile)).trimmed();
}

}  // namespace lkstest
