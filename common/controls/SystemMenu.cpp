/*
 * Builds and runs the window menu for a frameless window. BuildMenu makes a fresh QMenu for the
 * window's current state, and Track shows it modally, reads the chosen id, deletes the menu and
 * hands the id to RunCommand. RunCommand acts on the window or re-emits the id as `command`.
 */
#include "common/controls/SystemMenu.h"

#include <QKeyEvent>
#include <QMenu>
#include <QWidget>

namespace lks::kit {

CSystemMenu::CSystemMenu(QWidget* window) : QObject(window), m_pWindow(window) {}

void CSystemMenu::AppendItem(int id, const QString& text)
{
    if (!text.isEmpty())
        m_items.push_back({id, text});
}

QMenu* CSystemMenu::BuildMenu(QWidget* parent) const
{
    auto* menu = new QMenu(parent);
    // A window that is already gone counts as neither maximised nor minimised.
    const bool maximized = m_pWindow && m_pWindow->isMaximized();
    const bool minimized = m_pWindow && m_pWindow->isMinimized();
    auto add = [menu](int id, const QString& text, bool enabled) {
        QAction* a = menu->addAction(text);
        a->setData(id);
        a->setEnabled(enabled);
        return a;
    };
    // Restore is enabled only when the window is maximised or minimised.
    add(SC_RESTORE, QStringLiteral("이전 크기로(&R)"), maximized || minimized);
    add(SC_MINIMIZE, QStringLiteral("최소화(&N)"), !minimized);
    add(SC_MAXIMIZE, QStringLiteral("최대화(&X)"), !maximized);
    menu->addSeparator();
    QAction* close = add(SC_CLOSE, QStringLiteral("닫기(&C)\tAlt+F4"), true);
    menu->setDefaultAction(close);
    for (const Item& item : m_items) {
        // Each appended item gets its own separator, in the order AppendItem received them.
        menu->addSeparator();
        add(item.id, item.text, true);
    }
    return menu;
}

int CSystemMenu::Track(const QPoint& global)
{
    if (!m_pWindow)
        return 0;
    QMenu* menu = BuildMenu(m_pWindow);
    // The menu is deleted explicitly after exec returns, so it must not also delete itself on
    // close.
    menu->setAttribute(Qt::WA_DeleteOnClose, false);
    int id = 0;
    // Capturing `id` by reference is sound because exec blocks until the menu closes. A dismissed
    // menu leaves 0, and so does an appended item whose id is 0.
    connect(menu, &QMenu::triggered, menu, [&id](QAction* a) { id = a->data().toInt(); });
    // Emitted before exec so that a connected slot can choose an item while the menu is open.
    emit menuShown(menu);
    menu->exec(global);
    delete menu;
    if (id)
        RunCommand(id);
    return id;
}

int CSystemMenu::TrackAtCaption()
{
    if (!m_pWindow)
        return 0;
    return Track(m_pWindow->mapToGlobal(QPoint(0, 0)));
}

void CSystemMenu::RunCommand(int id)
{
    QWidget* w = m_pWindow;
    if (!w)
        return;
    switch (id) {
        case SC_RESTORE:
            w->showNormal();
            break;
        case SC_MINIMIZE:
            w->showMinimized();
            break;
        case SC_MAXIMIZE:
            w->showMaximized();
            break;
        // Close and every appended id leave through `command` rather than closing the window here.
        default:
            emit command(id);
            break;
    }
}

bool CSystemMenu::IsOpenKey(const QKeyEvent* e)
{
    // Other modifiers, such as Meta, do not prevent a match.
    return e->key() == Qt::Key_Space && (e->modifiers() & Qt::AltModifier) &&
           !(e->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier));
}

}  // namespace lks::kit
