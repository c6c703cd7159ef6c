// Tables for the bookshelf's arithmetic: tile places, pager geometry, sort keys, text cutting,
// keyboard moves, reading progress, the cover box and shelf drops.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "viewer/windows/LibraryLayout.h"

using namespace lks::viewer;
using lks::kit::WinRect;

namespace {

ST_CONTENT_INFO Book(int fileNo, const QString& title, const QString& writer = {})
{
    ST_CONTENT_INFO b;
    b.ebFileNo = fileNo;
    b.stackNo = 1;
    b.ebFileName = title;
    b.writer = writer;
    return b;
}

ContentMap Map(const std::vector<ST_CONTENT_INFO>& books)
{
    ContentMap m;
    for (const auto& b : books) m.emplace(b.Key(), b);
    return m;
}

}  // namespace

TEST(LibraryLayout, TilesStandInRowsThatFitTheWidth)
{
    // 600 px: three tiles of 197 with 4-px gaps fit, the fourth starts the second row at 295.
    const STileLayout l = LayoutTiles(5, 600);
    ASSERT_EQ(l.places.size(), 5u);
    EXPECT_EQ(l.places[0], (STilePlace{14, 24, 1}));
    EXPECT_EQ(l.places[1], (STilePlace{215, 24, 1}));
    EXPECT_EQ(l.places[2], (STilePlace{416, 24, 1}));
    EXPECT_EQ(l.places[3], (STilePlace{14, 295, 2}));
    EXPECT_EQ(l.nTilesPerRow, 3);
    EXPECT_EQ(l.nRowCount, 2);

    struct Case {
        int count, width, rows, perRow;
    };
    const Case cases[] = {
        {200, 1829, 23, 9},  // 9 x 201 + 197 = 1805 + ... nine fit
        {200, 600, 67, 3},  {0, 600, 0, 0},
        {3, 5000, 1, 3},    {4, 100, 4, 1},  // narrower than a tile: one per row
        {200, 599, 67, 3},                   // a tile may reach past the edge by its 14-px margin
        {200, 598, 100, 2},
    };
    for (const Case& c : cases) {
        const STileLayout r = LayoutTiles(c.count, c.width);
        EXPECT_EQ(r.nRowCount, c.rows) << c.count << " in " << c.width;
        EXPECT_EQ(r.nTilesPerRow, c.perRow) << c.count << " in " << c.width;
    }
    EXPECT_EQ(ColumnCount(600), 2);  // floor(600 / 201)
    EXPECT_EQ(ColumnCount(603), 3);
    // The row-count rule counts the rows the layout makes.
    EXPECT_EQ(CountRows(5, 600), 2);
    EXPECT_EQ(CountRows(5, 598), 3);
    EXPECT_EQ(CountRows(3, 399), 2);
    EXPECT_EQ(CountRows(3, 397), 3);
    for (int w : {100, 397, 598, 599, 600, 1829, 2500})
        EXPECT_EQ(CountRows(200, w), LayoutTiles(200, w).nRowCount) << w;
}

TEST(LibraryLayout, ScrollRangeCoversTheLastRow)
{
    EXPECT_EQ(ScrollRange(1, 600), 0);
    EXPECT_EQ(ScrollRange(2, 600), 0);  // 542 + 8 - 600 < 4
    EXPECT_EQ(ScrollRange(3, 600), 813 + 8 - 600 + 14);
    EXPECT_EQ(ScrollRange(0, 0), 22);
}

