#include "platform/AppInit.h"

#include <langinfo.h>

#include <QCoreApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QString>
#include <QTranslator>
#include <clocale>
#include <cstring>

namespace lks::platform {

void InitGuiProcess()
{
    // The programs ask for the Windows Korean fonts by name; NanumGothic stands in for both.
    QFont::insertSubstitution(QStringLiteral("맑은 고딕"), QStringLiteral("NanumGothic"));
    QFont::insertSubstitution(QStringLiteral("돋움"), QStringLiteral("NanumGothic"));
    // Qt's own texts (message-box buttons, the file dialog) in Korean, from the distribution's
    // Qt translations.
    if (QCoreApplication::instance()) {
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(QLocale(QLocale::Korean, QLocale::SouthKorea),
                             QStringLiteral("qtbase"), QStringLiteral("_"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(translator);
        else
            delete translator;
    }
    // "%g", sscanf and the XML library must read and write numbers with a dot.
    std::setlocale(LC_NUMERIC, "C");
    // The window titles are Korean, and X11 hands them to the window manager (WM_NAME) in the C
    // library's character set: under a locale without Korean (LANG unset, LC_ALL=C) they would
    // arrive as question marks. The programs' own texts need UTF-8 whatever the caller's locale.
    const char* set = nl_langinfo(CODESET);
    if (std::strcmp(set, "UTF-8") != 0 && std::strcmp(set, "utf8") != 0 &&
        !std::setlocale(LC_CTYPE, "C.UTF-8"))
        std::setlocale(LC_CTYPE, "C.utf8");
}

}  // namespace lks::platform
