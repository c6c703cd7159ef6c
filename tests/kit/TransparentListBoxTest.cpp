#include <gtest/gtest.h>

#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include "KitTestUtil.h"
#include "common/controls/SkinMenu.h"
#include "common/controls/ThemeDraw.h"
#include "common/controls/TransparentListBox.h"

using namespace lks::kit;
using kittest::Px;
using kittest::Rgb;

namespace {

struct PaneHooks : kittest::RecordingHooks {
    int listKind = 2;
    bool renaming = false;
    int BookListCount(int list) const override { return list == 0 ? 120 : list * 10 + 1; }
    int DownloadedBookCount() const override { return 7; }
    int CurrentListKind() const override { return listKind; }
    bool ShelfRenaming() const override { return renaming; }
    void BookshelfWheel(int delta) override { calls.push_back(QString("wheel %1").arg(delta)); }
    bool LoadMenuResource(int id, QMenu* into) override
    {
        if (id != IDR_SHELF_MENU)
            return false;
        QMenu* sub = into->addMenu(QStringLiteral("책장"));
        sub->addAction(QStringLiteral("이름 바꾸기"))->setData(ID_SHELF_RENAME);
        sub->addAction(QStringLiteral("삭제"))->setData(ID_SHELF_DELETE);
        return true;
    }
};

// The shelf menu without a real pop-up: records where it opened and picks a command.
struct ShelfList : CTransparentListBox {
    int pick = ID_SHELF_DELETE;
    std::vector<QPoint> openedAt;
    int selectedWhenOpened = -2;
    int ExecMenu(CSkinMenu& menu, const QPoint& global) override
    {
        openedAt.push_back(mapFromGlobal(global));
        selectedWhenOpened = GetCurSel();
        EXPECT_EQ(menu.actions().size(), 2);
        // Every item's text fits its row with the 10-pixel indent on both sides, in the font it
        // is drawn in (at the old 70 pixels "이름 바꾸기" ran into the menu's edge).
        const QFontMetrics fm(
            MakeKitFont(QStringLiteral("맑은 고딕"), menu.m_nFontHeight, menu.m_bBold));
        menu.adjustSize();  // lays the rows out as the shown menu has them
        for (QAction* a : menu.actions())
            EXPECT_LE(10 + fm.horizontalAdvance(a->text()) + 10, menu.actionGeometry(a).width())
                << a->text().toStdString() << " in " << menu.m_nItemWidth;
        return pick;
    }
};

}  // namespace

TEST(TransparentListBox, RowAndBadgeGeometryTable)
{
    struct Case {
        int len;
        WinRect badge;
    };
    // Text rectangle of row 0 in a 180-wide list: (5, 8, 180, 30).
    for (const Case& c : {Case{1, {180 - 5 - 18, 6, 175, 23}}, Case{2, {180 - 10 - 18, 6, 175, 23}},
                          Case{3, {180 - 15 - 20, 6, 175, 23}}})
        EXPECT_EQ(CTransparentListBox::BadgeRect({5, 8, 180, 30}, c.len), c.badge) << c.len;
    PaneHooks hooks;
    SetKitHooks(&hooks);
    CTransparentListBox list;
    list.resize(180, 100);
    for (const char* s : {"전체", "다운로드", "대기"}) list.AddItem(QString::fromUtf8(s), 0, false);
    EXPECT_EQ(list.GetCurSel(), 2);  // adding selects the last row
    EXPECT_EQ(list.GetRowRect(1), (WinRect{0, 30, 180, 60}));
    EXPECT_EQ(list.RowAt(59), 1);
    EXPECT_EQ(list.RowAt(90), -1);
    list.m_nListKind = LIST_LIBRARY;
    EXPECT_EQ(list.BadgeText(2), "120");
    list.m_nListKind = LIST_DOWNLOADS;
    EXPECT_EQ(list.BadgeText(0), "7");
    EXPECT_EQ(list.BadgeText(1), "113");
    list.m_nListKind = LIST_SHELVES;
    EXPECT_EQ(list.BadgeText(1), "41");  // book list 3 + 1
    // Long texts end in "..." past 130 pixels; short ones are only trimmed.
    list.AddItem(QString(40, QChar(0xD55C)), 0, true);
    EXPECT_TRUE(list.ShownText(3).endsWith("..."));
    EXPECT_EQ(list.ShownText(0), QStringLiteral("전체"));
    // Rows put in or taken out before the selection move it with its row; the selected row
    // taken out leaves no selection.
    list.SetCurSel(1);
    list.InsertString(0, QStringLiteral("앞"));
    EXPECT_EQ(list.GetCurSel(), 2);
    EXPECT_EQ(list.GetText(2), QStringLiteral("다운로드"));
    list.DeleteString(0);
    EXPECT_EQ(list.GetCurSel(), 1);
    list.DeleteString(1);
    EXPECT_EQ(list.GetCurSel(), -1);
    EXPECT_EQ(list.GetText(1), QStringLiteral("대기"));
    SetKitHooks(nullptr);
}

