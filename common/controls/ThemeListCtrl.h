#pragma once

// The theme list control: an owner-painted report list with its own header (CHeadCtrl).
//
//   auto* list = new CThemeListCtrl(parent);              // or CThemeDialog::CreateThemeControl
//   list->Create(WS_BORDER_LIST, {0, 0, 400, 300}, parent, 1010);
//   list->InsertColumn(0, "제목", LVCFMT_LEFT, 200);
//   int row = list->InsertItem(list->GetItemCount(), "책 제목");
//   list->SetItemText(row, 1, "저자");
//   list->m_header.m_nSortCode = 3;                       // double-click a heading sorts
//   connect(list, &CThemeListCtrl::themeNotify, ...);     // clicks, header clicks, edits
//
// Sorting moves whole rows (every column, the item data), so a key column stays with its row.

#include <QAbstractScrollArea>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <array>
#include <vector>

#include "common/controls/ThemeToolTip.h"
#include "common/controls/WinGeom.h"

class QComboBox;
class QLineEdit;

namespace lks::kit {

enum : int { LVCFMT_LEFT = 0, LVCFMT_RIGHT = 1, LVCFMT_CENTER = 2 };

// Notification codes of the list (NMTHEMELIST.code).
enum : int {
    LVN_ITEMCHANGED_EDIT = -101,
    NM_THEMELIST_BUTTONCLICK = 1137,
    NM_THEMELIST_CLICK = 1138,
    NM_THEMELIST_HEADERCLICK = 1139,
    IDC_LIST_EDIT = 1009,
    IDC_LIST_COMBO = 1010,
};

// The row notices a report list gives its parent besides the theme codes; row -1 when no row
// is under the point. A selection change is LVN_ITEMCHANGED with LVIS_SELECTED in newState (an
// edit's -101 carries none).
enum : int {
    NM_DBLCLK = -3,
    NM_RETURN = -4,  // Enter with no editor open: the selected row
    NM_RCLICK = -5,
    LVN_ITEMCHANGED = -101,
    LVN_BEGINDRAG = -109,  // the left button moved a row past the drag distance
    LVIS_SELECTED = 2,
};

struct NMTHEMELIST {
    int id = 0;  // the list's control id
    int code = 0;
    int row = -1;
    int column = -1;
    unsigned newState = 0;
};

// The book states the status column shows.
enum : int { BOOK_WAITING = 0, BOOK_DOWNLOADING = 1, BOOK_DOWNLOADED = 2, BOOK_UNKNOWN = -1 };

class CThemeListCtrl;

// Header of the theme list: painted cells, a multi-row layout with merged cells, and the sort.
class CHeadCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CHeadCtrl(CThemeListCtrl* list);

    struct CHeadCell {
        quint32 info = 0;  // bits 16-23 kind (2 covered), 8-15 extra rows, 0-7 extra columns
        QString text;
    };
    // One comparison of the sort: trimmed texts, plain integers as numbers, else CP949 bytes.
    // Codes 2 and 4 return less, 1 and 3 not-less, others 0.
    static int CompareItems(const QString& a, const QString& b, int code);
    // True when the trimmed text equals the decimal form of its own leading integer.
    static bool IsPlainInteger(const QString& text, int* value = nullptr);

    void SetRowCount(int rows);  // header rows (1 by default)
    int RowCount() const { return m_nRows; }
    // A cell spanning extra rows and columns; the cells it covers are not drawn.
    void SetCell(int row, int column, const QString& text, int extraRows = 0, int extraColumns = 0);
    const CHeadCell* Cell(int row, int column) const;
    int ColumnAt(int x) const;  // by the running width sum, -1 past the last
    // The double-click sort on a column (toggles 3 and 4 on the same column).
    void SortColumn(int column);
    WinRect CheckRect() const { return m_rcCheck; }

    int m_nSortCode = 0;
    int m_nSortColumn = -1;
    int m_nCheckState = 0;
    int m_nPrevCheckState = 0;
    int m_bCheckBox = 0;
    int m_nCheckLeft = 1;
    COLORREF m_crFill = 0xFFEACF;
    COLORREF m_crFrame = 0x9D623B;
    COLORREF m_crText = 0x000000;
    int m_nFontHeight = 12;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    friend class CThemeListCtrl;
    void InsertColumnCells(int column, const QString& heading);
    WinRect CellRect(int row, int column) const;
    CThemeListCtrl* m_pList;
    int m_nRows = 1;
    std::vector<std::vector<CHeadCell>> m_cells;
    WinRect m_rcCheck;
};

