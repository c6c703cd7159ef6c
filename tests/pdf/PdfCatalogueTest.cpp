// The demo catalogue's PDF books, when the catalogue has been generated.
#include <gtest/gtest.h>

#include <QImage>
#include <QRegularExpression>
#include <QSignalSpy>
#include <functional>

#include "PdfTestSupport.h"

using namespace lks::pdf;
using namespace pdftest;

TEST(PdfCatalogue, SampleBookOpensWithKoreanTextOutlineAndRotatedPage)
{
    const QString path = CatalogueFile("sample.pdf");
    // An empty path means the demo catalogue was not generated, so the test skips instead of
    // failing.
    if (path.isEmpty())
        GTEST_SKIP() << "demo catalogue not generated";
    auto view = MakeView();
    ASSERT_TRUE(view->OpenFile(path, QString()));
    ASSERT_GT(view->GetPageCount(), 1);
    QString all;
    for (int i = 0; i < view->GetPageCount(); ++i) all += view->GetPageText(i);
    // The class spans the Hangul syllable block, so any Korean syllable on any page passes.
    EXPECT_TRUE(all.contains(QRegularExpression(QStringLiteral("[가-힣]"))));

    int entries = 0;
    // A std::function lets the lambda call itself for each entry's children; a null parent stands
    // for the outline root.
    std::function<void(const PdfOutlineEntryPtr&)> walk = [&](const PdfOutlineEntryPtr& parent) {
        for (auto e = view->GetOutlineFirstChild(parent); e; e = view->GetOutlineNextSibling(e)) {
            ++entries;
            EXPECT_FALSE(e->GetTitle().isEmpty());
            EXPECT_GE(e->Page(), 0);
            walk(e);
        }
    };
    walk(nullptr);
    EXPECT_GT(entries, 1);

    // A Korean search finds hits in page order and shows each without trouble.
    // A word of the turned (landscape) page, so its hits are checked too.
    int turned = 0;
    // Keeps the last landscape page; if none is wider than tall, page 0 is used.
    for (int i = 0; i < view->GetPageCount(); ++i)
        if (view->GetPageWidth(short(i)) > view->GetPageHeight(short(i)))
            turned = i;
    const QString turnedText = view->GetPageText(turned);
    // The three-syllable word comes from the turned page, so the search below must reach it.
    const QString word =
        turnedText.mid(turnedText.indexOf(QRegularExpression(QStringLiteral("[가-힣]{3}"))), 3);
    ASSERT_EQ(word.size(), 3);
    int lastPage = -1, hits = 0, lastShownPage = -1;
    // One column and fit-page put the hit's whole page in the snapshot.
    view->SetLayoutMode(0, 1);
    view->SetZoom(kZoomFitPage);
    for (auto hit = view->FindFirst(path, word, false, false); hit; hit = view->FindNext()) {
        EXPECT_GE(hit->GetPage(), lastPage);
        lastPage = hit->GetPage();
        EXPECT_TRUE(hit->GetText().contains(word));
        const PdfRect r = hit->Rect();
        // On every page, rotated ones included, the hit lies on the page in PDF space.
        EXPECT_GE(std::min(r.l, r.r), -1);
        EXPECT_GE(std::min(r.t, r.b), -1);
        EXPECT_LE(std::max(r.l, r.r), view->GetPageWidth(hit->GetPage()) + 1);
        EXPECT_LE(std::max(r.t, r.b), view->GetPageHeight(hit->GetPage()) + 1);
        // The first hit of each page sits on drawn text, on turned pages too.
        if (hit->GetPage() != lastShownPage) {
            lastShownPage = hit->GetPage();
            view->ShowSearchHit(hit);
            const QImage shot = Snapshot(*view);
            // Clipping to the shot keeps the pixel loop inside the image when the hit lies partly
            // off screen.
            const QRect v =
                view->PdfRectToView(hit->GetPage(), r).toRect().intersected(shot.rect());
            int ink = 0;
            for (int y = v.top(); y <= v.bottom(); ++y)
                for (int x = v.left(); x <= v.right(); ++x) ink += qGray(shot.pixel(x, y)) < 128;
            EXPECT_GT(ink, 3) << "page " << hit->GetPage();
        }
        ++hits;
    }
    EXPECT_GT(hits, 0);
    // The word occurs on the turned page, so the hits reach at least that page.
    EXPECT_GE(lastPage, turned);

    // Every page draws in every layout.
    for (auto [c, cols] : {std::pair{1, 1}, {0, 2}, {1, 2}}) {
        view->SetLayoutMode(c, short(cols));
        // Stepping by the column count visits each row of the layout once.
        for (int i = 0; i < view->GetPageCount(); i += cols) {
            view->GoToPage(i);
            Snapshot(*view);
        }
    }
}

TEST(PdfCatalogue, LargeBookPagesThrough)
{
    const QString path = CatalogueFile("large.pdf");
    if (path.isEmpty())
        GTEST_SKIP() << "demo catalogue not generated";
    auto view = MakeView();
    ASSERT_TRUE(view->OpenFile(path, QString()));
    const int n = view->GetPageCount();
    ASSERT_GE(n, 500);
    view->SetLayoutMode(1, 2);
    view->GoToPage(n - 1);
    // In two columns the current page is the row's left page; with 501 pages that is page 500,
    // with 500 pages page 498.
    EXPECT_EQ(view->GetCurrentPage(), (n - 1) / 2 * 2);
    // Already on the last row, so NextPage leaves the page where it was.
    view->NextPage();
    EXPECT_EQ(view->GetCurrentPage(), (n - 1) / 2 * 2);
    view->SetLayoutMode(1, 1);
    view->GoToPage(250);
    // The spy starts after the jump to 250, so it counts only the ten steps, which end on page
    // 260.
    QSignalSpy events(view.get(), &COrvexPDFSDK::PageChanged);
    for (int i = 0; i < 10; ++i) view->NextPage();
    EXPECT_EQ(view->GetCurrentPage(), 260);
    EXPECT_EQ(events.count(), 10);
    Snapshot(*view);
}
