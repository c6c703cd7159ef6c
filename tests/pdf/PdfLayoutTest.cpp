#include <gtest/gtest.h>

#include "engines/pdf/PdfLayout.h"

using namespace lks::pdf;

namespace {
PdfLayoutInput Pages(int n, int cols, bool continuous, int zoom)
{
    PdfLayoutInput in;
    in.arrPageSizes.assign(n, QSizeF(600, 800));
    in.nColumns = cols;
    in.bContinuous = continuous;
    in.nZoom = zoom;
    in.viewport = QSize(1000, 700);
    in.dPixelsPerPoint = 96.0 / 72.0;
    return in;
}
}  // namespace

TEST(PdfLayout, FitModesAndPercent)
{
    const int availW = 1000 - 2 * kPageMargin;
    auto one = ComputeLayout(Pages(5, 1, true, kZoomFitWidth));
    EXPECT_NEAR(one.arrPageRects[0].width(), availW, 1);

    auto two = ComputeLayout(Pages(5, 2, true, kZoomFitWidth));
    EXPECT_NEAR(two.arrPageRects[0].width() * 2 + kPageGap, availW, 2);
    EXPECT_EQ(two.arrPageRects[0].top(), two.arrPageRects[1].top());
    EXPECT_GT(two.arrPageRects[1].left(), two.arrPageRects[0].right());
    EXPECT_GT(two.arrPageRects[2].top(), two.arrPageRects[0].bottom());

    auto fitPage = ComputeLayout(Pages(5, 1, true, kZoomFitPage));
    EXPECT_NEAR(fitPage.arrPageRects[0].height(), 700 - 2 * kPageMargin, 1);
    EXPECT_LE(fitPage.arrPageRects[0].width(), availW);

    auto hundred = ComputeLayout(Pages(5, 1, true, 100));
    EXPECT_NEAR(hundred.arrPageRects[0].width(), 800, 1);  // 600 pt at 96 dpi
    auto twice = ComputeLayout(Pages(5, 1, true, 200));
    EXPECT_NEAR(twice.arrPageRects[0].width(), 1600, 1);
    EXPECT_GE(twice.content.width(), 1600);
}

TEST(PdfLayout, SinglePageModeLaysOutOnlyTheShownRow)
{
    auto in = Pages(5, 2, false, kZoomFitPage);
    in.nRow = 1;
    auto out = ComputeLayout(in);
    for (int p = 0; p < 5; ++p) EXPECT_EQ(out.arrPageRects[p].isNull(), p != 2 && p != 3) << p;
    EXPECT_LE(out.content.height(), 700);
    // The odd last page stands alone in its row.
    in.nRow = 2;
    out = ComputeLayout(in);
    EXPECT_FALSE(out.arrPageRects[4].isNull());
    EXPECT_EQ(RowCount(5, 2), 3);
}

TEST(PdfLayout, RowAtTopIsTheFirstRowStillVisible)
{
    auto out = ComputeLayout(Pages(6, 2, true, 100));
    const QRect r1 = out.arrRowRects[1];
    EXPECT_EQ(RowAtTop(out, 0), 0);
    EXPECT_EQ(RowAtTop(out, r1.top() - kPageGap - 1), 0);  // last line of row 0
    EXPECT_EQ(RowAtTop(out, r1.top() - 1), 1);             // only the gap is left of row 0
    EXPECT_EQ(RowAtTop(out, r1.top()), 1);
    EXPECT_EQ(RowAtTop(out, r1.bottom()), 1);
    EXPECT_EQ(RowAtTop(out, out.content.height() + 100), 2);
}

TEST(PdfLayout, HugePagesAndZoomStayInsideIntegers)
{
    auto in = Pages(3000, 1, true, 6400);
    in.arrPageSizes.assign(3000, QSizeF(14400, 14400));
    const auto out = ComputeLayout(in);
    EXPECT_GT(out.content.height(), 0);
    EXPECT_GT(out.arrPageRects.back().top(), out.arrPageRects.front().top());
}

// The fit modes size the pages from the width they have: the pages may never come out a pixel
// wider than the view, or a horizontal scroll bar shows for nothing at some window widths.
TEST(PdfLayout, FitModesNeverOverflowTheViewByAPixel)
{
    for (const double pageWidth : {595.0, 595.28, 612.0, 841.89}) {
        for (const int zoom : {kZoomFitWidth, kZoomFitPage}) {
            for (const int cols : {1, 2}) {
                for (int width = 400; width <= 1300; ++width) {
                    PdfLayoutInput in = Pages(4, cols, true, zoom);
                    in.arrPageSizes.assign(4, QSizeF(pageWidth, 842));
                    in.viewport = QSize(width, 5000);  // fit page is then decided by the width
                    const PdfLayoutResult out = ComputeLayout(in);
                    ASSERT_EQ(out.content.width(), width)
                        << "page " << pageWidth << " zoom " << zoom << " columns " << cols;
                }
            }
        }
    }
}
