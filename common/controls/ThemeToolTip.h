#pragma once

#include <QPointer>
#include <QString>
#include <memory>

#include "common/controls/WinGeom.h"

class QFontMetrics;
class QLabel;
class QObject;
class QWidget;

namespace lks::kit {

// The tooltip member of every theme control. It shows nothing until an owner is given
// (AddToolLines); then the owner's tip shows in the kit's tip window, as wide as its widest line
// plus two pixels of margin on each side, so it breaks exactly at the line feeds.
class CThemeToolTip {
public:
    CThemeToolTip();
    ~CThemeToolTip();
    CThemeToolTip(const CThemeToolTip&) = delete;
    CThemeToolTip& operator=(const CThemeToolTip&) = delete;

    void SetTipText(const QString& text);
    QString GetTipText() const { return m_strTip; }
    void AddToolLines(QWidget* owner, int toolId, const QString& text, const WinRect& rect);
    void RemoveTool();
    bool HasWindow() const { return m_pOwner != nullptr; }
    // Width of the widest line ("\\n" and line feeds break; an empty last line is not measured).
    static int WidestLine(const QString& text, const QFontMetrics& fm);
    int MaxTipWidth() const { return m_nMaxWidth; }
    // Shows the tip at a screen point (what hovering the owner does).
    void ShowAt(const QPoint& global);
    // The one tip window the kit's tooltips share (null until a tip was shown).
    static QLabel* TipWindow();

private:
    std::unique_ptr<QObject> m_pFilter;
    QString m_strTip;
    QPointer<QWidget> m_pOwner;
    int m_nToolId = 0;
    int m_nMaxWidth = 0;
};

// After a control's resize: it repaints and its tip takes the new size. A control 7 pixels or
// less across is left as it is.
void RefreshAfterResize(QWidget* control, CThemeToolTip& tip);

}  // namespace lks::kit
