#pragma once

#include <QMenu>
#include <functional>

#include "common/controls/WinGeom.h"

namespace lks::kit {

// Pop-up menu with owner-drawn rows: flat colours, "맑은 고딕", two-line separators, and texts
// wider than 110 pixels shortened with "...".
class CSkinMenu : public QMenu {
    Q_OBJECT
public:
    explicit CSkinMenu(QWidget* parent = nullptr);

    // Appends owner-drawn copies of every item of source (sub-menus come from the pool).
    void LoadFromMenu(const QMenu* source);
    // Width and height of a row.
    QSize MeasureItem(bool separator) const;
    void DrawItem(QPainter& p, const QRect& rect, const QAction* action, bool selected);

    // The shortening rule: over 110 pixels (or the given limit), walk the characters adding one average width per
    // single-byte and two per double-byte character until the sum passes 110, keep that
    // character and append "...".
    static QString ShortenText(const QString& text, const std::function<int(const QString&)>& width,
                               float* averageOut = nullptr, int limit = 110);
    static int Cp949Bytes(QChar c);

    unsigned m_nAlign = 0;
    int m_nFontHeight = 16;
    int m_bBold = 0;
    COLORREF m_crText = 0x3C3C3C;
    COLORREF m_crItemBack = 0xF0F0F0;
    COLORREF m_crSelBack = 0xD9D9D9;
    COLORREF m_crFourth = 0xC0C0C0;
    COLORREF m_crSepUpper = 0xE0E0E0;
    COLORREF m_crSepLower = 0xFFFFFF;
    int m_nItemWidth = 140;
    int m_nItemHeight = 21;
    int m_nSepHeight = 4;
    float m_fAvgWidth = 0.f;
    COLORREF m_crFrame = 0x808080;  // the window system's menu frame around the rows
    bool m_bShorten = true;  // the reader draws whole texts

protected:
    void paintEvent(QPaintEvent* e) override;
};

// The pool of 100 skin menus that copied sub-menus use; builders reset the count to 0.
CSkinMenu* SkinMenuPool(int index);
extern int SkinMenuPoolCount;

}  // namespace lks::kit
