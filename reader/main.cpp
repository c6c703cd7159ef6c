#include <fontconfig/fontconfig.h>

#include <QApplication>
#include <thread>

#include "platform/AppInit.h"
#include "platform/TermSignal.h"
#include "reader/MainDlg.h"
#include "reader/ReaderApp.h"

int main(int argc, char** argv)
{
    // Reading the font configuration is a good part of the start: it runs while Qt starts and
    // the windows are built (it is set up once, by whichever thread asks first).
    std::jthread fonts([] { FcInit(); });
    QApplication qapp(argc, argv);
    lks::platform::InitGuiProcess();
    QApplication::setQuitOnLastWindowClosed(false);

    lks::reader::CLarkspireTessalyManagerApp app;
    // SIGTERM takes the same path as closing the window.
    lks::platform::InstallTermHandler([&app] {
        if (app.m_pMainDlg)
            app.m_pMainDlg->close();
    });
    return app.Run(qapp.arguments().mid(1));
}
