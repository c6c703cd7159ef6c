#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QMenu>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <pugixml.hpp>
#include <thread>

#include "EpubTestSupport.h"
#include "engines/epub/harness/PoolHold.h"
#include "common/controls/ThemeButton.h"
#include "engines/epub/EpubCtrl.h"
#include "engines/epub/EpubOpenAhead.h"
#include "engines/epub/EpubReadingData.h"
#include "engines/epub/EpubSettingsDlg.h"
#include "engines/epub/EpubViewSettings.h"

using lks::epub::CEpubCtrl;
using lks::epub::CEpubOpenAhead;

namespace {

// The library manager's progress from the per-book file: 1 + floor(10 (P + 1) / C), at most 10.
int ManagerProgress(const QString& ipd)
{
    pugi::xml_document doc;
    if (!doc.load_file(ipd.toLocal8Bit().constData()) || !doc.document_element())
        return -1;
    pugi::xml_node last = doc.document_element().child("lastpage");
    if (!last || !last.attribute("pageno") || !last.attribute("pagecount"))
        return -1;
    const float x =
        (atoi(last.attribute("pageno").value()) + 1.0f) / atoi(last.attribute("pagecount").value());
    return qMin(10, 1 - int(std::trunc(-10.0 * double(x))));
}

bool SharesPassage(const QString& a, const QString& b)
{
    for (int i = 0; i + 24 <= a.size(); i += 6) {
        if (b.contains(a.mid(i, 24)))
            return true;
    }
    return false;
}

}  // namespace

class EpubCtrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_ctrl.resize(900, 700);
        m_ctrl.show();
        QCoreApplication::processEvents();
    }
    int OpenAndWait(const QString& book, int layout = 0)
    {
        const int r = m_ctrl.Open(book, m_books.Ipd(), 0, layout);
        if (r == 0) {
            EXPECT_TRUE(epubtest::WaitUntil([&] { return m_ctrl.IsPaginated(); }));
        }
        return r;
    }
    void ResizeAndWait(int w, int h)
    {
        m_ctrl.resize(w, h);
        // The re-layout starts on a short timer after the last size change.
        ASSERT_TRUE(epubtest::WaitUntil([&] {
            return m_ctrl.IsPaginated() && m_ctrl.width() == w && !m_ctrl.VisibleText().isEmpty() &&
                   (QTest::qWait(150), m_ctrl.IsPaginated());
        }));
    }
    int FindContents(const QString& title)
    {
        for (int i = 0; i < m_ctrl.GetContentsCount(); ++i) {
            QString t, target;
            int kind = 0, page = 0, depth = 0;
            m_ctrl.GetContentsItem(i, &t, &target, &kind, &page, &depth);
            if (t == title)
                return page;
        }
        return -1;
    }
    epubtest::Books m_books;
    CEpubCtrl m_ctrl;
};

TEST_F(EpubCtrlTest, OpenFiresReadyThenPageAndBrokenBooksFail)
{
    for (const QString& bad : {m_books.Damaged(), m_books.MissingOpf(), m_books.Truncated(),
                               m_books.Dir() + "/missing.epub"}) {
        EXPECT_NE(m_ctrl.Open(bad, m_books.Ipd(), 0, 0), 0) << bad.toStdString();
        EXPECT_FALSE(m_ctrl.IsOpen());
        EXPECT_EQ(m_ctrl.NextPage(), 1);
        EXPECT_EQ(m_ctrl.GetPageCount(), 0);
    }
    QStringList order;
    QObject::connect(&m_ctrl, &CEpubCtrl::DocumentReady, [&] { order << "ready"; });
    QObject::connect(&m_ctrl, &CEpubCtrl::PageShown,
                     [&](int p) { order << QString("page %1").arg(p); });
    ASSERT_EQ(m_ctrl.Open(m_books.Epub3(), m_books.Ipd(), 0, 0), 0);
    // The first page is there before the whole book is paginated.
    EXPECT_FALSE(m_ctrl.VisibleText().isEmpty());
    ASSERT_TRUE(epubtest::WaitUntil([&] { return order.size() >= 2; }));
    EXPECT_EQ(order, QStringList({"ready", "page 0"}));
    EXPECT_GT(m_ctrl.GetPageCount(), 5);
    EXPECT_EQ(m_ctrl.BookTitle(), "Sample Three");
}

TEST_F(EpubCtrlTest, ThePackageOpenedAheadIsTakenOnlyForTheSameUnchangedBook)
{
    const QString path = m_books.Dir() + "/ahead.epub";
    auto copy = [&](const QString& from) {
        QFile::remove(path);
        return QFile::copy(from, path);
    };
    ASSERT_TRUE(copy(m_books.Epub3()));
    ASSERT_EQ(OpenAndWait(path), 0);
    const QString opened = m_ctrl.VisibleText();
    m_ctrl.Close();

    // The view takes it and shows the same page.
    CEpubOpenAhead::Start(path);
    ASSERT_EQ(OpenAndWait(path), 0);
    EXPECT_FALSE(CEpubOpenAhead::Pending());
    EXPECT_EQ(m_ctrl.VisibleText(), opened);
    EXPECT_EQ(m_ctrl.BookTitle(), "Sample Three");
    m_ctrl.Close();

    // Another file, or this one replaced since the start: not taken.
    CEpubOpenAhead::Start(path);
    EXPECT_FALSE(CEpubOpenAhead::Take(m_books.Epub3()));
    EXPECT_FALSE(CEpubOpenAhead::Pending());
    CEpubOpenAhead::Start(path);
    ASSERT_TRUE(copy(m_books.Epub2()));
    ASSERT_EQ(OpenAndWait(path), 0);
    EXPECT_FALSE(CEpubOpenAhead::Pending());
    EXPECT_EQ(m_ctrl.BookTitle(), "Sample Two");
    // A book that does not open leaves nothing to take: the view opens it and fails itself.
    CEpubOpenAhead::Start(m_books.Damaged());
    EXPECT_NE(m_ctrl.Open(m_books.Damaged(), m_books.Ipd(), 0, 0), 0);
    EXPECT_FALSE(CEpubOpenAhead::Pending());
}

TEST_F(EpubCtrlTest, GoToPageAndTurnPagesInBothLayouts)
{
    ASSERT_EQ(OpenAndWait(m_books.Epub2()), 0);
    const int count = m_ctrl.GetPageCount();
    ASSERT_GT(count, 6);
    QSignalSpy pages(&m_ctrl, &CEpubCtrl::PageShown);
    EXPECT_EQ(m_ctrl.GoToPage(3), 0);
    EXPECT_EQ(m_ctrl.GetCurrentPage(), 3);
    EXPECT_EQ(pages.last().at(0).toInt(), 3);
    EXPECT_EQ(m_ctrl.NextPage(), 0);
    EXPECT_EQ(m_ctrl.GetCurrentPage(), 4);
    EXPECT_EQ(m_ctrl.PrevPage(), 0);
    EXPECT_EQ(m_ctrl.PrevPage(), 0);
    EXPECT_EQ(m_ctrl.GetCurrentPage(), 2);
    EXPECT_EQ(m_ctrl.GoToPage(count - 1), 0);
    EXPECT_EQ(m_ctrl.NextPage(), 1);  // already at the end
    EXPECT_EQ(m_ctrl.GoToPage(0), 0);
    EXPECT_EQ(m_ctrl.PrevPage(), 1);

    // Every page is reached once going forward, across chapter boundaries.
    int steps = 0;
    while (m_ctrl.NextPage() == 0) ++steps;
    EXPECT_EQ(steps, count - 1);

    ASSERT_EQ(m_ctrl.SetLayout(1), 0);
    ASSERT_TRUE(epubtest::WaitUntil([&] { return m_ctrl.IsPaginated(); }));
    const int spreadCount = m_ctrl.GetPageCount();
    EXPECT_EQ(spreadCount % 2, 0);
    EXPECT_EQ(m_ctrl.GoToPage(5), 0);
    EXPECT_EQ(m_ctrl.GetCurrentPage(), 4);  // spreads start on even pages
    EXPECT_EQ(m_ctrl.NextPage(), 0);
    EXPECT_EQ(m_ctrl.GetCurrentPage(), 6);
    EXPECT_EQ(m_ctrl.PrevPage(), 0);
    EXPECT_EQ(m_ctrl.GetCurrentPage(), 4);
    steps = 0;
    m_ctrl.GoToPage(0);
    while (m_ctrl.NextPage() == 0) ++steps;
    EXPECT_EQ(steps, spreadCount / 2 - 1);
    EXPECT_EQ(m_ctrl.SetLayout(2), 1);
}

