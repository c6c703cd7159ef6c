#pragma once

#include <QString>

#include "common/controls/WinGeom.h"

class QFontMetrics;
class QWidget;

namespace lks::kit {

// The tooltip member of every theme control. It shows nothing until an owner is given
// (AddToolLines); then the owner's tip breaks exactly at the line feeds.
class CThemeToolTip {
public:
    void SetTipText(const QString& text);
    QString GetTipText() const { return m_strTip; }
    void AddToolLines(QWidget* owner, int toolId, const QString& text, const WinRect& rect);
    void RemoveTool();
    bool HasWindow() const { return m_pOwner != nullptr; }
    // Width of the widest line ("\\n" and line feeds break; an empty last line is not measured).
    static int WidestLine(const QString& text, const QFontMetrics& fm);
    int MaxTipWidth() const { return m_nMaxWidth; }

private:
    QString m_strTip;
    QWidget* m_pOwner = nullptr;
    int m_nToolId = 0;
    int m_nMaxWidth = 0;
};

// After a control's resize: it repaints and its tip takes the new size. A control 7 pixels or
// less across is left as it is.
void RefreshAfterResize(QWidget* control, CThemeToolTip& tip);

}  // namespace lks::kit
