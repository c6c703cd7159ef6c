#pragma once

#include <QString>
#include <memory>

#include "engines/pdf/PdfGeometry.h"

namespace lks::pdf {

// One match of a search: its page, the text around it and where it is on the page.
class CPdfSearchHit {
public:
    CPdfSearchHit(int nPage, QString strContext, const PdfRect& rect, int nGeneration)
        : m_nPage(nPage),
          m_strContext(std::move(strContext)),
          m_rect(rect),
          m_nGeneration(nGeneration)
    {
    }

    int GetPage() const { return m_nPage; }           // 1
    QString GetText() const { return m_strContext; }  // 3

    PdfRect Rect() const { return m_rect; }
    int Generation() const { return m_nGeneration; }

private:
    int m_nPage;
    QString m_strContext;
    PdfRect m_rect;
    int m_nGeneration;
};

using PdfSearchHitPtr = std::shared_ptr<CPdfSearchHit>;

}  // namespace lks::pdf