// Before the book's pages are counted, page turns go through each chapter and into the next
// one (and back) showing what the counted book shows, page for page.
TEST_F(EpubCtrlTest, PageTurnsAcrossChaptersBeforeThePagesAreCounted)
{
    const QString book = m_books.Epub2();
    ASSERT_EQ(OpenAndWait(book), 0);
    QStringList counted;
    do counted.append(m_ctrl.VisibleText());
    while (m_ctrl.NextPage() == 0);
    ASSERT_GT(counted.size(), 6);
    ASSERT_EQ(m_ctrl.Close(), 0);

    // The count ends on the window thread's event loop, which nothing below runs.
    ASSERT_EQ(m_ctrl.Open(book, QString(), 0, 0), 0);
    m_ctrl.WaitForPage();
    QStringList forward;
    do {
        ASSERT_FALSE(m_ctrl.IsPaginated());
        forward.append(m_ctrl.VisibleText());
    } while (m_ctrl.NextPage() == 0);
    EXPECT_EQ(forward, counted);
    QStringList back;
    do back.prepend(m_ctrl.VisibleText());
    while (m_ctrl.PrevPage() == 0);
    EXPECT_FALSE(m_ctrl.IsPaginated());
    EXPECT_EQ(back, counted);
}

TEST_F(EpubCtrlTest, ContentsEntriesLeadToTheirPages)
{
    ASSERT_EQ(OpenAndWait(m_books.Epub3()), 0);
    ASSERT_EQ(m_ctrl.GetContentsCount(), 7);
    QString title, target;
    int kind = 0, page = 0, depth = 0, previous = 0;
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(m_ctrl.GetContentsItem(i, &title, &target, &kind, &page, &depth), 0);
        EXPECT_EQ(kind, 2);
        EXPECT_GE(page, 1);  // counted from 1
        if (i != 4) {        // "The End" sits in the last chapter, out of order
            EXPECT_GE(page, i == 5 ? 1 : previous) << title.toStdString();
        }
        if (i != 3)
            previous = page;
    }
    ASSERT_EQ(m_ctrl.GetContentsItem(6, &title, &target, &kind, &page, &depth), 0);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(target, "https://example.com/author");
    EXPECT_NE(m_ctrl.GetContentsItem(7, &title, &target, &kind, &page, &depth), 0);

    // An anchor deep in chapter one has its own page, later than the chapter's first.
    const int section = FindContents("Second Section");
    EXPECT_GT(section, FindContents("Chapter One"));
    m_ctrl.GoToPage(section - 1);
    EXPECT_TRUE(m_ctrl.VisibleText().contains("Second Section"));
    m_ctrl.GoToPage(FindContents(QString::fromUtf8("제2장 봄")) - 1);
    EXPECT_TRUE(m_ctrl.VisibleText().startsWith(QString::fromUtf8("제2장 봄")));
}

TEST_F(EpubCtrlTest, BookmarkToggledTwiceLeavesNone)
{
    ASSERT_EQ(OpenAndWait(m_books.Epub3()), 0);
    QSignalSpy changed(&m_ctrl, &CEpubCtrl::BookmarkListChanged);
    m_ctrl.GoToPage(2);
    ASSERT_EQ(m_ctrl.ToggleBookmark(), 0);
    ASSERT_EQ(m_ctrl.GetBookmarkCount(), 1);
    QString text;
    quint8 spine = 0;
    int offset = 0, page = -1;
    ASSERT_EQ(m_ctrl.GetBookmark(0, &text, &spine, &offset, &page), 0);
    EXPECT_EQ(page, 2);
    EXPECT_FALSE(text.isEmpty());
    EXPECT_LE(text.size(), 50);
    EXPECT_TRUE(m_ctrl.VisibleText().simplified().startsWith(text.left(20)));
    QFile ipd(m_books.Ipd());
    ASSERT_TRUE(ipd.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ipd.readAll().contains("<bookmark "));
    ipd.close();

    ASSERT_EQ(m_ctrl.ToggleBookmark(), 0);
    EXPECT_EQ(m_ctrl.GetBookmarkCount(), 0);
    EXPECT_EQ(changed.size(), 2);
    ASSERT_TRUE(ipd.open(QIODevice::ReadOnly));
    EXPECT_FALSE(ipd.readAll().contains("<bookmark "));
    ipd.close();

    // Deleting by row works as well, and a bad row changes nothing.
    m_ctrl.ToggleBookmark();
    m_ctrl.DeleteBookmark(5);
    EXPECT_EQ(m_ctrl.GetBookmarkCount(), 1);
    m_ctrl.DeleteBookmark(0);
    EXPECT_EQ(m_ctrl.GetBookmarkCount(), 0);
}

TEST_F(EpubCtrlTest, HighlightAndNoteMadeWithTheMouseSurviveReopening)
{
    ASSERT_EQ(OpenAndWait(m_books.Epub3()), 0);
    m_ctrl.GoToPage(1);
    int spine = -1, total = 0, local = 0;
    ASSERT_EQ(m_ctrl.GetCurrentPosition(&spine, &total, &local, 1), 0);
    const QString page = m_ctrl.VisibleText();
    const int from = page.indexOf("the old mill");
    ASSERT_GE(from, 0);

    // Offsets of the page: find the first visible offset, then drag over "the old mill".
    int pageStart = 0;
    while (m_ctrl.PointOfOffset(spine, pageStart).isNull() && pageStart < 100000) ++pageStart;
    const QPoint a = m_ctrl.PointOfOffset(spine, pageStart + from);
    const QPoint b = m_ctrl.PointOfOffset(spine, pageStart + from + 12);
    ASSERT_FALSE(a.isNull());
    ASSERT_FALSE(b.isNull());
    QSignalSpy memos(&m_ctrl, &CEpubCtrl::MemoListChanged);
    QTest::mousePress(&m_ctrl, Qt::LeftButton, Qt::NoModifier, a);
    QTest::mouseMove(&m_ctrl, (a + b) / 2);
    QTest::mouseMove(&m_ctrl, b);
    QTest::mouseRelease(&m_ctrl, Qt::LeftButton, Qt::NoModifier, b);
    EXPECT_EQ(m_ctrl.SelectedText(), "the old mill");
    ASSERT_TRUE(epubtest::WaitUntil([&] { return m_ctrl.SelectionMenu()->isVisible(); }, 5000));
    const QList<QAction*> actions = m_ctrl.SelectionMenu()->actions();
    ASSERT_EQ(actions.first()->text(), QString::fromUtf8("하이라이트"));
    actions.first()->trigger();
    EXPECT_EQ(memos.size(), 1);
    ASSERT_EQ(m_ctrl.GetMemoCount(), 1);

    // A note on another passage, its text from the note editor.
    m_ctrl.SetNoteEditor([](QWidget*, QString* text) {
        *text = QString::fromUtf8("다시 읽을 곳");
        return true;
    });
    ASSERT_TRUE(m_ctrl.SelectRange(spine, pageStart + 2, pageStart + 10));
    ASSERT_TRUE(m_ctrl.AddMemoFromSelection(true));
    ASSERT_EQ(m_ctrl.GetMemoCount(), 2);
    m_ctrl.SetNoteEditor([](QWidget*, QString*) { return false; });  // cancelled: nothing added
    m_ctrl.SelectRange(spine, pageStart + 20, pageStart + 30);
    EXPECT_FALSE(m_ctrl.AddMemoFromSelection(true));

    m_ctrl.Close();
    ASSERT_EQ(OpenAndWait(m_books.Epub3()), 0);
    ASSERT_EQ(m_ctrl.GetMemoCount(), 2);
    struct Got {
        int memo = -1, start = 0, end = 0, page = 0, spine = 0;
        quint8 spineByte = 0, colour = 0;
        QString text;
    };
    Got note, highlight;
    for (int i = 0; i < 2; ++i) {
        Got g;
        ASSERT_EQ(m_ctrl.GetMemo(i, &g.memo, &g.text, &g.spineByte, &g.start, &g.colour, &g.end,
                                 &g.page, &g.spine),
                  0);
        (g.memo == 1 ? note : highlight) = g;
    }
    EXPECT_EQ(highlight.memo, 0);
    EXPECT_EQ(highlight.text, "the old mill");
    EXPECT_EQ(highlight.start, pageStart + from);
    EXPECT_EQ(highlight.page, 1);
    EXPECT_EQ(note.text, QString::fromUtf8("다시 읽을 곳"));
    EXPECT_EQ(note.end - note.start, 8);
    // Reopened where it was closed.
    EXPECT_EQ(m_ctrl.GetCurrentPage(), 1);
    EXPECT_EQ(m_ctrl.DeleteMemo(0), 0);
    EXPECT_EQ(m_ctrl.GetMemoCount(), 1);
    EXPECT_NE(m_ctrl.DeleteMemo(3), 0);
}

