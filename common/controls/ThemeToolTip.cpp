#include "common/controls/ThemeToolTip.h"

#include <QFontMetrics>
#include <QToolTip>
#include <QWidget>
#include <algorithm>

namespace lks::kit {

void CThemeToolTip::SetTipText(const QString& text)
{
    if (!m_pOwner)
        return;
    QWidget* owner = m_pOwner;
    RemoveTool();
    AddToolLines(owner, m_nToolId, text, {0, 0, owner->width(), owner->height()});
}

int CThemeToolTip::WidestLine(const QString& text, const QFontMetrics& fm)
{
    QString t = text;
    t.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    QStringList lines = t.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    int widest = 0;
    for (const QString& l : lines) widest = std::max(widest, fm.horizontalAdvance(l));
    return widest;
}

void CThemeToolTip::AddToolLines(QWidget* owner, int toolId, const QString& text,
                                 const WinRect& rect)
{
    m_strTip = text;
    m_pOwner = owner;
    m_nToolId = toolId;
    if (!owner)
        return;
    QString shown = text;
    shown.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    m_nMaxWidth = WidestLine(text, QFontMetrics(QToolTip::font())) + 4;
    owner->setToolTip(shown);
}

void CThemeToolTip::RemoveTool()
{
    if (m_pOwner)
        m_pOwner->setToolTip(QString());
    m_pOwner = nullptr;
}

void RefreshAfterResize(QWidget* control, CThemeToolTip& tip)
{
    if (control->width() <= 7 || control->height() <= 7)
        return;
    control->update();
    if (tip.HasWindow())
        tip.SetTipText(tip.GetTipText());
}

}  // namespace lks::kit
