#include "platform/AppInit.h"

#include <QCoreApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QString>
#include <clocale>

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
}

}  // namespace lks::platform