// The search reads the chapters on a worker: it returns before any hit is in, a new search
// ends the one under way (none of its hits follow), and so does closing the book.
TEST_F(EpubCtrlTest, SearchRunsOnAWorkerAndANewSearchOrClosingEndsTheLast)
{
    ASSERT_EQ(
        OpenAndWait(m_books.Write("long.epub", lks::epub::testbook::LongBookEntries(40, 120))), 0);
    QSignalSpy finished(&m_ctrl, &CEpubCtrl::SearchFinished);
    QSignalSpy batches(&m_ctrl, &CEpubCtrl::SearchHitsFound);
    ASSERT_EQ(m_ctrl.Search("the"), 0);
    EXPECT_EQ(m_ctrl.GetSearchResultCount(), 0);
    ASSERT_EQ(m_ctrl.Search("ribbon"), 0);
    ASSERT_TRUE(finished.wait(30000));
    QTest::qWait(50);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.first().at(0).toString(), "ribbon");
    const int hits = m_ctrl.GetSearchResultCount();
    ASSERT_GT(hits, 0);
    int next = 0;
    for (const auto& batch : batches) {
        EXPECT_EQ(batch.at(0).toInt(), next);
        next += batch.at(1).toInt();
    }
    EXPECT_EQ(next, hits);
    for (int i = 0; i < hits; ++i) {
        QString text;
        quint8 spine = 0, reserved = 0;
        int start = 0, length = 0, page = -1;
        ASSERT_EQ(m_ctrl.GetSearchResult(i, &text, &spine, &start, &reserved, &length, &page), 0);
        ASSERT_TRUE(text.contains("ribbon", Qt::CaseInsensitive)) << i;
        ASSERT_GE(page, 0);
    }

    finished.clear();
    ASSERT_EQ(m_ctrl.Search("the"), 0);
    m_ctrl.Close();
    QTest::qWait(100);
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_EQ(m_ctrl.GetSearchResultCount(), 0);
}

// Another size pages the book anew; a search meanwhile finds its hits at once in the texts
// already read (every layout thread is held, so the new paging cannot end before a watchdog
// lets them go), and their pages follow once the new numbering is there.
TEST_F(EpubCtrlTest, SearchWhileTheBookIsPagedAnewFindsItsHitsAtOnce)
{
    ASSERT_EQ(OpenAndWait(m_books.Epub3()), 0);
    lks::epub::testbook::CPoolHold hold(lks::epub::PaginationPool(), 10000);
    ASSERT_TRUE(hold.Held());
    m_ctrl.resize(700, 560);
    QTest::qWait(300);  // the new paging has started
    QSignalSpy finished(&m_ctrl, &CEpubCtrl::SearchFinished);
    ASSERT_EQ(m_ctrl.Search(QString::fromUtf8("초록 리본")), 0);
    const bool bFinished = finished.wait(15000);
    hold.Done();
    EXPECT_TRUE(bFinished);
    EXPECT_FALSE(hold.LetGoByWatchdog()) << "the search waited for the new paging";
    ASSERT_GT(m_ctrl.GetSearchResultCount(), 0);
    ASSERT_TRUE(epubtest::WaitUntil([&] { return m_ctrl.IsPaginated(); }));
    QString text;
    quint8 spine = 0, reserved = 0;
    int start = 0, length = 0, page = -1;
    ASSERT_EQ(m_ctrl.GetSearchResult(0, &text, &spine, &start, &reserved, &length, &page), 0);
    EXPECT_GE(page, 0);
}

// A page whose chapter is still being laid out shows that it is coming (its frame and the
// waiting dots), never a page of the book's colour with nothing on it.
TEST_F(EpubCtrlTest, PageStillBeingLaidOutShowsThatItIsComing)
{
    const QString book = m_books.Epub3();
    // Every layout thread held: no page can be made until they are let go.
    lks::epub::testbook::CPoolHold hold(lks::epub::PaginationPool());
    ASSERT_TRUE(hold.Held());
    ASSERT_EQ(m_ctrl.Open(book, m_books.Ipd(), 0, 0), 0);
    const QImage coming = m_ctrl.grab().toImage();
    hold.Done();
    const QRgb paper = coming.pixel(2, 2);
    // The dots sit in the middle of the page, the frame's sides left and right of them.
    const QPoint mid(coming.width() / 2, coming.height() / 2);
    int marks = 0;
    for (int x = mid.x() - 4; x <= mid.x() + 4; ++x)
        for (int y = mid.y() - 4; y <= mid.y() + 4; ++y) marks += coming.pixel(x, y) != paper;
    EXPECT_GT(marks, 4);
    const auto inkOnRow = [&](int from, int to) {
        for (int x = from; x < to; ++x)
            if (coming.pixel(x, mid.y()) != paper)
                return true;
        return false;
    };
    EXPECT_TRUE(inkOnRow(0, coming.width() / 4));
    EXPECT_TRUE(inkOnRow(coming.width() * 3 / 4, coming.width()));

    // Once made, the page is the book's: no frame, text instead of dots.
    m_ctrl.WaitForPage();
    ASSERT_TRUE(epubtest::WaitUntil([&] { return m_ctrl.VisiblePagesReady(); }));
    const QImage page = m_ctrl.grab().toImage();
    EXPECT_NE(page, coming);
    EXPECT_FALSE(m_ctrl.VisibleText().isEmpty());
}

TEST_F(EpubCtrlTest, SearchMarksAndListsHitsAndClearEmptiesThem)
{
    ASSERT_EQ(OpenAndWait(m_books.Epub3()), 0);
    QSignalSpy finished(&m_ctrl, &CEpubCtrl::SearchFinished);
    ASSERT_EQ(m_ctrl.Search(QString::fromUtf8("  초록 리본 ")), 0);
    ASSERT_TRUE(finished.wait(10000) || finished.size() == 1);
    EXPECT_EQ(finished.first().at(0).toString(), QString::fromUtf8("초록 리본"));
    const int hits = m_ctrl.GetSearchResultCount();
    ASSERT_GT(hits, 3);
    QString text;
    quint8 spineByte = 0, reserved = 0;
    int start = 0, length = 0, page = -1;
    ASSERT_EQ(m_ctrl.GetSearchResult(0, &text, &spineByte, &start, &reserved, &length, &page), 0);
    EXPECT_EQ(spineByte, 1);
    EXPECT_EQ(length, 5);
    EXPECT_TRUE(text.contains(QString::fromUtf8("초록 리본")));
    EXPECT_LE(text.size(), 50);
    ASSERT_EQ(m_ctrl.ShowSearchResult(0), 0);
    EXPECT_EQ(m_ctrl.GetCurrentPage(), page);
    EXPECT_TRUE(m_ctrl.VisibleText().contains(QString::fromUtf8("초록 리본")));

    // The hit is marked on the page.
    const QImage marked = m_ctrl.grab().toImage();
    m_ctrl.ClearSearch();
    EXPECT_EQ(m_ctrl.GetSearchResultCount(), 0);
    const QImage cleared = m_ctrl.grab().toImage();
    EXPECT_NE(marked, cleared);
    EXPECT_EQ(m_ctrl.Search("   "), 1);
    EXPECT_EQ(m_ctrl.Search("no such words anywhere"), 0);
    EXPECT_EQ(m_ctrl.GetSearchResultCount(), 0);
}

