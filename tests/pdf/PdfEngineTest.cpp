// The engine as the reader drives it: open, navigate, zoom, rotate, outline, search, tools.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <functional>
#include <thread>

#include "PdfTestSupport.h"
#include "engines/pdf/fixtures/PdfFixtures.h"

using namespace lks::pdf;
using namespace pdftest;

TEST(PdfEngine, OpensAndReportsPagesAndText)
{
    auto view = MakeView();
    QSignalSpy page(view.get(), &COrvexPDFSDK::PageChanged);
    ASSERT_TRUE(view->OpenFile(StandardFixture(), QString()));
    EXPECT_GE(page.count(), 1);
    EXPECT_EQ(view->GetPageCount(), 3);
    EXPECT_EQ(view->GetCurrentPage(), 0);
    const float sizes[][2] = {{612, 792}, {420, 595}, {792, 612}};
    for (short i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(view->GetPageWidth(i), sizes[i][0]) << i;
        EXPECT_FLOAT_EQ(view->GetPageHeight(i), sizes[i][1]) << i;
    }
    EXPECT_TRUE(view->GetPageText(1).contains("Beta page with a needle"));
    EXPECT_EQ(view->GetPageText(3), QString());
    EXPECT_EQ(view->GetPageWidth(-1), 0.0f);

    view->CloseFile();
    EXPECT_EQ(view->GetPageCount(), 0);
    EXPECT_EQ(view->GetPage(0), nullptr);
}

TEST(PdfEngine, DamagedFilesFailToOpenAndLeaveTheEngineUsable)
{
    const QString dir = TempDir();
    const QByteArray good = [] {
        QFile f(StandardFixture());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty.pdf", QByteArray()},
        {"garbage.pdf", QByteArray("%PDF-1.4\n") + QByteArray(4000, '\x9c')},
        {"header-only.pdf", QByteArray("%PDF-1.7\n%%EOF\n")},
        {"not-a-pdf.pdf", QByteArray("<html>hello</html>")},
        {"cut.pdf", good.left(good.size() / 3)},
    };
    auto view = MakeView();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile f(dir + "/" + c.name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        // A cut file may be repaired by the PDF library; either way nothing may crash and the
        // engine answers consistently.
        const bool open = view->OpenFile(f.fileName(), QString());
        if (open) {
            EXPECT_GT(view->GetPageCount(), 0);
            Snapshot(*view);
        } else {
            EXPECT_EQ(view->GetPageCount(), 0);
            EXPECT_EQ(view->GetPage(0), nullptr);
            view->NextPage();
            view->GoToPage(2);
            EXPECT_EQ(view->FindFirst(f.fileName(), "a", false, false), nullptr);
            EXPECT_EQ(view->GetOutlineFirstChild(nullptr), nullptr);
        }
    }
    EXPECT_FALSE(view->OpenFile(dir + "/missing.pdf", QString()));
    EXPECT_FALSE(view->OpenFile(dir, QString()));
    // And a good file still opens afterwards.
    EXPECT_TRUE(view->OpenFile(StandardFixture(), QString()));
    EXPECT_EQ(view->GetPageCount(), 3);
}

namespace {
// The standard fixture with one piece of its bytes replaced.
QString Altered(const QString& name, const QByteArray& from, const QByteArray& to)
{
    QFile in(StandardFixture());
    EXPECT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray data = in.readAll();
    EXPECT_TRUE(data.contains(from)) << from.toStdString();
    data.replace(from, to);
    const QString path = TempDir() + "/" + name;
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(data);
    return path;
}
}  // namespace

TEST(PdfEngine, EncryptedAndHostileFilesAreRefusedAndTheEngineStaysUsable)
{
    const QString locked = TempDir() + "/locked.pdf";
    ASSERT_TRUE(fixtures::WriteEncryptedCopy(StandardFixture(), locked, "secret"));
    struct Case {
        const char* name;
        QString path;
        CPdfDocument::OpenResult result;
    } cases[] = {
        {"encrypted, no password", locked, CPdfDocument::OpenResult::Encrypted},
        {"page tree that contains itself",
         Altered("kids-cycle.pdf", "[\n6 0 R\n12 0 R", "[\n3 0 R\n12 0 R"),
         CPdfDocument::OpenResult::Damaged},
        {"page count beyond reason",
         Altered("count-huge.pdf", "/Count 3\n/ProcSet", "/Count 2147483647\n/ProcSet"),
         CPdfDocument::OpenResult::Damaged},
    };
    auto view = MakeView();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(view->OpenFile(c.path, QString()));
        EXPECT_EQ(view->LastOpenResult(), c.result);
        EXPECT_EQ(view->GetPageCount(), 0);
        EXPECT_EQ(view->GetPage(0), nullptr);
        Snapshot(*view);
        EXPECT_TRUE(view->OpenFile(StandardFixture(), QString()));
        EXPECT_EQ(view->GetPageCount(), 3);
    }
    // The encrypted book opens with its password.
    EXPECT_FALSE(view->OpenFile(locked, "wrong"));
    ASSERT_TRUE(view->OpenFile(locked, "secret"));
    EXPECT_TRUE(view->GetPageText(1).contains("Beta page with a needle"));
}

TEST(PdfEngine, APageThatCannotBeDrawnShowsAnErrorPlaceholder)
{
    // The page tree claims four pages and has three: the fourth cannot be loaded.
    const QString path = Altered("count-high.pdf", "/Count 3\n/ProcSet", "/Count 4\n/ProcSet");
    auto view = MakeView();
    ASSERT_TRUE(view->OpenFile(path, QString()));
    ASSERT_EQ(view->GetPageCount(), 4);
    view->SetLayoutMode(0, 1);
    view->SetZoom(kZoomFitPage);
    view->GoToPage(3);
    EXPECT_EQ(view->GetCurrentPage(), 3);
    const QImage shot = Snapshot(*view);
    const QRect page = view->PageRectInView(3);
    const QColor centre(shot.pixel(page.center()));
    EXPECT_GT(centre.red(), 150);
    EXPECT_LT(centre.green(), 120);
    EXPECT_EQ(view->GetPageText(3), QString());
    // The pages before it still draw.
    view->GoToPage(0);
    const QImage first = Snapshot(*view);
    EXPECT_EQ(QColor(first.pixel(view->PageRectInView(0).center())), QColor(Qt::white));
}