TEST(LibraryLayout, PagerGeometryFollowsTheBookCount)
{
    const WinRect pane{100, 50, 1100, 750};
    struct Case {
        int total;
        bool shown;
        int pages, buttons, width, height;
    };
    const Case cases[] = {
        {0, false, 0, 0, 0, 0},          {200, false, 1, 0, 0, 0},
        {201, true, 2, 2, 54, 25},       {400, true, 2, 2, 54, 25},
        {401, true, 3, 3, 81, 25},       {2000, true, 10, 10, 270, 52},
        {2001, true, 11, 11, 270, 52},   {4600, true, 23, 23, 270, 79},
        {10000, true, 50, 50, 270, 160}, {12345, true, 62, 50, 270, 160},
    };
    for (const Case& c : cases) {
        const SPagerGeometry g = PagerGeometry(c.total, pane);
        EXPECT_EQ(g.bShown, c.shown) << c.total;
        EXPECT_EQ(g.nPageCount, c.pages) << c.total;
        EXPECT_EQ(g.nButtons, c.buttons) << c.total;
        if (c.shown) {
            EXPECT_EQ(g.rect.Width(), c.width) << c.total;
            EXPECT_EQ(g.rect.Height(), c.height) << c.total;
            EXPECT_EQ(g.rect.left, pane.right - c.width - 20) << c.total;
            EXPECT_EQ(g.rect.top, pane.top + 4) << c.total;
        }
    }
    EXPECT_EQ(PagerButtonRect(0), (WinRect{2, 0, 27, 25}));
    EXPECT_EQ(PagerButtonRect(13), (WinRect{83, 27, 108, 52}));
    // More pages than buttons: the buttons follow the shown page.
    EXPECT_EQ(PagerFirstPage(3, 20), 0);
    EXPECT_EQ(PagerFirstPage(10, 62), 0);
    EXPECT_EQ(PagerFirstPage(40, 62), 12);
    EXPECT_EQ(PagerFirstPage(61, 62), 12);
    EXPECT_EQ(PagerFirstPage(30, 62), 5);
}

TEST(LibraryLayout, SortKeysCompareAsAnsiBytes)
{
    // Equal titles keep book-key order while the indexes have as many digits; 10 sorts before 9.
    ST_CONTENT_INFO a = Book(1, QStringLiteral("AB"));
    EXPECT_EQ(SortKey(SORT_TITLE, a, 9), QByteArray("AB_9"));
    EXPECT_LT(SortKey(SORT_TITLE, a, 10), SortKey(SORT_TITLE, a, 9));
    // A title that continues a shorter one with a character below "_" sorts before it.
    EXPECT_LT(SortKey(SORT_TITLE, Book(1, QStringLiteral("AB C")), 0),
              SortKey(SORT_TITLE, Book(2, QStringLiteral("AB")), 1));
    EXPECT_LT(SortKey(SORT_TITLE, Book(1, QStringLiteral("AB")), 0),
              SortKey(SORT_TITLE, Book(2, QStringLiteral("ABa")), 1));
    // Hangul in CP949 bytes (lead bytes above 0x80) sorts after ASCII and in code-page order.
    EXPECT_EQ(SortKey(SORT_TITLE, Book(1, QStringLiteral("가")), 0), QByteArray("\xB0\xA1_0"));
    EXPECT_LT(SortKey(SORT_TITLE, Book(1, QStringLiteral("Z")), 0),
              SortKey(SORT_TITLE, Book(2, QStringLiteral("가")), 0));
    EXPECT_LT(SortKey(SORT_TITLE, Book(1, QStringLiteral("가나")), 0),
              SortKey(SORT_TITLE, Book(2, QStringLiteral("나")), 0));

    ST_CONTENT_INFO b = Book(3, QStringLiteral("x"), QStringLiteral("작가"));
    b.ebPrdTp = 17;
    b.buyDts = QStringLiteral("20240101");
    b.lastDate = QStringLiteral("20240102030405");
    EXPECT_EQ(SortKey(SORT_RECENT_READ, b, 4), QByteArray("20240102030405_4"));
    EXPECT_EQ(SortKey(SORT_DOWNLOAD, b, 4), QByteArray("00000000000000_4"));
    EXPECT_EQ(SortKey(SORT_GENRE, b, 4), QByteArray("17_4"));
    EXPECT_EQ(SortKey(SORT_RECENT_BUY, b, 4), QByteArray("20240101_4"));
    EXPECT_EQ(SortKey(SORT_AUTHOR, b, 4), QByteArray("\xC0\xDB\xB0\xA1_4"));
    EXPECT_TRUE(IsDescendingSort(SORT_RECENT_READ));
    EXPECT_TRUE(IsDescendingSort(SORT_RECENT_BUY));
    EXPECT_FALSE(IsDescendingSort(SORT_TITLE));
}

