#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "engines/pdf/PdfGeometry.h"

namespace lks::pdf {

// One match of a search: its page, the text around it and where it is on the page.
class CPdfSearchHit {
public:
    // The rectangle is worked out by fnRect when first asked for.
    CPdfSearchHit(int nPage, QString strContext, std::function<PdfRect()> fnRect, int nGeneration)
        : m_nPage(nPage),
          m_strContext(std::move(strContext)),
          m_fnRect(std::move(fnRect)),
          m_nGeneration(nGeneration)
    {
    }

    int GetPage() const { return m_nPage; }           // 1
    QString GetText() const { return m_strContext; }  // 3

    PdfRect Rect() const
    {
        if (m_fnRect) {
            m_rect = m_fnRect();
            m_fnRect = nullptr;
        }
        return m_rect;
    }
    int Generation() const { return m_nGeneration; }

private:
    int m_nPage;
    QString m_strContext;
    mutable std::function<PdfRect()> m_fnRect;
    mutable PdfRect m_rect;
    int m_nGeneration;
};

using PdfSearchHitPtr = std::shared_ptr<CPdfSearchHit>;

}  // namespace lks::pdf