// A page that takes longer to draw than the window may wait is left to a worker; meanwhile it
// shows that it is coming (its frame and the waiting dots), not a blank white page.
TEST(PdfEngine, APageStillBeingDrawnShowsThatItIsComing)
{
    // Tens of thousands of small boxes: far too slow for no time at all.
    std::vector<fixtures::FixturePage> pages(1);
    for (int y = 0; y < 250; ++y)
        for (int x = 0; x < 200; ++x)
            pages[0].arrBlackBoxes.push_back(QRectF(6 + x * 3, 20 + y * 3, 2, 2));
    const QString path = TempDir() + "/slow-page.pdf";
    ASSERT_TRUE(fixtures::WriteTextPdf(path, pages));
    auto view = MakeView();
    view->SetRenderTimeLimits(0, 60000);
    ASSERT_TRUE(view->OpenFile(path, QString()));
    view->SetZoom(kZoomFitPage);
    const QImage coming = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(view->PagesDrawnInLastPaint());
    const QRect page = view->PageRectInView(0);
    const QRgb paper = qRgb(255, 255, 255);
    int dots = 0;
    for (int x = page.center().x() - 30; x <= page.center().x() + 30; ++x)
        dots += coming.pixel(x, page.center().y()) != paper;
    EXPECT_GT(dots, 3);
    // Between the frame and the dots the page is plain paper; drawn by the worker, it shows
    // its boxes there.
    const auto ink = [&](const QImage& shot) {
        int n = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                n += shot.pixel(page.left() + page.width() / 4 + x,
                                page.top() + page.height() / 4 + y) != paper;
        return n;
    };
    EXPECT_EQ(ink(coming), 0);
    view->WaitForRendering();
    const QImage drawn = Snapshot(*view);
    EXPECT_TRUE(view->PagesDrawnInLastPaint());
    EXPECT_GT(ink(drawn), 50);
}

TEST(PdfEngine, ARenderCanBeAbandoned)
{
    auto doc = CPdfDocument::Open(StandardFixture(), QString());
    ASSERT_TRUE(doc);
    CPdfCookie cookie;
    cookie.Abort();
    RenderStatus status;
    EXPECT_TRUE(doc->Render(0, QSize(600, 800), 0, &cookie, &status).isNull());
    EXPECT_EQ(status, RenderStatus::Aborted);
    const QImage img = doc->Render(0, QSize(600, 800), 0, nullptr, &status);
    EXPECT_EQ(status, RenderStatus::Ok);
    EXPECT_EQ(img.size(), QSize(600, 800));
}

TEST(PdfEngine, GoToNextAndPreviousInEveryLayout)
{
    // (continuous, columns) as the reader's layouts 0, 1 and 2 call them.
    struct Case {
        int continuous;
        short columns;
        int afterGoTo5, afterNext, afterPrev, last;
    } cases[] = {{1, 1, 5, 6, 5, 6}, {0, 2, 4, 6, 4, 6}, {1, 2, 4, 6, 4, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.continuous << "," << c.columns);
        auto view = MakeView();
        ASSERT_TRUE(view->OpenFile(BookFixture(7), QString()));
        view->SetLayoutMode(c.continuous, c.columns);
        view->SetZoom(kZoomFitWidth);
        QSignalSpy pageEvents(view.get(), &COrvexPDFSDK::PageChanged);
        view->GoToPage(5);
        EXPECT_EQ(view->GetCurrentPage(), c.afterGoTo5);
        EXPECT_FALSE(view->PageRectInView(5).isNull());
        EXPECT_LE(view->PageRectInView(c.afterGoTo5).top(), kPageMargin);
        view->NextPage();
        EXPECT_EQ(view->GetCurrentPage(), c.afterNext);
        view->NextPage();  // already on the last row
        EXPECT_EQ(view->GetCurrentPage(), c.last);
        view->PreviousPage();
        EXPECT_EQ(view->GetCurrentPage(), c.afterPrev);
        EXPECT_EQ(pageEvents.count(), 3);  // go to, next, previous; the no-op made none
        view->GoToPage(99);
        view->GoToPage(-1);
        EXPECT_EQ(view->GetCurrentPage(), c.afterPrev);
        view->GoToPage(0);
        view->PreviousPage();
        EXPECT_EQ(view->GetCurrentPage(), 0);
        // The page shown must be what is painted: the left page of the row at the top.
        const QImage shot = Snapshot(*view);
        EXPECT_EQ(QColor(shot.pixel(view->PageRectInView(0).topLeft() + QPoint(6, 6))),
                  QColor(Qt::white));
    }
}

TEST(PdfEngine, ScrollingMakesTheTopPageCurrent)
{
    auto view = MakeView();
    ASSERT_TRUE(view->OpenFile(BookFixture(7), QString()));
    view->SetLayoutMode(1, 1);
    view->SetZoom(kZoomFitWidth);
    QSignalSpy pageEvents(view.get(), &COrvexPDFSDK::PageChanged);
    const QRect third = view->PageRectInView(3);
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + third.top() + 20);
    EXPECT_EQ(view->GetCurrentPage(), 3);
    EXPECT_EQ(pageEvents.count(), 1);
    view->NextPage();
    EXPECT_EQ(view->GetCurrentPage(), 4);
}