TEST(LibraryLayout, SortFilterAndPageCut)
{
    // Recently read first; never-read books last, among themselves by reverse index text.
    std::vector<ST_CONTENT_INFO> books;
    for (int i = 0; i < 12; ++i) books.push_back(Book(100 + i, QStringLiteral("t%1").arg(i)));
    books[3].lastDate = QStringLiteral("20240101000000");
    books[7].lastDate = QStringLiteral("20250101000000");
    const SShownBooks s = SortAndCut(Map(books), SORT_RECENT_READ, false, {}, 0);
    ASSERT_EQ(s.arrPageKeys.size(), 12);
    EXPECT_EQ(s.arrPageKeys[0], QStringLiteral("107_1"));
    EXPECT_EQ(s.arrPageKeys[1], QStringLiteral("103_1"));
    // Indexes of the unread: 0..11 without 3 and 7; "9" > "8" > ... > "11" > "10" > "1" > "0".
    EXPECT_EQ(s.arrPageKeys[2], QStringLiteral("109_1"));
    EXPECT_EQ(s.arrPageKeys[10], QStringLiteral("101_1"));
    EXPECT_EQ(s.arrPageKeys[11], QStringLiteral("100_1"));

    // Search: lower-cased copies of the title and the author; letters stay as they are.
    const ContentMap m =
        Map({Book(1, QStringLiteral("xabcx")), Book(2, QStringLiteral("q"), QStringLiteral("Abc")),
             Book(3, QStringLiteral("nothing"))});
    const SShownBooks f = SortAndCut(m, SORT_TITLE, true, QStringLiteral("ABC"), 0);
    EXPECT_EQ(f.nTotal, 2);
    EXPECT_EQ(f.arrPageKeys, (QStringList{QStringLiteral("2_1"), QStringLiteral("1_1")}));
    EXPECT_EQ(m.at(QStringLiteral("2_1")).writer, QStringLiteral("Abc"));

    // Pages of 200: the third page of 450 holds 50.
    std::vector<ST_CONTENT_INFO> many;
    for (int i = 0; i < 450; ++i)
        many.push_back(Book(1000 + i, QStringLiteral("b%1").arg(1000 + i)));
    const ContentMap big = Map(many);
    EXPECT_EQ(SortAndCut(big, SORT_TITLE, false, {}, 0).arrPageKeys.size(), 200);
    const SShownBooks p3 = SortAndCut(big, SORT_TITLE, false, {}, 400);
    EXPECT_EQ(p3.arrPageKeys.size(), 50);
    EXPECT_EQ(p3.arrPageKeys.front(), QStringLiteral("1400_1"));
    EXPECT_EQ(p3.nTotal, 450);
    EXPECT_TRUE(SortAndCut(big, SORT_TITLE, false, {}, 600).arrPageKeys.isEmpty());
}

TEST(LibraryLayout, PagesCutInAnyOrderAreThoseOfTheWholeSort)
{
    // Each page is put in order only when asked for, between the cuts made for the pages asked
    // before: any order of asking gives the pages of one whole sort, ascending or descending.
    std::vector<ST_CONTENT_INFO> many;
    for (int i = 0; i < 1030; ++i) {
        ST_CONTENT_INFO b = Book(5000 + (i * 7919) % 1030, QStringLiteral("t%1").arg(i % 97));
        b.buyDts = QStringLiteral("2024%1").arg(i % 300, 4, 10, QLatin1Char('0'));
        many.push_back(b);
    }
    const ContentMap big = Map(many);
    for (const int mode : {SORT_TITLE, SORT_RECENT_BUY}) {
        SCOPED_TRACE(mode);
        QStringList whole;
        for (int first = 0; first < 1030; first += 200)
            whole += SortAndCut(big, mode, false, {}, first).arrPageKeys;
        // The whole sort, made apart: every key of the list once, in the mode's order.
        ASSERT_EQ(whole.size(), 1030);
        const auto key = [&big, mode](const QString& k) {
            const auto it = big.find(k);
            return SortKey(mode, it->second, int(std::distance(big.begin(), it)));
        };
        for (int i = 1; i < whole.size(); ++i) {
            const QByteArray a = key(whole[i - 1]), b = key(whole[i]);
            EXPECT_TRUE(IsDescendingSort(mode) ? a > b : a < b) << i;
        }
        CShownOrder order;
        order.Build(big, mode, false, {});
        for (const int page : {3, 0, 5, 1, 4, 2, 3, 0})
            EXPECT_EQ(order.Page(page * 200), whole.mid(page * 200, 200)) << page;
    }
}

