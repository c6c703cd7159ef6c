// A process named like the reader: on SIGTERM it appends "closed" to <marker> and quits; with
// "stay" (a reader busy with its work) it appends "asked" and goes on running.
// Usage: <marker> <ready-file> [stay]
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
    const bool stay = a.size() > 3 && a[3] == QLatin1String("stay");
    lks::platform::InstallTermHandler([marker, stay] {
        QFile f(marker);
        if (f.open(QIODevice::Append))
            f.write(stay ? "asked\n" : "closed\n");
        if (!stay)
            QCoreApplication::quit();
    });
    QSaveFile ready(a[2]);
    if (ready.open(QIODevice::WriteOnly)) {
        ready.write("running");
        ready.commit();
    }
    return app.exec();
}
