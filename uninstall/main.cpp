// LKSUninstallProc: run by the package's removal script with one switch (see --help).
#include <langinfo.h>

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <clocale>
#include <cstdio>
#include <memory>

#include "platform/AppInit.h"
#include "platform/MessageBox.h"
#include "uninstall/UninstallTool.h"

namespace {

QtMessageHandler g_qtMessages = nullptr;

// Qt warns on the console when XDG_RUNTIME_DIR is unset or not private (root under sudo or su),
// though the tool never uses Qt's runtime folder: those lines would only puzzle its user.
void DropRuntimeFolderWarnings(QtMsgType type, const QMessageLogContext& context,
                               const QString& text)
{
    if (type == QtWarningMsg && text.startsWith(QLatin1String("QStandardPaths: ")) &&
        (text.contains(QLatin1String("XDG_RUNTIME_DIR")) ||
         text.contains(QLatin1String("runtime directory"))))
        return;
    g_qtMessages(type, context, text);
}

bool DisplayThere()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// A box can be seen (or, with LARKSPIRE_MSGBOX_LOG, is recorded) only with a real screen.
bool CanShowBoxes()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    const QString platform = QGuiApplication::platformName();
    const bool screen =
        platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
    return screen || !qEnvironmentVariableIsEmpty("LARKSPIRE_MSGBOX_LOG");
}

void Write(FILE* stream, const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// The tool runs inside a removal that nobody may be watching (a display nobody looks at, an
// unattended upgrade): a box that is not answered in time closes by itself, and its text then
// goes to stderr so it is not lost.
constexpr int kBoxTimeoutMs = 60000;

bool ShowBoxWithTimeout(const QString& text, const QString& caption)
{
    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            timedOut = true;
            box->close();
        }
    });
    timer.start(kBoxTimeoutMs);
    lks::platform::ShowMessageBox(text, caption,
                                  lks::platform::MB_OK | lks::platform::MB_ICONWARNING);
    return !timedOut;
}

}  // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    const QByteArray codeset = nl_langinfo(CODESET);

    std::unique_ptr<QCoreApplication> app;
    g_qtMessages = qInstallMessageHandler(DropRuntimeFolderWarnings);
    if (DisplayThere()) {
        // A display that cannot be reached (no rights on it, as for root) must not end the
        // tool: fall back to no screen, and the boxes go to stderr.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
                                           ? "wayland;xcb;offscreen"
                                           : "xcb;offscreen");
        app = std::make_unique<QApplication>(argc, argv);
        lks::platform::InitGuiProcess();
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    std::setlocale(LC_NUMERIC, "C");

    const QString caption = QString::fromLatin1(lks::uninstall::kProgramName);
    lks::uninstall::CUninstallTool tool(
        [&](const QString& text) {
            Write(stdout, lks::uninstall::EncodeForConsole(text, codeset));
        },
        [&](const QString& text) {
            if (!CanShowBoxes() || !ShowBoxWithTimeout(text, caption))
                Write(stderr,
                      lks::uninstall::EncodeForConsole(
                          caption + QStringLiteral(": ") + text + QLatin1Char('\n'), codeset));
        });
    return tool.Run(app->arguments().mid(1));
}