TEST(LibraryLayout, DownloadedListsFollowListZero)
{
    const auto keysOf = [](const KeyList& m) { return QStringList(m.begin(), m.end()); };
    // Negative and multi-digit numbers, as the keys spell them.
    std::vector<ST_CONTENT_INFO> books{Book(-5, "a"), Book(12, "b"), Book(7, "c"), Book(30, "d")};
    books[1].stackNo = 345;
    const ContentMap all = Map(books);
    DownloadInfoMap downloads;
    downloads[QStringLiteral("12_345")] = {};
    downloads[QStringLiteral("99_1")] = {};  // not in the library
    // Left from before: a book no longer downloaded, one no longer in the library, and one that
    // stays where it is.
    KeyList downloaded{"7_1", "50_1"};
    KeyList notDownloaded{"30_1", "12_345"};
    SplitDownloadedLists(all, downloads, &downloaded, &notDownloaded);
    EXPECT_EQ(keysOf(downloaded), QStringList{"12_345"});
    EXPECT_EQ(keysOf(notDownloaded), (QStringList{"-5_1", "30_1", "7_1"}));

    // A record keyed otherwise than by its numbers is listed under list 0's key (where its
    // record is read), and download.xml knows it by its numbers.
    ContentMap odd = all;
    odd.emplace(QStringLiteral("x"), Book(8, "e"));
    odd.emplace(QStringLiteral("y"), Book(99, "f"));
    SplitDownloadedLists(odd, downloads, &downloaded, &notDownloaded);
    EXPECT_EQ(keysOf(downloaded), (QStringList{"12_345", "y"}));
    EXPECT_EQ(keysOf(notDownloaded), (QStringList{"-5_1", "30_1", "7_1", "x"}));
}

TEST(LibraryLayout, TileTextsAreCutByBytes)
{
    // 300 px for 40 bytes: 7.5 px per byte; 21 characters make 157.5 > 150.
    const QString forty = QString(40, QLatin1Char('a'));
    float w = 0;
    EXPECT_EQ(FitTileText(forty, 300, &w), QString(21, QLatin1Char('a')) + QStringLiteral("..."));
    EXPECT_FLOAT_EQ(w, 7.5f);
    EXPECT_EQ(FitTileText(QStringLiteral("short"), 150), QStringLiteral("short"));
    // A Hangul character counts two bytes: 15 px each; 11 of them pass 150.
    const QString hangul = QString(20, QChar(0xAC00));
    EXPECT_EQ(FitTileText(hangul, 300), QString(11, QChar(0xAC00)) + QStringLiteral("..."));
    EXPECT_EQ(AnsiLength(QStringLiteral("a가b")), 4);
    // Mixed: 'a' 5 px, '가' 10 px per character at 5 px per byte.
    EXPECT_EQ(CutTextByBytes(QStringLiteral("가가가가가가가가가가가가가가a"), 5.f),
              QString(15, QChar(0xAC00)).left(14) + QStringLiteral("a..."));
    EXPECT_EQ(CutTextByBytes(QString(), 5.f), QStringLiteral("..."));
    EXPECT_FLOAT_EQ(CharWidthPerByte(300, QString()), 0.f);
}

