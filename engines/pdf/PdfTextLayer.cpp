#include "engines/pdf/PdfTextLayer.h"

#include <QImage>
#include <QPdfDocument>
#include <QPdfSelection>
#include <algorithm>
#include <cmath>

#include "engines/pdf/PdfGeometry.h"

namespace lks::pdf {

namespace {
constexpr size_t kMaxCachedPages = 64;

// The unrotated page (user space size) for a shown size and a page rotation.
QSizeF UnrotatedSize(const QSizeF& shown, int nTurns)
{
    return (nTurns % 2) ? shown.transposed() : shown;
}

// A point of QtPdf's frame (x of user space, shown height minus y of user space) in the frame
// of the shown page.
QPointF QtPointToShown(const QPointF& q, const QSizeF& shown, int nTurns)
{
    if (nTurns == 0)
        return q;
    const QSizeF user = UnrotatedSize(shown, nTurns);
    const double yUser = shown.height() - q.y();
    const QPointF topLeftUnrotated(q.x(), user.height() - yUser);
    return RotatePoint(topLeftUnrotated, user, nTurns);
}

QPointF ShownPointToQt(const QPointF& s, const QSizeF& shown, int nTurns)
{
    if (nTurns == 0)
        return s;
    const QSizeF user = UnrotatedSize(shown, nTurns);
    const QPointF tl = UnrotatePoint(s, user, nTurns);
    const double yUser = user.height() - tl.y();
    return QPointF(tl.x(), shown.height() - yUser);
}
}  // namespace

QRectF CPdfTextLayer::Selection::BoundingRect() const
{
    QRectF r;
    for (const QRectF& q : arrRects) r = r.isNull() ? q : r.united(q);
    return r;
}

void CPdfTextLayer::Reset(QPdfDocument* pDoc, const std::vector<QSizeF>& arrPageSizes)
{
    m_pDoc = pDoc;
    m_arrSizes = arrPageSizes;
    m_mapPages.clear();
}

CPdfTextLayer::PageData& CPdfTextLayer::Data(int nPage)
{
    auto it = m_mapPages.find(nPage);
    if (it != m_mapPages.end())
        return it->second;
    if (m_mapPages.size() >= kMaxCachedPages)
        m_mapPages.clear();
    PageData data;
    if (m_pDoc) {
        const QPdfSelection all = m_pDoc->getAllText(nPage);
        data.strText = all.text();
        for (const QPolygonF& poly : all.bounds()) data.arrRuns.push_back(poly.boundingRect());
    }
    return m_mapPages.emplace(nPage, std::move(data)).first->second;
}

QString CPdfTextLayer::PageText(int nPage)
{
    if (!m_pDoc || nPage < 0 || nPage >= int(m_arrSizes.size()))
        return QString();
    return Data(nPage).strText;
}

int CPdfTextLayer::PageQuarterTurns(int nPage)
{
    if (!m_pDoc || nPage < 0 || nPage >= int(m_arrSizes.size()))
        return 0;
    PageData& data = Data(nPage);
    if (data.nTurns < 0)
        data.nTurns = DetectTurns(nPage, data);
    return data.nTurns;
}

int CPdfTextLayer::DetectTurns(int nPage, PageData& data)
{
    if (data.arrRuns.empty())
        return 0;
    // Render the page small and see under which page rotation the text boxes sit on ink.
    const QSizeF shown = m_arrSizes[nPage];
    const double scale = 0.5;
    const QSize px(std::max(1, int(shown.width() * scale)),
                   std::max(1, int(shown.height() * scale)));
    QImage img = m_pDoc->render(nPage, px).convertToFormat(QImage::Format_ARGB32);
    if (img.isNull())
        return 0;
    auto inkIn = [&](const QRectF& shownRect) {
        const QRect r = QRectF(shownRect.topLeft() * scale, shownRect.bottomRight() * scale)
                            .toAlignedRect()
                            .intersected(img.rect());
        int ink = 0;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            for (int x = r.left(); x <= r.right(); ++x)
                if (qAlpha(line[x]) > 96 && qGray(line[x]) < 160)
                    ++ink;
        }
        return ink;
    };
    int best = 0, bestInk = -1;
    for (int turns = 0; turns < 4; ++turns) {
        int ink = 0;
        for (size_t i = 0; i < std::min<size_t>(data.arrRuns.size(), 40); ++i) {
            const QRectF& q = data.arrRuns[i];
            ink += inkIn(QRectF(QtPointToShown(q.topLeft(), shown, turns),
                                QtPointToShown(q.bottomRight(), shown, turns))
                             .normalized());
        }
        if (ink > bestInk) {
            bestInk = ink;
            best = turns;
        }
    }
    return best;
}

