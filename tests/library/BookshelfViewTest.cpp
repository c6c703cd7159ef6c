// The bookshelf driven as a user would: a 450-book library in pages of 200, the pager, sorting,
// searching, keys, the book menu, download strips, reading progress and drops onto shelves.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "LibraryFixture.h"
#include "TestSupport.h"
#include "common/controls/KitResources.h"
#include "common/controls/Pics.h"
#include "platform/MessageBox.h"
#include "viewer/core/ViewerIds.h"
#include "viewer/windows/CoverCache.h"
#include "viewer/windows/DragDropPictureDlg.h"
#include "viewer/windows/LayoutRightDlg.h"
#include "viewer/windows/RefreshDlg.h"
#include "viewer/windows/ThumbnailView.h"
#include "viewer/windows/TransparentBook.h"
#include "viewer/windows/TransparentStatic.h"

using namespace lks::viewer;
using lkstest::SShelfRig;

namespace {

QString Key(int i)
{
    return MakeBookKey(1000 + i, 1);
}

int SelectedTiles(const SShelfRig& rig)
{
    int n = 0;
    for (int i = 0; i < kTilePoolSize; ++i) n += rig.tiles[i].m_bSelected ? 1 : 0;
    return n;
}

// Sends a mouse event with the left button held to w at a screen point.
void SendMouse(QWidget* w, QEvent::Type type, const QPoint& global, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent ev(type, QPointF(w->mapFromGlobal(global)), QPointF(global), button, buttons,
                   Qt::NoModifier);
    QApplication::sendEvent(w, &ev);
}

class Bookshelf : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig.host.MakeBooks(450);
        rig.pane->resize(1832, 900);  // the view is 1810 wide: nine tiles a row
        QApplication::processEvents();
        rig.View()->SetSortMode(SORT_TITLE);
        rig.View()->RecalButtonPos(false);
    }
    CThumbnailView* view() { return rig.View(); }
    CTransparentStatic& tile(int i) { return rig.tiles[i]; }

    SShelfRig rig;
};

}  // namespace

TEST_F(Bookshelf, PagesOf200WithAThreeButtonPager)
{
    EXPECT_EQ(view()->ListCount(), 450);
    EXPECT_EQ(view()->PageCount(), 3);
    EXPECT_EQ(view()->PageKeys().size(), 200);
    EXPECT_EQ(view()->TilesPerRow(), 9);
    EXPECT_EQ(view()->RowCount(), 23);
    EXPECT_EQ(tile(0).pos(), QPoint(14, 24));
    EXPECT_EQ(tile(9).pos(), QPoint(14, 295));
    EXPECT_EQ(tile(0).TitleText(), QStringLiteral("책 0000"));

    CRefreshDlg* pager = rig.pane->m_pRefreshDlg;
    ASSERT_TRUE(pager->isVisible());
    EXPECT_EQ(pager->geometry(), QRect(1832 - 81 - 20, 4, 81, 25));
    EXPECT_TRUE(pager->PageButton(2)->isVisible());
    EXPECT_FALSE(pager->PageButton(3)->isVisible());
    EXPECT_EQ(rig.host.m_strPageLabel, QStringLiteral("1/3"));

    // A selected book on page 1 must not select anything on page 3.
    QTest::mouseClick(tile(5).Book(), Qt::LeftButton, {}, QPoint(70, 90));
    EXPECT_EQ(rig.host.m_strSelectedKey, Key(5));
    QTest::mouseClick(pager->PageButton(2), Qt::LeftButton);
    EXPECT_EQ(view()->ShownPage(), 2);
    EXPECT_EQ(view()->PageKeys().size(), 50);
    EXPECT_EQ(view()->PageKeys().front(), Key(400));
    EXPECT_TRUE(tile(49).isVisible());
    EXPECT_FALSE(tile(50).isVisible());
    EXPECT_EQ(SelectedTiles(rig), 0);
    EXPECT_TRUE(rig.host.m_strSelectedKey.isEmpty());
    EXPECT_EQ(rig.host.m_strPageLabel, QStringLiteral("3/3"));
    EXPECT_TRUE(pager->PageButton(2)->isDown());
    EXPECT_FALSE(pager->PageButton(0)->isDown());

    // The shown page's button does nothing; page 1 again has no selection left over.
    QTest::mouseClick(pager->PageButton(2), Qt::LeftButton);
    EXPECT_EQ(view()->ShownPage(), 2);
    QTest::mouseClick(pager->PageButton(0), Qt::LeftButton);
    EXPECT_EQ(view()->PageKeys().front(), Key(0));
    EXPECT_EQ(SelectedTiles(rig), 0);
}