TEST(LibraryLayout, KeyboardMoves)
{
    using R = EKeyResult;
    struct Case {
        ENavKey key;
        int pos, perRow, count;
        SKeyMove expect;
    };
    const Case cases[] = {
        {ENavKey::PageDown, 10, 9, 200, {R::Select, 37, false}},
        {ENavKey::PageDown, 180, 9, 200, {R::Ignore, 0, false}},
        {ENavKey::PageUp, 27, 9, 200, {R::SelectTop, 0, true}},
        {ENavKey::PageUp, 26, 9, 200, {R::Ignore, 0, false}},
        {ENavKey::PageUp, 40, 9, 200, {R::Select, 13, true}},
        {ENavKey::Right, 199, 9, 200, {R::PassOn, 199, false}},
        {ENavKey::Right, 5, 9, 200, {R::Select, 6, false}},
        {ENavKey::Left, 0, 9, 200, {R::PassOn, 0, false}},
        {ENavKey::Left, 9, 9, 200, {R::Select, 8, true}},
        {ENavKey::Up, 8, 9, 200, {R::Ignore, 0, false}},
        {ENavKey::Up, 9, 9, 200, {R::Select, 0, true}},
        {ENavKey::Down, 190, 9, 200, {R::Select, 199, false}},
        {ENavKey::Down, 191, 9, 200, {R::Ignore, 0, false}},
        {ENavKey::Home, 77, 9, 200, {R::SelectTop, 0, true}},
        {ENavKey::End, 3, 9, 50, {R::SelectEnd, 49, false}},
        // An empty page or a position past the page never names a tile that is not there.
        {ENavKey::Down, 0, 9, 0, {R::Ignore, 0, false}},
        {ENavKey::Right, 0, 9, 0, {R::PassOn, 0, false}},
        {ENavKey::Down, 300, 9, 50, {R::Ignore, 0, false}},
        {ENavKey::Up, 300, 0, 50, {R::Select, 48, true}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeyMove(c.key, c.pos, c.perRow, c.count), c.expect)
            << int(c.key) << " from " << c.pos;
    }
    // Making a row visible: up to the top for the first rows, 267 px a row otherwise.
    EXPECT_EQ(ScrollToShowRow(true, 2, 10, -100, 167, 0, 700, 700), 0);
    EXPECT_EQ(ScrollToShowRow(true, 5, 10, -100, 167, 0, 700, 700), 5 * 267 - 237);
    EXPECT_EQ(ScrollToShowRow(true, 5, 10, 10, 277, 0, 700, 700), -1);
    EXPECT_EQ(ScrollToShowRow(false, 4, 10, 600, 867, 0, 700, 700), 4 * 267 - 237);
    EXPECT_EQ(ScrollToShowRow(false, 9, 10, 600, 867, 0, 700, 700), 9 * 267 - 237 + 267 - 700);
    EXPECT_EQ(ScrollForEnd(100, 0, 700), -1);
    EXPECT_EQ(ScrollForEnd(5000, 0, 700), 5000 - 700 + 267);
    EXPECT_EQ(ScrollForEnd(5000, 4567, 700), -1);
}

TEST(LibraryLayout, ReadingProgressInTenths)
{
    struct Case {
        const char* pageno;
        const char* pagecount;
        int raw;
    };
    const Case cases[] = {
        {"0", "10", 2},  {"4", "10", 6},   {"2", "10", 4},          {"6", "10", 7},
        {"9", "10", 11}, {"0", "1000", 1}, {"999", "1000", 11},     {"0", "0", 0},
        {"5", "0", 0},   {"3", "-4", 0},   {"", "10", 0},           {"4", "", 0},
        {"x", "10", 2},  {"-5", "10", 0},  {"2147483647", "1", 11},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadingProgress(QString::fromLatin1(c.pageno), QString::fromLatin1(c.pagecount)),
                  c.raw)
            << c.pageno << "/" << c.pagecount;
    }
    EXPECT_EQ(CapReadingProgress(11), 10);
    EXPECT_EQ(CapReadingProgress(-1), 0);

    QTemporaryDir dir;
    auto write = [&](const char* name, const QByteArray& body) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(body);
        return f.fileName();
    };
    EXPECT_EQ(ReadingProgressOfFile(write("a.ipd",
                                          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                          "<ebookcontent><lastpage pageno=\"4\" pagecount=\"10\"/>"
                                          "</ebookcontent>")),
              6);
    EXPECT_EQ(ReadingProgressOfFile(write("b.ipd",
                                          "<ebookcontent><lastpage pageno=\"4\" "
                                          "pagecount=\"0\"/></ebookcontent>")),
              0);
    EXPECT_EQ(ReadingProgressOfFile(write("c.ipd", "<other/>")), 0);
    EXPECT_EQ(ReadingProgressOfFile(write("d.ipd", "not xml <<<")), 0);
    EXPECT_EQ(ReadingProgressOfFile(dir.filePath(QStringLiteral("missing.ipd"))), 0);
}