QRectF CPdfTextLayer::QtToShown(int nPage, const QRectF& rect)
{
    const int turns = PageQuarterTurns(nPage);
    if (turns == 0)
        return rect;
    const QSizeF shown = m_arrSizes[nPage];
    return QRectF(QtPointToShown(rect.topLeft(), shown, turns),
                  QtPointToShown(rect.bottomRight(), shown, turns))
        .normalized();
}

QPointF CPdfTextLayer::ShownToQt(int nPage, const QPointF& pt)
{
    const int turns = PageQuarterTurns(nPage);
    return turns == 0 ? pt : ShownPointToQt(pt, m_arrSizes[nPage], turns);
}

std::optional<CPdfTextLayer::Selection> CPdfTextLayer::SelectIndex(int nPage, int nStart,
                                                                   int nLength)
{
    if (!m_pDoc || nPage < 0 || nPage >= int(m_arrSizes.size()) || nLength <= 0 || nStart < 0)
        return std::nullopt;
    const QPdfSelection sel = m_pDoc->getSelectionAtIndex(nPage, nStart, nLength);
    if (!sel.isValid())
        return std::nullopt;
    Selection out;
    out.nStart = sel.startIndex();
    out.nLength = sel.endIndex() - sel.startIndex();
    out.strText = sel.text();
    for (const QPolygonF& poly : sel.bounds())
        out.arrRects.push_back(QtToShown(nPage, poly.boundingRect()));
    return out;
}

std::optional<CPdfTextLayer::Selection> CPdfTextLayer::Select(int nPage, const QPointF& from,
                                                              const QPointF& to)
{
    if (!m_pDoc || nPage < 0 || nPage >= int(m_arrSizes.size()))
        return std::nullopt;
    PageData& data = Data(nPage);
    if (data.arrRuns.empty())
        return std::nullopt;
    // QtPdf finds characters only right under the points: move each point onto the nearest
    // line of text first, inside its ends.
    auto snap = [&](const QPointF& shownPt) {
        const QPointF q = ShownToQt(nPage, shownPt);
        const QRectF* bestRun = nullptr;
        double bestDist = 1e300;
        for (const QRectF& run : data.arrRuns) {
            const double dy = q.y() < run.top()      ? run.top() - q.y()
                              : q.y() > run.bottom() ? q.y() - run.bottom()
                                                     : 0;
            const double dx = q.x() < run.left()    ? run.left() - q.x()
                              : q.x() > run.right() ? q.x() - run.right()
                                                    : 0;
            const double d = dy * 1000 + dx;  // the line first, then along it
            if (d < bestDist) {
                bestDist = d;
                bestRun = &run;
            }
        }
        const double inset = std::min(0.5, bestRun->width() / 4);
        return QPointF(std::clamp(q.x(), bestRun->left() + inset, bestRun->right() - inset),
                       bestRun->center().y());
    };
    const QPdfSelection sel = m_pDoc->getSelection(nPage, snap(from), snap(to));
    if (!sel.isValid() || sel.endIndex() <= sel.startIndex())
        return std::nullopt;
    return SelectIndex(nPage, sel.startIndex(), sel.endIndex() - sel.startIndex());
}

}  // namespace lks::pdf
