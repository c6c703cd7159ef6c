#include "common/controls/LBEditorWnd.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "common/controls/Cp949Validator.h"
#include "common/controls/KitHooks.h"
#include "common/controls/KitResources.h"
#include "common/controls/ThemeDraw.h"
#include "common/controls/TransparentListBox.h"

namespace lks::kit {

CLBEditorWnd::CLBEditorWnd(CTransparentListBox* list) : QLineEdit(list), m_pList(list)
{
    setFont(MakeKitFont(QString::fromUtf8(kFontMalgun), 16, false));
    // A plain edit without a border over the row, its text on the top row like the list's.
    SetupInnerEdit(this, Qt::AlignLeft);
    // Shelf names are kept in CP949.
    setValidator(new CCp949Validator(this));
    hide();
}

QString CLBEditorWnd::ShelfNameForEdit(const QString& shelfKey, const QString& rowText)
{
    QString name = rowText;
    const int cut = shelfKey.lastIndexOf(QLatin1Char('_'));
    if (!shelfKey.isEmpty())
        name = cut >= 0 ? shelfKey.left(cut) : shelfKey;
    name = name.trimmed();
    return name.isEmpty() ? QString::fromUtf8(kNewShelfName) : name;
}

bool CLBEditorWnd::Edit(int row)
{
    CKitHooks& hooks = KitHooks();
    hooks.SetShelfRenaming(true);
    if (!m_pList || row < 0 || row >= m_pList->GetCount()) {
        // No editor opens, so no rename is under way: the mark must not stay set.
        hooks.SetShelfRenaming(false);
        deleteLater();
        return false;
    }
    m_nRow = row;
    const QString key = row < hooks.ShelfCount() ? hooks.ShelfKey(row) : QString();
    const QString name = ShelfNameForEdit(key, m_pList->GetText(row));
    // The row must be on screen to be typed into.
    m_pList->EnsureVisible(row);
    WinRect wr = m_pList->GetRowRect(row).Inflate(1, 1);
    wr.left += 10;
    wr.right -= 7;
    setGeometry(ToQRect(wr));
    setText(QStringLiteral(" ") + name);
    m_pList->m_nEditRow = row;
    m_pList->update();
    show();
    grabMouse();
    setFocus(Qt::OtherFocusReason);
    hooks.SetLeftPaneRenaming(true);
    return true;
}

void CLBEditorWnd::EndEdit(bool commit)
{
    if (m_bEnded)
        return;
    m_bEnded = true;
    releaseMouse();
    CKitHooks& hooks = KitHooks();
    if (m_pList) {
        m_pList->m_nEditRow = -1;
        m_pList->update();
    }
    QString name;
    if (commit && m_pList && m_nRow >= 0 && m_nRow < m_pList->GetCount()) {
        name = text().trimmed();
        if (name.isEmpty())
            name = QString::fromUtf8(kNewShelfName);
        m_pList->DeleteString(m_nRow);
        m_pList->InsertString(m_nRow, QStringLiteral(" ") + name);
        hooks.SetNewShelfName(name);
        m_pList->SetCurSel(m_nRow);
    }
    hide();
    hooks.SetLeftPaneRenaming(false);
    hooks.SetShelfRenaming(false);
    emit ended(commit, name);
    // Cancelled or not, the shelves are written and read back.
    hooks.WriteAndReloadShelves();
    deleteLater();
}

void CLBEditorWnd::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
        case Qt::Key_Escape:
            EndEdit(false);
            return;
        case Qt::Key_Tab:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            EndEdit(true);
            return;
        default:
            QLineEdit::keyPressEvent(e);
    }
}

bool CLBEditorWnd::event(QEvent* e)
{
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Tab) {
        keyPressEvent(static_cast<QKeyEvent*>(e));
        return true;
    }
    return QLineEdit::event(e);
}

void CLBEditorWnd::mousePressEvent(QMouseEvent* e)
{
    // The editor holds the mouse: a click anywhere else commits.
    if (!rect().contains(e->position().toPoint())) {
        EndEdit(true);
        return;
    }
    QLineEdit::mousePressEvent(e);
}

void CLBEditorWnd::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    if (!m_bEnded)
        EndEdit(true);
}

}  // namespace lks::kit
