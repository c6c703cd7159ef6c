// bare-qt-window LOG WIDTH HEIGHT: the floor of a Qt program's start. Shows one plain window
// of the given size and, at its first paint, appends the monotonic clock (ns) to LOG and ends.
#include <QApplication>
#include <QFile>
#include <QWidget>
#include <ctime>

#include "bench/PaintStamp.h"
namespace {

class CBareWindow : public QWidget {
public:
    explicit CBareWindow(QString log) : m_strLog(std::move(log)) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_bDone)
            return;
        m_bDone = true;
        lksbench::AppendStamp(m_strLog);
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }

private:
    QString m_strLog;
    bool m_bDone = false;
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 4)
        return 2;
    CBareWindow w(QString::fromLocal8Bit(argv[1]));
    w.resize(atoi(argv[2]), atoi(argv[3]));
    w.show();
    return app.exec();
}