TEST(PdfEngine, ZoomStepsAndFitModes)
{
    auto view = MakeView(800, 600);
    ASSERT_TRUE(view->OpenFile(StandardFixture(), QString()));
    view->SetLayoutMode(1, 1);
    const int vpW = view->viewport()->width();
    const int vpH = view->viewport()->height();
    QSignalSpy events(view.get(), &COrvexPDFSDK::PageChanged);

    view->SetZoom(kZoomFitWidth);
    EXPECT_EQ(view->GetZoom(), kZoomFitWidth);
    EXPECT_NEAR(view->PageRectInView(2).width(), vpW - 2 * kPageMargin, 1);  // widest page

    view->SetZoom(kZoomFitPage);
    EXPECT_EQ(view->GetZoom(), kZoomFitPage);
    EXPECT_LE(view->PageRectInView(0).height(), vpH - 2 * kPageMargin + 1);
    EXPECT_LE(view->PageRectInView(2).width(), vpW - 2 * kPageMargin + 1);

    const double dpi = view->logicalDpiX() / 72.0;
    for (int zoom : {25, 50, 75, 100, 125, 150, 200, 400, 800, 1600}) {
        view->SetZoom(zoom);
        EXPECT_EQ(view->GetZoom(), zoom);
        EXPECT_NEAR(view->Scale(), zoom / 100.0 * dpi, 1e-9);
        EXPECT_NEAR(view->PageRectInView(view->GetCurrentPage()).width(), 612 * zoom / 100.0 * dpi,
                    1);
    }
    EXPECT_EQ(events.count(), 11);  // fit width was already set
    // At 1600 % a page is far larger than any image kept: it is drawn, scaled, not refused,
    // and the view stays on the page's middle.
    const QImage big = Snapshot(*view);
    const QRect shown = view->PageRectInView(view->GetCurrentPage());
    EXPECT_LT(shown.left(), 0);
    EXPECT_GT(shown.right(), view->viewport()->width());
    EXPECT_EQ(QColor(big.pixel(view->viewport()->rect().center())), QColor(Qt::white));
    const int before = events.count();
    view->SetZoom(0);
    view->SetZoom(-5);
    EXPECT_EQ(view->GetZoom(), 1600);
    EXPECT_EQ(events.count(), before);
}

TEST(PdfEngine, ZoomKeepsTheCurrentPage)
{
    auto view = MakeView();
    ASSERT_TRUE(view->OpenFile(BookFixture(7), QString()));
    view->SetLayoutMode(1, 1);
    view->GoToPage(4);
    for (int zoom : {kZoomFitPage, 50, 300, kZoomFitWidth}) {
        view->SetZoom(zoom);
        EXPECT_EQ(view->GetCurrentPage(), 4) << zoom;
    }
}

TEST(PdfEngine, PagesAreDrawnOnWhiteAndRotationKeepsAnnotationsOnTheirText)
{
    using namespace lks::pdf::fixtures;
    auto view = MakeView(700, 700);
    ASSERT_TRUE(view->OpenFile(StandardFixture(), QString()));
    view->SetLayoutMode(1, 1);
    view->SetZoom(kZoomFitPage);
    // A highlight over the black box of page 0, given in PDF space.
    const float h = view->GetPageHeight(0);
    auto annot = view->GetPage(0)->AddAnnotation(nullptr, "Highlight", kFixtureBoxX,
                                                 h - kFixtureBoxY, kFixtureBoxX + kFixtureBoxW,
                                                 h - kFixtureBoxY - kFixtureBoxH);
    ASSERT_TRUE(annot);
    QSignalSpy events(view.get(), &COrvexPDFSDK::PageChanged);
    for (short rotation : {0, 1, 2, 3, 0}) {
        SCOPED_TRACE(rotation);
        view->SetRotation(rotation);
        EXPECT_EQ(view->GetRotation(), rotation);
        const QImage shot = Snapshot(*view);
        const QRect page = view->PageRectInView(0);
        // The page turns with the view.
        EXPECT_EQ(page.width() > page.height(), rotation % 2 == 1);
        const QRectF mark = view->PdfRectToView(0, annot->Rect());
        EXPECT_EQ(mark.width() > mark.height(), rotation % 2 == 0);
        // Multiply over black stays black: the highlight covers the box in every rotation.
        EXPECT_GT(DarkestAround(shot, mark.center().toPoint(), 0), 240);
        // Around the box the page is white (and the highlight colour only on the box).
        const QPoint outside = mark.toRect().bottomRight() + QPoint(12, 12);
        if (page.contains(outside)) {
            EXPECT_EQ(QColor(shot.pixel(outside)), QColor(Qt::white));
        }
    }
    EXPECT_EQ(events.count(), 4);  // setting the rotation it has is no change
    view->SetRotation(7);
    EXPECT_EQ(view->GetRotation(), 3);
}

TEST(PdfEngine, OutlineOfANestedFixture)
{
    auto view = MakeView();
    ASSERT_TRUE(view->OpenFile(StandardFixture(), QString()));
    // Walk it the way the reader fills its tree: first child, then next sibling.
    QStringList lines;
    std::function<void(const PdfOutlineEntryPtr&, int)> walk = [&](const PdfOutlineEntryPtr& parent,
                                                                   int depth) {
        for (auto e = view->GetOutlineFirstChild(parent); e; e = view->GetOutlineNextSibling(e)) {
            lines << QString(depth * 2, ' ') + e->GetTitle() + " p" + QString::number(e->Page());
            walk(e, depth + 1);
        }
    };
    walk(nullptr, 0);
    EXPECT_EQ(lines, QStringList({"Part One p0", "  Chapter 1.1 p0", "  Chapter 1.2 p1",
                                  "    Section 1.2.1 p1", "Part Two p2"}));

    auto partTwo = view->GetOutlineNextSibling(view->GetOutlineFirstChild(nullptr));
    ASSERT_TRUE(partTwo);
    EXPECT_EQ(view->GetOutlineFirstChild(partTwo), nullptr);
    EXPECT_EQ(view->GetOutlineNextSibling(partTwo), nullptr);
    QSignalSpy events(view.get(), &COrvexPDFSDK::PageChanged);
    partTwo->GoTo();
    EXPECT_EQ(view->GetCurrentPage(), 2);
    EXPECT_EQ(events.count(), 1);

    // Entries of a closed document lead nowhere.
    ASSERT_TRUE(view->OpenFile(BookFixture(7), QString()));
    EXPECT_EQ(view->GetOutlineFirstChild(nullptr), nullptr);
    partTwo->GoTo();
    EXPECT_EQ(view->GetCurrentPage(), 0);
}