TEST_F(EpubCtrlTest, PositionSurvivesAnotherWindowSize)
{
    ASSERT_EQ(OpenAndWait(m_books.Epub3()), 0);
    m_ctrl.GoToPage(2);
    int seq = -1, total = 0, page = 0;
    ASSERT_EQ(m_ctrl.GetCurrentPosition(&seq, &total, &page, 1), 0);
    EXPECT_EQ(seq, 0);
    EXPECT_EQ(page, 2);
    int back = -1;
    ASSERT_EQ(m_ctrl.PositionToPage(seq, total, page, &back), 0);
    EXPECT_EQ(back, 2);  // same size: exactly the same page
    const QString passage = m_ctrl.VisibleText();

    // Another PC: a smaller window and the two-page layout.
    m_ctrl.SetLayout(1);
    ResizeAndWait(700, 520);
    ASSERT_EQ(m_ctrl.PositionToPage(seq, total, page, &back), 0);
    ASSERT_EQ(m_ctrl.GoToPage(back), 0);
    EXPECT_TRUE(SharesPassage(passage, m_ctrl.VisibleText()));
    ResizeAndWait(1200, 900);
    m_ctrl.SetLayout(0);
    ASSERT_TRUE(epubtest::WaitUntil([&] { return m_ctrl.IsPaginated(); }));
    ASSERT_EQ(m_ctrl.PositionToPage(seq, total, page, &back), 0);
    ASSERT_EQ(m_ctrl.GoToPage(back), 0);
    EXPECT_TRUE(SharesPassage(passage, m_ctrl.VisibleText()));

    EXPECT_NE(m_ctrl.PositionToPage(9, total, page, &back), 0);
    EXPECT_NE(m_ctrl.PositionToPage(0, 0, 0, &back), 0);
}

TEST_F(EpubCtrlTest, ResizeAndFontChangeKeepTheReadingPosition)
{
    ASSERT_EQ(OpenAndWait(m_books.Epub3()), 0);
    m_ctrl.GoToPage(3);
    const QString top = m_ctrl.VisibleText().left(40);
    const int pagesBefore = m_ctrl.GetPageCount();
    ResizeAndWait(640, 480);
    EXPECT_GT(m_ctrl.GetPageCount(), pagesBefore);
    EXPECT_TRUE(m_ctrl.VisibleText().contains(top));

    QSignalSpy pages(&m_ctrl, &CEpubCtrl::PageShown);
    m_ctrl.SetViewValues(0xE0F0FF, 65535, 150);
    ASSERT_TRUE(pages.wait(30000) || !pages.isEmpty());
    EXPECT_TRUE(m_ctrl.VisibleText().contains(top.left(20)));
    EXPECT_EQ(m_ctrl.BackgroundColour(), QColor(0xFF, 0xF0, 0xE0));  // 0x00BBGGRR
}

TEST_F(EpubCtrlTest, PerBookFileGivesTheManagerAProgress)
{
    ASSERT_EQ(OpenAndWait(m_books.Epub2()), 0);
    ASSERT_TRUE(epubtest::WaitUntil([&] { return QFile::exists(m_books.Ipd()); }));
    EXPECT_EQ(ManagerProgress(m_books.Ipd()), 1 + 10 / m_ctrl.GetPageCount());
    m_ctrl.GoToPage(m_ctrl.GetPageCount() - 1);
    ASSERT_TRUE(epubtest::WaitUntil([&] { return ManagerProgress(m_books.Ipd()) == 10; }));
    m_ctrl.GoToPage(m_ctrl.GetPageCount() / 2);
    int seq, total, page;
    m_ctrl.GetCurrentPosition(&seq, &total, &page, 0);  // closing: written at once
    const int progress = ManagerProgress(m_books.Ipd());
    EXPECT_GE(progress, 5);
    EXPECT_LE(progress, 7);
}

TEST_F(EpubCtrlTest, SelectionMenuAndClicksRaiseTheirEvents)
{
    ASSERT_EQ(OpenAndWait(m_books.Epub3()), 0);
    QSignalSpy dictionary(&m_ctrl, &CEpubCtrl::DictionaryRequested);
    QSignalSpy web(&m_ctrl, &CEpubCtrl::WebSearchRequested);
    QSignalSpy engine(&m_ctrl, &CEpubCtrl::SearchEngineRequested);
    QSignalSpy share(&m_ctrl, &CEpubCtrl::ShareRequested);
    QSignalSpy activate(&m_ctrl, &CEpubCtrl::ActivateMainWindow);
    QSignalSpy background(&m_ctrl, &CEpubCtrl::BackgroundChanged);
    QSignalSpy external(&m_ctrl, &CEpubCtrl::ExternalLinkActivated);

    ASSERT_TRUE(m_ctrl.SelectRange(0, 0, 11));
    const QList<QAction*> actions = m_ctrl.SelectionMenu()->actions();
    for (QAction* action : actions.mid(actions.size() - 4))
        action->trigger();  // the last four raise events with the selected text
    for (QSignalSpy* spy : {&dictionary, &web, &engine, &share}) {
        ASSERT_EQ(spy->size(), 1);
        EXPECT_EQ(spy->first().at(0).toString(), "Chapter One");
    }
    QTest::mouseClick(&m_ctrl, Qt::LeftButton, Qt::NoModifier, QPoint(450, 350));
    EXPECT_GE(activate.size(), 1);
    m_ctrl.SetBackgroundColour(QColor(251, 244, 228));
    ASSERT_EQ(background.size(), 1);
    EXPECT_EQ(background.first().at(1).toInt(), 0xE4F4FB);

    // Links at the end of chapter one: to chapter three, to the web, to a local file.
    m_ctrl.SelectRange(0, 0, 0);
    int last = FindContents(QString::fromUtf8("제2장 봄")) - 2;
    m_ctrl.GoToPage(last);
    const QString text = m_ctrl.VisibleText();
    int pageStart = 0;
    while (m_ctrl.PointOfOffset(0, pageStart).isNull() && pageStart < 100000) ++pageStart;
    auto clickOn = [&](const char* words) {
        const int at = text.indexOf(words);
        ASSERT_GE(at, 0) << words;
        QTest::mouseClick(&m_ctrl, Qt::LeftButton, Qt::NoModifier,
                          m_ctrl.PointOfOffset(0, pageStart + at + 2));
    };
    clickOn("local file");
    EXPECT_EQ(m_ctrl.GetCurrentPage(), last);
    EXPECT_EQ(external.size(), 0);
    clickOn("on the web");
    ASSERT_EQ(external.size(), 1);
    EXPECT_EQ(external.first().at(0).toString(), "https://example.com/more");
    clickOn("To the end");
    EXPECT_TRUE(m_ctrl.VisibleText().contains("The End."));
}

TEST_F(EpubCtrlTest, DemoCatalogueBooksOpenAndPage)
{
    bool any = false;
    for (const char* name : {"sample-epub2.epub", "sample-epub3.epub"}) {
        const QString book = epubtest::CatalogueBook(name);
        if (book.isEmpty())
            continue;
        any = true;
        ASSERT_EQ(OpenAndWait(book), 0) << name;
        EXPECT_GT(m_ctrl.GetContentsCount(), 0) << name;
        const int count = m_ctrl.GetPageCount();
        ASSERT_GT(count, 0);
        EXPECT_EQ(m_ctrl.GoToPage(count / 2), 0);
        EXPECT_EQ(m_ctrl.GetCurrentPage(), count / 2);
        if (count > 1 + count / 2) {
            EXPECT_EQ(m_ctrl.NextPage(), 0);
            EXPECT_EQ(m_ctrl.GetCurrentPage(), count / 2 + 1);
        }
        for (int i = 0; i < m_ctrl.GetContentsCount(); ++i) {
            QString title, target;
            int kind = 0, page = 0, depth = 0, previous = 0;
            ASSERT_EQ(m_ctrl.GetContentsItem(i, &title, &target, &kind, &page, &depth), 0);
            EXPECT_LE(depth, previous + 1);
            previous = depth;
            if (kind == 2) {
                EXPECT_GE(page, 1);
            }
        }
        m_ctrl.Close();
    }
    if (!any)
        GTEST_SKIP() << "demo catalogue not generated";
}

