/*
 * Shared helpers for the platform tests. They read files, give each test its own clean folder,
 * save and restore environment variables, and start and wait on helper processes that report
 * through a ready file. A Helper owns its QProcess and kills it if it is still running when
 * released.
 */
#include "PlatformTestUtil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <cstdlib>

namespace lkstest {

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    // A missing or unreadable file reads as an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString TestFolder()
{
    // The folder is wiped and made again only on the first call within each test. Later calls in
    // the same test return the same folder with its files intact.
    static QString s_test, s_folder;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Outside a running test, the folder is named "none".
    const QString test = info ? QString::fromUtf8(info->test_suite_name()) + QLatin1Char('.') +
                                    QString::fromUtf8(info->name())
                              : QStringLiteral("none");
    if (test != s_test) {
        s_test = test;
        s_folder = SystemRoot() + QStringLiteral("/tests/") + test;
        QDir(s_folder).removeRecursively();
        QDir().mkpath(s_folder);
    }
    return s_folder;
}

EnvGuard::EnvGuard(std::initializer_list<const char*> names)
{
    for (const char* n : names)
        m_saved.push_back({n, qEnvironmentVariableIsSet(n) ? qgetenv(n) : QByteArray()});
}

EnvGuard::~EnvGuard()
{
    for (const auto& [name, value] : m_saved)
        if (value.isNull())
            ::unsetenv(name);
        else
            ::setenv(name, value.constData(), 1);
}

void HelperDeleter::operator()(QProcess* p) const
{
    // A helper that already exited is only deleted. A running one is killed and given up to 10
    // seconds to finish.
    if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(10000);
    }
    delete p;
}

Helper StartHelper(const QString& program, const QStringList& args)
{
    Helper p(new QProcess);
    // The helper's stderr goes to the test output; its stdout stays in the process and is never
    // read.
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->setProgram(program);
    p->setArguments(args);
    p->start();
    // A failed start is not reported here. It shows later as a timeout in WaitForExit or
    // WaitForReady.
    p->waitForStarted(20000);
    return p;
}

bool WaitForExit(QProcess* helper, int timeoutMs)
{
    return WaitFor([helper] { return helper->state() == QProcess::NotRunning; }, timeoutMs);
}

QString WaitForReady(const QString& readyFile, int timeoutMs)
{
    // On timeout the wait result is ignored. ReadFile then yields nothing, so the caller gets an
    // empty string.
    WaitFor([&] { return QFile::exists(readyFile); }, timeoutMs);
    return QString::fromUtf8(ReadFile(readyFile)).trimmed();
}

}  // namespace lkstest
