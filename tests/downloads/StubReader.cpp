// Stands in for the reader: records its arguments (one JSON array per start, appended to
// $LKS_STUB_READER_LOG), registers "<ebname> - LARKSPIRE", stays $LKS_STUB_READER_STAY_MS,
// records activation requests, and for a library book sends the close signal (the book key)
// to "tessaly PC" before it ends.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <csignal>

#include "platform/AtomicFile.h"
#include "platform/WindowDirectory.h"

namespace {

QString Value(const QStringList& args, const QString& name)
{
    for (int i = 1; i + 1 < args.size(); ++i)
        if (args[i].compare(name, Qt::CaseInsensitive) == 0)
            return args[i + 1];
    return QString();
}

void Record(const QByteArray& line)
{
    const QByteArray log = qgetenv("LKS_STUB_READER_LOG");
    if (!log.isEmpty())
        lks::text::AppendToFile(QString::fromLocal8Bit(log), line + '\n');
}

}  // namespace

int main(int argc, char** argv)
{
    // Other tests close every process named like the reader; this one ends on its own within
    // a second and must not lose its record to them.
    std::signal(SIGTERM, SIG_IGN);
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    Record(QJsonDocument(QJsonArray::fromStringList(args)).toJson(QJsonDocument::Compact));

    const QString name = Value(app.arguments(), QStringLiteral("/ebname"));
    lks::platform::CWindowEndpoint endpoint;
    if (!name.isEmpty()) {
        endpoint.Register(name + QStringLiteral(" - LARKSPIRE"));
        QObject::connect(&endpoint, &lks::platform::CWindowEndpoint::activateRequested,
                         [name] { Record("activate " + name.toUtf8()); });
    }

    const int stayMs = qEnvironmentVariableIntValue("LKS_STUB_READER_STAY_MS");
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < stayMs) {
        app.processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }

    const QString stackNo = Value(app.arguments(), QStringLiteral("/stackno"));
    const QString ebFileNo = Value(app.arguments(), QStringLiteral("/ebfileno"));
    if (!stackNo.isEmpty())
        lks::platform::SendCopyData(QStringLiteral("tessaly PC"), 0,
                                    (ebFileNo + QLatin1Char('_') + stackNo).toLatin1(), 5000);
    Record("closed " + name.toUtf8());
    return 0;
}
