#pragma once

#include <QRect>
#include <QSize>
#include <QSizeF>
#include <vector>

namespace lks::pdf {

// Zoom values of the control: 1 fit page, 2 fit width, anything else a percentage.
constexpr int kZoomFitPage = 1;
constexpr int kZoomFitWidth = 2;

struct PdfLayoutInput {
    std::vector<QSizeF> arrPageSizes;  // points, top-left frame, unrotated by the user
    int nRotation = 0;
    int nColumns = 1;
    bool bContinuous = true;
    int nZoom = kZoomFitWidth;
    QSize viewport;                        // pixels available for the pages
    double dPixelsPerPoint = 96.0 / 72.0;  // at 100 %
    int nRow = 0;                          // the row shown when not continuous
};

struct PdfLayoutResult {
    double dScale = 1.0;              // pixels per point
    QSize content;                    // size of the scrollable area
    std::vector<QRect> arrPageRects;  // content coordinates; empty for pages not laid out
    std::vector<QRect> arrRowRects;   // one per row; empty for rows not laid out
};

constexpr int kPageMargin = 8;
constexpr int kPageGap = 8;

int RowCount(int nPages, int nColumns);
inline int RowOfPage(int nPage, int nColumns)
{
    return nColumns > 0 ? nPage / nColumns : nPage;
}

// The pixel size of one page at a scale; the layout and the renderer must agree on it.
QSize PagePixelSize(const QSizeF& pageSize, int nRotation, double dScale);

PdfLayoutResult ComputeLayout(const PdfLayoutInput& in);

// The row of the first page that meets the top of the viewport (y in content coordinates).
int RowAtTop(const PdfLayoutResult& layout, int nScrollY);

}  // namespace lks::pdf