TEST(PdfEngine, OutlineThatLoopsBackIsReadUpToTheLoop)
{
    // "Part Two" points back at "Part One" as its next sibling: a plain walk never ends.
    QFile in(StandardFixture());
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray data = in.readAll();
    QByteArray title = "<FEFF";
    for (QChar c : QStringLiteral("Part Two"))
        title += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    const qsizetype item = data.indexOf(title);
    ASSERT_GT(item, 0);
    const qsizetype prev = data.indexOf("/Prev", item);
    ASSERT_GT(prev, 0);
    data.replace(prev, 5, "/Next");  // same length: the cross-reference offsets stay right
    const QString path = TempDir() + "/loop.pdf";
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(data);
    out.close();

    auto view = MakeView();
    ASSERT_TRUE(view->OpenFile(path, QString()));
    QStringList titles;
    std::function<void(const PdfOutlineEntryPtr&)> walk = [&](const PdfOutlineEntryPtr& parent) {
        for (auto e = view->GetOutlineFirstChild(parent); e; e = view->GetOutlineNextSibling(e)) {
            titles << e->GetTitle();
            walk(e);
        }
    };
    walk(nullptr);
    EXPECT_EQ(titles,
              QStringList({"Part One", "Chapter 1.1", "Chapter 1.2", "Section 1.2.1", "Part Two"}));
    view->GoToPage(2);
    EXPECT_EQ(view->GetCurrentPage(), 2);
    EXPECT_TRUE(view->GetPageText(2).contains("Gamma"));
    Snapshot(*view);
}

TEST(PdfEngine, TextAndOutlineAnswerWhilePagesRenderOnOtherThreads)
{
    // Several threads draw pages of one document while this thread reads text and the outline
    // of it and of another: every answer stays right.
    auto doc = CPdfDocument::Open(BookFixture(40), QString());
    ASSERT_TRUE(doc);
    std::atomic<bool> stop{false};
    std::atomic<int> rendered{0};
    std::vector<std::thread> busy;
    for (int t = 0; t < 3; ++t)
        busy.emplace_back([&, t] {
            for (int page = t; !stop; page = (page + 3) % 40) {
                const QImage img = doc->Render(page, QSize(600, 800), t, nullptr);
                EXPECT_FALSE(img.isNull());
                ++rendered;
            }
        });
    auto view = MakeView();
    for (int round = 0; round < 6; ++round) {
        ASSERT_TRUE(view->OpenFile(StandardFixture(), QString()));
        EXPECT_NE(view->GetOutlineFirstChild(nullptr), nullptr) << round;
        EXPECT_TRUE(doc->PageText(round)->strText.contains(QString("Page %1").arg(round + 1)));
    }
    while (rendered < 12) std::this_thread::yield();
    stop = true;
    for (auto& t : busy) t.join();
}

TEST(PdfEngine, APageDrawnOnSeveralThreadsAtOnceMatchesOneDrawing)
{
    // Threads draw the same pages at once from the one document, some from its shared page lists
    // and some (as the render pool's workers do) on a library context and a copy of the file of
    // their own: every picture equals the one drawn alone, at each size and rotation asked.
    auto doc = CPdfDocument::Open(BookFixture(6), QString());
    ASSERT_TRUE(doc);
    const struct {
        int page;
        QSize size;
        int rotation;
    } cases[] = {{2, QSize(300, 390), 0}, {2, QSize(390, 300), 1}, {5, QSize(600, 780), 0}};
    std::vector<QImage> alone;
    for (const auto& c : cases) alone.push_back(doc->Render(c.page, c.size, c.rotation, nullptr));
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 5; ++t)
        threads.emplace_back([&, t] {
            if (t >= 3)
                CPdfDocument::UseOwnLibraryOnThisThread();
            for (int round = 0; round < 8; ++round)
                for (size_t i = 0; i < std::size(cases); ++i) {
                    const QImage img =
                        doc->Render(cases[i].page, cases[i].size, cases[i].rotation, nullptr);
                    if (img.isNull() || img != alone[i])
                        ++mismatches;
                }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(mismatches, 0);
    for (const QImage& img : alone) EXPECT_FALSE(img.isNull());
}

TEST(PdfEngine, PagesOfANewSizeReuseTheMemoryOfReleasedPages)
{
    // Many pages of one size are shown and released (a zoom, or another book), then pages of
    // another size are drawn one after the other: their images reuse that memory instead of
    // taking fresh memory from the system, which it clears page by page (as costly as drawing a
    // page of text). Counted in page faults of this thread; every image must still be right.
    auto doc = CPdfDocument::Open(BookFixture(6), QString());
    ASSERT_TRUE(doc);
    const QSize before(600, 780), after(700, 910);
    {
        std::vector<QImage> shown;
        for (int i = 0; i < 24; ++i) shown.push_back(doc->Render(i % 6, before, 0, nullptr));
        for (const QImage& img : shown) ASSERT_FALSE(img.isNull());
    }
    const QImage first = doc->Render(2, after, 0, nullptr);  // fonts and glyphs loaded
    ASSERT_FALSE(first.isNull());
    const auto faults = [] {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_minflt;
    };
    constexpr int kPages = 8;
    const long imagePages = long(after.width()) * after.height() * 4 / 4096;
    const long start = faults();
    for (int i = 0; i < kPages; ++i) {
        const QImage img = doc->Render(2, after, 0, nullptr);
        ASSERT_EQ(img.size(), after);
        EXPECT_TRUE(img == first) << i;
    }
#if !defined(__SANITIZE_THREAD__)  // the thread checker's own memory for the pixels faults in
    EXPECT_LT(faults() - start, kPages * imagePages / 4);
#endif
    // Smaller and larger pages than any released one are drawn whole as well.
    for (const QSize size : {QSize(200, 260), QSize(900, 1170), QSize(600, 780)}) {
        const QImage img = doc->Render(5, size, 0, nullptr);
        ASSERT_EQ(img.size(), size);
        EXPECT_EQ(img.pixel(size.width() - 1, size.height() - 1), qRgb(255, 255, 255));
        EXPECT_TRUE(img.copy() == doc->Render(5, size, 0, nullptr)) << size.width();
    }
}

TEST(PdfEngine, SearchFindsHitsInPageOrderWithContext)
{
    auto view = MakeView();
    ASSERT_TRUE(view->OpenFile(StandardFixture(), QString()));
    std::vector<PdfSearchHitPtr> hits;
    for (auto hit = view->FindFirst(StandardFixture(), "Needle", false, false); hit;
         hit = view->FindNext())
        hits.push_back(hit);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0]->GetPage(), 0);
    EXPECT_EQ(hits[1]->GetPage(), 0);
    EXPECT_EQ(hits[2]->GetPage(), 1);
    EXPECT_TRUE(hits[0]->GetText().contains("second needle here"))
        << hits[0]->GetText().toStdString();
    EXPECT_TRUE(hits[1]->GetText().contains("alpha NEEDLE in capitals"));
    EXPECT_FALSE(hits[0]->GetText().contains('\n'));
    EXPECT_EQ(view->FindNext(), nullptr);

    // The hit rectangle is in PDF space over the line 300 points from the top of page 0.
    const PdfRect r = hits[0]->Rect();
    EXPECT_GT(r.t, r.b);
    EXPECT_NEAR(r.t, 792 - 300, 6);
    EXPECT_GT(r.l, 72);
    EXPECT_LT(r.r, 300);

    QSignalSpy events(view.get(), &COrvexPDFSDK::PageChanged);
    view->ShowSearchHit(hits[2]);
    EXPECT_EQ(view->GetCurrentPage(), 1);
    EXPECT_EQ(events.count(), 1);

    EXPECT_EQ(view->FindFirst(QString(), "needle", true, false)->GetPage(), 0);
    EXPECT_EQ(view->FindFirst(QString(), "NEEDLE", true, false)->GetText().contains("capitals"),
              true);
    EXPECT_EQ(view->FindFirst(QString(), "needl", false, true), nullptr);
    EXPECT_EQ(view->FindFirst(QString(), "nothing like this", false, false), nullptr);
    EXPECT_EQ(view->FindFirst(QString(), QString(), false, false), nullptr);
}