TEST_F(Bookshelf, APageChangeShowsTheListsAsTheyAreNow)
{
    // A page change takes its books from the order the last layout made; a list or a
    // download.xml changed since then shows on the new page all the same.
    const auto keys = [](int from, int to) {
        QStringList out;
        for (int i = from; i < to; ++i) out << Key(i);
        return out;
    };
    struct SCase {
        const char* what;
        int list;
        std::function<void(lkstest::CRecordingHost&)> change;
        int expectedCount;
        QString expectedFirst;
        QString expectedFirstTitle = {};  // the first row's title, when given
    };
    const SCase cases[] = {
        {"a book of the first page left the list", 0,
         [](lkstest::CRecordingHost& h) { h.m_library[0].erase(Key(10)); }, 200, Key(201)},
        {"more books were downloaded", 1,
         [&keys](lkstest::CRecordingHost& h) { h.MarkDownloaded(keys(250, 450)); }, 200, Key(200)},
        // download.xml keeps the case before's books: all 450 are downloaded.
        {"a downloaded book's record changed", 1,
         [](lkstest::CRecordingHost& h) { h.m_library[0][Key(200)].prdNm = "새 제목"; }, 200,
         Key(200), QStringLiteral("새 제목")},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        rig.host.MakeBooks(450);
        rig.host.m_nShownList = c.list;
        rig.host.MarkDownloaded(keys(0, 250));
        view()->ResetPages();
        view()->RecalButtonPos(false);
        c.change(rig.host);
        view()->ShowPage(1);
        EXPECT_EQ(view()->PageKeys().size(), c.expectedCount);
        EXPECT_EQ(view()->PageKeys().value(0), c.expectedFirst);
        if (!c.expectedFirstTitle.isEmpty()) {
            ASSERT_FALSE(rig.host.m_arrRows.empty());
            EXPECT_EQ(rig.host.m_arrRows[0].texts[0], c.expectedFirstTitle);
        }
    }
}

// The list shrinks under the shown page (a search, a delete, a refresh): the next layout shows
// the list's last page, not an empty one past its end.
TEST_F(Bookshelf, AListThatShrankUnderThePageShowsItsLastPage)
{
    const struct {
        int left;
        int page;
        int shown;
        QString label;
    } cases[] = {{250, 1, 50, QStringLiteral("2/2")},
                 {201, 1, 1, QStringLiteral("2/2")},
                 {150, 0, 150, QString()},
                 {0, 0, 0, QString()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.left);
        rig.host.MakeBooks(450);
        view()->ResetPages();
        view()->RecalButtonPos(false);
        view()->ShowPage(2);
        ASSERT_EQ(view()->ShownPage(), 2);
        for (int i = c.left; i < 450; ++i) rig.host.m_library[0].erase(Key(i));
        view()->RecalButtonPos(false);
        EXPECT_EQ(view()->ListCount(), c.left);
        EXPECT_EQ(view()->ShownPage(), c.page);
        EXPECT_EQ(view()->PageKeys().size(), c.shown);
        if (c.shown > 0)
            EXPECT_EQ(view()->PageKeys().front(), Key(c.page * 200));
        EXPECT_EQ(tile(0).isVisible(), c.shown > 0);
        EXPECT_EQ(rig.host.m_strPageLabel, c.label);
    }
}

// The scroll bar is set again after a rebuild unless the columns counted at sign-in no longer
// fit the view and the library has books for all of them.
TEST_F(Bookshelf, ScrollBarsKeepToTheColumnsCountedAtSignIn)
{
    const struct {
        int books;
        bool recount;  // the columns counted again at the narrow width
        bool kept;
    } cases[] = {{450, false, true}, {5, false, false}, {450, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.books << (c.recount ? " recounted" : ""));
        rig.host.MakeBooks(c.books);
        rig.pane->resize(1832, 900);
        QApplication::processEvents();
        view()->RecalButtonPos(false);
        view()->RecalColumnCount();
        ASSERT_EQ(view()->m_nColumnCount, ColumnCount(view()->viewport()->width()));
        ASSERT_GT(view()->m_nColumnCount, 5);
        rig.pane->resize(922, 900);
        QApplication::processEvents();
        if (c.recount)
            view()->RecalColumnCount();
        QScrollBar* bar = view()->verticalScrollBar();
        bar->setRange(0, 7);
        view()->RecalScrollBars();
        EXPECT_EQ(bar->maximum() == 7, c.kept) << bar->maximum();
    }
}