TEST_F(EpubCtrlTest, SettingsDialogChangesFontSizeAndBackground)
{
    ASSERT_EQ(OpenAndWait(m_books.Epub3()), 0);
    const int pagesBefore = m_ctrl.GetPageCount();
    QSignalSpy background(&m_ctrl, &CEpubCtrl::BackgroundChanged);
    bool answered = false;
    // The dialog in the kit's look: size steps and colour swatches are kit buttons.
    m_ctrl.SetSettingsRunner([&](lks::epub::CEpubSettingsDlg& dialog) {
        EXPECT_FALSE(dialog.findChild<QSpinBox*>());
        for (int i = 0; i < 5; ++i) dialog.LargerButton()->click();
        dialog.ColourButton(1)->click();
        answered = true;
        return true;
    });
    m_ctrl.ShowSettingsDialog();
    ASSERT_TRUE(answered);
    EXPECT_EQ(m_ctrl.FontScale(), 150);
    ASSERT_EQ(background.size(), 1);
    EXPECT_EQ(background.first().at(1).toInt(), 0xE4F4FB);  // (251, 244, 228) as 0x00BBGGRR
    EXPECT_GT(m_ctrl.GetPageCount(), pagesBefore);
}

TEST_F(EpubCtrlTest, OpensOnTheLastPageOfAFileWrittenByTheLibrary)
{
    // Written from the server's data: only lastpage, no exact position of this engine.
    QFile ipd(m_books.Ipd());
    ASSERT_TRUE(ipd.open(QIODevice::WriteOnly));
    ipd.write(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<ebookcontent><lastpage pageno=\"5\" pagecount=\"12\"/></ebookcontent>");
    ipd.close();
    ASSERT_EQ(OpenAndWait(m_books.Epub3()), 0);
    EXPECT_EQ(m_ctrl.GetCurrentPage(), 5);
    const QString top = m_ctrl.VisibleText().left(30);
    ResizeAndWait(700, 560);  // the restored page is the one kept through a re-layout
    EXPECT_TRUE(m_ctrl.VisibleText().contains(top));
}

// Entries on spine items the book does not have are not shown; the first write keeps the file
// as it was beside the book before it drops them, and only that once.
TEST_F(EpubCtrlTest, EntriesTheBookCannotShowAreKeptInACopy)
{
    const QByteArray original =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ebookcontent><epubmemos>"
        "<memo type=\"Highlight\" spine=\"0\" start=\"0\" end=\"4\"><Text>kept</Text></memo>"
        "<memo type=\"Highlight\" spine=\"99\" start=\"0\" end=\"4\"><Text>elsewhere</Text></memo>"
        "</epubmemos></ebookcontent>";
    QFile::remove(m_books.Ipd() + ".broken");
    QFile ipd(m_books.Ipd());
    ASSERT_TRUE(ipd.open(QIODevice::WriteOnly));
    ipd.write(original);
    ipd.close();
    ASSERT_EQ(OpenAndWait(m_books.Epub3()), 0);
    m_ctrl.Close();
    QFile copy(m_books.Ipd() + ".broken");
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), original);
    const lks::epub::ReadingData saved = lks::epub::LoadReadingData(m_books.Ipd());
    ASSERT_EQ(saved.arrMemos.size(), 1);
    EXPECT_EQ(saved.arrMemos[0].strText, "kept");

    ASSERT_EQ(OpenAndWait(m_books.Epub3()), 0);
    m_ctrl.Close();
    EXPECT_FALSE(QFile::exists(m_books.Ipd() + ".broken-2"));
}

TEST(EpubViewSettingsFile, RoundTripBadValuesAndTheUsersFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.path() + "/Myebook/epubview.xml";  // its folder is made
    lks::epub::EpubViewSettings chosen;
    chosen.strFamily = QStringLiteral("NanumGothic");
    chosen.nScale = 130;
    chosen.crBackground = QColor(251, 244, 228);
    ASSERT_TRUE(lks::epub::WriteEpubViewSettings(path, chosen));
    lks::epub::EpubViewSettings read;
    ASSERT_TRUE(lks::epub::ReadEpubViewSettings(path, &read));
    EXPECT_EQ(read, chosen);

    // Values out of range fall back to the defaults; another file is not taken.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("<epubview font=\"\" size=\"9000\" background=\"not a colour\"/>");
    f.close();
    ASSERT_TRUE(lks::epub::ReadEpubViewSettings(path, &read));
    EXPECT_EQ(read, lks::epub::EpubViewSettings());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("<ebookcontent/>");
    f.close();
    EXPECT_FALSE(lks::epub::ReadEpubViewSettings(path, &read));
    EXPECT_FALSE(lks::epub::ReadEpubViewSettings(dir.path() + "/missing.xml", &read));

    // The file lives in the user's Myebook folder of the account's tree; a user id that would
    // lead out of the data folder gives no file at all.
    CEpubCtrl ctrl;
    struct SCase {
        QString country, user, path;
    };
    const SCase cases[] = {
        {"LKS", "demo", "/data/ebook/USER/demo/Myebook/epubview.xml"},
        {"USA", "globaldemo", "/data/ebook/GLOBAL_USER/globaldemo/Myebook/epubview.xml"},
        {"LKS", "", ""},
        {"LKS", "..", ""},
        {"LKS", "../../etc", ""},
        {"LKS", "a/b", ""},
        {"LKS", "a\\b", ""},
    };
    for (const SCase& c : cases) {
        ctrl.SetFolders("/data", c.country, "/install");
        ctrl.SetAccount(c.user, "1", "P", 1);
        EXPECT_EQ(ctrl.ViewSettingsPath(), c.path) << c.user.toStdString();
    }
}

namespace {

// A book of the given spine items: "P" a picture page, "T" a one-page title, "L" a chapter of
// several pages, "F" text that runs a little past one page, "X" the same text on a page of its
// own (pre-paginated by its itemref). Metadata and spine attributes go into the package document
// as given.
QVector<lks::epub::testbook::Entry> SpreadBook(const QString& items, const QString& metadata = {},
                                               const QString& spineAttributes = {})
{
    using lks::epub::testbook::Entry;
    QString manifest, spine;
    QVector<Entry> files;
    for (int i = 0; i < items.size(); ++i) {
        const QString id = QStringLiteral("i%1").arg(i);
        if (items[i] == 'P') {
            manifest +=
                QStringLiteral("<item id=\"%1\" href=\"p%2.png\" media-type=\"image/png\"/>")
                    .arg(id)
                    .arg(i);
            files.append(
                {QStringLiteral("OEBPS/p%1.png").arg(i), lks::epub::testbook::PngImage(300, 420)});
        } else {
            QString body = QStringLiteral("<h1>ITEM-%1</h1>").arg(i);
            const int paragraphs = items[i] == 'L'                      ? 40
                                   : items[i] == 'F' || items[i] == 'X' ? 6
                                                                        : 0;
            for (int k = 0; k < paragraphs; ++k)
                body += "<p>" + lks::epub::testbook::Paragraph(i, k) + "</p>";
            manifest += QStringLiteral(
                            "<item id=\"%1\" href=\"c%2.xhtml\" "
                            "media-type=\"application/xhtml+xml\"/>")
                            .arg(id)
                            .arg(i);
            files.append(
                {QStringLiteral("OEBPS/c%1.xhtml").arg(i),
                 ("<html xmlns=\"http://www.w3.org/1999/xhtml\"><body>" + body + "</body></html>")
                     .toUtf8()});
        }
        spine +=
            QStringLiteral("<itemref idref=\"%1\"%2/>")
                .arg(id, items[i] == 'X' ? " properties=\"rendition:layout-pre-paginated\"" : "");
    }
    const QByteArray opf = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="id">
<metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>Spreads</dc:title>
<dc:identifier id="id">spreads</dc:identifier>%1</metadata>
<manifest><item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>%2</manifest>
<spine %3>%4</spine></package>)")
                               .arg(metadata, manifest, spineAttributes, spine)
                               .toUtf8();
    QVector<Entry> entries = lks::epub::testbook::PackageEntries(opf);
    entries += {
        {"OEBPS/nav.xhtml",
         "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\">"
         "<body><nav epub:type=\"toc\"><ol><li><a href=\"c0.xhtml\">x</a></li></ol></nav>"
         "</body></html>"}};
    entries += files;
    return entries;
}

}  // namespace