namespace {
// Dark pixels of a shot inside a viewport rectangle.
int InkIn(const QImage& shot, const QRect& r)
{
    int ink = 0;
    const QRect v = r.intersected(shot.rect());
    for (int y = v.top(); y <= v.bottom(); ++y)
        for (int x = v.left(); x <= v.right(); ++x) ink += qGray(shot.pixel(x, y)) < 128;
    return ink;
}
}  // namespace

TEST(PdfEngine, HitsSelectionsAndHighlightsLandOnTheTextOfARotatedPage)
{
    for (int degrees : {0, 90, 180, 270}) {
        SCOPED_TRACE(degrees);
        const QString path = TempDir() + QString("/rotated%1.pdf").arg(degrees);
        ASSERT_TRUE(lks::pdf::fixtures::WriteStandardFixture(path));
        ASSERT_TRUE(lks::pdf::fixtures::SetPageRotation(path, 1, degrees));
        auto view = MakeView(700, 700);
        ASSERT_TRUE(view->OpenFile(path, QString()));
        EXPECT_FLOAT_EQ(view->GetPageWidth(1), degrees % 180 ? 595 : 420);  // shown size
        view->SetLayoutMode(0, 1);
        view->SetZoom(kZoomFitPage);

        // The hit lies on the page, along the text, over ink.
        auto hit = view->FindFirst(path, "Beta page", false, false);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->GetPage(), 1);
        const PdfRect r = hit->Rect();
        EXPECT_GE(std::min({r.l, r.r, r.b, r.t}), 0);
        EXPECT_LE(std::max(r.l, r.r), view->GetPageWidth(1));
        EXPECT_LE(std::max(r.t, r.b), view->GetPageHeight(1));
        EXPECT_EQ(std::abs(r.t - r.b) > std::abs(r.r - r.l), degrees % 180 != 0);
        view->ShowSearchHit(hit);
        QImage shot = Snapshot(*view);
        EXPECT_GT(InkIn(shot, view->PdfRectToView(1, r).toRect()), 20);

        // Dragging the highlight tool from the first to the last letter of the line.
        const PdfPageTextPtr text = view->Document()->PageText(1);
        const int first = int(text->strText.indexOf("Beta"));
        const int last = int(text->strText.indexOf("needle")) + 5;
        ASSERT_GE(first, 0);
        const QSizeF size(view->GetPageWidth(1), view->GetPageHeight(1));
        auto toView = [&](int index) {
            const PdfRect p = TopLeftToPdf(text->arrBoxes[index], size);
            return view->PdfPointToView(1, QPointF((p.l + p.r) / 2, (p.t + p.b) / 2)).toPoint();
        };
        view->SetTool("Highlight Tool");
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, toView(first));
        QTest::mouseMove(view->viewport(), toView(last));
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, toView(last));
        auto page = view->GetPage(1);
        ASSERT_EQ(page->GetAnnotationCount(), 1);
        auto annot = page->GetAnnotation(0);
        EXPECT_EQ(annot->GetContents(), "Beta page with a needle");
        shot = Snapshot(*view);
        const QRect mark = view->PdfRectToView(1, annot->Rect()).toRect();
        EXPECT_GT(InkIn(shot, mark), 40);
        EXPECT_EQ(mark.width() > mark.height(), degrees % 180 == 0);
    }
}