TEST_F(Bookshelf, MorePagesThanButtonsStillPage)
{
    rig.host.MakeBooks(10450);  // 53 pages, 50 buttons
    view()->RecalButtonPos(false);
    CRefreshDlg* pager = rig.pane->m_pRefreshDlg;
    EXPECT_EQ(view()->PageCount(), 53);
    EXPECT_EQ(pager->geometry().size(), QSize(270, 160));
    QTest::mouseClick(pager->PageButton(49), Qt::LeftButton);
    EXPECT_EQ(view()->ShownPage(), 49);
    // The buttons now stand for pages 4 to 53: the last page is reachable.
    EXPECT_EQ(pager->FirstPage(), 3);
    EXPECT_EQ(pager->PageButton(49)->m_strCaption, QStringLiteral("53"));
    QTest::mouseClick(pager->PageButton(49), Qt::LeftButton);
    EXPECT_EQ(view()->ShownPage(), 52);
    EXPECT_EQ(view()->PageKeys().size(), 50);
    EXPECT_EQ(rig.host.m_strPageLabel, QStringLiteral("53/53"));
}

TEST_F(Bookshelf, SortsByEachKey)
{
    // Make two books read recently, in download.xml.
    rig.host.MarkDownloaded({Key(30)});
    {
        DownloadInfoMap map = rig.host.ReadDownloadInfo();
        map[Key(31)] = {QStringLiteral("20250101000000"), QStringLiteral("20250301000000"), 1, {}};
        map[Key(32)] = {QStringLiteral("20241201000000"), QStringLiteral("20241201000000"), 1, {}};
        WriteDownloadInfoXml(DownloadXmlPath(rig.host.m_strRoot + QStringLiteral("/Myebook")), map);
    }
    struct Case {
        int mode;
        QString first, second;
    };
    const Case cases[] = {
        {SORT_TITLE, Key(0), Key(1)},
        {SORT_AUTHOR, Key(0), Key(105)},       // "Kim" (ASCII) first; "Kim_105" < "Kim_7"
        {SORT_GENRE, Key(0), Key(100)},        // ebPrdTp 0 first; "0_100" < "0_4"
        {SORT_RECENT_BUY, Key(83), Key(419)},  // 20241228, ties by reverse index text
        {SORT_RECENT_READ, Key(31), Key(30)},  // March before January; unread last
        {SORT_DOWNLOAD, Key(0), Key(1)},       // never downloaded "0000..." first
    };
    for (const Case& c : cases) {
        view()->SetSortMode(c.mode);
        view()->RecalButtonPos(false);
        ASSERT_GE(view()->PageKeys().size(), 2);
        EXPECT_EQ(view()->PageKeys()[0], c.first) << c.mode;
        EXPECT_EQ(view()->PageKeys()[1], c.second) << c.mode;
    }
    // The stored option picks the mode the next start shows.
    EXPECT_EQ(SortModeFromOption(QStringLiteral("2")), SORT_TITLE);
    EXPECT_EQ(SortModeFromOption(QStringLiteral("3")), SORT_AUTHOR);
    EXPECT_EQ(SortModeFromOption(QStringLiteral("1")), SORT_RECENT_BUY);
    EXPECT_EQ(SortModeFromOption(QStringLiteral("0")), SORT_RECENT_READ);
    // Anything else changes nothing (-1): the button keeps its label, the view its order.
    for (const char* other : {"junk", "4", "-1", "", "02", "1x"})
        EXPECT_EQ(SortModeFromOption(QString::fromLatin1(other)), -1) << other;
    EXPECT_EQ(SortOptionOfMode(SORT_DOWNLOAD), QString());
    EXPECT_EQ(SortOptionOfMode(SORT_AUTHOR), QStringLiteral("3"));
}

TEST_F(Bookshelf, SelectionFollowsTheBookThroughASort)
{
    QTest::mouseClick(tile(1).Book(), Qt::LeftButton, {}, QPoint(70, 90));
    ASSERT_TRUE(tile(1).m_bSelected);
    view()->SetSortMode(SORT_AUTHOR);
    view()->RecalButtonPos(false);
    const int pos = view()->PageKeys().indexOf(Key(1));
    ASSERT_EQ(pos, 142);  // after 65 by "Kim" and 77 by "저자 0"
    EXPECT_TRUE(tile(pos).m_bSelected);
    EXPECT_FALSE(tile(1).m_bSelected);
    EXPECT_EQ(SelectedTiles(rig), 1);
    EXPECT_EQ(view()->KeyPosition(), pos);
}

TEST_F(Bookshelf, SearchFiltersAndClearingRestores)
{
    QTest::mouseClick(rig.pane->m_pRefreshDlg->PageButton(1), Qt::LeftButton);
    view()->SetSearch(true, QStringLiteral("KIM"));
    view()->RecalButtonPos(false);
    EXPECT_EQ(view()->ListCount(), 65);  // every seventh book
    EXPECT_EQ(view()->ShownPage(), 0);
    EXPECT_FALSE(rig.pane->m_pRefreshDlg->isVisible());
    EXPECT_TRUE(rig.host.m_strPageLabel.isEmpty());
    EXPECT_EQ(tile(1).WriterText(), QStringLiteral("Kim"));
    EXPECT_FALSE(tile(65).isVisible());
    EXPECT_EQ(rig.host.m_arrRows.size(), 65u);

    view()->SetSearch(true, QStringLiteral("0449"));
    view()->RecalButtonPos(false);
    ASSERT_EQ(view()->PageKeys(), QStringList{Key(449)});

    view()->SetSearch(false, QString());
    view()->RecalButtonPos(false);
    EXPECT_EQ(view()->ListCount(), 450);
    EXPECT_TRUE(rig.pane->m_pRefreshDlg->isVisible());
    EXPECT_EQ(view()->PageKeys().size(), 200);
}

