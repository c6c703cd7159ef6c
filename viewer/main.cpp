#include <QApplication>

#include "platform/AppInit.h"
#include "platform/TermSignal.h"
#include "viewer/core/OrvexBooksReaderApp.h"
#include "viewer/core/OrvexBooksReaderDlg.h"

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    lks::platform::InitGuiProcess();
    // Docks tie the windows to the menu entry (and its icon) by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("larkspire-pc-viewer"));
    // The main window's end, not the last hidden window, ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    COrvexBooksReaderApp app;
    // SIGTERM takes the same path as closing the main window.
    lks::platform::InstallTermHandler([&app] {
        if (app.m_pMainDlg)
            app.m_pMainDlg->CloseFromOutside();
    });
    return app.Run();
}
