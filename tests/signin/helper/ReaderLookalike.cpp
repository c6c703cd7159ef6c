// A process named like the reader: on SIGTERM it appends "closed" to <marker> and quits.
// Usage: <marker> <ready-file>
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include "platform/TermSignal.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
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