// Two-page spreads: picture pages and one-page titles fill both halves; a chapter of several
// pages still opens a spread of its own; each item of a fixed-layout book is one page, text
// that runs past it made smaller, and its spreads flow throughout.
TEST_F(EpubCtrlTest, SpreadsFillWithPicturePagesAndOneCountStartsEachChapter)
{
    const struct {
        const char* name;
        QString items;
        QString metadata;
        // spine item shown on each half of each spread, "-" for an empty half
        QStringList spreads;
    } cases[] = {
        {"comic: one picture per item", "PPPPP", {}, {"0 1", "2 3", "4 -"}},
        {"title and imprint before a chapter", "TTL", {}, {"0 1", "2 2"}},
        {"chapter after an odd picture run", "PPPL", {}, {"0 1", "2 -", "3 3"}},
        {"a fixed-layout page of text is one page of a spread",
         "PFPF",
         "<meta property=\"rendition:layout\">pre-paginated</meta>",
         {"0 1", "2 3"}},
        {"the same text reflowed runs over pages", "PFPF", {}, {"0 -", "1 1"}},
        {"a pre-paginated page of a reflowable book is one page of a spread",
         "PXPX",
         {},
         {"0 1", "2 3"}},
    };
    for (const auto& c : cases) {
        const QString book = m_books.Write("spreads.epub", SpreadBook(c.items, c.metadata));
        ASSERT_EQ(OpenAndWait(book, 1), 0) << c.name;
        ASSERT_EQ(m_ctrl.GoToPage(0), 0);  // not where the last case's reading stopped
        QStringList seen;
        for (int guard = 0; guard < 40; ++guard) {
            int spines[2] = {-1, -1};
            for (int half = 0; half < 2; ++half) {
                // The spine item whose text or picture shows in each half of the spread.
                for (int spine = 0; spine < c.items.size() && spines[half] < 0; ++spine) {
                    for (int offset = 0; offset < 6000 && spines[half] < 0; offset += 30) {
                        const QPoint at = m_ctrl.PointOfOffset(spine, offset);
                        if (!at.isNull() && (at.x() < m_ctrl.width() / 2) == (half == 0))
                            spines[half] = spine;
                    }
                }
            }
            seen << (spines[0] < 0 ? QString("-") : QString::number(spines[0])) + " " +
                        (spines[1] < 0 ? QString("-") : QString::number(spines[1]));
            if (m_ctrl.NextPage() != 0)
                break;
        }
        // Long chapters run over several spreads: compare the first spreads given.
        EXPECT_EQ(seen.mid(0, c.spreads.size()), c.spreads) << c.name;
        const bool fixedPages = !c.metadata.isEmpty() || c.items.contains('X');
        if (fixedPages) {
            EXPECT_EQ(m_ctrl.GetPageCount(), c.items.size()) << c.name;
        }
        EXPECT_EQ(m_ctrl.GetPageCount() % 2, 0) << c.name;
        m_ctrl.Close();
        if (fixedPages) {
            // One page an item in the one-page layout too.
            ASSERT_EQ(OpenAndWait(book, 0), 0) << c.name;
            EXPECT_EQ(m_ctrl.GetPageCount(), c.items.size()) << c.name;
            m_ctrl.Close();
        }
    }
}

// A right-to-left book shows the first page of each spread on the right.
TEST_F(EpubCtrlTest, RightToLeftSpreadsRunRightToLeft)
{
    for (const bool rtl : {false, true}) {
        const QString book = m_books.Write(
            "rtl.epub", SpreadBook("TT", {}, rtl ? "page-progression-direction=\"rtl\"" : ""));
        ASSERT_EQ(OpenAndWait(book, 1), 0);
        const QPoint first = m_ctrl.PointOfOffset(0, 0);
        const QPoint second = m_ctrl.PointOfOffset(1, 0);
        ASSERT_FALSE(first.isNull());
        ASSERT_FALSE(second.isNull());
        EXPECT_EQ(first.x() > second.x(), rtl);
        m_ctrl.Close();
    }
}

// A chapter whose stored checksum is wrong shows as an empty page, and the host hears once that
// part of the book is damaged.
TEST_F(EpubCtrlTest, DamagedChapterIsReportedOnce)
{
    auto entries = SpreadBook("TTT");
    const QString path = m_books.Dir() + "/damaged.epub";
    ASSERT_TRUE(lks::epub::testbook::WriteZip(path, entries, true));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const qsizetype at = bytes.indexOf("ITEM-1");
    ASSERT_GT(at, 0);
    bytes[at] = 'X';  // the stored entry keeps its old checksum
    file.seek(0);
    file.write(bytes);
    file.close();

    QSignalSpy damaged(&m_ctrl, &CEpubCtrl::DamagedContentFound);
    ASSERT_EQ(OpenAndWait(path), 0);
    EXPECT_TRUE(epubtest::WaitUntil([&] { return damaged.count() >= 1; }));
    for (int i = 0; i < 4; ++i) m_ctrl.NextPage();
    QTest::qWait(50);
    EXPECT_EQ(damaged.count(), 1);
    EXPECT_EQ(m_ctrl.GetPageCount(), 3) << "the damaged chapter keeps its (empty) page";

    // An intact book says nothing.
    damaged.clear();
    ASSERT_EQ(OpenAndWait(m_books.Write("intact.epub", entries)), 0);
    QTest::qWait(50);
    EXPECT_EQ(damaged.count(), 0);
}

// A chapter not laid out yet used to be made on the window thread when a page of it was asked
// for, which froze the window for seconds on a chapter of thousands of notes. Once the book is
// paginated the page number is known at once, and the chapter follows from a worker.
TEST_F(EpubCtrlTest, ChapterNotLaidOutIsMadeOffTheWindowThread)
{
    const QString book = m_books.Dir() + "/long.epub";
    ASSERT_TRUE(lks::epub::testbook::MakeLongBook(book, 8, 60));
    ASSERT_EQ(OpenAndWait(book), 0);
    const int target = 6;
    ASSERT_FALSE(m_ctrl.IsChapterReady(target));
    int page = 0;
    ASSERT_EQ(m_ctrl.PositionToPage(target, 1, 0, &page), 0);
    ASSERT_EQ(m_ctrl.GoToPage(page + 1), 0);
    EXPECT_EQ(m_ctrl.GetCurrentPage(), page + 1);
    EXPECT_FALSE(m_ctrl.IsChapterReady(target)) << "made on the window thread";
    m_ctrl.repaint();  // shows what is there: the page follows when the chapter is ready
    ASSERT_TRUE(epubtest::WaitUntil([&] { return m_ctrl.IsChapterReady(target); }));
    EXPECT_FALSE(m_ctrl.VisibleText().isEmpty());
    // The page drawn once it is ready carries ink.
    QTest::qWait(20);
    const QImage shot = m_ctrl.grab().toImage();
    int ink = 0;
    for (int y = 0; y < shot.height(); y += 3)
        for (int x = 0; x < shot.width(); x += 3) ink += qGray(shot.pixel(x, y)) < 100;
    EXPECT_GT(ink, 50);
}

namespace {

int Ink(const QImage& shot)
{
    int ink = 0;
    for (int y = 0; y < shot.height(); y += 3)
        for (int x = 0; x < shot.width(); x += 3) ink += qGray(shot.pixel(x, y)) < 100;
    return ink;
}

}  // namespace

