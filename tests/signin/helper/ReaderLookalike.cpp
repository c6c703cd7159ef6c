// A process named like the reader: on SIGTERM it appends "closed" to <marker> and quits.
// Usage: <marker> <ready-file>
#include <sys/prctl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QTimer>
#include <csignal>

#include "platform/TermSignal.h"

int main(int argc, char** argv)
{
    // Never outlives the test that started it: it goes with its parent, and after a bounded
    // life in any case.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1)
        return 3;
    QCoreApplication app(argc, argv);
    QTimer::singleShot(120000, &app, &QCoreApplication::quit);
    const QStringList a = app.arguments();
    if (a.size() < 3)
        return 2;
    const QString marker = a[1];
    lks::platform::InstallTermHandler([marker] {
        QFile f(marker);
        if (f.open(QIODevice::Append))
            f.write("closed\n");
        QCoreApplication::quit();
    });
    QSaveFile ready(a[2]);
    if (ready.open(QIODevice::WriteOnly)) {
        ready.write("running");
        ready.commit();
    }
    return app.exec();
}
