#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "engines/pdf/PdfDocument.h"

namespace lks::pdf {

// Text and its geometry of the open document, in points from the top left of the page as
// shown (the page's own /Rotate applied), which is the frame the PDF library gives.
class CPdfTextLayer {
public:
    struct Selection {
        int nStart = 0;
        int nLength = 0;
        QString strText;
        std::vector<QRectF> arrRects;  // one per line run
        QRectF BoundingRect() const;
    };

    void Reset(std::shared_ptr<CPdfDocument> pDoc);

    QString PageText(int nPage);
    // The text between two points of a page: from the character nearest the first point to the
    // character nearest the second, in reading order.
    std::optional<Selection> Select(int nPage, const QPointF& from, const QPointF& to);
    // Characters [nStart, nStart + nLength) of a page's text already read (any thread).
    static std::optional<Selection> SelectIndex(const PdfPageText& text, int nStart, int nLength);

private:
    std::shared_ptr<CPdfDocument> m_pDoc;
};

}  // namespace lks::pdf