TEST_F(Bookshelf, KeysMoveAcrossRowsAndPages)
{
    QWidget* pane = rig.pane;
    QTest::mouseClick(tile(0).Book(), Qt::LeftButton, {}, QPoint(70, 90));
    QTest::keyClick(pane, Qt::Key_Right);
    EXPECT_EQ(rig.host.m_strSelectedKey, Key(1));
    QTest::keyClick(pane, Qt::Key_Down);
    EXPECT_EQ(rig.host.m_strSelectedKey, Key(10));
    QTest::keyClick(pane, Qt::Key_PageDown);
    EXPECT_EQ(rig.host.m_strSelectedKey, Key(37));
    EXPECT_EQ(SelectedTiles(rig), 1);
    // Rows further down scroll into sight.
    for (int i = 0; i < 6; ++i) QTest::keyClick(pane, Qt::Key_Down);
    EXPECT_EQ(rig.host.m_strSelectedKey, Key(91));
    EXPECT_GT(view()->VScrollPos(), 0);
    QTest::keyClick(pane, Qt::Key_End);
    EXPECT_EQ(rig.host.m_strSelectedKey, Key(199));
    EXPECT_TRUE(view()->viewport()->rect().intersects(tile(199).geometry()));
    QTest::keyClick(pane, Qt::Key_Right);  // passes on at the last tile
    EXPECT_EQ(rig.host.m_strSelectedKey, Key(199));
    QTest::keyClick(pane, Qt::Key_Home);
    EXPECT_EQ(rig.host.m_strSelectedKey, Key(0));
    EXPECT_EQ(view()->VScrollPos(), 0);
    QTest::keyClick(pane, Qt::Key_Up);  // nothing above the first row
    EXPECT_EQ(rig.host.m_strSelectedKey, Key(0));

    // On the last page, the keys walk its 50 books and stop at its end.
    QTest::mouseClick(rig.pane->m_pRefreshDlg->PageButton(2), Qt::LeftButton);
    QTest::mouseClick(tile(45).Book(), Qt::LeftButton, {}, QPoint(70, 90));
    QTest::keyClick(pane, Qt::Key_Down);
    EXPECT_EQ(rig.host.m_strSelectedKey, Key(445));
    QTest::keyClick(pane, Qt::Key_Left);
    EXPECT_EQ(rig.host.m_strSelectedKey, Key(444));
    QTest::keyClick(pane, Qt::Key_PageUp);
    EXPECT_EQ(rig.host.m_strSelectedKey, Key(417));

    // Enter downloads a book that is not on disk; Delete leaves it.
    QTest::keyClick(pane, Qt::Key_Return);
    QTest::keyClick(pane, Qt::Key_Delete);
    EXPECT_EQ(rig.host.m_arrDownloaded, std::vector<QString>{Key(417)});
    EXPECT_TRUE(rig.host.m_arrDeleted.empty());
    // Enter on a hover button does it first, once for that key press as the press goes on to
    // the pane; the next press does it again.
    view()->EnterFromButton();
    QTest::keyClick(pane, Qt::Key_Return);
    EXPECT_EQ(rig.host.m_arrDownloaded, (std::vector<QString>{Key(417), Key(417)}));
    QCoreApplication::processEvents();
    QTest::keyClick(pane, Qt::Key_Return);
    EXPECT_EQ(rig.host.m_arrDownloaded.size(), 3u);
}