class CThemeListCtrl : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CThemeListCtrl(QWidget* parent = nullptr);
    ~CThemeListCtrl() override;

    bool Create(unsigned style, const WinRect& rect, QWidget* parent, int id);
    void SetCtrlName(const QString& name) { m_strName = name; }
    void SetListFont();  // list font height 22
    void SetEditFont();  // cell and header font height 15

    // Columns.
    int InsertColumn(int column, const QString& heading, int format = LVCFMT_LEFT, int width = 80);
    int GetColumnCount() const { return int(m_columns.size()); }
    int GetColumnWidth(int column) const;
    void SetColumnWidth(int column, int width);
    int GetColumnFormat(int column) const;
    // Left edges of every column plus the total width at the end.
    std::vector<int> ColumnEdges() const;

    // Rows.
    int InsertItem(int row, const QString& text);
    bool SetItemText(int row, int column, const QString& text);
    QString GetItemText(int row, int column) const;
    bool SetItemData(int row, qint64 data);
    qint64 GetItemData(int row) const;
    bool DeleteItem(int row);
    void DeleteAllItems();
    int GetItemCount() const { return int(m_rows.size()); }
    // Single selection: -1 for none. Setting it sends no notice; the user's clicks and keys do.
    int GetSelectedItem() const { return m_nSelected; }
    void SetSelectedItem(int row);
    void SetTopIndex(int row);
    int GetTopIndex() const;
    int GetCountPerPage() const;
    void EnsureVisible(int row);
    int RowHeight() const { return m_nListFontHeight; }
    int HeaderHeight() const { return m_nListFontHeight + 3; }
    WinRect GetItemRect(int row) const;  // viewport coordinates

    // Colour records (none by default).
    void SetRowColor(int row, COLORREF back);
    void SetCellColor(int row, int column, COLORREF text, COLORREF back);
    void ClearColorRecords();

    // Mouse hit tests in the list's coordinates (header h + 3 high, rows h).
    int HitTestRow(int y) const;
    int HitTestColumn(int x) const;

    // The status column: column 10 of the row whose column 11 equals key shows the keyed book's
    // own state (KitHooks().BookDownloadState). Safe from any thread: it runs on the GUI thread.
    void SetDownloadStatus(const QString& key);
    static QString StatusText(int state);

    // In-place editing.
    struct ST_COLUMN_INFO {
        int kind = 0;  // 0 plain, 1 edit box, 2 combo box, 3 button cell
        QString options;  // combo entries separated by "\n"
    };
    void SetColumnKind(int column, int kind, const QString& options = {});
    void EditCell(int row, int column);
    void CommitEdit();
    static QStringList ComboOptions(const QString& options);
    QLineEdit* EditBox() const { return m_pEdit; }
    QComboBox* ComboBox() const { return m_pCombo; }

    // Sorting (what the header's double click runs).
    void SortByColumn(int column, bool ascending);

    // Check-box mode.
    bool IsRowChecked(int row) const;
    const std::vector<int>& CheckedRows() const { return m_checked; }

    int m_nEditRow = -1;
    int m_nEditColumn = -1;
    int m_bEditOnDblClk = 0;
    int m_bCheckBoxMode = 0;
    int m_bHeaderCheckBox = 0;
    int m_nListFontHeight = 17;
    int m_nCellFontHeight = 12;
    COLORREF m_crSelBack = 0xCC9933;
    COLORREF m_crSelText = 0x000000;
    COLORREF m_crEvenBack = 0xFFFFFF;
    COLORREF m_crOddBack = 0xFFE6D2;
    COLORREF m_crEvenText = 0x000000;
    COLORREF m_crOddText = 0x000000;
    COLORREF m_crBack = 0xDBD5CA;
    QString m_strName;
    std::array<int, 4> m_nAnchor{-1, -1, -1, -1};
    int m_nPressedColumn = -1;
    int m_nPressedRow = -1;
    QPoint m_ptClick;  // last right click, relative to the top-level window
    CHeadCtrl m_header;
    CThemeToolTip m_tooltip;

signals:
    void themeNotify(const lks::kit::NMTHEMELIST& nm);
    // WM_VSCROLL / WM_HSCROLL to the parent: the bar and the scroll-bar action.
    void themeScroll(Qt::Orientation bar, int action);
    // The rows were sorted (the header's double click or SortByColumn); no row is selected.
    void rowsSorted(int column, bool ascending);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    friend class CHeadCtrl;
    struct Row {
        QStringList texts;
        qint64 data = 0;
        bool hasBack = false;
        COLORREF back = 0;
    };
    struct CellColor {
        int row, column;
        COLORREF text, back;
    };
    struct Column {
        int width = 80;
        int format = LVCFMT_LEFT;
        ST_COLUMN_INFO info;
    };
    void UpdateScrollBars();
    void PlaceHeader();
    void DrawRow(QPainter& p, int row, const WinRect& r);
    void EditAtPoint(const QPoint& pt);
    void Notify(int code, int row, int column, unsigned newState = 0);
    void ApplyDownloadStatus(const QString& key);
    // The row under a viewport point, -1 for none.
    int RowAtViewport(int y) const;
    void MoveSelection(int row);
    // The user's selection: LVN_ITEMCHANGED when it changes.
    void SelectByUser(int row);

    std::vector<Row> m_rows;
    std::vector<Column> m_columns;
    std::vector<CellColor> m_cellColors;
    std::vector<int> m_checked;
    int m_nSelected = -1;
    // A left press on a row may become a drag; the release after a double click or a drag is
    // no click.
    int m_nDragRow = -1;
    QPoint m_ptPress;
    bool m_bNoClick = false;
    QLineEdit* m_pEdit = nullptr;
    QComboBox* m_pCombo = nullptr;
};

}  // namespace lks::kit

Q_DECLARE_METATYPE(lks::kit::NMTHEMELIST)
