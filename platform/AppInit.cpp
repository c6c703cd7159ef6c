#include "platform/AppInit.h"

#include <QFont>
#include <QString>
#include <clocale>

namespace lks::platform {

void InitGuiProcess()
{
    // The programs ask for the Windows Korean fonts by name; NanumGothic stands in for both.
    QFont::insertSubstitution(QStringLiteral("맑은 고딕"), QStringLiteral("NanumGothic"));
    QFont::insertSubstitution(QStringLiteral("돋움"), QStringLiteral("NanumGothic"));
    // "%g", sscanf and the XML library must read and write numbers with a dot.
    std::setlocale(LC_NUMERIC, "C");
}

}  // namespace lks::platform
