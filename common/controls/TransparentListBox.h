#pragma once

// The left pane's lists: 30-pixel rows with a text and, at the right, a grey badge with the
// number of books behind the row (from KitHooks).
//
//   auto* shelves = new CTransparentListBox(pane);
//   shelves->setGeometry(0, 200, 180, 300);
//   shelves->m_nListKind = LIST_SHELVES;
//   shelves->SetAppearance(kFontMalgun, 0x626262, 0xD5D9DB, 0, 1, 1);
//   shelves->AddItem("새 책장", 0, false);
//   connect(shelves, &CTransparentListBox::selChange, ...);        // a row was chosen
//   connect(shelves, &CTransparentListBox::shelfSelected, ...);    // right click chose a shelf
//   connect(shelves, &CTransparentListBox::menuCommand, ...);      // (32869 or 32871, its row)
//   connect(shelves, &CTransparentListBox::renameRequested, ...);  // second click on a shelf

#include <QWidget>
#include <array>
#include <vector>

#include "common/controls/WinGeom.h"

class QScrollBar;

namespace lks::kit {

class CSkinMenu;

enum : int { LIST_LIBRARY = 0, LIST_DOWNLOADS = 1, LIST_SHELVES = 2 };
enum : int {
    IDR_SHELF_MENU = 188,
    ID_SHELF_RENAME = 32869,
    ID_SHELF_DELETE = 32871,
};

class CTransparentListBox : public QWidget {
    Q_OBJECT
public:
    explicit CTransparentListBox(QWidget* parent = nullptr);

    void SetAppearance(const QString& face, COLORREF text, COLORREF selText, int value, int offset,
                       int flag);
    int AddItem(const QString& text, qint64 data, bool keepSelection);
    // Row editing as a list box does it: the selection follows its row.
    int InsertString(int row, const QString& text);
    void DeleteString(int row);
    void ResetContent();
    int GetCount() const { return int(m_items.size()); }
    QString GetText(int row) const;
    int GetCurSel() const { return m_nSelected; }
    void SetCurSel(int row);  // scrolls the row into view
    int GetTopIndex() const { return m_nTop; }
    void SetTopIndex(int row);
    int VisibleRows() const;
    void EnsureVisible(int row);
    void SetDragHover(int flag, int row);
    void Refresh();  // the selection highlight off

    // Geometry and what a row shows.
    static constexpr int kRowHeight = 30;
    WinRect GetRowRect(int row) const;
    int RowAt(int y) const;  // -1 outside the rows
    static WinRect BadgeRect(const WinRect& textRect, int badgeTextLength);
    QString BadgeText(int row) const;
    QString ShownText(int row) const;  // trimmed, cut with "..." past 130 pixels
    virtual void DrawListItem(QPainter& p, int row, const WinRect& rect, bool selected);

    int m_nTextHeight = 27;
    COLORREF m_crText = 0x000000;
    COLORREF m_crSelText = 0xFFFFFF;
    int m_nFontHeight = 16;
    int m_bHighlight = 1;
    int m_nListKind = LIST_LIBRARY;
    int m_bDragHover = 0;
    int m_nDragHoverRow = 0;
    int m_nLastClicked = -1;
    int m_bRenameOff = 0;
    int m_nRenameMark = -1;  // the row the pane marked for a rename: drawn blank once
    int m_nEditRow = -1;     // the row under an open shelf-name editor: drawn blank meanwhile
    COLORREF m_crMenuText = 0x450308;
    COLORREF m_crMenuBack = 0xFFFFFF;
    COLORREF m_crMenuSepUpper = 0x808080;
    COLORREF m_crMenuSepLower = 0xCCCCCC;
    float m_fAvgWidth = 0.f;

signals:
    void selChange(int row);
    void shelfSelected(int row);
    void menuCommand(int command, int row);
    void renameRequested(int row);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    // Shows the shelf menu at a screen point and returns the chosen command (0 for none).
    virtual int ExecMenu(CSkinMenu& menu, const QPoint& global);

private:
    void ShowContextMenu(int x, int y, int row);
    QFont ListFont() const;
    // The scroll bar shows only while there are more rows than fit.
    void SyncScrollBar();
    struct Item {
        QString text;
        qint64 data = 0;
    };
    std::vector<Item> m_items;
    int m_nSelected = -1;
    int m_nTop = 0;
    QString m_strFace;
    QScrollBar* m_pScroll = nullptr;
};

}  // namespace lks::kit