TEST_F(Bookshelf, BookMenuOffersWhatTheBookAllows)
{
    rig.host.MarkDownloaded({Key(2)});
    view()->RecalButtonPos(false);
    QStringList seen;
    int chooseIndex = 0;
    QObject::connect(view(), &CThumbnailView::menuShown, view(), [&](QMenu* menu) {
        seen.clear();
        for (QAction* a : menu->actions()) seen << a->text();
        QTimer::singleShot(0, menu, [menu, &chooseIndex] {
            menu->setActiveAction(menu->actions().value(chooseIndex));
            QTest::keyClick(menu, Qt::Key_Return);
        });
    });

    // Not downloaded, whole library: "다운로드" and the no-open-after-download mark.
    QTest::mouseClick(tile(1).Book(), Qt::RightButton, {}, QPoint(70, 90));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("다운로드"), QStringLiteral("리뷰쓰기")}));
    EXPECT_TRUE(rig.host.m_bNoOpenAfterDownload);
    EXPECT_EQ(rig.host.m_strSelectedKey, Key(1));
    ASSERT_EQ(rig.host.m_arrCommands, std::vector<int>{ID_BOOK_DOWNLOAD});

    // Downloaded: delete and review.
    chooseIndex = 0;
    QTest::mouseClick(tile(2).Book(), Qt::RightButton, {}, QPoint(70, 90));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("삭제"), QStringLiteral("리뷰쓰기")}));
    EXPECT_EQ(rig.host.m_arrCommands.back(), ID_BOOK_REMOVE);

    // A shelf is shown: all three, and no mark.
    rig.host.m_bNoOpenAfterDownload = false;
    rig.host.m_nKind = 2;
    chooseIndex = 2;
    QTest::mouseClick(tile(1).Book(), Qt::RightButton, {}, QPoint(70, 90));
    EXPECT_EQ(seen.size(), 3);
    EXPECT_FALSE(rig.host.m_bNoOpenAfterDownload);
    EXPECT_EQ(rig.host.m_arrCommands.back(), ID_BOOK_REVIEW);

    // While the book downloads there is no menu.
    rig.host.m_mapStates[Key(1)].bDownloading = true;
    view()->RefreshBookState(Key(1));
    seen.clear();
    const size_t before = rig.host.m_arrCommands.size();
    QTest::mouseClick(tile(1).Book(), Qt::RightButton, {}, QPoint(70, 90));
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_EQ(rig.host.m_arrCommands.size(), before);
}

TEST_F(Bookshelf, DownloadStripThenDownloadedCover)
{
    CTransparentBook* cover = tile(4).Book();
    EXPECT_TRUE(cover->m_bShowArrow);
    const QImage before = cover->grab().toImage();

    rig.host.m_mapStates[Key(4)] = {false, true, 40, 40, 0, QStringLiteral("다운로드중...")};
    view()->RefreshBookState(Key(4));
    EXPECT_TRUE(cover->m_downloadBar.isVisible());
    EXPECT_EQ(cover->m_downloadBar.m_nPos, 40);
    EXPECT_FALSE(cover->m_bShowArrow);
    EXPECT_EQ(cover->m_downloadBar.geometry(), QRect(25, 193 - 30, 145 - 50, 12));

    rig.host.m_mapStates[Key(4)] = {true, false, 0, 100, 0, QStringLiteral("완료")};
    rig.host.MarkDownloaded({Key(4)});
    view()->RefreshBookState(Key(4));
    EXPECT_FALSE(cover->m_downloadBar.isVisible());
    EXPECT_TRUE(cover->m_bDownloaded);
    EXPECT_FALSE(cover->m_bShowArrow);
    // The arrow's corner of the cover is drawn without it now.
    const QImage after = cover->grab().toImage();
    const QRect arrow(cover->m_rcDrawn.right - 32, cover->m_rcDrawn.bottom - 32, 28, 28);
    EXPECT_NE(before.copy(arrow), after.copy(arrow));

    // The relayout agrees: the book is in list 1 and its row says "완료".
    view()->RecalButtonPos(false);
    EXPECT_EQ(rig.host.m_library.Keys(1)->count(Key(4)), 1u);
    EXPECT_EQ(rig.host.m_library.Keys(2)->count(Key(4)), 0u);
    EXPECT_EQ(rig.host.m_arrRows[4].texts[9], QStringLiteral("완료"));
    EXPECT_EQ(rig.host.m_arrRows[5].texts[9], QStringLiteral("대기"));
}

TEST_F(Bookshelf, ReadingProgressFromPerBookFiles)
{
    rig.host.WriteIpd(Key(0), 4, 10);
    rig.host.WriteIpd(Key(1), 9, 10);
    rig.host.WriteIpd(Key(2), 3, 0);  // a page count of 0 shows 0
    rig.host.WriteIpd(Key(250), 0, 10);
    view()->RecalButtonPos(false);
    EXPECT_EQ(tile(0).ReadingProgress(), 6);
    EXPECT_EQ(tile(1).ReadingProgress(), 10);
    EXPECT_EQ(tile(2).ReadingProgress(), 0);
    EXPECT_EQ(tile(3).ReadingProgress(), 0);
    EXPECT_TRUE(tile(0).m_pProgress->IsBlockLit(5));
    EXPECT_FALSE(tile(0).m_pProgress->IsBlockLit(6));

    // The reader closed book 250, which is on page 2: no tile of page 1 takes its progress.
    rig.host.WriteIpd(Key(250), 6, 10);
    view()->UpdateReadingProgress(Key(250));
    for (int i = 3; i < 200; ++i) ASSERT_EQ(tile(i).ReadingProgress(), 0) << i;
    QTest::mouseClick(rig.pane->m_pRefreshDlg->PageButton(1), Qt::LeftButton);
    EXPECT_EQ(tile(50).ReadingProgress(), 7);
    // A book read again lands on its own tile.
    rig.host.WriteIpd(Key(250), 2, 10);
    view()->UpdateReadingProgress(Key(250));
    EXPECT_EQ(tile(50).ReadingProgress(), 4);
}

