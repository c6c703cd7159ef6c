// bench_bare_window: the floor of a start-up: a plain Qt window of the same Qt, shown maximised
// like the library manager, that appends the moment its first paint has reached the screen
// (monotonic clock, ns) to LARKSPIRE_FIRST_PAINT_LOG and ends.
#include <time.h>

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QTimer>
#include <QWidget>

namespace {

class CBareWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), Qt::white);
        if (m_bLogged)
            return;
        m_bLogged = true;
        // After this paint has been flushed.
        QTimer::singleShot(0, [] {
            timespec ts{};
            clock_gettime(CLOCK_MONOTONIC, &ts);
            QFile f(QString::fromLocal8Bit(qgetenv("LARKSPIRE_FIRST_PAINT_LOG")));
            if (f.open(QIODevice::Append))
                f.write(QByteArray::number(qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec) + '\n');
            f.close();
            QCoreApplication::quit();
        });
    }
    bool m_bLogged = false;
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    CBareWindow w;
    w.setWindowTitle(QStringLiteral("bare"));
    w.showMaximized();
    return app.exec();
}