TEST(LibraryLayout, CoverBoxStandsOnTheBottomLine)
{
    struct Case {
        int w, h;
        WinRect box;
    };
    const Case cases[] = {
        {220, 346, {18, 10, 128, 183}}, {300, 300, {18, 73, 128, 183}},
        {100, 150, {23, 33, 123, 183}}, {101, 173, {22, 10, 124, 183}},
        {110, 173, {18, 10, 128, 183}}, {0, 100, {}},
        {1, 5000, {72, 10, 74, 183}},  // a sliver keeps one pixel
    };
    for (const Case& c : cases) EXPECT_EQ(CoverBox(c.w, c.h), c.box) << c.w << "x" << c.h;
    int w = 0, h = 0;
    ScaledCoverSize(220, 221, &w, &h);  // 110.5 rounds to even
    EXPECT_EQ(w, 110);
    EXPECT_EQ(h, 110);
    ScaledCoverSize(220, 223, &w, &h);  // 111.5 too
    EXPECT_EQ(h, 112);
}

TEST(LibraryLayout, DropsNameOnlyExistingShelves)
{
    EXPECT_EQ(DropRow(10, 65, 5, 200), 2);
    EXPECT_EQ(DropRow(10, -1, 5, 200), -1);
    EXPECT_EQ(DropRow(201, 10, 5, 200), -1);
    EXPECT_EQ(DropRow(10, 150, 5, 200), 5);  // the bottom line: row 5 of 5
    EXPECT_EQ(DropRow(10, 151, 5, 200), -1);
    // Row 2 of a list scrolled by 3 rows.
    EXPECT_EQ(AddToShelfCommand(2, 3, 8), 20005);
    EXPECT_EQ(AddToShelfCommand(5, 0, 5), 0);
    EXPECT_EQ(AddToShelfCommand(2, 3, 5), 0);
    EXPECT_EQ(AddToShelfCommand(-1, 0, 5), 0);
    EXPECT_EQ(AddToShelfCommand(0, 0, 0), 0);
}

TEST(LibraryLayout, ListRowTexts)
{
    EXPECT_EQ(GetDownloadStatusText(true), QStringLiteral("완료"));
    EXPECT_EQ(GetDownloadStatusText(false), QStringLiteral("대기"));
    EXPECT_EQ(GetPublicationTypeText(2), QStringLiteral("연재물"));
    EXPECT_EQ(GetPublicationTypeText(9), QString());
    EXPECT_EQ(GetSaleTypeText(2), QStringLiteral("대여상품"));
    EXPECT_EQ(GetDateText(QStringLiteral("20240305")), QStringLiteral("2024년 03월 05일"));
    EXPECT_EQ(GetDateText(QStringLiteral("20240305235959")), QStringLiteral("2024년 03월 05일"));
    EXPECT_EQ(GetDateText(QStringLiteral("2024")), QStringLiteral("2024"));
    EXPECT_EQ(GetDateText(QStringLiteral("090507")), QStringLiteral("오전 9시 5분 7초"));
    EXPECT_EQ(GetTimeText(QStringLiteral("120000")), QStringLiteral("오후 12시 0분 0초"));
    EXPECT_EQ(GetTimeText(QStringLiteral("231500")), QStringLiteral("오후 11시 15분 0초"));
    EXPECT_EQ(GetTimeText(QStringLiteral("1200")), QString());
}
