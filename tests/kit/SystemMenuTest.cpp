/*
 * Checks CSystemMenu, which builds a window's system menu as a QMenu, carries out window commands
 * itself and reports the rest through its command signal. The first test reads the built rows
 * before and after maximizing. It then checks that close and program items are only signalled. The
 * second test checks which key events count as the open key, and that TrackAtCaption returns and
 * emits the item chosen in the shown menu.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <memory>

#include "TestSupport.h"
#include "common/controls/SystemMenu.h"

using namespace lks::kit;

namespace {

// One menu row as the tests read it: the action's data as an id (0 for a separator) and whether it
// is enabled.
struct Entry {
    int id;
    bool enabled;
};

// Keeps the menu's order, so an index into the result is the row position; separator data is never
// read.
std::vector<Entry> Entries(QMenu* menu)
{
    std::vector<Entry> out;
    for (QAction* a : menu->actions())
        out.push_back({a->isSeparator() ? 0 : a->data().toInt(), a->isEnabled()});
    return out;
}

}  // namespace

TEST(SystemMenu, ItemsFollowTheWindowStateAndRunTheirCommand)
{
    QWidget window;
    window.resize(300, 200);
    window.show();
    CSystemMenu sys(&window);
    sys.AppendItem(16, QStringLiteral("정보(&A)..."));
    sys.AppendItem(17, QString());  // an empty text adds nothing
    QSignalSpy commands(&sys, &CSystemMenu::command);

    // BuildMenu hands back a menu the caller owns; the unique_ptr deletes it, and reset below
    // deletes the old menu before taking the rebuilt one.
    std::unique_ptr<QMenu> menu(sys.BuildMenu(&window));
    const std::vector<Entry> normal = Entries(menu.get());
    // Seven rows: five window commands ending with close at row 4, a separator, then item 16; item
    // 17 added nothing.
    ASSERT_EQ(normal.size(), 7u);
    EXPECT_EQ(normal[0].id, SC_RESTORE);
    EXPECT_FALSE(normal[0].enabled);  // nothing to restore
    EXPECT_TRUE(normal[1].enabled && normal[2].enabled);
    EXPECT_EQ(normal[4].id, SC_CLOSE);
    EXPECT_EQ(menu->defaultAction(), menu->actions()[4]);
    EXPECT_EQ(normal[5].id, 0);  // the separator before the program's own item
    EXPECT_EQ(normal[6].id, 16);

    // The maximize takes effect asynchronously, so the wait macro polls isMaximized instead of
    // reading it once.
    sys.RunCommand(SC_MAXIMIZE);
    LKS_WAIT_TRUE(window.isMaximized());
    // The menu must be rebuilt to see the new state: restore becomes enabled and row 2 disabled.
    menu.reset(sys.BuildMenu(&window));
    EXPECT_TRUE(Entries(menu.get())[0].enabled);
    EXPECT_FALSE(Entries(menu.get())[2].enabled);
    sys.RunCommand(SC_RESTORE);
    LKS_WAIT_TRUE(!window.isMaximized());

    // Close and the program's items are the window's to run: nothing closes by itself.
    sys.RunCommand(SC_CLOSE);
    sys.RunCommand(16);
    // Only close and 16 reached the spy, so the maximize and restore above were carried out
    // without being signalled.
    ASSERT_EQ(commands.size(), 2);
    EXPECT_EQ(commands[0][0].toInt(), SC_CLOSE);
    EXPECT_EQ(commands[1][0].toInt(), 16);
    EXPECT_TRUE(window.isVisible());
}

TEST(SystemMenu, OpensOnAltSpaceAndReturnsTheChosenItem)
{
    struct Case {
        Qt::KeyboardModifiers mods;
        Qt::Key key;
        bool opens;
    };
    // Only Alt alone with Space opens; no Alt, Alt with Ctrl or Shift, or Alt with another key
    // does not.
    for (const Case& c : {Case{Qt::AltModifier, Qt::Key_Space, true},
                          Case{Qt::NoModifier, Qt::Key_Space, false},
                          Case{Qt::AltModifier | Qt::ControlModifier, Qt::Key_Space, false},
                          Case{Qt::AltModifier | Qt::ShiftModifier, Qt::Key_Space, false},
                          Case{Qt::AltModifier, Qt::Key_F4, false}}) {
        QKeyEvent e(QEvent::KeyPress, c.key, c.mods);
        EXPECT_EQ(CSystemMenu::IsOpenKey(&e), c.opens) << int(c.mods) << " " << c.key;
    }

    QWidget window;
    window.show();
    CSystemMenu sys(&window);
    sys.AppendItem(16, QStringLiteral("정보(&A)..."));
    QSignalSpy commands(&sys, &CSystemMenu::command);
    // TrackAtCaption does not return before a choice is made, so the key click on A, the mnemonic
    // of item 16, is queued with a zero timer to run once the menu is shown.
    QObject::connect(&sys, &CSystemMenu::menuShown, &sys, [](QMenu* shown) {
        QTimer::singleShot(0, shown, [shown] { QTest::keyClick(shown, Qt::Key_A); });
    });
    // The chosen id is both returned and emitted once as a command.
    EXPECT_EQ(sys.TrackAtCaption(), 16);
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands[0][0].toInt(), 16);
}
