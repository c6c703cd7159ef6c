/*
 * Tests building a theme dialog from a control template and swapping its controls one at a time
 * for theme controls, then its borders, dragging, anchor layout, OK and Cancel, painting and child
 * dialogs. ChooseThemeControl maps a window class name and style to a THEME_ kind, and
 * ThemeCtrlStyle gives the style the new control gets. BuildFromTemplate creates plain controls
 * from SampleTemplate, and CreateThemeControl then replaces one by id, names it and reports its
 * kind. Tests that depend on real geometry show the dialog and wait for it to be exposed before
 * sending mouse events or reading sizes.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QSignalSpy>
#include <QTest>

#include "KitTestUtil.h"
#include "TestSupport.h"
#include "common/controls/KitResources.h"
#include "common/controls/ThemeButton.h"
#include "common/controls/ThemeCheck.h"
#include "common/controls/ThemeDialog.h"
#include "common/controls/ThemeListBox.h"
#include "common/controls/ThemeEdit.h"
#include "common/controls/ThemeProgress.h"
#include "common/controls/ThemeStatic.h"

using namespace lks::kit;

TEST(ThemeDialogChoice, ClassAndStyleTable)
{
    struct Case {
        const char* cls;
        quint32 style;
        int want;
    };
    // Class names must match exactly, so a lower-case button gives THEME_NONE. Only the auto check
    // box and owner draw become checks and only the auto radio becomes a radio; plain check box,
    // radio and three-state styles become buttons.
    for (const Case& c : {
             Case{"Button", BS_GROUPBOX, THEME_GROUP},
             Case{"Button", BS_AUTOCHECKBOX, THEME_CHECK},
             Case{"Button", BS_OWNERDRAW, THEME_CHECK},
             Case{"Button", BS_AUTORADIOBUTTON, THEME_RADIO},
             Case{"Button", BS_CHECKBOX, THEME_BUTTON},
             Case{"Button", BS_RADIOBUTTON, THEME_BUTTON},
             Case{"Button", BS_3STATE, THEME_BUTTON},
             Case{"Button", 0, THEME_BUTTON},
             Case{"Static", SS_BLACKFRAME, THEME_PICTURE},
             Case{"Static", SS_ENHMETAFILE, THEME_PICTURE},
             Case{"Static", 0, THEME_STATIC},
             Case{"Edit", ES_PASSWORD, THEME_EDIT},
             Case{"ListBox", 0, THEME_LISTBOX},
             Case{"ComboBox", 0, THEME_COMBO},
             Case{"msctls_progress32", 0, THEME_PROGRESS},
             Case{"msctls_trackbar32", 0, THEME_SLIDER},
             Case{"SysListView32", 0, THEME_LISTCTRL},
             Case{"SysTreeView32", 0, THEME_NONE},
             Case{"button", 0, THEME_NONE},
         }) {
        EXPECT_EQ(ChooseThemeControl(QString::fromLatin1(c.cls), c.style), c.want)
            << c.cls << " " << c.style;
    }
    // The low bits of the given style survive for the check (BS_AUTOCHECKBOX is 3) and for the
    // password edit, but not for a button made from BS_CHECKBOX; the list control gets one fixed
    // value whatever style it is given.
    EXPECT_EQ(ThemeCtrlStyle(THEME_CHECK, BS_AUTOCHECKBOX), 0x50010003u);
    EXPECT_EQ(ThemeCtrlStyle(THEME_BUTTON, BS_CHECKBOX), 0x50010000u);
    EXPECT_EQ(ThemeCtrlStyle(THEME_LISTCTRL, 0x1234), 0x50810000u);
    EXPECT_EQ(ThemeCtrlStyle(THEME_EDIT, ES_PASSWORD), 0x50010020u);
}

namespace {

// Eight template controls: three plain buttons, a check, a tree with no theme kind, a combo with
// three items, a password edit and a progress bar; each rectangle is left, top, right, bottom.
std::vector<ST_TEMPLATE_CTRL> SampleTemplate()
{
    return {
        {1001, "Button", WS_VISIBLE, {10, 10, 80, 30}, "첫째", {}},
        {1002, "Button", WS_VISIBLE, {10, 40, 80, 60}, "둘째", {}},
        {1003, "Button", WS_VISIBLE, {10, 70, 80, 90}, "셋째", {}},
        {1004, "Button", WS_VISIBLE | BS_AUTOCHECKBOX, {90, 10, 180, 30}, "체크", {}},
        {1005, "SysTreeView32", WS_VISIBLE, {90, 40, 180, 90}, "", {}},
        {1006, "ComboBox", WS_VISIBLE, {190, 10, 280, 30}, "", {"하나", "둘", "셋"}},
        {1007, "Edit", WS_VISIBLE | ES_PASSWORD, {190, 40, 280, 60}, "", {}},
        {1008, "msctls_progress32", WS_VISIBLE, {190, 70, 280, 80}, "", {}},
    };
}

}  // namespace

TEST(ThemeDialog, ReplacesTemplateControlsAndNamesThem)
{
    CThemeDialog dlg(131);
    dlg.resize(300, 120);
    dlg.BuildFromTemplate(SampleTemplate());
    int type = -1;
    // Without a name a button is named by its place among the dialog's buttons, Btn0 and Btn2; a
    // given name is used instead, and that button still takes place 1.
    QWidget* b0 = dlg.CreateThemeControl(1001, {}, &type);
    EXPECT_EQ(type, THEME_BUTTON);
    QWidget* named = dlg.CreateThemeControl(1002, QStringLiteral("Ok"), &type);
    QWidget* b2 = dlg.CreateThemeControl(1003, {}, &type);
    ASSERT_TRUE(b0 && named && b2);
    EXPECT_EQ(static_cast<CThemeButton*>(b0)->m_strName, "Btn0");
    EXPECT_EQ(static_cast<CThemeButton*>(named)->m_strName, "Ok");
    EXPECT_EQ(static_cast<CThemeButton*>(b2)->m_strName, "Btn2");
    EXPECT_EQ(static_cast<CThemeButton*>(b0)->m_strCaption, "첫째");
    // The template rectangle (10, 10, 80, 30) becomes a 70 x 20 geometry at (10, 10).
    EXPECT_EQ(b0->geometry(), QRect(10, 10, 70, 20));
    EXPECT_EQ(CtrlId(b0), 1001);
    EXPECT_EQ(FindChildById(&dlg, 1001), b0);  // the template control is gone

    QWidget* check = dlg.CreateThemeControl(1004, {}, &type);
    EXPECT_EQ(type, THEME_CHECK);
    EXPECT_NE(qobject_cast<CThemeCheck*>(check), nullptr);

    QWidget* edit = dlg.CreateThemeControl(1007, {}, &type);
    EXPECT_EQ(type, THEME_EDIT);
    ASSERT_NE(qobject_cast<CThemeEdit*>(edit), nullptr);
    EXPECT_EQ(static_cast<CThemeEdit*>(edit)->InnerEdit()->echoMode(), QLineEdit::Password);

    EXPECT_NE(qobject_cast<CThemeProgress*>(dlg.CreateThemeControl(1008, {}, &type)), nullptr);
    // Only the three buttons count as THEME_BUTTON; the check made from a Button template does
    // not.
    EXPECT_EQ(dlg.Controls(THEME_BUTTON).size(), 3u);
}

TEST(ThemeDialog, UnknownClassAndMissingIdGiveNullAndLeaveTheTemplate)
{
    CThemeDialog dlg(131);
    dlg.BuildFromTemplate(SampleTemplate());
    int type = -1;
    // The tree view has no theme kind, so nothing is made and its template control stays visible.
    EXPECT_EQ(dlg.CreateThemeControl(1005, {}, &type), nullptr);
    EXPECT_EQ(type, THEME_NONE);
    ASSERT_NE(FindChildById(&dlg, 1005), nullptr);
    EXPECT_TRUE(FindChildById(&dlg, 1005)->isVisibleTo(&dlg));
    type = -1;
    // An id absent from the template also reports THEME_NONE.
    EXPECT_EQ(dlg.CreateThemeControl(4242, {}, &type), nullptr);
    EXPECT_EQ(type, THEME_NONE);
}

TEST(ThemeDialog, ComboTemplateStaysHiddenBehindItsThemeControl)
{
    CThemeDialog dlg(131);
    dlg.BuildFromTemplate(SampleTemplate());
    QWidget* tmpl = FindChildById(&dlg, 1006);
    int type = 0;
    // Unlike the other kinds, the combo keeps its template control, hidden, and that control still
    // answers to id 1006; its items are copied into the theme combo's list.
    auto* combo = qobject_cast<CThemeCombo*>(dlg.CreateThemeControl(1006, {}, &type));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(type, THEME_COMBO);
    EXPECT_EQ(FindChildById(&dlg, 1006), tmpl);
    EXPECT_FALSE(tmpl->isVisibleTo(&dlg));
    ASSERT_EQ(combo->List()->GetCount(), 3);
    EXPECT_EQ(combo->List()->GetText(2), QStringLiteral("셋"));
    // Combos are named Combo plus their index, as buttons are named Btn plus theirs.
    EXPECT_EQ(combo->objectName(), "Combo0");
    EXPECT_EQ(combo->geometry(), QRect(190, 10, 90, 20));
}

TEST(ThemeDialog, BorderHitTestAndCursors)
{
    struct Case {
        int x, y, want;
    };
    for (const Case& c : {Case{3, 3, 5}, Case{10, 3, 2}, Case{197, 3, 6}, Case{3, 97, 7},
                          Case{200, 100, 8}, Case{3, 50, 1}, Case{195, 50, 3}, Case{50, 95, 4},
                          Case{50, 50, 0}, Case{7, 7, 5}, Case{8, 8, 0}}) {
        // Border 7 on a 200 x 100 dialog, where (7, 7) is still the corner and (8, 8) is inside.
        // Codes read off these cases: 1 left, 2 top, 3 right, 4 bottom, 5 top-left, 6 top-right, 7
        // bottom-left, 8 bottom-right, 0 inside.
        EXPECT_EQ(HitTestBorder(c.x, c.y, 7, 200, 100), c.want) << c.x << "," << c.y;
    }
    EXPECT_EQ(ResizeCursorShape(1), Qt::SizeHorCursor);
    EXPECT_EQ(ResizeCursorShape(4), Qt::SizeVerCursor);
    EXPECT_EQ(ResizeCursorShape(8), Qt::SizeFDiagCursor);
    EXPECT_EQ(ResizeCursorShape(6), Qt::SizeBDiagCursor);
    EXPECT_EQ(ResizeCursorShape(0), Qt::ArrowCursor);
}

TEST(ThemeDialog, DragAnywhereOnlyOutsideTheBorderZones)
{
    CThemeDialog dlg(214);
    dlg.resize(200, 100);
    dlg.m_bDragAnywhere = 1;
    dlg.show();
    QSignalSpy drags(&dlg, &CThemeDialog::dragRequested);
    // (3, 3) lies in the top-left border zone, so even with drag-anywhere set it asks for no drag,
    // while (50, 50) does.
    QTest::mouseClick(&dlg, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(drags.count(), 0);
    QTest::mouseClick(&dlg, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(drags.count(), 1);
}

TEST(ThemeDialog, AnchorLayoutSkipsTinySizesAndRepaintsPanes)
{
    kittest::ScopedHooks hooks;
    CThemeDialog dlg(131);
    dlg.resize(300, 120);
    dlg.BuildFromTemplate(SampleTemplate());
    auto* b = static_cast<CThemeButton*>(dlg.CreateThemeControl(1001, {}, nullptr));
    auto* fixed = static_cast<CThemeButton*>(dlg.CreateThemeControl(1002, {}, nullptr));
    // The anchor is left, top, right, bottom; a right far beyond any width lays the button out to
    // the dialog's full width, 300 at the first show.
    b->m_nAnchor = {0, 0, 10000000, 40};
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_EQ(b->geometry(), QRect(0, 0, 300, 40));  // laid out to the full width
    // Calls recorded during the first show are dropped so that only the later resizes are checked.
    hooks.hooks.calls.clear();
    // A width of 7 counts as too small: the layout keeps the old geometry and no hook runs.
    dlg.resize(7, 300);
    EXPECT_EQ(b->geometry(), QRect(0, 0, 300, 40));
    EXPECT_TRUE(hooks.hooks.calls.empty());
    dlg.resize(200, 100);
    EXPECT_EQ(b->geometry(), QRect(0, 0, 200, 40));
    // The button with no anchor keeps its template geometry.
    EXPECT_EQ(fixed->geometry(), QRect(10, 40, 70, 20));
    ASSERT_GE(hooks.hooks.calls.size(), 2u);
    EXPECT_EQ(hooks.hooks.calls[0], "left");
    EXPECT_EQ(hooks.hooks.calls[1], "right 22");
}

TEST(ThemeDialog, OkAndCancelNotifyTheParentWithTheTemplateId)
{
    QWidget parent;
    auto* dlg = new CThemeDialog(214, &parent);
    QSignalSpy ok(dlg, &CThemeDialog::themeOk);
    QSignalSpy cancel(dlg, &CThemeDialog::themeCancel);
    int resultWhenNotified = -1;
    // Records whether the dialog is still visible at the moment themeOk arrives.
    QObject::connect(dlg, &CThemeDialog::themeOk, [&] { resultWhenNotified = dlg->isVisible(); });
    dlg->show();
    dlg->accept();
    ASSERT_EQ(ok.count(), 1);
    // The signal carries the template id, 214.
    EXPECT_EQ(ok.at(0).at(0).toInt(), 214);
    EXPECT_EQ(resultWhenNotified, 1);  // before the dialog ends
    dlg->show();
    dlg->reject();
    ASSERT_EQ(cancel.count(), 1);

    // A dialog with no parent sends no themeOk when accepted.
    CThemeDialog orphan(215);
    QSignalSpy none(&orphan, &CThemeDialog::themeOk);
    orphan.accept();
    EXPECT_EQ(none.count(), 0);
}

TEST(ThemeDialog, PaintsBackgroundColourAndTitle)
{
    CThemeDialog dlg(214);
    dlg.resize(200, 60);
    // 0x00FF00 is green in either byte order, so it reads back unchanged.
    dlg.m_crBack = 0x00FF00;
    const QImage plain = kittest::Grab(&dlg);
    EXPECT_EQ(kittest::Px(plain, 100, 40), 0x00FF00u);
    dlg.m_strTitle = QStringLiteral("WWWW");
    // 0x0000FF reads as red, by the same blue-green-red order as the busy bar colours; the scan
    // looks for a reddish pixel in the title band, from x 27 up to the title's right edge at 170.
    dlg.m_crTitle = 0x0000FF;
    dlg.m_crTitleShadow = kKeyColor;
    dlg.m_nTitleRight = 170;
    const QImage titled = kittest::Grab(&dlg);
    bool red = false;
    for (int y = 8; y < 24 && !red; ++y)
        for (int x = 27; x < 170 && !red; ++x)
            red = qRed(titled.pixel(x, y)) > 200 && qGreen(titled.pixel(x, y)) < 120;
    EXPECT_TRUE(red);
}

TEST(ThemeDialog, BorderResizeIsClampedToTheLimits)
{
    CThemeDialog dlg(131);
    dlg.m_bResizable = 1;
    dlg.setGeometry(100, 100, 200, 100);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    const QPoint origin = dlg.geometry().topLeft();
    auto send = [&](QEvent::Type t, QPoint local, QPoint global) {
        // Builds each mouse event by hand, with the left button held except on release, and sends
        // it straight to the dialog.
        QMouseEvent e(t, local, global, Qt::LeftButton,
                      t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, {});
        QApplication::sendEvent(&dlg, &e);
    };
    // Bottom-right corner dragged up and left past the minimum.
    send(QEvent::MouseButtonPress, {198, 98}, origin + QPoint(198, 98));
    // Pressing at (198, 98) on a 200 x 100 dialog hits the bottom-right corner, code 8.
    EXPECT_EQ(dlg.m_nHitCode, 8);
    send(QEvent::MouseMove, {20, 20}, origin + QPoint(20, 20));
    send(QEvent::MouseButtonRelease, {20, 20}, origin + QPoint(20, 20));
    // Dragging the corner to (20, 20) would make it 20 x 20; the dialog stops at 50 x 50.
    EXPECT_EQ(dlg.size(), QSize(50, 50));
    // The release ends tracking and clears the hit code.
    EXPECT_EQ(dlg.m_nHitCode, 0);

    // Without the resizable flag a border press does nothing.
    dlg.m_bResizable = 0;
    // (48, 48) is in the bottom-right border of the dialog, now 50 x 50, yet with resizing off the
    // release changes nothing.
    send(QEvent::MouseButtonPress, {48, 48}, origin + QPoint(48, 48));
    send(QEvent::MouseButtonRelease, {10, 10}, origin + QPoint(10, 10));
    EXPECT_EQ(dlg.size(), QSize(50, 50));
}

TEST(ThemeDialog, ChildDialogsFollowTheirAnchorsOnMoveAndSize)
{
    CThemeDialog dlg(131);
    dlg.setGeometry(100, 100, 400, 300);
    auto* child = new CThemeDialog(132, &dlg);
    // Positive values count from the parent's left and top, negative from its right and bottom: in
    // 400 x 300 the child spans (10, 20) to (390, 280), 380 x 260.
    child->m_nAnchor = {10, 20, -10, -20};  // negative: from the right and bottom
    dlg.AddChildDialog(child);
    EXPECT_EQ(child->m_bChild, 1);
    // Although it was added as a child, it stays a top-level window, so its geometry is in screen
    // coordinates, hence mapToGlobal below.
    EXPECT_TRUE(child->isWindow());
    dlg.show();
    child->show();
    dlg.RecalcLayout();
    EXPECT_EQ(child->geometry(), QRect(dlg.mapToGlobal(QPoint(10, 20)), QSize(380, 260)));
    dlg.resize(500, 400);
    // After the resize to 500 x 400 the child should become 480 x 360; the update may come through
    // events, so the test waits up to 2 seconds.
    LKS_WAIT_TRUE_MS(child->geometry().size() == QSize(480, 360), 2000);
    dlg.move(150, 120);
    LKS_WAIT_TRUE_MS(child->geometry().topLeft() == dlg.mapToGlobal(QPoint(10, 20)), 2000);
}
