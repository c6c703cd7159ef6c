/*
 * Shows tooltips in a single kit-wide label instead of Qt's own tip. AddToolLines records owner,
 * text and id, measures the widest line, sets the owner's Qt tooltip and installs a CTipFilter on
 * the owner. The filter catches the owner's tooltip event and calls ShowAt, which creates the
 * shared label on demand and sizes it to the measured width. RemoveTool undoes the registration
 * and the destructor calls it; SetTipText and RefreshAfterResize re-register with the owner's
 * current size.
 */
#include "common/controls/ThemeToolTip.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QLabel>
#include <QToolTip>
#include <QWidget>
#include <algorithm>

namespace lks::kit {

namespace {

// The QPointer turns null if the label is deleted, so EnsureTipWindow builds a new one next time.
QPointer<QLabel> g_tipWindow;

QLabel* EnsureTipWindow()
{
    if (!g_tipWindow) {
        // No parent: one top-level tip window; its font copies QToolTip's, the same font
        // AddToolLines measures with.
        g_tipWindow = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
        g_tipWindow->setFont(QToolTip::font());
        g_tipWindow->setPalette(QToolTip::palette());
        g_tipWindow->setAutoFillBackground(true);
        g_tipWindow->setFrameShape(QFrame::Box);
        g_tipWindow->setLineWidth(1);
        g_tipWindow->setMargin(2);
        g_tipWindow->setTextFormat(Qt::PlainText);
    }
    return g_tipWindow;
}

// Shows the owner's tip on hover and hides it when the pointer leaves or presses.
class CTipFilter : public QObject {
public:
    explicit CTipFilter(CThemeToolTip* tip) : m_pTip(tip) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        switch (e->type()) {
            case QEvent::ToolTip:
                // Returning true consumes the event, so Qt's own tip does not show; the kit tip
                // appears 20 pixels below the pointer.
                m_pTip->ShowAt(static_cast<QHelpEvent*>(e)->globalPos() + QPoint(0, 20));
                return true;
            case QEvent::Leave:
            case QEvent::MouseButtonPress:
            case QEvent::Hide:
                // The window is shared, so this hides whatever tip it shows; the event still
                // reaches the owner.
                if (g_tipWindow)
                    g_tipWindow->hide();
                break;
            default:
                break;
        }
        return false;
    }

private:
    CThemeToolTip* m_pTip;
};

}  // namespace

CThemeToolTip::CThemeToolTip() = default;

CThemeToolTip::~CThemeToolTip()
{
    RemoveTool();
}

QLabel* CThemeToolTip::TipWindow()
{
    return g_tipWindow;
}

void CThemeToolTip::ShowAt(const QPoint& global)
{
    // RemoveTool clears the owner, so after it nothing shows.
    if (!m_pOwner || m_strTip.isEmpty())
        return;
    QLabel* w = EnsureTipWindow();
    QString shown = m_strTip;
    shown.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    w->setText(shown);
    // The measured width of the widest line, the margins and the frame: nothing wraps further.
    const int frame = 2 * w->frameWidth();
    // A widest line of 100 px gives m_nMaxWidth 104 (the label's 2-px margin on each side); the
    // frame is added on top, and with the width fixed adjustSize settles the height.
    w->setFixedWidth(m_nMaxWidth + frame);
    w->adjustSize();
    w->move(global);
    w->show();
}

void CThemeToolTip::SetTipText(const QString& text)
{
    if (!m_pOwner)
        return;
    // RemoveTool clears m_pOwner, so the owner is kept first; the tool comes back with the same id
    // and the owner's current size.
    QWidget* owner = m_pOwner;
    RemoveTool();
    AddToolLines(owner, m_nToolId, text, {0, 0, owner->width(), owner->height()});
}

int CThemeToolTip::WidestLine(const QString& text, const QFontMetrics& fm)
{
    QString t = text;
    t.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    QStringList lines = t.split(QLatin1Char('\n'));
    // A trailing line feed leaves an empty last piece, which is dropped: "ab\n" counts as one
    // line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    int widest = 0;
    for (const QString& l : lines) widest = std::max(widest, fm.horizontalAdvance(l));
    return widest;
}

void CThemeToolTip::AddToolLines(QWidget* owner, int toolId, const QString& text,
                                 const WinRect& rect)
{
    // The fields are set before the null check, so a null owner keeps the text while HasWindow
    // stays false.
    m_strTip = text;
    m_pOwner = owner;
    m_nToolId = toolId;
    if (!owner)
        return;
    QString shown = text;
    shown.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    m_nMaxWidth = WidestLine(text, QFontMetrics(QToolTip::font())) + 4;
    owner->setToolTip(shown);
    // One filter per tooltip object, reused whenever the tool is added again.
    if (!m_pFilter)
        m_pFilter = std::make_unique<CTipFilter>(this);
    owner->installEventFilter(m_pFilter.get());
}

void CThemeToolTip::RemoveTool()
{
    if (m_pOwner) {
        m_pOwner->setToolTip(QString());
        if (m_pFilter)
            m_pOwner->removeEventFilter(m_pFilter.get());
    }
    m_pOwner = nullptr;
}

void RefreshAfterResize(QWidget* control, CThemeToolTip& tip)
{
    // A control 7 pixels or less in either direction is neither repainted nor given a new tip
    // size.
    if (control->width() <= 7 || control->height() <= 7)
        return;
    control->update();
    if (tip.HasWindow())
        tip.SetTipText(tip.GetTipText());
}

}  // namespace lks::kit