TEST(PdfEngine, LinksShowTheirPageOrGoToTheWebPageOpener)
{
    const QString path = TempDir() + "/links.pdf";
    ASSERT_TRUE(fixtures::WriteStandardFixture(path));
    const QString address = "https://example.com/book?id=7&x=%41";
    ASSERT_TRUE(fixtures::AddLinks(path, 0,
                                   {{QRectF(72, 72, 150, 16), 2, QString()},
                                    {QRectF(72, 500, 150, 16), -1, address},
                                    {QRectF(72, 600, 150, 16), -1, "file:///etc/passwd"}}));
    const QString log = TempDir() + "/urls.log";
    qputenv("LARKSPIRE_URL_LOG", QFile::encodeName(log));
    auto view = MakeView();
    ASSERT_TRUE(view->OpenFile(path, QString()));
    view->SetLayoutMode(0, 1);
    view->SetZoom(kZoomFitPage);
    auto at = [&](double x, double yTop) {
        return view->PdfPointToView(0, QPointF(x, 792 - yTop)).toPoint();
    };
    ASSERT_TRUE(view->LinkAt(at(100, 80)));
    EXPECT_FALSE(view->LinkAt(at(100, 300)));

    // Outside address: to the opener, and the page stays.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at(100, 508));
    EXPECT_EQ(view->GetCurrentPage(), 0);
    // Not a web address: nowhere.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at(100, 608));
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()).trimmed(), address);

    // Inside the book: its page is shown, with every tool but the note.
    QSignalSpy events(view.get(), &COrvexPDFSDK::PageChanged);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at(100, 80));
    EXPECT_EQ(view->GetCurrentPage(), 2);
    EXPECT_EQ(events.count(), 1);
    view->GoToPage(0);
    view->SetTool("Select Text Tool");
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at(100, 80));
    EXPECT_EQ(view->GetCurrentPage(), 2);
    view->GoToPage(0);
    view->SetTool("Note Tool");
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at(100, 80));
    EXPECT_EQ(view->GetCurrentPage(), 0);
    qunsetenv("LARKSPIRE_URL_LOG");
}

TEST(PdfEngine, HighlightToolMakesAHighlightFromTheSelectedText)
{
    for (const char* tool : {"Highlight Tool", "Underline Tool", "Select Text Tool"}) {
        SCOPED_TRACE(tool);
        auto view = MakeView();
        ASSERT_TRUE(view->OpenFile(StandardFixture(), QString()));
        view->SetLayoutMode(1, 1);
        view->SetTool(tool);
        QSignalSpy changes(view.get(), &COrvexPDFSDK::AnnotationsChanged);
        const QPoint a = view->PdfPointToView(0, QPointF(60, 792 - 306)).toPoint();
        const QPoint b = view->PdfPointToView(0, QPointF(400, 792 - 306)).toPoint();
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, a);
        QTest::mouseMove(view->viewport(), b);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, b);
        auto page = view->GetPage(0);
        if (QString(tool) == "Select Text Tool") {
            EXPECT_EQ(view->GetSelectedText().trimmed(), "Alpha second needle here");
            EXPECT_EQ(page->GetAnnotationCount(), 0);
            EXPECT_EQ(changes.count(), 0);
            continue;
        }
        ASSERT_EQ(page->GetAnnotationCount(), 1);
        auto annot = page->GetAnnotation(0);
        EXPECT_EQ(annot->GetType(), QString(tool).section(' ', 0, 0));
        EXPECT_EQ(annot->GetContents(), "Alpha second needle here");
        float l, t, r, bm;
        annot->GetRect(&l, &t, &r, &bm);
        EXPECT_NEAR(t, 792 - 300, 6);
        EXPECT_GT(t, bm);
        EXPECT_GE(changes.count(), 1);
    }
}