TEST(TransparentListBox, SecondClickRenamesAndRightClickActsOnItsRow)
{
    PaneHooks hooks;
    SetKitHooks(&hooks);
    ShelfList list;
    list.resize(180, 150);
    list.m_nListKind = LIST_SHELVES;
    for (const char* s : {"소설", "만화", "잡지"}) list.AddItem(QString::fromUtf8(s), 0, false);
    list.show();
    QSignalSpy rename(&list, &CTransparentListBox::renameRequested);
    QSignalSpy commands(&list, &CTransparentListBox::menuCommand);
    QSignalSpy shelf(&list, &CTransparentListBox::shelfSelected);
    QTest::mouseClick(&list, Qt::LeftButton, {}, QPoint(20, 40));
    EXPECT_EQ(list.GetCurSel(), 1);
    EXPECT_EQ(rename.count(), 0);
    QTest::mouseClick(&list, Qt::LeftButton, {}, QPoint(20, 10));  // another shelf between
    QTest::mouseClick(&list, Qt::LeftButton, {}, QPoint(20, 40));
    EXPECT_EQ(rename.count(), 0);
    QTest::mouseClick(&list, Qt::LeftButton, {}, QPoint(20, 45));
    ASSERT_EQ(rename.count(), 1);
    EXPECT_EQ(rename.at(0).at(0).toInt(), 1);
    EXPECT_EQ(list.m_nLastClicked, -1);
    EXPECT_EQ(list.m_nRenameMark, 1);
    EXPECT_EQ(Px(kittest::Grab(&list), 100, 45), Rgb(0xF4F5F5));  // drawn blank once
    EXPECT_EQ(list.m_nRenameMark, -1);

    // Right click on row 2: it becomes the selection before the menu opens, and the command
    // carries that row.
    QTest::mouseClick(&list, Qt::RightButton, {}, QPoint(33, 75));
    EXPECT_EQ(list.selectedWhenOpened, 2);
    ASSERT_EQ(list.openedAt.size(), 1u);
    EXPECT_EQ(list.openedAt[0], QPoint(33, 90));
    ASSERT_EQ(shelf.count(), 1);
    EXPECT_EQ(shelf.at(0).at(0).toInt(), 2);
    ASSERT_EQ(commands.count(), 1);
    EXPECT_EQ(commands.at(0).at(0).toInt(), ID_SHELF_DELETE);
    EXPECT_EQ(commands.at(0).at(1).toInt(), 2);

    // Below the last shelf: the main window comes to the front and nothing changes.
    hooks.calls.clear();
    QTest::mouseClick(&list, Qt::LeftButton, {}, QPoint(20, 120));
    QTest::mouseClick(&list, Qt::RightButton, {}, QPoint(20, 120));
    EXPECT_EQ(list.GetCurSel(), 2);
    EXPECT_EQ(list.openedAt.size(), 1u);
    EXPECT_EQ(hooks.calls, std::vector<QString>{"front"});
    SetKitHooks(nullptr);
}

TEST(TransparentListBox, KeysAndWheel)
{
    PaneHooks hooks;
    SetKitHooks(&hooks);
    QWidget window;
    QSignalSpy closed(&window, &QObject::destroyed);
    CTransparentListBox list(&window);
    list.resize(180, 60);
    for (int i = 0; i < 5; ++i) list.AddItem(QString::number(i), 0, false);
    window.show();
    // Two rows fit: the added, selected last row is scrolled into view, next to a scroll bar.
    EXPECT_EQ(list.GetTopIndex(), 3);
    EXPECT_EQ(list.GetRowRect(4), (WinRect{0, 30, 180 - 12, 60}));
    list.setFocus();
    QTest::keyClick(&list, Qt::Key_Escape);
    QTest::keyClick(&list, Qt::Key_F4, Qt::AltModifier);
    EXPECT_TRUE(window.isVisible());
    QTest::keyClick(&list, Qt::Key_Up);
    EXPECT_EQ(list.GetCurSel(), 3);
    hooks.renaming = true;
    QTest::keyClick(&list, Qt::Key_Return);
    EXPECT_EQ(hooks.calls.back(), "front");
    // Wheel: the shelf list scrolls itself, the others pass it to the bookshelf view.
    auto wheel = [&](int delta) {
        QWheelEvent e(QPointF(5, 5), list.mapToGlobal(QPointF(5, 5)), {}, QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&list, &e);
    };
    wheel(-120);
    EXPECT_EQ(hooks.calls.back(), "wheel -120");
    list.m_nListKind = LIST_SHELVES;
    list.SetTopIndex(0);
    wheel(-120);
    EXPECT_EQ(list.GetTopIndex(), 1);
    wheel(120);
    EXPECT_EQ(list.GetTopIndex(), 0);
    SetKitHooks(nullptr);
}

TEST(TransparentListBox, PaintsSelectionBadgeAndRefresh)
{
    PaneHooks hooks;
    SetKitHooks(&hooks);
    CTransparentListBox list;
    list.resize(180, 90);
    list.AddItem(QStringLiteral("전체"), 0, false);
    list.AddItem(QStringLiteral("둘"), 0, true);
    QImage img = kittest::Grab(&list);
    EXPECT_EQ(Px(img, 2, 2), Rgb(0xCCD1D3));   // row 0 selected and highlighted
    EXPECT_EQ(Px(img, 2, 32), Rgb(0xF5F5F5));  // row 1
    EXPECT_EQ(Px(img, 2, 70), Rgb(0xF5F5F5));  // below the rows
    // Badge "120": three digits, (180 - 15 - 20, 6) to (175, 23).
    EXPECT_EQ(Px(img, 147, 20), Rgb(0xC0C0C0));
    EXPECT_EQ(Px(img, 143, 20), Rgb(0xCCD1D3));
    list.Refresh();
    img = kittest::Grab(&list);
    EXPECT_EQ(Px(img, 2, 2), Rgb(0xF5F5F5));
    SetKitHooks(nullptr);
}