// Every chapter is laid out by a worker, and the window thread draws it with the fonts that
// worker shaped it with. A page shown again after the workers sat idle past the pool's expiry
// (a reader who pauses) must still draw: the faces of an ended worker are gone.
TEST_F(EpubCtrlTest, PagesLaidOutByWorkersStillDrawAfterTheWorkersWereIdle)
{
    const QString book = m_books.Dir() + "/long.epub";
    ASSERT_TRUE(lks::epub::testbook::MakeLongBook(book, 4, 30));
    ASSERT_EQ(OpenAndWait(book), 0);
    const int pages = m_ctrl.GetPageCount();
    ASSERT_GT(pages, 4);
    for (int page : {0, pages / 2, pages - 1}) {
        ASSERT_EQ(m_ctrl.GoToPage(page), 0);
        ASSERT_TRUE(epubtest::WaitUntil([&] { return Ink(m_ctrl.grab().toImage()) > 50; }));
    }
    const int expiry = lks::epub::PaginationPool()->expiryTimeout();
    if (expiry >= 0)
        QTest::qWait(expiry + 2000);
    for (int page : {pages - 1, pages / 2, 0}) {
        ASSERT_EQ(m_ctrl.GoToPage(page), 0);
        EXPECT_GT(Ink(m_ctrl.grab().toImage()), 50) << page;
    }
}

// Opening lays out the chapter shown on a worker: Open returns with the page area blank, and
// the page is painted when its chapter is ready, on the stored place inside the chapter. A
// caller that needs the page at once waits for it.
TEST_F(EpubCtrlTest, OpenLaysOutTheFirstChapterOffTheWindowThread)
{
    const QString book = m_books.Dir() + "/long.epub";
    // Chapters long enough to be shown first from a part laid out as far as the page shown.
    ASSERT_TRUE(lks::epub::testbook::MakeLongBook(book, 3, 700));
    ASSERT_EQ(OpenAndWait(book), 0);
    int seq = 0, total = 0, page = 0;
    ASSERT_EQ(m_ctrl.PositionToPage(1, 2, 1, &page), 0);  // the second half of chapter 2
    ASSERT_EQ(m_ctrl.GoToPage(page), 0);
    const QString shown = m_ctrl.VisibleText();
    ASSERT_FALSE(shown.isEmpty());
    ASSERT_EQ(m_ctrl.GetCurrentPosition(&seq, &total, &page, 0), 0);  // stored in the file
    ASSERT_EQ(seq, 1);
    const int stored = page;
    ASSERT_GT(stored, 2);
    ASSERT_EQ(m_ctrl.Close(), 0);

    QSignalSpy ready(&m_ctrl, &CEpubCtrl::DocumentReady);
    ASSERT_EQ(m_ctrl.Open(book, m_books.Ipd(), 0, 0), 0);
    EXPECT_FALSE(m_ctrl.IsChapterReady(1)) << "laid out on the window thread";
    EXPECT_FALSE(m_ctrl.VisiblePagesReady());
    EXPECT_EQ(Ink(m_ctrl.grab().toImage()), 0) << "a page painted before it was laid out";
    ASSERT_TRUE(epubtest::WaitUntil([&] { return m_ctrl.VisiblePagesReady(); }));
    EXPECT_GT(Ink(m_ctrl.grab().toImage()), 50);
    EXPECT_EQ(m_ctrl.VisibleText(), shown) << "not the stored place";
    ASSERT_TRUE(epubtest::WaitUntil([&] { return !ready.isEmpty(); }));
    EXPECT_EQ(m_ctrl.GetCurrentPosition(&seq, &total, &page, 1), 0);
    EXPECT_EQ(seq, 1);
    EXPECT_EQ(page, stored);
    EXPECT_GT(total, stored + 20);
    // The rest of the chapter is there too: its last page, and the page before the stored one.
    int last = 0;
    ASSERT_EQ(m_ctrl.PositionToPage(1, total, total - 1, &last), 0);
    ASSERT_EQ(m_ctrl.GoToPage(last), 0);
    EXPECT_FALSE(m_ctrl.VisibleText().isEmpty());
    ASSERT_EQ(m_ctrl.PositionToPage(1, total, stored - 1, &last), 0);
    ASSERT_EQ(m_ctrl.GoToPage(last), 0);
    ASSERT_EQ(m_ctrl.NextPage(), 0);
    EXPECT_EQ(m_ctrl.VisibleText(), shown);

    // Waited for: the page is there when the call returns, and the page turns go on from it.
    ASSERT_EQ(m_ctrl.Open(book, m_books.Ipd(), 0, 0), 0);
    m_ctrl.WaitForPage();
    EXPECT_TRUE(m_ctrl.VisiblePagesReady());
    EXPECT_GT(Ink(m_ctrl.grab().toImage()), 50);
    ASSERT_EQ(m_ctrl.NextPage(), 0);
    ASSERT_EQ(m_ctrl.GetCurrentPosition(&seq, &total, &page, 1), 0);
    EXPECT_EQ(seq, 1);
    EXPECT_EQ(page, stored + 1);

    // A page turn asked for before the chapter is there starts from the stored place too.
    ASSERT_EQ(m_ctrl.Open(book, m_books.Ipd(), 0, 0), 0);
    ASSERT_EQ(m_ctrl.PrevPage(), 0);
    ASSERT_EQ(m_ctrl.GetCurrentPosition(&seq, &total, &page, 1), 0);
    EXPECT_EQ(seq, 1);
    EXPECT_EQ(page, stored);
}

// The position handed out as the book closes is kept in the reading data with the character it
// stands for, from the book's first chapter as from any other: opened again at another size,
// the same position maps back to that character, where the book itself opens, and not to the
// middle of the old page.
TEST_F(EpubCtrlTest, AHandedOutPositionIsKeptFromEveryChapter)
{
    const QString book = m_books.Dir() + "/long.epub";
    ASSERT_TRUE(lks::epub::testbook::MakeLongBook(book, 3, 200));
    for (int spine : {0, 1}) {
        SCOPED_TRACE(spine);
        QFile::remove(m_books.Ipd());
        m_ctrl.resize(900, 700);
        ASSERT_EQ(OpenAndWait(book), 0);
        int page = 0;
        ASSERT_EQ(m_ctrl.PositionToPage(spine, 4, 1, &page), 0);  // a quarter into the chapter
        ASSERT_EQ(m_ctrl.GoToPage(page), 0);
        int seq = -1, total = 0, local = 0;
        ASSERT_EQ(m_ctrl.GetCurrentPosition(&seq, &total, &local, 0), 0);  // handed out
        ASSERT_EQ(seq, spine);
        ASSERT_GT(local, 0);
        ASSERT_EQ(m_ctrl.Close(), 0);

        // A window a fraction of the size: the old page's start and middle lie pages apart.
        m_ctrl.resize(320, 240);
        QCoreApplication::processEvents();
        ASSERT_EQ(OpenAndWait(book), 0);
        const int opened = m_ctrl.GetCurrentPage();
        int back = -1;
        ASSERT_EQ(m_ctrl.PositionToPage(seq, total, local, &back), 0);
        EXPECT_EQ(back, opened);
        ASSERT_EQ(m_ctrl.Close(), 0);
    }
    m_ctrl.resize(900, 700);
}

namespace {

// One long chapter of notes (its start is shown first), whose first paragraph links to a note
// far beyond that start; after `before` short chapters.
QString NotesBook(epubtest::Books& books, int before = 0)
{
    using lks::epub::testbook::Paragraph;
    QString body = "<p>See <a href=\"#fn900\">the note</a> at the end.</p>";
    for (int i = 0; i < 1200; ++i)
        body += QStringLiteral("<aside id=\"fn%1\"><p>Note %1. %2</p></aside>")
                    .arg(i)
                    .arg(Paragraph(7, i));
    const QByteArray chapter =
        ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><html xmlns=\"http://www.w3.org/1999/xhtml\">"
         "<head><title>T</title><style>aside p{margin-top:4px}</style></head><body>" +
         body + "</body></html>")
            .toUtf8();
    QVector<QByteArray> chapters;
    for (int i = 0; i < before; ++i)
        chapters.append(
            QStringLiteral("<html xmlns=\"http://www.w3.org/1999/xhtml\"><head>"
                           "<title>T</title></head><body><p>Short %1.</p></body></html>")
                .arg(i)
                .toUtf8());
    chapters.append(chapter);
    return books.Write("notes.epub",
                       lks::epub::testbook::SmallBookEntries(
                           chapters,
                           "<html xmlns=\"http://www.w3.org/1999/xhtml\" "
                           "xmlns:epub=\"http://www.idpf.org/2007/ops\"><body><nav "
                           "epub:type=\"toc\"><ol><li><a href=\"ch1.xhtml\">x</a></li>"
                           "</ol></nav></body></html>"));
}

}  // namespace

