/*
 * Checks CThemeMenu, which shows an SThemeMenuItem tree as CBaseMenu popups, one per level. The
 * tests cover sizing and hit rects, click handling, hover, delayed sub-menu opening, closing by a
 * second menu or an outside click, check and radio records, and creation from a dialog's menu
 * resource with a button opening it. Each MenuHost attaches the sample tree and selects sub-menu 0
 * as the one to pop up. Popup(n) is the popup shown at level n, or null when none is.
 */
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include "KitTestUtil.h"
#include "common/controls/KitResources.h"
#include "common/controls/ThemeDialog.h"
#include "common/controls/ThemeMenu.h"
#include "TestSupport.h"

using namespace lks::kit;
using kittest::Px;
using kittest::Rgb;

namespace {

// A command leaf; in the sample menu id 0 with empty text is the separator row.
SThemeMenuItem Cmd(int id, const QString& text, bool grayed = false)
{
    SThemeMenuItem i;
    i.id = id;
    i.text = text;
    i.grayed = grayed;
    return i;
}

// A sub-menu holder, marked by id -1.
SThemeMenuItem Sub(const QString& text, std::vector<SThemeMenuItem> items)
{
    SThemeMenuItem i;
    i.id = -1;
    i.text = text;
    i.sub = std::move(items);
    return i;
}

// Menu 132 as a test sees it: sub-menu 0 with commands, a separator, a blank row, a greyed
// command and a nested sub-menu.
SThemeMenuItem SampleMenu()
{
    // The root holds two sub-menus. The first has rows 0..4: a command, a separator, a command
    // whose text is only spaces, a greyed command and a nested sub-menu.
    return Sub({}, {Sub(QStringLiteral("내책장"),
                        {Cmd(32801, QStringLiteral("열기")), Cmd(0, {}), Cmd(32802, QStringLiteral("  ")),
                         Cmd(32803, QStringLiteral("삭제"), true),
                         Sub(QStringLiteral("정렬"), {Cmd(32810, QStringLiteral("제목")),
                                                     Cmd(32811, QStringLiteral("저자"))})}),
                    Sub(QStringLiteral("보기"), {Cmd(32820, QStringLiteral("크게"))})});
}

// Moves carry no button, while presses and releases carry the left one; buttons is the held state
// after the event.
void Mouse(QWidget* w, QEvent::Type type, QPoint pt, Qt::MouseButtons buttons = Qt::NoButton)
{
    const Qt::MouseButton b = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, pt, w->mapToGlobal(pt), b, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// The middle of row pos, in popup coordinates.
QPoint RowCentre(CBaseMenu* m, int pos)
{
    const WinRect r = m->GetItemRect(pos);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

struct MenuHost {
    QWidget host;
    CThemeMenu* menu;
    MenuHost()
    {
        host.resize(300, 200);
        host.show();
        // The host parents the menu and deletes it.
        menu = new CThemeMenu(&host);
        menu->Attach(SampleMenu());
        menu->SetSubMenuIndex(0);
    }
};

}  // namespace

TEST(ThemeMenu, SizeFollowsTheMeasuringRule)
{
    MenuHost h;
    h.menu->ShowPopup(0, 10, 10);
    CBaseMenu* p = h.menu->Popup(0);
    ASSERT_NE(p, nullptr);
    // Double-byte characters count font height + 3, plus 2 each.
    EXPECT_EQ(CBaseMenu::MeasureText(QStringLiteral("내책장"), 12), 3 * 17);
    const int inset = 4;
    // Four rows of 23, one separator of 8; widest text under 70 pixels.
    EXPECT_EQ(p->CalcSize(), QSize(70 + 10 + 2 * inset, 4 * 23 + 8 + 2 * inset));
    // Row 1, the separator, starts after row 0 at 4+23=27 and is 8 high.
    EXPECT_EQ(p->GetItemRect(1), (WinRect{inset, inset + 23, p->width() - inset, inset + 31}));
    // Past the last row the rect is a fixed 10 by 10 rather than empty.
    EXPECT_EQ(p->GetItemRect(9), (WinRect{0, 0, 10, 10}));

    SThemeMenuItem empty = Sub({}, {Sub(QStringLiteral("빈"), {})});
    h.menu->Attach(empty);
    h.menu->ShowPopup(0, 10, 10);
    // An empty sub-menu is 80 wide plus insets, only the insets high, and has no row to hit.
    EXPECT_EQ(h.menu->Popup(0)->CalcSize(), QSize(80 + 2 * inset, 2 * inset));
    EXPECT_EQ(h.menu->Popup(0)->HitTest(10, 3), -1);
}

TEST(ThemeMenu, ClickClosesThePopupsThenSendsTheCommand)
{
    MenuHost h;
    h.menu->PopupAt(5, 5);
    QPointer<CBaseMenu> p = h.menu->Popup(0);
    ASSERT_TRUE(p);
    // PopupAt takes a host point and places level 0 at its global position.
    EXPECT_EQ(p->pos(), h.host.mapToGlobal(QPoint(5, 5)));
    std::vector<int> got;
    bool openWhenSent = true;
    QObject::connect(h.menu, &CThemeMenu::themeCommand, [&](int id) {
        got.push_back(id);
        // Records whether the popup was still showing when the command arrived.
        openWhenSent = p && p->isVisible();
    });
    // Press on one row, release on another: nothing.
    Mouse(p, QEvent::MouseMove, RowCentre(p, 0));
    Mouse(p, QEvent::MouseButtonPress, RowCentre(p, 0), Qt::LeftButton);
    Mouse(p, QEvent::MouseMove, RowCentre(p, 4), Qt::LeftButton);
    Mouse(p, QEvent::MouseButtonRelease, RowCentre(p, 4));
    EXPECT_TRUE(got.empty());
    // A greyed command cannot be pressed.
    Mouse(p, QEvent::MouseMove, RowCentre(p, 3));
    // Hover reaches the greyed row 3, but a press there is ignored.
    EXPECT_EQ(p->m_nHover, 3);
    Mouse(p, QEvent::MouseButtonPress, RowCentre(p, 3), Qt::LeftButton);
    EXPECT_EQ(p->m_nPressed, 0);  // the first press's mark stays
    Mouse(p, QEvent::MouseButtonRelease, RowCentre(p, 3));
    EXPECT_TRUE(got.empty());
    // Press and release on the same command: closed first, then sent, deleted afterwards.
    Mouse(p, QEvent::MouseMove, RowCentre(p, 0));
    Mouse(p, QEvent::MouseButtonPress, RowCentre(p, 0), Qt::LeftButton);
    Mouse(p, QEvent::MouseButtonRelease, RowCentre(p, 0));
    EXPECT_EQ(got, std::vector<int>{32801});
    EXPECT_FALSE(openWhenSent);
    // The popup is hidden and dropped from level 0 before the command is sent; deleting it happens
    // later, which the QPointer detects.
    EXPECT_EQ(h.menu->Popup(0), nullptr);
    LKS_WAIT_TRUE_MS(p.isNull(), 2000);
}

TEST(ThemeMenu, SeparatorsAndBlankRowsNeverHover)
{
    MenuHost h;
    h.menu->ShowPopup(0, 0, 0);
    CBaseMenu* p = h.menu->Popup(0);
    Mouse(p, QEvent::MouseMove, RowCentre(p, 0));
    EXPECT_EQ(p->m_nHover, 0);
    Mouse(p, QEvent::MouseMove, RowCentre(p, 1));
    // Moving over the separator (row 1) and the blank row (2) leaves the hover on row 0.
    EXPECT_EQ(p->m_nHover, 0);
    Mouse(p, QEvent::MouseMove, RowCentre(p, 2));
    EXPECT_EQ(p->m_nHover, 0);
    // The hover row paints in index 1, the rest in the item fill.
    const QImage img = kittest::Grab(p);
    // Row 0, hovered, uses one fill and row 4 the plain item fill.
    EXPECT_EQ(Px(img, 6, RowCentre(p, 0).y()), Rgb(0xEDD4B2));
    EXPECT_EQ(Px(img, 6, RowCentre(p, 4).y()), Rgb(0xDCDCDC));
    // Outer ring: light left/top, dark right/bottom.
    EXPECT_EQ(Px(img, 0, 10), Rgb(0x808080));
    EXPECT_EQ(Px(img, p->width() - 1, 10), Rgb(0x404040));
}

TEST(ThemeMenu, SubMenuOpensAfter200msBesideItsRow)
{
    MenuHost h;
    h.menu->ShowPopup(0, 20, 30);
    CBaseMenu* p = h.menu->Popup(0);
    // Row 4 holds the nested sub-menu, which is still not open 100 ms after the move onto it.
    Mouse(p, QEvent::MouseMove, RowCentre(p, 4));
    QTest::qWait(100);
    EXPECT_EQ(h.menu->Popup(1), nullptr);
    LKS_WAIT_TRUE_MS(h.menu->Popup(1) != nullptr, 2000);
    const WinRect row = p->GetItemRect(4);
    // Level 1 opens at the popup origin (20,30) offset by the row's right less 2 and the row's
    // top.
    EXPECT_EQ(h.menu->Popup(1)->pos(), QPoint(20 + row.right - 2, 30 + row.top));
    EXPECT_EQ(h.menu->GetLevelMenu(1)->text, QStringLiteral("정렬"));
    // Moving to an ordinary item keeps the sub-menu; reopening level 0 replaces only level 0.
    Mouse(p, QEvent::MouseMove, RowCentre(p, 0));
    QTest::qWait(250);
    EXPECT_NE(h.menu->Popup(1), nullptr);
    CBaseMenu* sub = h.menu->Popup(1);
    h.menu->ShowPopup(0, 20, 30);
    // Reopening gives a new level-0 popup while level 1 stays the same widget.
    EXPECT_NE(h.menu->Popup(0), p);
    EXPECT_EQ(h.menu->Popup(1), sub);
}

TEST(ThemeMenu, ASecondMenuClosesTheFirstAndAnOutsideClickClosesAll)
{
    MenuHost h;
    auto* other = new CThemeMenu(&h.host);
    other->Attach(SampleMenu());
    other->SetSubMenuIndex(1);
    h.menu->ShowPopup(0, 0, 0);
    ASSERT_NE(h.menu->Popup(0), nullptr);
    other->ShowPopup(0, 50, 0);
    // Showing the second menu closed the first menu's popup.
    EXPECT_EQ(h.menu->Popup(0), nullptr);
    ASSERT_NE(other->Popup(0), nullptr);
    Mouse(&h.host, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
    Mouse(&h.host, QEvent::MouseButtonRelease, QPoint(5, 5));
    // The outside press and release close the popup asynchronously, hence the wait.
    LKS_WAIT_TRUE_MS(other->Popup(0) == nullptr, 2000);
}

TEST(ThemeMenu, CheckAndRadioRecords)
{
    MenuHost h;
    // Each record is first id, last id and a kind; FindItemProperty gives the index of the record
    // whose range holds the id, or -1.
    h.menu->m_itemProps = {{32801, 32801, 1}, {32810, 32811, 2}};
    EXPECT_EQ(h.menu->FindItemProperty(32801), 0);
    EXPECT_EQ(h.menu->FindItemProperty(32811), 1);
    EXPECT_EQ(h.menu->FindItemProperty(32820), -1);
    // 32801 falls under the kind 1 record and becomes checked.
    h.menu->ToggleItemCheck(32801);
    EXPECT_TRUE(h.menu->Menu().sub[0].sub[0].checked);
    // Under the kind 2 range 32810..32811, checking 32811 leaves 32810 unchecked.
    h.menu->ToggleItemCheck(32811);
    const auto& sort = h.menu->Menu().sub[0].sub[4].sub;
    EXPECT_FALSE(sort[0].checked);
    EXPECT_TRUE(sort[1].checked);
    h.menu->ToggleItemCheck(32820);  // no record: unchanged
    EXPECT_FALSE(h.menu->Menu().sub[1].sub[0].checked);
}

TEST(ThemeMenu, DialogMakesThemeMenusFromMenu132AndButtonsOpenThem)
{
    struct Hooks : kittest::RecordingHooks {
        // Builds the menu resource only for IDR_THEME_MENU and reports failure for any other id.
        bool LoadMenuResource(int id, QMenu* into) override
        {
            if (id != IDR_THEME_MENU)
                return false;
            QMenu* a = into->addMenu(QStringLiteral("내책장"));
            a->addAction(QStringLiteral("열기"))->setData(32801);
            into->addMenu(QStringLiteral("보기"))->addAction(QStringLiteral("크게"))->setData(32820);
            return true;
        }
    } hooks;
    SetKitHooks(&hooks);
    {
        CThemeDialog dlg(131);
        dlg.resize(300, 200);
        dlg.show();
        // Index 1 selects the second loaded sub-menu, whose first item is 32820. The theme menu
        // stays hidden, has no control id and is listed under THEME_MENU.
        auto* menu = qobject_cast<CThemeMenu*>(dlg.CreateThemeMenu(1, {}));
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->objectName(), "Menu0");
        EXPECT_FALSE(menu->isVisible());
        EXPECT_EQ(CtrlId(menu), -1);
        ASSERT_NE(menu->GetLevelMenu(0), nullptr);
        EXPECT_EQ(menu->GetLevelMenu(0)->sub.at(0).id, 32820);
        EXPECT_EQ(dlg.Controls(THEME_MENU).size(), 1u);

        CThemeButton btn(&dlg);
        btn.setGeometry(10, 20, 60, 24);
        btn.show();
        btn.m_pMenu = menu;
        // Pressing the button opens the menu at the button's bottom-left, (10, 20+24=44) in the
        // dialog, mapped to global.
        QTest::mousePress(&btn, Qt::LeftButton, {}, QPoint(5, 5));
        ASSERT_NE(menu->Popup(0), nullptr);
        EXPECT_EQ(menu->Popup(0)->pos(), dlg.mapToGlobal(QPoint(10, 44)));
        QTest::mouseRelease(&btn, Qt::LeftButton, {}, QPoint(5, 5));
        // Popups are closed inside the block, before the dialog and button are destroyed; the
        // hooks are unset after it.
        menu->CloseAllPopups();
    }
    SetKitHooks(nullptr);
}
