/*
 * Checks CThemeListCtrl and its header CHeadCtrl. Covered are the item comparison behind sorting,
 * sorting by header double click, row and column hit tests, and status text fetched through the
 * kit hooks. Also covered are keyboard and mouse notices, in-place edit and button cells,
 * painting, merged header cells, creation from a dialog template, and horizontal scroll steps.
 * Most tests build a ListHost, which places the list at (10,10) with a 20-pixel header and
 * 17-pixel rows. Notices are collected from themeNotify as NMTHEMELIST records of code, row,
 * column and id.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <thread>

#include "KitTestUtil.h"
#include "TestSupport.h"
#include "common/controls/KitResources.h"
#include "common/controls/ThemeDialog.h"
#include "common/controls/ThemeListCtrl.h"

using namespace lks::kit;
using kittest::Px;
using kittest::Rgb;

namespace {

// A list pane in miniature: title, author, ..., status (10), key (11).
struct ListHost {
    QWidget host;
    CThemeListCtrl* list;
    // Twelve columns, of which only the first three are 100 wide and column 2 is right-aligned.
    // The others are zero wide, holding text without showing it. Column 11 takes each row's key,
    // and the item data is 1000 plus the row. The sort code is set to 3 so that header double
    // clicks sort.
    explicit ListHost(int rows = 0)
    {
        host.resize(420, 240);
        list = new CThemeListCtrl(&host);
        list->Create(WS_BORDER_LIST, {10, 10, 410, 230}, &host, 1010);
        const char* heads[] = {"번호", "제목", "저자"};
        for (int c = 0; c < 12; ++c)
            list->InsertColumn(c, c < 3 ? QString::fromUtf8(heads[c]) : QString::number(c),
                               c == 2 ? LVCFMT_RIGHT : LVCFMT_LEFT, c < 3 ? 100 : 0);
        for (int r = 0; r < rows; ++r) {
            list->InsertItem(r, QString::number(r));
            list->SetItemText(r, 1, QStringLiteral("책 %1").arg(QChar(0xAC00 + r * 7)));
            list->SetItemText(r, 11, QStringLiteral("key%1").arg(r));
            list->SetItemData(r, 1000 + r);
        }
        list->m_header.m_nSortCode = 3;
        host.show();
    }
    // Double clicks the header at y 5; x 50 falls in column 0 and x 150 in column 1.
    void DoubleClickHeader(int x)
    {
        QTest::mouseDClick(&list->m_header, Qt::LeftButton, {}, QPoint(x, 5));
    }
};

}  // namespace

TEST(ThemeListCtrl, CompareTable)
{
    struct Case {
        const char* a;
        const char* b;
        bool less;
    };
    // Integers compare as numbers; anything else as CP949 bytes.
    for (const Case& c : {Case{"9", "10", true}, Case{" 10 ", "9", false}, Case{"010", "9", true},
                          Case{"1a", "1", false}, Case{"-3", "2", true}, Case{"abc", "abd", true},
                          Case{"Z", "가", true},      // ASCII before Hangul
                          Case{"갂", "가", true},     // 0x8141 before 0xB0A1, unlike Unicode
                          Case{"가", "나", true}, Case{"10", "9x", true}, Case{"", "0", true},
                          // Outside CP949 a character is "?" (0x3F), which is below "@".
                          Case{"ก", "@", true}, Case{"가ก", "가@", true}, Case{"😀", "@", true},
                          Case{"가😀나", "가@", true}}) {
        const QString a = QString::fromUtf8(c.a), b = QString::fromUtf8(c.b);
        // For these pairs sort code 4 gives 1 exactly when a is less, code 3 exactly when it is
        // not, and code 0 always gives 0.
        EXPECT_EQ(CHeadCtrl::CompareItems(a, b, 4), c.less ? 1 : 0) << c.a << " vs " << c.b;
        EXPECT_EQ(CHeadCtrl::CompareItems(a, b, 3), c.less ? 0 : 1) << c.a << " vs " << c.b;
        EXPECT_EQ(CHeadCtrl::CompareItems(a, b, 0), 0);
    }
    int v = 0;
    // Surrounding spaces are accepted and the value is written out.
    EXPECT_TRUE(CHeadCtrl::IsPlainInteger(QStringLiteral(" 10 "), &v));
    EXPECT_EQ(v, 10);
    // Rejected: a leading zero, a trailing letter, a plus sign, the empty string, a value beyond
    // int's range and an inner space.
    for (const char* no : {"010", "1a", "+5", "", "99999999999", "1 2"})
        EXPECT_FALSE(CHeadCtrl::IsPlainInteger(QString::fromUtf8(no))) << no;
}

TEST(ThemeListCtrl, HeaderSortMovesWholeRowsAndToggles)
{
    ListHost h;
    // Two equal "9"s show the tie order: ascending keeps row 1 before row 3.
    const char* nums[] = {"10", "9", "100", "9"};
    for (int r = 0; r < 4; ++r) {
        h.list->InsertItem(r, QString::fromUtf8(nums[r]));
        h.list->SetItemText(r, 11, QStringLiteral("key%1").arg(r));
        h.list->SetItemData(r, r);
    }
    // Row 2 is selected before the sort, and no row is selected after it.
    h.list->SetSelectedItem(2);
    QSignalSpy sorted(h.list, &CThemeListCtrl::rowsSorted);
    h.DoubleClickHeader(50);  // column 0, ascending
    ASSERT_EQ(sorted.count(), 1);
    // rowsSorted carries the column and true for ascending.
    EXPECT_EQ(sorted.at(0), (QVariantList{0, true}));
    auto column = [&](int c) {
        QStringList out;
        for (int r = 0; r < h.list->GetItemCount(); ++r) out << h.list->GetItemText(r, c);
        return out;
    };
    EXPECT_EQ(column(0), QStringList({"9", "9", "10", "100"}));
    // The hidden key column and the item data move with their rows: row 2 now holds "10", whose
    // data was 0.
    EXPECT_EQ(column(11), QStringList({"key1", "key3", "key0", "key2"}));
    EXPECT_EQ(h.list->GetItemData(2), 0);
    EXPECT_EQ(h.list->GetSelectedItem(), -1);
    // The code stays 3 after an ascending sort; a second double click on the same column sorts
    // descending and leaves code 4.
    EXPECT_EQ(h.list->m_header.m_nSortCode, 3);
    h.DoubleClickHeader(50);  // same column: descending
    EXPECT_EQ(column(0), QStringList({"100", "10", "9", "9"}));
    EXPECT_EQ(column(11).at(0), "key2");
    EXPECT_EQ(h.list->m_header.m_nSortCode, 4);
    // Switching to column 1 sorts ascending again and resets the code to 3.
    h.DoubleClickHeader(150);  // another column starts ascending again
    EXPECT_EQ(h.list->m_header.m_nSortColumn, 1);
    EXPECT_EQ(h.list->m_header.m_nSortCode, 3);
    // Sort code 0 ignores the double click.
    h.list->m_header.m_nSortCode = 0;
    const QStringList before = column(11);
    h.DoubleClickHeader(50);
    EXPECT_EQ(column(11), before);
}

TEST(ThemeListCtrl, GeometryTable)
{
    ListHost h(30);
    // Column edges add up the widths: three of 100 end at 300, and the zero-wide columns add
    // nothing.
    EXPECT_EQ(h.list->ColumnEdges().at(3), 300);
    EXPECT_EQ(h.list->RowHeight(), 17);
    EXPECT_EQ(h.list->HeaderHeight(), 20);
    struct Case {
        int y, row;
    };
    // Rows start below the 20-pixel header: y 20..36 is row 0 and y 37 is row 1. Row 29 starts at
    // 20+29*17=513, and 530 is past the 30 rows.
    for (const Case& c : {Case{0, -1}, Case{19, -1}, Case{20, 0}, Case{36, 0}, Case{37, 1},
                          Case{20 + 29 * 17, 29}, Case{20 + 30 * 17, -1}})
        EXPECT_EQ(h.list->HitTestRow(c.y), c.row) << c.y;
    struct XCase {
        int x, column;
    };
    // X 300 is the right edge of the last visible column and already outside it.
    for (const XCase& c :
         {XCase{-1, -1}, XCase{0, 0}, XCase{99, 0}, XCase{100, 1}, XCase{299, 2}, XCase{300, -1}})
        EXPECT_EQ(h.list->HitTestColumn(c.x), c.column) << c.x;
    // ColumnAt counts x 100 as still in column 0, where HitTestColumn already gives column 1.
    EXPECT_EQ(h.list->m_header.ColumnAt(100), 0);  // the header's sum reaches x
    EXPECT_EQ(h.list->m_header.ColumnAt(101), 1);
    h.list->SetListFont();
    // The list font makes rows 22 high, so y 25 is row 0 (20..41).
    EXPECT_EQ(h.list->RowHeight(), 22);
    EXPECT_EQ(h.list->HitTestRow(25), 0);
    // Out-of-range indexes are refused.
    EXPECT_FALSE(h.list->SetItemText(-1, 0, "x"));
    EXPECT_FALSE(h.list->SetItemText(30, 0, "x"));
    // There are 12 columns, 0..11, so column 12 is refused.
    EXPECT_FALSE(h.list->SetItemText(0, 12, "x"));
    EXPECT_FALSE(h.list->DeleteItem(30));
    EXPECT_EQ(h.list->GetItemText(99, 0), QString());
    // EditCell and SetSelectedItem on a missing row do nothing, and the selection stays -1.
    h.list->EditCell(99, 0);
    h.list->SetSelectedItem(99);
    EXPECT_EQ(h.list->GetSelectedItem(), -1);
}

TEST(ThemeListCtrl, StatusComesFromTheKeyedBookOnTheGuiThread)
{
    // Records each asked key with whether the call ran on the GUI thread. key1 reports
    // downloading, key2 downloaded and every other key -1.
    struct Hooks : kittest::RecordingHooks {
        std::vector<std::pair<QString, bool>> asked;
        int BookDownloadState(const QString& key) const override
        {
            // The override is const, so recording needs a const_cast.
            const_cast<Hooks*>(this)->asked.push_back(
                {key, QThread::currentThread() == qApp->thread()});
            return key == "key1" ? BOOK_DOWNLOADING : key == "key2" ? BOOK_DOWNLOADED : -1;
        }
    } hooks;
    SetKitHooks(&hooks);
    ListHost h(4);
    // Text set on row 3 first shows that a -1 state leaves the status column as it was.
    h.list->SetItemText(3, 10, QStringLiteral("old"));
    h.list->SetDownloadStatus("key1");
    h.list->SetDownloadStatus("key3");     // known row, no such book: unchanged
    h.list->SetDownloadStatus("missing");  // no row: nothing asked
    EXPECT_EQ(h.list->GetItemText(1, 10), QStringLiteral("다운로드중..."));
    EXPECT_EQ(h.list->GetItemText(3, 10), QStringLiteral("old"));
    // Called from a worker, the update is deferred. The text is still empty right after join and
    // appears only once the GUI thread's event loop runs.
    std::thread worker([&] { h.list->SetDownloadStatus("key2"); });
    worker.join();
    EXPECT_EQ(h.list->GetItemText(2, 10), QString());  // not touched from the worker
    LKS_WAIT_TRUE_MS(h.list->GetItemText(2, 10) == QStringLiteral("완료"), 2000);
    // Three asks, for key1, key3 and key2; "missing" matched no row and asked nothing. Every ask
    // ran on the GUI thread.
    ASSERT_EQ(hooks.asked.size(), 3u);
    for (const auto& a : hooks.asked) EXPECT_TRUE(a.second) << a.first.toStdString();
    EXPECT_EQ(CThemeListCtrl::StatusText(BOOK_WAITING), QStringLiteral("대기"));
    // The hooks object is local, so it is unset before it goes out of scope.
    SetKitHooks(nullptr);
}

TEST(ThemeListCtrl, KeyboardMovesTheSelectionAndKeepsEnter)
{
    QDialog dlg;
    dlg.resize(300, 200);
    auto* list = new CThemeListCtrl(&dlg);
    // A 105-pixel list: the 20-pixel header plus five rows of 17.
    list->setGeometry(0, 0, 300, 20 + 5 * 17);  // five rows a page
    list->InsertColumn(0, "n", LVCFMT_LEFT, 100);
    for (int r = 0; r < 20; ++r) list->InsertItem(r, QString::number(r));
    auto* ok = new QPushButton("OK", &dlg);
    ok->setGeometry(200, 150, 50, 20);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
    QSignalSpy accepted(&dlg, &QDialog::accepted);
    QSignalSpy rejected(&dlg, &QDialog::rejected);
    dlg.show();
    list->setFocus();
    struct Step {
        Qt::Key key;
        int sel;
    };
    // PageDown moves to the last row of the page, 0 to 4, then a page on to 8. PageUp from 19
    // moves to 15, and Up at row 0 stays.
    for (const Step& s : {Step{Qt::Key_Down, 0}, Step{Qt::Key_Down, 1}, Step{Qt::Key_Up, 0},
                          Step{Qt::Key_Up, 0}, Step{Qt::Key_PageDown, 4}, Step{Qt::Key_PageDown, 8},
                          Step{Qt::Key_End, 19}, Step{Qt::Key_PageUp, 15}, Step{Qt::Key_Home, 0}}) {
        QTest::keyClick(list, s.key);
        EXPECT_EQ(list->GetSelectedItem(), s.sel) << s.key;
    }
    QTest::keyClick(list, Qt::Key_End);
    // With 20 rows and five a page, selecting row 19 scrolls the top to 15.
    EXPECT_EQ(list->GetTopIndex(), 15);  // the selection scrolled into view
    QTest::keyClick(list, Qt::Key_Return);
    // Return is kept by the list, so the default button is not clicked.
    EXPECT_EQ(accepted.count(), 0);
    QTest::keyClick(list, Qt::Key_Escape);  // Esc is the dialog's, as in a plain list
    EXPECT_EQ(rejected.count(), 1);
}

TEST(ThemeListCtrl, ClicksNotifyAndRightClickStoresThePoint)
{
    ListHost h(3);
    std::vector<NMTHEMELIST> got;  // the theme codes only
    QObject::connect(h.list, &CThemeListCtrl::themeNotify, [&](const NMTHEMELIST& nm) {
        if (nm.code >= NM_THEMELIST_BUTTONCLICK)
            got.push_back(nm);
    });
    // Viewport coordinates start below the header, so y 22 is row 1 (17..33) and x 150 is column
    // 1.
    QTest::mouseClick(h.list->viewport(), Qt::LeftButton, {}, QPoint(150, 17 + 5));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, NM_THEMELIST_CLICK);
    EXPECT_EQ(got[0].row, 1);
    EXPECT_EQ(got[0].column, 1);
    EXPECT_EQ(got[0].id, 1010);
    EXPECT_EQ(h.list->GetSelectedItem(), 1);
    // A header click at x 250 reports column 2 with row -1.
    QTest::mouseClick(&h.list->m_header, Qt::LeftButton, {}, QPoint(250, 5));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].code, NM_THEMELIST_HEADERCLICK);
    EXPECT_EQ(got[1].row, -1);
    EXPECT_EQ(got[1].column, 2);
    // A right click on empty space below the rows still stores the point.
    QTest::mouseClick(h.list->viewport(), Qt::RightButton, {}, QPoint(40, 150));
    // The point is stored in host coordinates: list origin (10,10), plus the 20-pixel header above
    // the viewport, plus the click (40,150).
    EXPECT_EQ(h.list->m_ptClick, QPoint(10 + 40, 10 + 20 + 150));
}

TEST(ThemeListCtrl, RowNoticesForTheParent)
{
    ListHost h(3);
    std::vector<NMTHEMELIST> got;
    QObject::connect(h.list, &CThemeListCtrl::themeNotify,
                     [&](const NMTHEMELIST& nm) { got.push_back(nm); });
    // Returns the code and row pairs collected so far and clears them, so each check sees only the
    // latest events.
    auto codes = [&] {
        std::vector<std::pair<int, int>> out;  // code, row
        for (const NMTHEMELIST& nm : got) out.push_back({nm.code, nm.row});
        got.clear();
        return out;
    };
    using V = std::vector<std::pair<int, int>>;
    QWidget* vp = h.list->viewport();
    // Builds single mouse events so the exact order of presses, releases, double clicks and moves
    // can be given.
    auto send = [vp](QEvent::Type type, QPoint pt, Qt::MouseButton b, Qt::MouseButtons held) {
        QMouseEvent ev(type, QPointF(pt), QPointF(vp->mapToGlobal(pt)), b, held, Qt::NoModifier);
        QApplication::sendEvent(vp, &ev);
    };
    // A click selects (once: the same row again changes nothing) and is a click.
    QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(150, 17 + 5));
    ASSERT_FALSE(got.empty());
    // The first notice is the selection change, with the selected state as its newState.
    EXPECT_EQ(got[0].newState, unsigned(LVIS_SELECTED));
    EXPECT_EQ(codes(), (V{{LVN_ITEMCHANGED, 1}, {NM_THEMELIST_CLICK, 1}}));
    // Clicking the already selected row only reports the click.
    QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(150, 17 + 5));
    EXPECT_EQ(codes(), (V{{NM_THEMELIST_CLICK, 1}}));
    // Double clicks, on a row and below the rows.
    send(QEvent::MouseButtonPress, {50, 40}, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {50, 40}, Qt::LeftButton, Qt::NoButton);
    send(QEvent::MouseButtonDblClick, {50, 40}, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {50, 40}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(codes(), (V{{LVN_ITEMCHANGED, 2}, {NM_THEMELIST_CLICK, 2}, {NM_DBLCLK, 2}}));
    // A double click below the three rows reports row -1 and leaves row 2 selected.
    send(QEvent::MouseButtonDblClick, {50, 150}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(codes(), (V{{NM_DBLCLK, -1}}));
    EXPECT_EQ(h.list->GetSelectedItem(), 2);
    // Right clicks: a row is selected first; empty space keeps the selection.
    QTest::mouseClick(vp, Qt::RightButton, {}, QPoint(50, 5));
    EXPECT_EQ(codes(), (V{{LVN_ITEMCHANGED, 0}, {NM_RCLICK, 0}}));
    QTest::mouseClick(vp, Qt::RightButton, {}, QPoint(50, 150));
    EXPECT_EQ(codes(), (V{{NM_RCLICK, -1}}));
    EXPECT_EQ(h.list->GetSelectedItem(), 0);
    // A press that moves past the drag distance begins a drag, once, and is no click.
    send(QEvent::MouseButtonPress, {50, 17 + 5}, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, {51, 17 + 6}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(codes(), (V{{LVN_ITEMCHANGED, 1}}));
    send(QEvent::MouseMove, {50, 17 + 40}, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, {50, 17 + 60}, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {50, 17 + 60}, Qt::LeftButton, Qt::NoButton);
    // The larger moves begin one drag only, and the release sends no click.
    EXPECT_EQ(codes(), (V{{LVN_BEGINDRAG, 1}}));
    // Keys: an arrow is a selection change; Enter tells the selected row.
    h.list->setFocus();
    // Down from row 1 selects row 2, and Return then reports NM_RETURN on it.
    QTest::keyClick(h.list, Qt::Key_Down);
    QTest::keyClick(h.list, Qt::Key_Return);
    EXPECT_EQ(codes(), (V{{LVN_ITEMCHANGED, 2}, {NM_RETURN, 2}}));
    // Setting the selection from the program tells nothing.
    h.list->SetSelectedItem(0);
    EXPECT_TRUE(got.empty());
}

TEST(ThemeListCtrl, EditAndButtonCells)
{
    ListHost h(3);
    // As the checks below show, kind 1 makes column 1 editable and kind 3 makes column 0 a button;
    // kind 2 takes an option list separated by newlines.
    h.list->SetColumnKind(1, 1);
    h.list->SetColumnKind(2, 2, QStringLiteral(" 하나 \n둘\n셋"));
    h.list->SetColumnKind(0, 3);
    // Each part is trimmed, and a trailing newline gives an empty last option.
    EXPECT_EQ(CThemeListCtrl::ComboOptions(QStringLiteral(" 하나 \n둘\n")),
              QStringList({"하나", "둘", ""}));
    std::vector<NMTHEMELIST> got;
    QObject::connect(h.list, &CThemeListCtrl::themeNotify,
                     [&](const NMTHEMELIST& nm) { got.push_back(nm); });
    h.list->EditCell(0, 1);
    ASSERT_TRUE(h.list->EditBox()->isVisible());
    // The edit box covers cell (0,1) in viewport coordinates: x 100, row 0, 100 by 17.
    EXPECT_EQ(h.list->EditBox()->geometry(), QRect(100, 0, 100, 17));
    h.list->EditBox()->setText(QStringLiteral("새 제목"));
    // Return commits the edit. The box hides, the text is stored, one LVN_ITEMCHANGED_EDIT is sent
    // and the edit row goes back to -1.
    QTest::keyClick(h.list->EditBox(), Qt::Key_Return);
    EXPECT_FALSE(h.list->EditBox()->isVisible());
    EXPECT_EQ(h.list->GetItemText(0, 1), QStringLiteral("새 제목"));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, LVN_ITEMCHANGED_EDIT);
    EXPECT_EQ(h.list->m_nEditRow, -1);
    // A button cell: press and release on it.
    got.clear();
    // Y 38 is row 2 (34..50) and x 50 is in column 0, the button column.
    QTest::mouseClick(h.list->viewport(), Qt::LeftButton, {}, QPoint(50, 17 * 2 + 4));
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().code, NM_THEMELIST_BUTTONCLICK);
    EXPECT_EQ(got.back().row, 2);
    EXPECT_EQ(got.back().column, 0);
}

TEST(ThemeListCtrl, PaintsRowsHeaderAndSelection)
{
    ListHost h(4);
    h.list->SetSelectedItem(1);
    const QImage img = kittest::Grab(h.list);
    // The middle of row 0 in list coordinates: the 20-pixel header plus 8. Adding 17 per row, +51
    // is row 3, and +80 is below the four rows, which end at 88.
    const int y0 = 20 + 8;
    EXPECT_EQ(Px(img, 350, y0), Rgb(0xFFFFFF));       // even row
    EXPECT_EQ(Px(img, 350, y0 + 17), Rgb(0xCC9933));  // selected
    EXPECT_EQ(Px(img, 350, y0 + 51), Rgb(0xFFE6D2));  // odd row
    EXPECT_EQ(Px(img, 350, y0 + 80), Rgb(0xDBD5CA));  // below the rows
    // Header cell fill at (5,10) and its frame colour at x 0.
    EXPECT_EQ(Px(img, 5, 10), Rgb(0x1A0C00));         // header cell
    EXPECT_EQ(Px(img, 0, 10), Rgb(0x6E3E1C));         // its frame
}

TEST(ThemeListCtrl, MultiRowHeaderCoversMergedCells)
{
    ListHost h(1);
    h.list->m_header.SetRowCount(2);
    h.list->m_header.SetCell(0, 1, QStringLiteral("책"), 0, 1);
    h.list->m_header.SetCell(1, 1, QStringLiteral("제목"));
    h.list->m_header.SetCell(0, 0, QStringLiteral("번호"), 1, 0);
    // After the merges, the covered cells (0,2) and (1,0) both hold 2 << 16 in info.
    EXPECT_EQ(h.list->m_header.Cell(0, 2)->info, 2u << 16);
    EXPECT_EQ(h.list->m_header.Cell(1, 0)->info, 2u << 16);
    // Two header rows of 20 make the header 40 high.
    EXPECT_EQ(h.list->m_header.height(), 40);
    const QImage img = kittest::Grab(&h.list->m_header);
    // No frame line between columns 1 and 2 in the merged top row; one in the bottom row.
    EXPECT_EQ(Px(img, 199, 2), Rgb(0x1A0C00));
    EXPECT_EQ(Px(img, 199, 22), Rgb(0x6E3E1C));
}

TEST(ThemeListCtrl, DialogMakesTheListInPlaceOfTheTemplate)
{
    CThemeDialog dlg(131);
    // One SysListView32 entry with id 1020; CreateThemeControl makes a CThemeListCtrl in its place
    // and writes its type.
    dlg.BuildFromTemplate({{1020, "SysListView32", 0x50010000, {5, 5, 200, 100}, {}, {}}});
    int type = 0;
    auto* list = qobject_cast<CThemeListCtrl*>(dlg.CreateThemeControl(1020, {}, &type));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(type, THEME_LISTCTRL);
    // The template rect is left, top, right, bottom, so the list is 195 by 95 at (5,5).
    EXPECT_EQ(list->geometry(), QRect(5, 5, 195, 95));
    EXPECT_EQ(CtrlId(list), 1020);
    EXPECT_EQ(list->objectName(), "ListCtrl0");
}

// An arrow of the horizontal scroll bar moves the columns by a share of the view (the view's
// width over the columns it shows plus one), never by a single pixel.
TEST(ThemeListCtrl, HorizontalArrowStepsByAShareOfTheView)
{
    struct Case {
        int width;    // of the list
        int columns;  // of 150 pixels each
    };
    // For a 400-wide list the viewport is at most 400. It shows ceil(vw/150) columns, 3 for any
    // width from 301 to 400, so the step is vw/4, about 100.
    for (const Case& c : {Case{400, 12}, Case{700, 11}, Case{300, 20}}) {
        QWidget host;
        host.resize(c.width + 20, 200);
        auto* list = new CThemeListCtrl(&host);
        list->Create(WS_BORDER_LIST, {0, 0, c.width, 200}, &host, 1015);
        for (int col = 0; col < c.columns; ++col)
            list->InsertColumn(col, QString::number(col), LVCFMT_LEFT, 150);
        list->InsertItem(0, QStringLiteral("0"));
        host.show();
        // Events are processed so the layout sets the scroll range before it is read.
        QApplication::processEvents();
        QScrollBar* bar = list->horizontalScrollBar();
        ASSERT_GT(bar->maximum(), 0) << c.width;
        const int vw = list->viewport()->width();
        // A partly visible column counts as shown. The step is at least 2, and these widths keep
        // it at 20 or more.
        const int shown = (vw + 149) / 150;
        EXPECT_EQ(bar->singleStep(), std::max(2, vw / (shown + 1))) << c.width;
        EXPECT_GE(bar->singleStep(), 20) << c.width;
        // One arrow step from 0 lands exactly on the single step.
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        EXPECT_EQ(bar->value(), bar->singleStep()) << c.width;
    }
}