TEST_F(Bookshelf, SwitchingListsLeavesNoTileOnOtherBooks)
{
    rig.host.MarkDownloaded({Key(10), Key(20)});
    view()->RecalButtonPos(false);
    rig.host.m_nShownList = 1;
    view()->RecalButtonPos(false);
    EXPECT_EQ(view()->PageKeys(), (QStringList{Key(10), Key(20)}));
    EXPECT_FALSE(tile(2).isVisible());
    int withTile = 0;
    for (const auto& [k, b] : rig.host.m_library[0]) withTile += b.pTile ? 1 : 0;
    EXPECT_EQ(withTile, 2);
    EXPECT_EQ(rig.host.m_library[0][Key(20)].pTile, &tile(1));
    EXPECT_EQ(rig.host.m_library[0][Key(5)].pTile, nullptr);
}

TEST_F(Bookshelf, DragOntoAShelfRowSendsTheAddCommand)
{
    CTransparentBook* cover = tile(6).Book();
    const QPoint press = cover->mapToGlobal(QPoint(70, 90));
    // A shelf list of 8 rows scrolled by 3, somewhere on the screen left of the tiles.
    rig.host.m_rcShelf = QRect(press.x() - 400, press.y() + 200, 200, 300);
    rig.host.m_nShelfCount = 8;
    rig.host.m_nShelfTop = 3;

    auto drag = [&](const QPoint& to) {
        SendMouse(cover, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
        SendMouse(cover, QEvent::MouseMove, press + QPoint(-150, 150), Qt::NoButton,
                  Qt::LeftButton);
        SendMouse(cover, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        const int mark = rig.host.m_nDropMark;
        SendMouse(cover, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        return mark;
    };
    const QPoint row2 = rig.host.m_rcShelf.topLeft() + QPoint(20, 2 * 30 + 5);
    EXPECT_EQ(drag(row2), 2);
    EXPECT_EQ(rig.host.m_arrCommands, std::vector<int>{20005});
    EXPECT_EQ(rig.host.m_nDropMark, -1);
    EXPECT_EQ(rig.host.m_strSelectedKey, Key(6));

    // Row 5 of the list is shelf 8, which does not exist: nothing is added.
    const QPoint row5 = rig.host.m_rcShelf.topLeft() + QPoint(20, 5 * 30 + 5);
    drag(row5);
    EXPECT_EQ(rig.host.m_arrCommands.size(), 1u);
    // Outside the list: nothing either; a press and release on one point is a click.
    drag(press + QPoint(300, 0));
    SendMouse(cover, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    SendMouse(cover, QEvent::MouseButtonRelease, press, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(rig.host.m_arrCommands.size(), 1u);
}

// During a drag the keys go wherever the focus is: Esc and Enter are swallowed and leave the
// drag on; any other system key ends it, with its drop mark, and the release that follows adds
// nothing.
TEST_F(Bookshelf, ASystemKeyEndsTheDrag)
{
    CDragDropPictureDlg* picture = CDragDropPictureDlg::GetInstance();
    CTransparentBook* cover = tile(6).Book();
    const QPoint press = cover->mapToGlobal(QPoint(70, 90));
    rig.host.m_rcShelf = QRect(press.x() - 400, press.y() + 200, 200, 300);
    rig.host.m_nShelfCount = 8;
    const QPoint row1 = rig.host.m_rcShelf.topLeft() + QPoint(20, 30 + 5);
    QWidget* focus = view();
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        bool ends;
    };
    const Case cases[] = {
        {Qt::Key_Escape, Qt::NoModifier, false}, {Qt::Key_Return, Qt::NoModifier, false},
        {Qt::Key_F4, Qt::AltModifier, false},    {Qt::Key_A, Qt::AltModifier, true},
        {Qt::Key_Alt, Qt::AltModifier, true},    {Qt::Key_F10, Qt::NoModifier, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        rig.host.m_arrCommands.clear();
        SendMouse(cover, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
        SendMouse(cover, QEvent::MouseMove, row1, Qt::NoButton, Qt::LeftButton);
        ASSERT_TRUE(picture->isVisible());
        QKeyEvent key(QEvent::KeyPress, c.key, c.mods);
        QApplication::sendEvent(focus, &key);
        EXPECT_EQ(cover->m_bDragging, !c.ends);
        EXPECT_EQ(picture->isVisible(), !c.ends);
        // A drag that ended leaves no shelf row marked as its target.
        EXPECT_EQ(rig.host.m_nDropMark, c.ends ? -1 : 1);
        SendMouse(cover, QEvent::MouseButtonRelease, row1, Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(rig.host.m_arrCommands.size(), c.ends ? 0u : 1u);
        EXPECT_FALSE(cover->m_bDragging);
    }
    CDragDropPictureDlg::ReleaseInstance();
}

// A press whose release can no longer reach the cover ends at once and leaves the keys alone:
// otherwise Esc, Enter and Alt+F4 stayed swallowed in every window, the box's included.
TEST_F(Bookshelf, APressThatCannotEndLetsTheKeysGo)
{
    CDragDropPictureDlg::GetInstance();
    CTransparentBook* cover = tile(6).Book();
    const QPoint press = cover->mapToGlobal(QPoint(70, 90));
    QWidget elsewhere;
    struct Case {
        const char* name;
        bool modal;   // a box opens over the press
        bool atOnce;  // the press ends before any key
        std::function<void()> interrupt;
    };
    const Case cases[] = {
        {"a box opens", true, true, [] {}},
        {"the application loses the focus", false, true,
         [] {
             QApplicationStateChangeEvent away(Qt::ApplicationInactive);
             QCoreApplication::sendEvent(qApp, &away);
         }},
        {"the release goes elsewhere", false, true,
         [&] {
             SendMouse(&elsewhere, QEvent::MouseButtonRelease, press, Qt::LeftButton, Qt::NoButton);
         }},
        {"a key with no button down", false, false,
         [&] {
             SendMouse(cover, QEvent::MouseMove, press + QPoint(3, 0), Qt::NoButton, Qt::NoButton);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SendMouse(cover, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
        ASSERT_TRUE(cover->m_bDragging);
        QDialog box;
        box.setWindowModality(c.modal ? Qt::ApplicationModal : Qt::NonModal);
        c.interrupt();
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        if (c.atOnce) {
            EXPECT_FALSE(cover->m_bDragging);
        }
        QTest::keyClick(&box, Qt::Key_Escape);
        EXPECT_FALSE(box.isVisible());
        EXPECT_FALSE(cover->m_bDragging);
    }
    CDragDropPictureDlg::ReleaseInstance();
}

TEST_F(Bookshelf, CoversLoadOffTheGuiThreadAndShow)
{
    rig.host.WriteCover(Key(0), 220, 346, QColor(200, 30, 30));
    rig.host.WriteCover(Key(1), 300, 300, QColor(30, 30, 200));
    CCoverCache::Instance().Clear();
    view()->RecalButtonPos(false);
    tile(0).Book()->repaint();
    tile(1).Book()->repaint();
    ASSERT_TRUE(CCoverCache::Instance().WaitIdle(30000));
    const QImage a = tile(0).Book()->grab().toImage();
    const QImage b = tile(1).Book()->grab().toImage();
    EXPECT_EQ(tile(0).Book()->m_rcDrawn, (lks::kit::WinRect{18, 10, 128, 183}));
    EXPECT_EQ(tile(1).Book()->m_rcDrawn, (lks::kit::WinRect{18, 73, 128, 183}));
    const QColor ca = a.pixelColor(70, 100);
    const QColor cb = b.pixelColor(70, 130);
    EXPECT_GT(ca.red(), 150);
    EXPECT_LT(ca.blue(), 80);
    EXPECT_GT(cb.blue(), 150);
    EXPECT_LT(cb.red(), 80);
    // No cover file: the placeholder, 110 x 173.
    tile(2).Book()->repaint();
    EXPECT_EQ(tile(2).Book()->m_rcDrawn, (lks::kit::WinRect{18, 10, 128, 183}));
}

// A cover that is there but cannot be loaded is said once, in the picture loader's box, and
// draws nothing.
TEST_F(Bookshelf, ACoverThatCannotBeLoadedIsReportedOnce)
{
    using namespace lks::platform;
    std::vector<std::pair<QString, unsigned>> boxes;
    SetMessageBoxHandler([&](const QString& caption, const QString& text, unsigned type, QWidget*) {
        EXPECT_EQ(caption, QStringLiteral("CPicture Error"));
        boxes.emplace_back(text, type);
        return IDOK;
    });
    QFile huge(rig.host.ThumbDir() + QLatin1Char('/') + Key(0) + QStringLiteral(".jpg"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    huge.write(lkstest::PngHeaderOnly(9000, 9000));  // 81 Mpixel declared
    huge.close();
    CCoverCache::Instance().Clear();
    view()->RecalButtonPos(false);
    for (int paint = 0; paint < 2; ++paint) {
        tile(0).Book()->repaint();
        ASSERT_TRUE(CCoverCache::Instance().WaitIdle(30000));
        QCoreApplication::processEvents();
    }
    using Box = std::pair<QString, unsigned>;
    EXPECT_EQ(boxes, (std::vector<Box>{{QString::fromLatin1(lks::kit::CPics::kTextNoMemory),
                                        MB_OK | MB_ICONERROR | MB_ENGLISH}}));
    EXPECT_TRUE(tile(0).Book()->m_rcDrawn.IsEmpty());
    SetMessageBoxHandler({});

    // A file its reader may not open gives the file error's own text. Root opens any file: as
    // root this runs in a child that has dropped to an unprivileged user.
    QTemporaryDir outer(QDir::tempPath() + QStringLiteral("/lks-cover-XXXXXX"));
    ASSERT_TRUE(outer.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(outer.path()).constData(), 0711), 0);
    const QString locked = outer.filePath(QStringLiteral("locked.jpg"));
    rig.host.WriteCover(Key(1), 20, 30, Qt::red);
    ASSERT_TRUE(QFile::copy(rig.host.ThumbDir() + QLatin1Char('/') + Key(1) + ".jpg", locked));
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0), 0);
    const auto check = [&]() -> int {
        QFile denied(locked);
        if (denied.open(QIODevice::ReadOnly))
            return 10;  // readable after all: the case would not be reached
        QImage image;
        QString error;
        if (CCoverCache::LoadCover(locked, &image, &error) != CCoverCache::Failed)
            return 1;
        return error == denied.errorString() && !error.isEmpty() ? 0 : 2;
    };
    if (::geteuid() != 0) {
        EXPECT_EQ(check(), 0);
        return;
    }
    EXPECT_EQ(lkstest::RunInChildAsNobody(check), 0)
        << "1: not failed, 2: not the file error, 10-12: set-up";
}

// The shadow pieces are drawn for a white ground: the selected tile's grey rounded ground
// shows no white-edged shadow, every other tile keeps it.
TEST_F(Bookshelf, OnlyUnselectedTilesDrawTheCoverShadow)
{
    rig.host.WriteCover(Key(0), 220, 346, QColor(200, 30, 30));
    rig.host.WriteCover(Key(1), 220, 346, QColor(30, 30, 200));
    CCoverCache::Instance().Clear();
    view()->RecalButtonPos(false);
    tile(0).Book()->repaint();
    tile(1).Book()->repaint();
    ASSERT_TRUE(CCoverCache::Instance().WaitIdle(30000));
    const lks::kit::WinRect r = tile(1).Book()->m_rcDrawn;
    ASSERT_EQ(r, (lks::kit::WinRect{18, 10, 128, 183}));
    // Points of the right-edge and bottom shadow pieces, in tile coordinates (cover at 20, 20).
    const QImage right = lks::kit::LoadBitmapResource(268);
    const QImage bottom = lks::kit::LoadBitmapResource(269);
    struct Probe {
        QPoint tilePt;
        QColor shadow;
    };
    const Probe probes[] = {
        {{20 + r.right + 1, 20 + r.top + 60}, right.pixelColor(1, 50)},
        {{20 + r.left + 30, 20 + r.bottom + 1}, bottom.pixelColor(20, 1)},
    };
    const QColor selectedGround(0xDC, 0xDC, 0xDC);
    for (const Probe& pr : probes) ASSERT_NE(pr.shadow, selectedGround);

    QTest::mouseClick(tile(1).Book(), Qt::LeftButton, {}, QPoint(70, 90));
    ASSERT_TRUE(tile(1).m_bSelected);
    ASSERT_FALSE(tile(0).m_bSelected);
    const QImage selected = tile(1).grab().toImage();
    const QImage plain = tile(0).grab().toImage();
    for (const Probe& pr : probes) {
        EXPECT_EQ(plain.pixelColor(pr.tilePt), pr.shadow) << pr.tilePt.x() << "," << pr.tilePt.y();
        EXPECT_EQ(selected.pixelColor(pr.tilePt), selectedGround)
            << pr.tilePt.x() << "," << pr.tilePt.y();
    }
    // Unselected again: the shadow is back.
    QTest::mouseClick(tile(0).Book(), Qt::LeftButton, {}, QPoint(70, 90));
    ASSERT_FALSE(tile(1).m_bSelected);
    const QImage again = tile(1).grab().toImage();
    for (const Probe& pr : probes) EXPECT_EQ(again.pixelColor(pr.tilePt), pr.shadow);
}

TEST_F(Bookshelf, ListsAreReadUnderTheWorkersLock)
{
    // Paging, the pane buttons and a sign-out rebuild or clear the lists while download
    // workers may be changing them.
    rig.host.m_bCheckLock = true;
    view()->ShowPage(1);
    rig.pane->OnHideLeft();
    rig.pane->OnShowLeft();
    view()->DestroyTiles();
    EXPECT_EQ(rig.host.m_nUnlockedReads, 0);
    EXPECT_EQ(view()->ShownPage(), 1);
}
