// epub-first-page BOOK IPD WIDTH HEIGHT LAYOUT FONTFILE: the EPUB engine's own open and first
// page in a fresh process, as the reader has it at its start (no font loaded, no glyph drawn
// yet in this process). Prints the milliseconds from the open to the page drawn, then ends.
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "engines/epub/EpubCtrl.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 7)
        return 2;
    lks::epub::CEpubCtrl ctrl;
    ctrl.resize(atoi(argv[3]), atoi(argv[4]));
    ctrl.SetFontFile(QString::fromLocal8Bit(argv[6]));
    QElapsedTimer t;
    t.start();
    if (ctrl.Open(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), 0,
                  atoi(argv[5])) != 0)
        return 1;
    ctrl.WaitForPage();
    (void)ctrl.grab();
    std::printf("%.3f\n", t.nsecsElapsed() / 1e6);
    ctrl.Close();
    return 0;
}