TEST(PdfEngine, NoteToolPlacesANoteAndTheEditorSetsItsText)
{
    auto view = MakeView();
    ASSERT_TRUE(view->OpenFile(StandardFixture(), QString()));
    view->SetTool("Note Tool");
    QSignalSpy changes(view.get(), &COrvexPDFSDK::AnnotationsChanged);
    const QPoint at = view->PdfPointToView(0, QPointF(400, 600)).toPoint();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    auto page = view->GetPage(0);
    ASSERT_EQ(page->GetAnnotationCount(), 1);
    auto note = page->GetAnnotation(0);
    EXPECT_EQ(note->GetType(), "Note");
    float l, t, r, b;
    note->GetRect(&l, &t, &r, &b);
    EXPECT_NEAR(l, 400, 2);
    EXPECT_NEAR(t, 600, 2);
    const int afterPlace = changes.count();
    EXPECT_GE(afterPlace, 1);

    ASSERT_TRUE(view->NoteEditor());
    QTest::keyClicks(view->NoteEditor(), "remember this");
    QTest::keyClick(view->NoteEditor(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(view->NoteEditor(), nullptr);
    EXPECT_EQ(note->GetContents(), "remember this");
    EXPECT_EQ(changes.count(), afterPlace + 1);

    // Double click opens it again; Esc leaves the text as it was.
    view->SetTool("Hand Tool");
    const QPoint icon = view->PdfRectToView(0, note->Rect()).center().toPoint();
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, icon);
    ASSERT_TRUE(view->NoteEditor());
    EXPECT_EQ(view->NoteEditor()->toPlainText(), "remember this");
    QTest::keyClicks(view->NoteEditor(), " and more");
    QTest::keyClick(view->NoteEditor(), Qt::Key_Escape);
    EXPECT_EQ(note->GetContents(), "remember this");
    EXPECT_EQ(changes.count(), afterPlace + 1);
}

TEST(PdfEngine, HandToolDragScrolls)
{
    auto view = MakeView();
    ASSERT_TRUE(view->OpenFile(BookFixture(7), QString()));
    view->SetTool("Hand Tool");
    const int before = view->verticalScrollBar()->value();
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, QPoint(300, 400));
    QMouseEvent move(QEvent::MouseMove, QPointF(300, 150),
                     view->viewport()->mapToGlobal(QPointF(300, 150)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, QPoint(300, 150));
    EXPECT_EQ(view->verticalScrollBar()->value(), before + 250);
}

namespace {
// Dark pixels of a shot inside the viewport picture of a top-left-points rectangle of page 0.
int InkOnPage(COrvexPDFSDK& view, const QImage& shot, const QRectF& topLeft)
{
    const PdfRect r = TopLeftToPdf(topLeft, QSizeF(view.GetPageWidth(0), view.GetPageHeight(0)));
    return InkIn(shot, view.PdfRectToView(0, r).toRect());
}
}  // namespace

TEST(PdfEngine, CjkTextInFontsTheFileDoesNotEmbedIsDrawnWithTheCjkFontFile)
{
    const QString gothic = "/usr/share/fonts/truetype/nanum/NanumGothic.ttf";
    const QString myeongjo = "/usr/share/fonts/truetype/nanum/NanumMyeongjo.ttf";
    if (!QFileInfo::exists(gothic) || !QFileInfo::exists(myeongjo))
        GTEST_SKIP() << "fonts-nanum not installed";
    const QString path = TempDir() + "/cjk.pdf";
    ASSERT_TRUE(fixtures::WriteCjkFixture(path));
    using namespace fixtures;
    const QRectF korean(kCjkTextX, kCjkKoreanY, 260, kCjkTextH);
    const QRectF chinese(kCjkTextX, kCjkChineseY, 260, kCjkTextH);
    auto view = MakeView(700, 900);
    auto shoot = [&](const QString& cjkFile) {
        view->LoadCJKFontData(cjkFile);
        EXPECT_TRUE(view->OpenFile(path, QString()));
        view->SetLayoutMode(0, 1);
        view->SetZoom(100);
        return Snapshot(*view);
    };
    const QImage withGothic = shoot(gothic);
    EXPECT_GT(InkOnPage(*view, withGothic, korean), 100);
    EXPECT_GT(InkOnPage(*view, withGothic, chinese), 100);
    EXPECT_TRUE(view->GetPageText(0).contains(kCjkKoreanText));
    EXPECT_TRUE(view->GetPageText(0).contains(kCjkChineseText));
    // Another file, another face for the Korean line.
    const QImage withMyeongjo = shoot(myeongjo);
    const QRect k = view->PdfRectToView(0, TopLeftToPdf(korean, QSizeF(612, 792))).toRect();
    EXPECT_NE(withGothic.copy(k), withMyeongjo.copy(k));
    EXPECT_GT(InkOnPage(*view, withMyeongjo, chinese), 100);
    // A missing file leaves the built-in fonts: still drawn.
    const QImage builtIn = shoot(TempDir() + "/no-such-font.bin");
    EXPECT_GT(InkOnPage(*view, builtIn, korean), 100);
    view->LoadCJKFontData(QString());
}

TEST(PdfEngine, FilledFormFieldsAndPushButtonsAreDrawn)
{
    const QString path = TempDir() + "/form.pdf";
    ASSERT_TRUE(fixtures::WriteFormFixture(path));
    auto view = MakeView(700, 900);
    ASSERT_TRUE(view->OpenFile(path, QString()));
    view->SetLayoutMode(0, 1);
    view->SetZoom(100);
    const QImage shot = Snapshot(*view);
    using namespace fixtures;
    EXPECT_GT(InkOnPage(*view, shot, kFormFilledField), 30);  // "Filled in"
    EXPECT_GT(InkOnPage(*view, shot, kFormButton), 30);       // its border and caption
    EXPECT_GT(InkOnPage(*view, shot, kFormBareField), 30);    // "Typed text", made by the viewer
    // The button's grey face.
    const QRectF face = kFormButton.adjusted(6, 6, -90, -28);
    const QPoint in =
        view->PdfRectToView(0, TopLeftToPdf(face, QSizeF(612, 792))).center().toPoint();
    EXPECT_NEAR(qGray(shot.pixel(in)), 191, 12);
}

TEST(PdfEngine, SearchRunsOffTheWindowThreadAndListsHitsAsFound)
{
    auto view = MakeView();
    ASSERT_TRUE(view->OpenFile(BookFixture(40), QString()));
    // What the blocking calls give, for comparison.
    std::vector<std::pair<int, QString>> expected;
    for (auto hit = view->FindFirst(QString(), "the", false, true); hit; hit = view->FindNext())
        expected.emplace_back(hit->GetPage(), hit->GetText());
    ASSERT_GT(expected.size(), 200u);

    QSignalSpy found(view.get(), &COrvexPDFSDK::SearchHitsFound);
    QSignalSpy finished(view.get(), &COrvexPDFSDK::SearchFinished);
    view->StartSearch("the", false, true);
    // The window thread is free meanwhile: the hits arrive through its event loop, each batch
    // going on where the one before ended.
    ASSERT_TRUE(finished.wait(20000));
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), int(expected.size()));
    int next = 0;
    for (const auto& batch : found) {
        ASSERT_EQ(batch.at(0).toInt(), next);
        ASSERT_GT(batch.at(1).toInt(), 0);
        for (int i = next; i < next + batch.at(1).toInt(); ++i) {
            const auto hit = view->SearchHitAt(i);
            ASSERT_TRUE(hit) << i;
            EXPECT_EQ(hit->GetPage(), expected[size_t(i)].first) << i;
            EXPECT_EQ(hit->GetText(), expected[size_t(i)].second) << i;
        }
        next += batch.at(1).toInt();
    }
    EXPECT_EQ(next, int(expected.size()));
    EXPECT_EQ(view->SearchHitAt(next), nullptr);
    EXPECT_FALSE(view->IsSearching());
    // FindNext takes the same hits in turn.
    EXPECT_EQ(view->FindNext()->GetPage(), expected[0].first);

    // A new search, or closing the book, ends the one under way; its hits are not reported.
    view->StartSearch("river", false, false);
    view->StartSearch("grandmother", false, false);
    found.clear();
    finished.clear();
    ASSERT_TRUE(finished.wait(20000));
    ASSERT_FALSE(found.isEmpty());
    for (const auto& args : found)
        for (int i = args.at(0).toInt(); i < args.at(0).toInt() + args.at(1).toInt(); ++i)
            EXPECT_TRUE(view->SearchHitAt(i)->GetText().contains("grandmother"));
    view->StartSearch("the", false, false);
    view->CloseFile();
    EXPECT_FALSE(view->IsSearching());
    EXPECT_EQ(view->FindNext(), nullptr);
}

