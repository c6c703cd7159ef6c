/*
 * Holds the open document and turns a range of characters, or two points on a page, into a
 * selection: the text, plus one rectangle for each line run. Select maps each point to its nearest
 * character box, orders the two indices and passes the range to SelectIndex. SelectIndex clamps
 * the range and joins boxes into rectangles, starting a new one at each null box. PageText and
 * Select read the document set by Reset, and give empty results without one.
 */
#include "engines/pdf/PdfTextLayer.h"

#include <algorithm>
#include <cmath>

namespace lks::pdf {

QRectF CPdfTextLayer::Selection::BoundingRect() const
{
    QRectF r;
    // The null rectangle seeds the union, so a selection with no rectangles has a null bounding
    // rect.
    for (const QRectF& q : arrRects) r = r.isNull() ? q : r.united(q);
    return r;
}

void CPdfTextLayer::Reset(std::shared_ptr<CPdfDocument> pDoc)
{
    m_pDoc = std::move(pDoc);
}

QString CPdfTextLayer::PageText(int nPage)
{
    if (!m_pDoc || nPage < 0 || nPage >= m_pDoc->PageCount())
        return QString();
    return m_pDoc->PageText(nPage)->strText;
}

std::optional<CPdfTextLayer::Selection> CPdfTextLayer::SelectIndex(const PdfPageText& text,
                                                                   int nStart, int nLength)
{
    const int size = int(text.strText.size());
    if (nStart < 0 || nLength <= 0 || nStart >= size)
        return std::nullopt;
    // For example, size 10, start 8 and length 5 clamp to length 2; arrBoxes is read at the same
    // indices as strText.
    nLength = std::min(nLength, size - nStart);
    Selection out;
    out.nStart = nStart;
    out.nLength = nLength;
    out.strText = text.strText.mid(nStart, nLength);
    // One rectangle per line: boxes are joined until a line end.
    QRectF run;
    for (int i = nStart; i < nStart + nLength; ++i) {
        const QRectF& box = text.arrBoxes[i];
        // A null box ends the current run and is itself skipped, so several null boxes in a row
        // add no empty rectangle.
        if (box.isNull()) {
            if (!run.isNull())
                out.arrRects.push_back(run);
            run = QRectF();
            continue;
        }
        run = run.isNull() ? box : run.united(box);
    }
    if (!run.isNull())
        out.arrRects.push_back(run);
    return out;
}

std::optional<CPdfTextLayer::Selection> CPdfTextLayer::Select(int nPage, const QPointF& from,
                                                              const QPointF& to)
{
    if (!m_pDoc || nPage < 0 || nPage >= m_pDoc->PageCount())
        return std::nullopt;
    const PdfPageTextPtr text = m_pDoc->PageText(nPage);
    // The nearest character: the line first (vertical distance), then along it.
    auto nearest = [&](const QPointF& pt) {
        int best = -1;
        double bestDist = 1e300;
        for (int i = 0; i < int(text->arrBoxes.size()); ++i) {
            const QRectF& b = text->arrBoxes[i];
            // Low surrogates are skipped so that a point never lands between the two halves of a
            // pair.
            if (b.isNull() || text->strText.at(i).isLowSurrogate())
                continue;
            const double dy = pt.y() < b.top() ? b.top() - pt.y()
                              : pt.y() > b.bottom() ? pt.y() - b.bottom()
                                                    : 0;
            const double dx = pt.x() < b.left() ? b.left() - pt.x()
                              : pt.x() > b.right() ? pt.x() - b.right()
                                                   : 0;
            const double d = dy * 1000 + dx;
            // Strict comparison keeps the earliest index on ties.
            if (d < bestDist) {
                bestDist = d;
                best = i;
            }
        }
        return best;
    };
    const int a = nearest(from);
    const int b = nearest(to);
    // No usable box on the page means no selection.
    if (a < 0 || b < 0)
        return std::nullopt;
    const int start = std::min(a, b);
    int end = std::max(a, b) + 1;
    // Widens the range when it would end between a surrogate pair.
    if (end < int(text->strText.size()) && text->strText.at(end).isLowSurrogate())
        ++end;
    return SelectIndex(*text, start, end - start);
}

}  // namespace lks::pdf
