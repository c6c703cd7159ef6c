#pragma once

#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <map>
#include <optional>
#include <vector>

class QPdfDocument;

namespace lks::pdf {

// Text geometry of the open document in one frame: points from the top left of the page as
// shown. QtPdf reports text boxes of a page with a /Rotate entry in the unrotated page space
// (flipped with the shown height), so such boxes are turned here, in one place.
class CPdfTextLayer {
public:
    struct Selection {
        int nStart = 0;
        int nLength = 0;
        QString strText;
        std::vector<QRectF> arrRects;  // shown frame, one per line run
        QRectF BoundingRect() const;
    };

    void Reset(QPdfDocument* pDoc, const std::vector<QSizeF>& arrPageSizes);

    QString PageText(int nPage);
    // The text between two points of a page (shown frame), snapped onto the nearest lines.
    std::optional<Selection> Select(int nPage, const QPointF& from, const QPointF& to);
    // Characters [nStart, nStart + nLength) of a page.
    std::optional<Selection> SelectIndex(int nPage, int nStart, int nLength);

    // The page's own /Rotate in quarter turns, found from where its text is drawn.
    int PageQuarterTurns(int nPage);
    QRectF QtToShown(int nPage, const QRectF& rect);
    QPointF ShownToQt(int nPage, const QPointF& pt);

private:
    struct PageData {
        QString strText;
        std::vector<QRectF> arrRuns;  // QtPdf frame
        int nTurns = -1;              // not yet known
    };
    PageData& Data(int nPage);
    int DetectTurns(int nPage, PageData& data);

    QPdfDocument* m_pDoc = nullptr;
    std::vector<QSizeF> m_arrSizes;
    std::map<int, PageData> m_mapPages;
};

}  // namespace lks::pdf
