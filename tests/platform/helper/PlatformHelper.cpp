// Second process for the platform tests. Modes:
//   mutex <name> <ready>              hold a named mutex until killed ("held" or "busy" in <ready>)
//   idle <ready>                      do nothing until killed
//   reader <marker> <ready> [stay]    close path on SIGTERM appends "closed" to <marker>, then
//                                     quits unless "stay" (a reader that asks before closing)
//   window <title> <log> <ready>      own a window: log activate/copydata/close; quit on close
//   client <title> <dwData> <data>    find the window and send copydata; exit 0 when acknowledged
//   since-start <ms>                  sleep ms, then print the ms since the process started
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QThread>
#include <cstdio>

#include "platform/NamedMutex.h"
#include "platform/Processes.h"
#include "platform/TermSignal.h"
#include "platform/WindowDirectory.h"

namespace {

void WriteReady(const QString& path, const QByteArray& text)
{
    QSaveFile f(path);  // complete or absent: the test polls for it
    if (f.open(QIODevice::WriteOnly)) {
        f.write(text);
        f.commit();
    }
}

void Append(const QString& path, const QByteArray& line)
{
    QFile f(path);
    if (f.open(QIODevice::Append))
        f.write(line + '\n');
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments().mid(1);
    const QString mode = a.value(0);
    using namespace lks::platform;

    if (mode == QLatin1String("mutex") && a.size() >= 3) {
        CNamedMutex mutex;
        if (!mutex.Create(a[1])) {
            WriteReady(a[2], mutex.AlreadyExists() ? "busy" : "error");
            return 3;
        }
        WriteReady(a[2], "held");
        return app.exec();
    }
    if (mode == QLatin1String("idle") && a.size() >= 2) {
        WriteReady(a[1], "idle");
        return app.exec();
    }
    if (mode == QLatin1String("reader") && a.size() >= 3) {
        const QString marker = a[1];
        const bool stay = a.value(3) == QLatin1String("stay");
        InstallTermHandler([marker, stay] {
            Append(marker, "closed");
            if (!stay)
                QCoreApplication::quit();
        });
        WriteReady(a[2], "running");
        return app.exec();
    }
    if (mode == QLatin1String("window") && a.size() >= 4) {
        const QString log = a[2];
        CWindowEndpoint endpoint;
        QObject::connect(&endpoint, &CWindowEndpoint::activateRequested,
                         [log] { Append(log, "activate"); });
        QObject::connect(&endpoint, &CWindowEndpoint::copyDataReceived,
                         [log](quint64 dw, const QByteArray& data) {
                             Append(log, "copydata " + QByteArray::number(dw) + " " + data.toHex());
                         });
        QObject::connect(&endpoint, &CWindowEndpoint::closeRequested, [log] {
            Append(log, "close");
            QCoreApplication::quit();
        });
        if (!endpoint.Register(a[1])) {
            WriteReady(a[3], "refused");
            return 3;
        }
        WriteReady(a[3], "registered");
        return app.exec();
    }
    if (mode == QLatin1String("client") && a.size() >= 4) {
        if (!FindWindowByTitle(a[1]))
            return 2;
        if (!SendCopyData(a[1], a[2].toULongLong(), a[3].toUtf8(), 20000))
            return 3;
        return 0;
    }
    if (mode == QLatin1String("since-start") && a.size() >= 2) {
        QThread::msleep(a[1].toULong());
        std::printf("%lld\n", static_cast<long long>(MsSinceProcessStart()));
        return 0;
    }
    std::fprintf(stderr, "usage: see the source\n");
    return 64;
}