// Search used to stop at 20,000 hits without a word; a common word in a long book has more.
// Every hit is listed, in page order, by both the blocking calls and the streamed search.
TEST(PdfEngine, SearchListsEveryHitPastTwentyThousand)
{
    std::vector<fixtures::FixturePage> pages(12);
    const QString line = QString("ab ").repeated(45);
    for (auto& page : pages) {
        for (int row = 0; row < 40; ++row)
            page.arrText.push_back({QPointF(20, 20 + row * 18), line, 7});
    }
    const int perPage = 40 * 45;
    const QString path = TempDir() + "/many-hits.pdf";
    ASSERT_TRUE(fixtures::WriteTextPdf(path, pages));
    auto view = MakeView();
    ASSERT_TRUE(view->OpenFile(path, QString()));
    int count = 0, lastPage = -1;
    for (auto hit = view->FindFirst(QString(), "ab", false, false); hit; hit = view->FindNext()) {
        ASSERT_GE(hit->GetPage(), lastPage);
        lastPage = hit->GetPage();
        ++count;
    }
    ASSERT_EQ(count, perPage * 12);
    ASSERT_GT(count, 20000);
    QSignalSpy finished(view.get(), &COrvexPDFSDK::SearchFinished);
    view->StartSearch("ab", false, false);
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(finished.at(0).at(0).toInt(), count);
}

TEST(PdfEngine, OpeningReadsThePageSizesAfterTheFirstPageWhenTheyTakeLong)
{
    // No time at all for the sizes: every page first takes the first page's size, and the
    // real ones arrive from the worker.
    auto doc = CPdfDocument::Open(StandardFixture(), QString());
    ASSERT_TRUE(doc);
    EXPECT_FALSE(doc->ReadPageSizes(nullptr, 0));
    for (const QSizeF& s : doc->PageSizes()) EXPECT_EQ(s, QSizeF(612, 792));
    EXPECT_TRUE(doc->ReadPageSizes(nullptr));
    EXPECT_EQ(doc->PageSizes()[1], QSizeF(420, 595));

    auto view = MakeView();
    view->SetPageSizeBudget(0);
    ASSERT_TRUE(view->OpenFile(StandardFixture(), QString()));
    EXPECT_FLOAT_EQ(view->GetPageWidth(2), 792);  // asked for: read at once
    view->SetLayoutMode(1, 1);
    view->SetZoom(100);
    // The layout takes the real sizes once they are in.
    QTRY_COMPARE(view->PageRectInView(1).width(), qRound(420 * view->Scale()));
    EXPECT_EQ(view->PageRectInView(2).width(), qRound(792 * view->Scale()));
    view->SetPageSizeBudget(-1);
}

TEST(PdfEngine, APictureTooLargeForMemoryFailsToDrawAndTheEngineGoesOn)
{
    // A 200,000 x 200,000 picture (120 GB decoded) in a few bytes of compressed data.
    const QByteArray data = qCompress(QByteArray(4096, '\0')).mid(4);  // the zlib stream
    const QByteArray image =
        "<< /Type /XObject /Subtype /Image /Width 200000 /Height 200000"
        " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode"
        " /Length " +
        QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
    const QByteArray content = "q 500 0 0 700 50 50 cm /Im0 Do Q";
    const QString path = TempDir() + "/bomb.pdf";
    ASSERT_TRUE(fixtures::WriteRawPdf(
        path, {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
               " /Resources << /XObject << /Im0 5 0 R >> >> >>",
               "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
                   "\nendstream",
               image}));
    auto view = MakeView();
    ASSERT_TRUE(view->OpenFile(path, QString()));
    Snapshot(*view);  // drawn as far as it goes, or as a failed page; never the machine's memory
    EXPECT_EQ(view->GetPageText(0).trimmed(), QString());
    ASSERT_TRUE(view->OpenFile(StandardFixture(), QString()));
    const QImage shot = Snapshot(*view);
    EXPECT_EQ(QColor(shot.pixel(view->PageRectInView(0).topLeft() + QPoint(6, 6))),
              QColor(Qt::white));
}

TEST(PdfEngine, ABookWhosePageTreeIsLostOpensFromItsPages)
{
    // The page tree's root is no dictionary any more; the three page objects are intact.
    const QString path =
        Altered("lost-tree.pdf", "3 0 obj\n<<\n/Type /Pages", "3 0 obj\n[]\n/Type /Pages");
    auto view = MakeView();
    ASSERT_TRUE(view->OpenFile(path, QString()));
    ASSERT_EQ(view->GetPageCount(), 3);
    EXPECT_TRUE(view->GetPageText(0).contains("Alpha first line"));
    EXPECT_TRUE(view->GetPageText(1).contains("Beta page"));
    EXPECT_TRUE(view->GetPageText(2).contains("Gamma"));
    EXPECT_FLOAT_EQ(view->GetPageWidth(1), 420);
    view->GoToPage(2);
    Snapshot(*view);
    // Drawn on the pool's threads too.
    view->WaitForRendering();

    // Reading every size lets go of the objects parsed meanwhile; the tree made in memory at
    // the opening is kept, so pages not read yet are still found.
    auto doc = CPdfDocument::Open(path, QString());
    ASSERT_TRUE(doc);
    ASSERT_TRUE(doc->ReadPageSizes(nullptr));
    EXPECT_TRUE(doc->PageText(2)->strText.contains("Gamma"));
    EXPECT_FALSE(doc->Render(1, QSize(100, 140), 0, nullptr, nullptr, true).isNull());
}

TEST(PdfEngine, PagesKeepComingFromTheOpenedFileWhenItIsReplaced)
{
    // A new download replaces the book's file while it is read: other threads still draw and
    // read the book that was opened.
    const QString path = TempDir() + "/replaced.pdf";
    QFile::remove(path);
    ASSERT_TRUE(QFile::copy(BookFixture(7), path));
    auto doc = CPdfDocument::Open(path, QString());
    ASSERT_TRUE(doc);
    ASSERT_TRUE(QFile::remove(path));
    // Another book with as many pages.
    std::vector<fixtures::FixturePage> other(7);
    for (auto& page : other) page.arrText = {{QPointF(72, 72), "Another book"}};
    ASSERT_TRUE(fixtures::WriteTextPdf(path, other));
    std::thread([&] {
        EXPECT_TRUE(doc->PageText(5)->strText.contains("Page 6"));
        EXPECT_EQ(doc->Render(5, QSize(100, 130), 0, nullptr).size(), QSize(100, 130));
        doc->ReleaseThreadDocument();
    }).join();
}
