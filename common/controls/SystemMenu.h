#pragma once

// The window menu of a frameless top-level window: what the window system puts behind a
// title bar elsewhere. Alt+Space, or a right click on the window's caption strip, opens it.
//
//   m_sysMenu.AppendItem(16, "LARKSPIRE eBook Viewer 정보(&A)...");
//   connect(&m_sysMenu, &CSystemMenu::command, this, &MyWindow::OnSysCommand);
//   ... in keyPressEvent:  if (CSystemMenu::IsOpenKey(e)) m_sysMenu.TrackAtCaption();
//
// Restore, minimise and maximise act on the window itself; close and the appended items reach
// `command`, so the window's own close rules apply (the same as for Alt+F4).

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <vector>

class QKeyEvent;
class QMenu;
class QWidget;

namespace lks::kit {

enum : int {
    SC_MINIMIZE = 0xF020,
    SC_MAXIMIZE = 0xF030,
    SC_CLOSE = 0xF060,
    SC_RESTORE = 0xF120,
};

class CSystemMenu : public QObject {
    Q_OBJECT
public:
    explicit CSystemMenu(QWidget* window);

    // A separator and one item after the window's own items (an empty text adds nothing).
    void AppendItem(int id, const QString& text);
    // The menu as it stands for the window's state now (restore or maximise greyed out).
    QMenu* BuildMenu(QWidget* parent) const;
    // Opens the menu at a screen point and runs the chosen item; returns its id, 0 for none.
    int Track(const QPoint& global);
    // At the window's top-left corner, where the caption's menu would open.
    int TrackAtCaption();
    // Runs one command: restore, minimise and maximise here, anything else through `command`.
    void RunCommand(int id);

    static bool IsOpenKey(const QKeyEvent* e);

signals:
    void command(int id);
    // The menu is open (tests choose in it).
    void menuShown(QMenu* menu);

private:
    QPointer<QWidget> m_pWindow;
    struct Item {
        int id;
        QString text;
    };
    std::vector<Item> m_items;
};

}  // namespace lks::kit
