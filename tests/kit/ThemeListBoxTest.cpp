/*
 * Checks CThemeListBox and CThemeCombo. The list box tests cover row geometry and hit testing,
 * selection and wheel state kept per list, keyboard moves inside a dialog, and painted pixels. The
 * combo tests cover its size, drop-down placement and choosing by mouse and keyboard. Controls are
 * made with Create from a rect and an id, and filled with AddString. Notifications arrive through
 * themeCommand as the control id followed by a notification code. Paint checks grab the widget to
 * an image and compare single pixels.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include "KitTestUtil.h"
#include "TestSupport.h"
#include "common/controls/KitResources.h"
#include "common/controls/ThemeButton.h"
#include "common/controls/ThemeEdit.h"
#include "common/controls/ThemeListBox.h"

using namespace lks::kit;
using kittest::Px;
using kittest::Rgb;

namespace {

// Makes a visible tab-stop child list at r, 120 by 82 by default, with rows numbered items; the
// parent owns and deletes it.
CThemeListBox* MakeList(QWidget* parent, int id, int rows, const WinRect& r = {0, 0, 120, 82})
{
    auto* list = new CThemeListBox(parent);
    list->Create(WS_CHILD_VISIBLE_TABSTOP, r, parent, id);
    for (int i = 0; i < rows; ++i) list->AddString(QStringLiteral("항목 %1").arg(i));
    return list;
}

// Sends one wheel event at (10,10) with a vertical delta; 120 is one notch, so 240 is two notches
// in a single event.
void Wheel(QWidget* w, int delta)
{
    QWheelEvent e(QPointF(10, 10), w->mapToGlobal(QPointF(10, 10)), {}, QPoint(0, delta),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

}  // namespace

TEST(ThemeListBox, RowGeometryTable)
{
    QWidget host;
    // 82 high, border 1: 80 pixels of rows, five rows of 16.
    CThemeListBox* fits = MakeList(&host, 1, 5);
    EXPECT_TRUE(fits->RowsFit());
    // When every row fits, the rows area is the rect less its 1-pixel border: 1..119 across, 1..81
    // down.
    EXPECT_EQ(fits->RowsArea(), (WinRect{1, 1, 119, 81}));
    CThemeListBox* more = MakeList(&host, 2, 9);
    EXPECT_FALSE(more->RowsFit());
    EXPECT_EQ(more->RowsArea(), (WinRect{1, 1, 102, 81}));  // the scroll bar's 17 pixels
    // The inner scroll bar sits right of the shrunken rows area, 17 wide and the full 80 high: x
    // 102 to 119.
    EXPECT_EQ(FindChildById(more, IDC_LISTBOX_INNER)->geometry(), QRect(102, 1, 17, 80));
    struct Case {
        QPoint pt;
        int row;
    };
    // Rows are 16 high from y 1, so y 1..16 is row 0, y 17 is row 1 and y 80 is row 4. Y 81 is
    // below the rows area, x 0 is on the border and x 105 is on the scroll bar, and each of these
    // gives -1.
    for (const Case& c : {Case{{5, 1}, 0}, Case{{5, 16}, 0}, Case{{5, 17}, 1}, Case{{5, 80}, 4},
                          Case{{5, 81}, -1}, Case{{0, 5}, -1}, Case{{105, 5}, -1}})
        EXPECT_EQ(more->HitTest(c.pt), c.row) << c.pt.x() << "," << c.pt.y();
    // Row 1 spans y 17 to 33, with its sides inset two pixels inside the rows area: 1+2=3 and
    // 102-2=100.
    EXPECT_EQ(more->GetRowRect(1), (WinRect{3, 17, 100, 33}));
    // Nine rows are 0..8, so row 9 gives an empty rect.
    EXPECT_EQ(more->GetRowRect(9), WinRect{});
    // With row 2 at the top, y 1 hits row 2 and row 1 has scrolled out, so its rect is empty.
    more->SetTopIndex(2);
    EXPECT_EQ(more->HitTest({5, 1}), 2);
    EXPECT_EQ(more->GetRowRect(1), WinRect{});
}

TEST(ThemeListBox, SelectionAndWheelBelongToEachList)
{
    QWidget host;
    host.resize(300, 100);
    CThemeListBox* a = MakeList(&host, 11, 9);
    CThemeListBox* b = MakeList(&host, 12, 9, {150, 0, 270, 82});
    host.show();
    QSignalSpy aCmd(a, &CThemeListBox::themeCommand);
    // Y 20 lies in row 1 (17..32); selecting in a leaves b unselected.
    QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(10, 20));
    EXPECT_EQ(a->GetCurSel(), 1);
    EXPECT_EQ(b->GetCurSel(), -1);
    ASSERT_FALSE(aCmd.isEmpty());
    // The list's id comes first in themeCommand, then the code.
    EXPECT_EQ(aCmd.last().at(0).toInt(), 11);
    EXPECT_EQ(aCmd.last().at(1).toInt(), LBN_SELCHANGE);
    // A click below the rows changes nothing but still reports.
    aCmd.clear();
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(10, 40));
    // In b, y 40 lies in row 2 (33..48).
    EXPECT_EQ(b->GetCurSel(), 2);
    EXPECT_EQ(a->GetCurSel(), 1);
    QTest::mouseDClick(a, Qt::LeftButton, {}, QPoint(10, 40));
    bool dbl = false;
    // A double click sends several notices; the check only needs LBN_DBLCLK to be among them.
    for (const auto& args : aCmd) dbl |= args.at(1).toInt() == LBN_DBLCLK;
    EXPECT_TRUE(dbl);
    // Wheel: only single notches count; each list keeps its own position.
    Wheel(a, 240);
    Wheel(a, -240);
    EXPECT_EQ(a->GetTopIndex(), 0);
    Wheel(a, -120);
    Wheel(a, -120);
    EXPECT_EQ(a->GetTopIndex(), 2);
    // B's top moves from its own 0, apart from a's 2.
    Wheel(b, -120);
    EXPECT_EQ(b->GetTopIndex(), 1);
    Wheel(a, 120);
    EXPECT_EQ(a->GetTopIndex(), 1);
}

TEST(ThemeListBox, KeyboardMovesTheSelection)
{
    QDialog dlg;
    dlg.resize(200, 100);
    CThemeListBox* list = MakeList(&dlg, 5, 12);  // five rows a page
    auto* ok = new QPushButton("OK", &dlg);
    ok->setGeometry(130, 10, 50, 20);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
    QSignalSpy accepted(&dlg, &QDialog::accepted);
    QSignalSpy rejected(&dlg, &QDialog::rejected);
    QSignalSpy cmd(list, &CThemeListBox::themeCommand);
    dlg.show();
    list->setFocus();
    struct Step {
        Qt::Key key;
        int sel;
    };
    // Down with no selection picks row 0, and Up at row 0 stays put but still reports. PageDown
    // moves five rows, 0 to 5. End goes to row 11, the last of 12, and PageUp goes back five to 6.
    // Each key sends exactly one selection change.
    for (const Step& s : {Step{Qt::Key_Down, 0}, Step{Qt::Key_Down, 1}, Step{Qt::Key_Up, 0},
                          Step{Qt::Key_Up, 0}, Step{Qt::Key_PageDown, 5}, Step{Qt::Key_End, 11},
                          Step{Qt::Key_PageUp, 6}, Step{Qt::Key_Home, 0}}) {
        cmd.clear();
        QTest::keyClick(list, s.key);
        EXPECT_EQ(list->GetCurSel(), s.sel) << s.key;
        ASSERT_EQ(cmd.size(), 1);
        EXPECT_EQ(cmd.at(0).at(1).toInt(), LBN_SELCHANGE);
    }
    QTest::keyClick(list, Qt::Key_End);
    // With five rows a page and row 11 selected, the top becomes 7 so rows 7..11 show.
    EXPECT_EQ(list->GetTopIndex(), 7);
    // Enter and Esc are the dialog's in a plain list box.
    QTest::keyClick(list, Qt::Key_Return);
    // Return reaches the default button, which accepts the dialog.
    EXPECT_EQ(accepted.count(), 1);
    // Accepting hid the dialog, so it is shown and focused again before Escape.
    dlg.show();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_EQ(rejected.count(), 1);
}

TEST(ThemeListBox, PaintsStripesSelectionAndEmptyArea)
{
    QWidget host;
    CThemeListBox* list = MakeList(&host, 1, 4);
    list->SetCurSel(1);
    list->SetItemData(2, 1);
    const QImage img = kittest::Grab(list);
    // Each check is at x 4 and y 3 plus 16 per row, so it lands on a different row. Even rows, odd
    // rows and the selected row 1 each have their own fill.
    EXPECT_EQ(Px(img, 4, 3), Rgb(0xFFFFFF));     // row 0, even
    EXPECT_EQ(Px(img, 4, 19), Rgb(0xCC9933));    // row 1, selected
    EXPECT_EQ(Px(img, 4, 35), Rgb(0xFFFFFF));    // row 2, even
    EXPECT_EQ(Px(img, 4, 51), Rgb(0xFFE6D2));    // row 3, odd
    // Y 32 is the last line of row 1 (17..32), where the separator line is drawn over the
    // selection fill.
    EXPECT_EQ(Px(img, 4, 32), Rgb(0xC8C8C8));    // separator on row 1's last line
    // Four rows end at y 64, so y 70 shows the empty-area fill, which also fills the inset strip
    // at x 2.
    EXPECT_EQ(Px(img, 4, 70), Rgb(0xE1EAE7));    // past the last row
    EXPECT_EQ(Px(img, 2, 3), Rgb(0xE1EAE7));     // left inset strip
    EXPECT_EQ(Px(img, 0, 30), Rgb(0xA47B4E));    // border, light
    EXPECT_EQ(Px(img, 119, 30), Rgb(0xC8C3C0));  // border, dark
}

TEST(ThemeCombo, SizeAndDropDownRect)
{
    QWidget host;
    auto* combo = new CThemeCombo(&host);
    // A requested height of 200 gives a 20-pixel control, and the remaining 180 is kept as the
    // drop-down height.
    combo->Create(WS_CHILD_VISIBLE_TABSTOP | CBS_DROPDOWNLIST, {10, 10, 210, 210}, &host, 1014);
    EXPECT_EQ(combo->height(), 20);
    EXPECT_EQ(combo->m_nDropHeight, 180);
    // The drop-down-list style makes the inner edit read-only.
    EXPECT_TRUE(combo->Edit()->InnerEdit()->isReadOnly());
    // The button is 21 by 18 inside the 1-pixel border at the right of the 200-wide control,
    // starting at x 178.
    EXPECT_EQ(combo->Button()->geometry(), QRect(200 - 1 - 21, 1, 21, 18));
    struct Case {
        WinRect window;
        int drop, screen;
        WinRect want;
    };
    // Below the control 120+180=300 fits a 768 screen. From 720 it would not, so the list opens
    // above, from 520 to the control's top at 700. A drop height of 10 still gives a list from 120
    // to 169.
    for (const Case& c : {Case{{0, 100, 200, 120}, 180, 768, {0, 120, 200, 300}},
                          Case{{0, 700, 200, 720}, 180, 768, {0, 520, 200, 700}},
                          Case{{0, 100, 200, 120}, 10, 768, {0, 120, 200, 169}}})
        EXPECT_EQ(CThemeCombo::DropDownRect(c.window, 20, c.drop, c.screen), c.want);
}

TEST(ThemeCombo, ChoosingFromTheListAndTheKeyboard)
{
    QWidget host;
    host.resize(300, 100);
    auto* combo = new CThemeCombo(&host);
    combo->Create(WS_CHILD_VISIBLE_TABSTOP, {10, 10, 160, 110}, &host, 1014);
    for (const char* s : {"50%", "100%", "150%"}) combo->AddString(QString::fromUtf8(s));
    host.show();
    QSignalSpy cmd(combo, &CThemeCombo::themeCommand);
    QTest::mouseClick(combo->Button(), Qt::LeftButton, {}, QPoint(5, 5));
    // The list is not open right after the click on the button.
    EXPECT_FALSE(combo->IsListOpen());  // opens 50 ms later
    LKS_WAIT_TRUE_MS(combo->IsListOpen(), 2000);
    CThemeListBox* list = combo->List();
    EXPECT_EQ(list->geometry(), ToQRect(combo->DropDownRect()));
    // Y 22 (border 1, row 16, plus 5) is row 1, "100%". Choosing it closes the list, sets the text
    // and sends one selection change with id 1014.
    QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(10, 1 + 16 + 5));
    EXPECT_FALSE(combo->IsListOpen());
    EXPECT_EQ(combo->GetText(), "100%");
    ASSERT_EQ(cmd.size(), 1);
    EXPECT_EQ(cmd.at(0).at(0).toInt(), 1014);
    EXPECT_EQ(cmd.at(0).at(1).toInt(), CBN_SELCHANGE);

    // Keyboard: Esc closes without a choice, Enter takes the row, Up/Down step in the edit.
    cmd.clear();
    combo->ShowList();
    // Escape drops the move: the text stays and nothing is sent.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_FALSE(combo->IsListOpen());
    EXPECT_EQ(combo->GetText(), "100%");
    EXPECT_TRUE(cmd.isEmpty());
    combo->ShowList();
    // Home then Return takes row 0 and sends one change.
    QTest::keyClick(list, Qt::Key_Home);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(combo->GetText(), "50%");
    EXPECT_EQ(cmd.size(), 1);
    // Down in the edit steps to the next item without opening the list.
    QTest::keyClick(combo->Edit()->InnerEdit(), Qt::Key_Down);
    EXPECT_EQ(combo->GetText(), "100%");
    QTest::keyClick(combo->Edit()->InnerEdit(), Qt::Key_End);  // the edit's own key
    // Alt+Down opens the list; it is closed again so no popup outlives the test.
    QTest::keyClick(combo->Edit()->InnerEdit(), Qt::Key_Down, Qt::AltModifier);
    EXPECT_TRUE(combo->IsListOpen());
    combo->CloseList();
}