// A long chapter is first shown from its start, made beside the whole chapter; when the whole
// chapter is there it takes the start's place on the same page, drawn the same.
TEST_F(EpubCtrlTest, LongChapterShownFromItsStartIsReplacedByTheWholeUnseen)
{
    const QString book = NotesBook(m_books);
    for (int layout : {0, 1}) {
        ASSERT_EQ(m_ctrl.Open(book, QString(), 0, layout), 0);
        m_ctrl.WaitForPage();
        ASSERT_TRUE(m_ctrl.VisiblePagesReady());
        ASSERT_FALSE(m_ctrl.IsChapterReady(0)) << "the whole chapter was waited for";
        const QImage start = m_ctrl.grab().toImage();
        EXPECT_GT(Ink(start), 50);
        ASSERT_TRUE(epubtest::WaitUntil([&] { return m_ctrl.IsChapterReady(0); }));
        EXPECT_TRUE(start == m_ctrl.grab().toImage()) << "layout " << layout;
        EXPECT_EQ(m_ctrl.GetCurrentPage(), 0);
        EXPECT_GT(m_ctrl.GetPageCount(), 40);
        EXPECT_TRUE(start == m_ctrl.grab().toImage()) << "layout " << layout;
        ASSERT_EQ(m_ctrl.Close(), 0);
    }
    // Reopened on a later page the start holds: that page, from the start, then the same page
    // of the whole chapter.
    ASSERT_EQ(m_ctrl.Open(book, m_books.Ipd(), 0, 0), 0);
    m_ctrl.WaitForPage();
    for (int i = 0; i < 3; ++i) ASSERT_EQ(m_ctrl.NextPage(), 0);
    ASSERT_FALSE(m_ctrl.IsChapterReady(0));
    ASSERT_EQ(m_ctrl.Close(), 0);  // keeps the place in the file
    ASSERT_EQ(m_ctrl.Open(book, m_books.Ipd(), 0, 0), 0);
    m_ctrl.WaitForPage();
    ASSERT_FALSE(m_ctrl.IsChapterReady(0)) << "the whole chapter was waited for";
    const QImage third = m_ctrl.grab().toImage();
    ASSERT_TRUE(epubtest::WaitUntil([&] { return m_ctrl.IsChapterReady(0); }));
    EXPECT_TRUE(third == m_ctrl.grab().toImage());
    EXPECT_EQ(m_ctrl.GetCurrentPage(), 3);
}

// A long chapter reached in a paged book (from the contents, a page number) is first shown
// from its start too.
TEST_F(EpubCtrlTest, LongChapterReachedLaterIsShownFromItsStartFirst)
{
    ASSERT_EQ(OpenAndWait(NotesBook(m_books, 2)), 0);
    ASSERT_FALSE(m_ctrl.IsChapterReady(2));
    int page = 0;
    ASSERT_EQ(m_ctrl.PositionToPage(1, 1, 0, &page), 0);  // the short chapter before it
    ++page;                                               // the long chapter's second page
    ASSERT_EQ(m_ctrl.GoToPage(page + 1), 0);
    m_ctrl.repaint();  // the chapter is made off the window thread, its start first
    m_ctrl.WaitForPage();
    ASSERT_TRUE(m_ctrl.VisiblePagesReady());
    ASSERT_FALSE(m_ctrl.IsChapterReady(2)) << "the whole chapter was waited for";
    const QImage start = m_ctrl.grab().toImage();
    EXPECT_GT(Ink(start), 50);
    ASSERT_TRUE(epubtest::WaitUntil([&] { return m_ctrl.IsChapterReady(2); }));
    EXPECT_TRUE(start == m_ctrl.grab().toImage());
    EXPECT_EQ(m_ctrl.GetCurrentPage(), page + 1);
}

// While a long chapter's start is shown, page turns within it wait for nothing; a page turn,
// a note link or the last page beyond it waits for the whole chapter and lands where it does
// when the whole chapter was there from the start.
TEST_F(EpubCtrlTest, PlacesBeyondAChaptersStartLandAsInTheWholeChapter)
{
    const QString book = NotesBook(m_books);
    CEpubCtrl whole;
    whole.resize(m_ctrl.size());
    whole.show();
    ASSERT_EQ(whole.Open(book, QString(), 0, 0), 0);
    whole.WaitForPagination();
    const int linkAt = int(whole.VisibleText().indexOf("the note")) + 3;
    const QPoint link = whole.PointOfOffset(0, linkAt);
    ASSERT_FALSE(link.isNull());
    ASSERT_EQ(whole.GoToPage(40), 0);
    const QString page40 = whole.VisibleText();
    ASSERT_EQ(whole.GoToPage(whole.GetPageCount() - 1), 0);
    const QString lastPage = whole.VisibleText();
    ASSERT_EQ(whole.GoToPage(0), 0);
    QTest::mouseClick(&whole, Qt::LeftButton, {}, link);
    const QString note = whole.VisibleText();
    ASSERT_TRUE(note.contains("Note 900.")) << note.toStdString();

    ASSERT_EQ(m_ctrl.Open(book, QString(), 0, 0), 0);
    m_ctrl.WaitForPage();
    ASSERT_FALSE(m_ctrl.IsChapterReady(0));
    ASSERT_EQ(m_ctrl.NextPage(), 0);
    ASSERT_EQ(m_ctrl.NextPage(), 0);
    EXPECT_FALSE(m_ctrl.IsChapterReady(0)) << "a page turn within the start waited";
    for (int i = 2; i < 40; ++i) ASSERT_EQ(m_ctrl.NextPage(), 0);
    EXPECT_EQ(m_ctrl.VisibleText(), page40);
    ASSERT_EQ(m_ctrl.Close(), 0);

    ASSERT_EQ(m_ctrl.Open(book, QString(), 0, 0), 0);
    m_ctrl.WaitForPage();
    ASSERT_FALSE(m_ctrl.IsChapterReady(0));
    QTest::mouseClick(&m_ctrl, Qt::LeftButton, {}, link);
    EXPECT_EQ(m_ctrl.VisibleText(), note);
    ASSERT_EQ(m_ctrl.Close(), 0);

    ASSERT_EQ(m_ctrl.Open(book, QString(), 0, 0), 0);
    m_ctrl.WaitForPage();
    ASSERT_FALSE(m_ctrl.IsChapterReady(0));
    ASSERT_EQ(m_ctrl.GoToPage(m_ctrl.GetPageCount() - 1), 0);
    EXPECT_EQ(m_ctrl.VisibleText(), lastPage);
}

// A control opened before its window is laid out (as the reader opens a book) lays nothing out
// at the widget's default size: that work was thrown away as soon as the real size came. And
// chapters let go while their workers run (the size changed again) are still waited for when
// the control closes: a worker left laying out text while the program ends crashed it.
TEST(EpubCtrlWorkers, NothingForAnUnsizedControlAndClosingWaitsForEveryWorker)
{
    epubtest::Books books;
    const QString book = books.Dir() + "/long.epub";
    // Chapters long enough that a whole one is still being made when the control closes.
    ASSERT_TRUE(lks::epub::testbook::MakeLongBook(book, 2, 4000));
    QWidget window;
    auto* ctrl = new lks::epub::CEpubCtrl(&window);
    ASSERT_EQ(ctrl->Open(book, books.Ipd(), 0, 0), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(ctrl->WorkersOut(), 0) << "laid out at a size it was never given";

    // Its size comes, then changes twice while the chapter is being made.
    ctrl->setGeometry(0, 0, 900, 700);
    window.resize(900, 700);
    window.show();
    QCoreApplication::processEvents();
    EXPECT_GT(ctrl->WorkersOut(), 0);
    for (int w : {800, 700}) {
        ctrl->resize(w, 700);
        QCoreApplication::processEvents();
    }
    EXPECT_GT(ctrl->WorkersOut(), 0);
    ctrl->Close();
    EXPECT_EQ(ctrl->WorkersOut(), 0) << "a worker runs on after the close";
    // Still usable: the book opens again at its size.
    ASSERT_EQ(ctrl->Open(book, books.Ipd(), 0, 0), 0);
    ctrl->WaitForPage();
    EXPECT_FALSE(ctrl->VisibleText().isEmpty());
}
