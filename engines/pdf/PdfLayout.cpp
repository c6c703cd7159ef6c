#include "engines/pdf/PdfLayout.h"

#include <algorithm>
#include <cmath>

#include "engines/pdf/PdfGeometry.h"

namespace lks::pdf {

int RowCount(int nPages, int nColumns)
{
    if (nColumns <= 0)
        nColumns = 1;
    return (nPages + nColumns - 1) / nColumns;
}

QSize PagePixelSize(const QSizeF& pageSize, int nRotation, double dScale)
{
    const QSizeF s = RotatedSize(pageSize, nRotation) * dScale;
    return QSize(std::max(1, static_cast<int>(std::lround(s.width()))),
                 std::max(1, static_cast<int>(std::lround(s.height()))));
}

PdfLayoutResult ComputeLayout(const PdfLayoutInput& in)
{
    PdfLayoutResult out;
    const int nPages = static_cast<int>(in.arrPageSizes.size());
    const int nCols = std::max(1, in.nColumns);
    out.arrPageRects.assign(nPages, QRect());
    const int nRows = RowCount(nPages, nCols);
    out.arrRowRects.assign(nRows, QRect());
    if (nPages == 0)
        return out;

    // Row extents in points, the widest and tallest row decide the fit modes.
    double maxRowW = 0, maxRowH = 0;
    for (int row = 0; row < nRows; ++row) {
        double w = 0, h = 0;
        for (int p = row * nCols; p < std::min(nPages, (row + 1) * nCols); ++p) {
            const QSizeF s = RotatedSize(in.arrPageSizes[p], in.nRotation);
            w += s.width();
            h = std::max(h, s.height());
        }
        maxRowW = std::max(maxRowW, w);
        maxRowH = std::max(maxRowH, h);
    }
    maxRowW = std::max(maxRowW, 1.0);
    maxRowH = std::max(maxRowH, 1.0);

    const double availW =
        std::max(16, in.viewport.width() - 2 * kPageMargin - (nCols - 1) * kPageGap);
    const double availH = std::max(16, in.viewport.height() - 2 * kPageMargin);
    double scale;
    if (in.nZoom == kZoomFitWidth)
        scale = availW / maxRowW;
    else if (in.nZoom == kZoomFitPage)
        scale = std::min(availW / maxRowW, availH / maxRowH);
    else
        scale = std::clamp(in.nZoom, 1, 6400) / 100.0 * in.dPixelsPerPoint;
    // Keep every coordinate well inside int, whatever page sizes and zoom a file brings.
    const double rowsShown = in.bContinuous ? nRows : 1;
    const double limit = 1.0e9;
    if ((maxRowH * scale + kPageGap) * rowsShown > limit)
        scale = limit / (rowsShown * (maxRowH + kPageGap));
    if (maxRowW * scale > limit)
        scale = limit / maxRowW;
    out.dScale = scale;

    const int firstRow = in.bContinuous ? 0 : std::clamp(in.nRow, 0, nRows - 1);
    const int lastRow = in.bContinuous ? nRows - 1 : firstRow;

    // A fit scale times the widest row gives the available width back only up to rounding:
    // a hair above it must not round up to a pixel more and bring the horizontal scroll bar.
    const int rowSpanW =
        static_cast<int>(std::ceil(maxRowW * scale - 1e-6)) + (nCols - 1) * kPageGap;
    const int contentW = std::max(in.viewport.width(), rowSpanW + 2 * kPageMargin);
    int y = kPageMargin;
    for (int row = firstRow; row <= lastRow; ++row) {
        const int p0 = row * nCols;
        const int p1 = std::min(nPages, p0 + nCols);
        int rowW = 0, rowH = 0;
        std::vector<QSize> sizes;
        for (int p = p0; p < p1; ++p) {
            const QSize px = PagePixelSize(in.arrPageSizes[p], in.nRotation, scale);
            sizes.push_back(px);
            rowW += px.width();
            rowH = std::max(rowH, px.height());
        }
        rowW += (p1 - p0 - 1) * kPageGap;
        // One column: each page centred. Two columns: rows share one left edge, so a lone last
        // page stays in the left column.
        int x = (contentW - (nCols == 1 ? rowW : rowSpanW)) / 2;
        x = std::max(x, kPageMargin);
        for (int p = p0; p < p1; ++p) {
            const QSize& px = sizes[p - p0];
            out.arrPageRects[p] = QRect(QPoint(x, y), px);  // pages of a row share their top
            x += px.width() + kPageGap;
        }
        out.arrRowRects[row] = QRect(0, y, contentW, rowH);
        y += rowH + kPageGap;
    }
    out.content = QSize(contentW, y - kPageGap + kPageMargin);
    return out;
}

int RowAtTop(const PdfLayoutResult& layout, int nScrollY)
{
    int last = -1;
    for (int row = 0; row < static_cast<int>(layout.arrRowRects.size()); ++row) {
        const QRect& r = layout.arrRowRects[row];
        if (r.isNull())
            continue;
        last = row;
        // Windows-style exclusive bottom: a row whose bottom is at the top edge has left the view.
        if (r.y() + r.height() > nScrollY)
            return row;
    }
    return std::max(last, 0);
}

}  // namespace lks::pdf
