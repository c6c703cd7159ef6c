#include "common/controls/MyEditCtrl.h"

#include <QFocusEvent>

namespace lks::kit {

CMyEditCtrl::CMyEditCtrl(QWidget* parent) : QLineEdit(parent) {}

void CMyEditCtrl::SetCueText(const QString& text)
{
    m_bCue = true;
    m_strCue = text;
    if (QLineEdit::text().isEmpty() && !hasFocus())
        setText(m_strCue);
}

void CMyEditCtrl::focusInEvent(QFocusEvent* e)
{
    // Only the main window's search cue is cleared this way: a typed text is never lost.
    if (text() == QStringLiteral("본문 검색"))
        clear();
    QLineEdit::focusInEvent(e);
}

void CMyEditCtrl::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    if (m_bCue && text().isEmpty())
        setText(m_strCue);
}

}  // namespace lks::kit
