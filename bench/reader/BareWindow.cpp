// bare-qt-window LOG WIDTH HEIGHT: the floor of a Qt program's start. Shows one plain window
// of the given size and, at its first paint, appends the monotonic clock (ns) to LOG and ends.
#include <QApplication>
#include <QFile>
#include <QWidget>
#include <ctime>

#include "bench/PaintStamp.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 4)
        return 2;
    lksbench::CStampWindow w(QString::fromLocal8Bit(argv[1]));
    w.resize(atoi(argv[2]), atoi(argv[3]));
    w.show();
    return app.exec();
}
