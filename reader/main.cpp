#include <fontconfig/fontconfig.h>

#include <QApplication>
#include <thread>

#include "platform/AppInit.h"
#include "platform/TermSignal.h"
#include "reader/MainDlg.h"
#include "reader/ReaderApp.h"

int main(int argc, char** argv)
{
    // A PDF book is opened from here on a thread of its own while Qt starts.
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(QString::fromLocal8Bit(argv[i]));
    lks::reader::StartOpeningBookAhead(arguments);
    // Reading the font configuration is a good part of the start: it runs while Qt starts and
    // the book view is built, and the windows that draw text wait for it rather than read it
    // a second time.
    std::thread fonts([] { FcInit(); });
    QApplication qapp(argc, argv);
    lks::platform::InitGuiProcess();
    // Docks tie the windows to the menu entry (and its icon) by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("larkspire-pc-reader"));
    QApplication::setQuitOnLastWindowClosed(false);

    lks::reader::CLarkspireTessalyManagerApp app;
    app.m_fnBeforeText = [&fonts] {
        if (fonts.joinable())
            fonts.join();
    };
    // SIGTERM takes the same path as closing the window.
    lks::platform::InstallTermHandler([&app] {
        if (app.m_pMainDlg)
            app.m_pMainDlg->close();
    });
    const int code = app.Run(qapp.arguments().mid(1));
    app.m_fnBeforeText();
    lks::reader::EndOpeningBookAhead();
    return code;
}
