/*
 * Implements a multi-row header strip (CHeadCtrl) and a scrolling theme list (CThemeListCtrl)
 * whose rows hold one text per column, stripes, row and cell colours, check marks, button cells
 * and in-place editing. The list owns the header and reserves its height as the viewport's top
 * margin. The header reads the list's column edges and horizontal scroll value, so it lines up
 * with the rows while painting and hit testing. User actions leave the list as NMTHEMELIST records
 * through Notify and themeNotify. A sort builds integer or CP949 byte keys, reorders the rows and
 * remaps row-indexed state. An edit is committed on Enter, on focus loss, on scrolling or when
 * another edit opens.
 */
#include "common/controls/ThemeListCtrl.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QThread>
#include <algorithm>
#include <cstring>
#include <numeric>
#include <utility>
#include <vector>

#include "common/controls/KitHooks.h"
#include "common/controls/KitResources.h"
#include "common/controls/ThemeDraw.h"
#include "common/text/Cp949.h"

namespace lks::kit {

namespace {

// Inset on each side of a cell's text; DrawRow caps it at half the column width.
constexpr int kCellTextInset = 4;

// Non-bold font of the given height, shared by the row cells and both hidden editors.
QFont CellFont(int height)
{
    return MakeKitFont(QString::fromUtf8(kFontMalgun), height, false);
}

// One row's sort key, computed once per sort.
struct SortKey {
    // True when the text is a plain integer as IsPlainInteger judges it.
    bool isInt = false;
    // The integer itself, meaningful only when isInt is set.
    int value = 0;
    // The decimal text of the integer, or the trimmed text in CP949, for byte-wise comparison.
    QByteArray bytes;
};

// Example: "  42 " trims to "42", so isInt is true, value 42 and bytes "42"; "4a" is not plain, so
// bytes hold the CP949 form of "4a".
SortKey MakeKey(const QString& text)
{
    SortKey k;
    k.isInt = CHeadCtrl::IsPlainInteger(text, &k.value);
    if (k.isInt)
        k.bytes = QByteArray::number(k.value);
    else
        text::AppendCp949(text.trimmed(), &k.bytes);
    return k;
}

// Byte-wise, as unsigned bytes (Hangul's lead bytes are above 0x80).
bool BytesLess(const char* a, qsizetype na, const char* b, qsizetype nb)
{
    // memcmp compares unsigned bytes; on an equal common prefix the shorter key sorts first, so
    // "ab" comes before "abc".
    const int c = std::memcmp(a, b, size_t(std::min(na, nb)));
    return c != 0 ? c < 0 : na < nb;
}

// Two integers compare by value (9 before 10). A mixed pair compares by bytes, so the integer 10
// sorts before the text "9x" because '1' is below '9'.
bool KeyLess(const SortKey& a, const SortKey& b)
{
    if (a.isInt && b.isInt)
        return a.value < b.value;
    // An integer compares as its decimal text.
    return BytesLess(a.bytes.constData(), a.bytes.size(), b.bytes.constData(), b.bytes.size());
}

}  // namespace

// ---------------------------------------------------------------- CHeadCtrl

CHeadCtrl::CHeadCtrl(CThemeListCtrl* list) : QWidget(list), m_pList(list)
{
    // Starts with one header row of zero cells; later code indexes m_cells[0] and relies on that
    // row existing.
    m_cells.resize(1);
}

// True only when the trimmed text equals the decimal form of its leading integer. "42" passes.
// "+42", "007", "-0", "12ab" and "" all fail, yet value still receives 42, 7, 0, 12 and 0. An
// out-of-int-range number fails without writing value.
bool CHeadCtrl::IsPlainInteger(const QString& text, int* value)
{
    const QString t = text.trimmed();
    // The leading integer as atoi reads it: optional sign, digits.
    int i = 0;
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
        ++i;
    const int digitsFrom = i;
    while (i < t.size() && t[i].isDigit() && t[i].unicode() < 0x80) ++i;
    qint64 v = 0;
    if (i > digitsFrom) {
        bool ok = false;
        // A number too large even for qint64 makes ok false, and the text is rejected.
        v = t.left(i).toLongLong(&ok);
        if (!ok || v < INT_MIN || v > INT_MAX)
            return false;
    }
    if (value)
        *value = int(v);
    return QString::number(v) == t;
}

// Codes 2 and 4 give 1 when a sorts strictly before b. Codes 1 and 3 give 1 when it does not,
// equal texts included. Any other code gives 0.
int CHeadCtrl::CompareItems(const QString& a, const QString& b, int code)
{
    const bool less = KeyLess(MakeKey(a), MakeKey(b));
    switch (code) {
        case 2:
        case 4:
            return less ? 1 : 0;
        case 1:
        case 3:
            return less ? 0 : 1;
        default:
            return 0;
    }
}

// Keeps at least one row. New rows get as many empty cells as row 0, and the header is placed
// again because its height is the per-row height times the row count.
void CHeadCtrl::SetRowCount(int rows)
{
    m_nRows = std::max(1, rows);
    const size_t cols = m_cells.empty() ? 0 : m_cells[0].size();
    m_cells.resize(size_t(m_nRows), std::vector<CHeadCell>(cols));
    m_pList->PlaceHeader();
    update();
}

// Every header row gets an empty cell at the clamped position, and only row 0 receives the
// heading.
void CHeadCtrl::InsertColumnCells(int column, const QString& heading)
{
    for (size_t r = 0; r < m_cells.size(); ++r) {
        auto& row = m_cells[r];
        const size_t at = std::min(size_t(std::max(column, 0)), row.size());
        CHeadCell cell;
        if (r == 0)
            cell.text = heading;
        row.insert(row.begin() + std::ptrdiff_t(at), cell);
    }
}

// info packs extra rows in bits 8-15 and extra columns in bits 0-7, and each covered cell gets 2
// in bits 16-23, which paintEvent skips. Example on 2 rows and 4 columns: SetCell(0,1,"X",1,2)
// stores 0x0102 and marks (0,2),(0,3),(1,1),(1,2),(1,3) as covered. The span is clipped at the
// table's edges.
void CHeadCtrl::SetCell(int row, int column, const QString& text, int extraRows, int extraColumns)
{
    if (row < 0 || row >= m_nRows || column < 0 || column >= int(m_cells[0].size()))
        return;
    auto& c = m_cells[size_t(row)][size_t(column)];
    c.text = text;
    c.info = (quint32(extraRows & 0xFF) << 8) | quint32(extraColumns & 0xFF);
    for (int r = row; r <= row + extraRows && r < m_nRows; ++r)
        for (int k = column; k <= column + extraColumns && k < int(m_cells[0].size()); ++k)
            if (r != row || k != column)
                m_cells[size_t(r)][size_t(k)].info = 2u << 16;
    update();
}

// Null for any row or column outside the stored cells.
const CHeadCtrl::CHeadCell* CHeadCtrl::Cell(int row, int column) const
{
    if (row < 0 || row >= int(m_cells.size()) || column < 0 ||
        column >= int(m_cells[size_t(row)].size()))
        return nullptr;
    return &m_cells[size_t(row)][size_t(column)];
}

// x is in content coordinates, with the scroll value added. The first column whose right edge is
// at or past x wins, so a boundary belongs to the left column. With widths 50 and 60, x=50 gives
// 0, x=51 gives 1 and x=111 gives -1.
int CHeadCtrl::ColumnAt(int x) const
{
    int sum = 0;
    for (int c = 0; c < m_pList->GetColumnCount(); ++c) {
        sum += m_pList->GetColumnWidth(c);
        if (sum >= x)
            return c;
    }
    return -1;
}

// Rows are equal slices of the header height, rounded down, and a span reaches the edge after its
// last covered column, clipped to the total width. Example: height 40 with 2 rows gives 20 per
// row, so a cell with one extra row spans 0 to 40.
WinRect CHeadCtrl::CellRect(int row, int column) const
{
    const std::vector<int> edges = m_pList->ColumnEdges();
    const CHeadCell* c = Cell(row, column);
    const int extraRows = c ? int((c->info >> 8) & 0xFF) : 0;
    const int extraCols = c ? int(c->info & 0xFF) : 0;
    const int rowH = height() / m_nRows;
    const int last = std::min(column + extraCols + 1, int(edges.size()) - 1);
    return {edges[size_t(column)], row * rowH, edges[size_t(last)], rowH * (row + extraRows + 1)};
}

// Paints in content coordinates by shifting the painter left by the horizontal scroll value. Cells
// fully outside the visible range are skipped, and each '\n'-separated line is centred in its own
// slice of the cell.
void CHeadCtrl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int scroll = m_pList->horizontalScrollBar()->value();
    p.translate(-scroll, 0);
    const QFont font = MakeKitFont(QString::fromUtf8(kFontMalgun), m_nFontHeight, true);
    const QFontMetrics fm(font);
    const std::vector<int> edges = m_pList->ColumnEdges();
    const int cols = m_pList->GetColumnCount();
    auto frameAndFill = [&](const WinRect& r) {
        DrawBorder(p, m_crFrame, m_crFrame, m_crFrame, m_crFrame,
                   {r.left, r.top, r.right - 1, r.bottom - 1});
        FillSolid(p, {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, m_crFill);
    };
    for (int row = 0; row < m_nRows; ++row) {
        for (int col = 0; col < cols; ++col) {
            const CHeadCell* c = Cell(row, col);
            if (!c || ((c->info >> 16) & 0xFF) == 2)
                continue;
            const WinRect r = CellRect(row, col);
            if (r.right < scroll || r.left > scroll + width())
                continue;
            frameAndFill(r);
            const QStringList lines = c->text.split(QLatin1Char('\n'));
            const auto rects = ThemeTextLineRects(int(lines.size()), r);
            for (int i = 0; i < lines.size(); ++i)
                DrawTextLine(p, lines[i], font, m_crText,
                             DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS,
                             rects[size_t(i)]);
        }
    }
    // The space right of the last column is framed and filled as an empty heading. It starts one
    // pixel left so that its frame line falls on the last cell's right border.
    const int lastRight = edges.back();
    const WinRect rest{lastRight - 1, 0, scroll + width(), height()};
    if (!rest.IsEmpty())
        frameAndFill(rest);
    if (m_bCheckBox) {
        // Kept in content coordinates, which mouseReleaseEvent matches against an x that has the
        // scroll value added.
        m_rcCheck = {m_nCheckLeft, 2, m_nCheckLeft + 12, 13};
        FillSolid(p, m_rcCheck, 0xFFFFFF);
        DrawBorder(p, 0, 0, 0xC0C0C0, 0xC0C0C0, m_rcCheck);
        if (m_nCheckState) {
            DrawLine(p, 0, m_rcCheck.left + 3, m_rcCheck.top + 3, m_rcCheck.right - 3,
                     m_rcCheck.bottom - 3);
            DrawLine(p, 0, m_rcCheck.right - 4, m_rcCheck.top + 3, m_rcCheck.left + 2,
                     m_rcCheck.bottom - 2);
        }
    }
}

// Code 0 turns sorting off. Codes 3 and 4 toggle: the same column flips between them, while a new
// column starts at 3 (ascending). Codes 1 and 2 stay fixed as ascending and descending. A column
// of -1, past the last, is ignored.
void CHeadCtrl::SortColumn(int column)
{
    if (m_nSortCode == 0 || column < 0)
        return;
    if (m_nSortCode == 3 || m_nSortCode == 4) {
        if (column == m_nSortColumn)
            m_nSortCode = m_nSortCode == 3 ? 4 : 3;
        else
            m_nSortCode = 3;
    }
    m_nSortColumn = column;
    m_pList->SortByColumn(column, m_nSortCode == 1 || m_nSortCode == 3);
}

void CHeadCtrl::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (m_nSortCode == 0)
        return;
    // The wait cursor is pushed and popped around the sort, so the two calls must stay paired.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int x = e->position().toPoint().x() + m_pList->horizontalScrollBar()->value();
    SortColumn(ColumnAt(x));
    QApplication::restoreOverrideCursor();
}

void CHeadCtrl::mouseReleaseEvent(QMouseEvent* e)
{
    QWidget::mouseReleaseEvent(e);
    if (e->button() != Qt::LeftButton)
        return;
    const QPoint pt = e->position().toPoint();
    const int x = pt.x() + m_pList->horizontalScrollBar()->value();
    // Every left release reports a header click with row -1 and the column under x, which may be
    // -1, before any check box handling.
    m_pList->Notify(NM_THEMELIST_HEADERCLICK, -1, ColumnAt(x));
    // x is in content coordinates while the y test uses header coordinates, matching how m_rcCheck
    // was stored.
    if (m_bCheckBox && x >= m_rcCheck.left && x < m_rcCheck.right && pt.y() >= m_rcCheck.top &&
        pt.y() < m_rcCheck.bottom) {
        m_nPrevCheckState = m_nCheckState;
        // Checking fills m_checked with every row index from 0 to count-1; unchecking empties it.
        m_nCheckState = m_nCheckState ? 0 : 1;
        auto& checked = m_pList->m_checked;
        checked.clear();
        if (m_nCheckState) {
            checked.resize(size_t(m_pList->GetItemCount()));
            std::iota(checked.begin(), checked.end(), 0);
        }
        update();
        m_pList->viewport()->update();
    }
}

// ---------------------------------------------------------------- CThemeListCtrl

CThemeListCtrl::CThemeListCtrl(QWidget* parent) : QAbstractScrollArea(parent), m_header(this)
{
    // Registered so NMTHEMELIST can travel through queued signal connections.
    qRegisterMetaType<NMTHEMELIST>();
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    verticalScrollBar()->setSingleStep(1);
    // As the window's creation does: the header's colours, the fonts, the two hidden editors.
    m_header.m_crFill = 0x1A0C00;
    m_header.m_crFrame = 0x6E3E1C;
    m_header.m_crText = 0xFFFFFF;
    // The line edit and the combo are children of the viewport and stay hidden until EditCell
    // places one over a cell. The event filter catches their focus loss and Enter key.
    m_pEdit = new QLineEdit(viewport());
    SetCtrlId(m_pEdit, IDC_LIST_EDIT);
    m_pEdit->setAlignment(Qt::AlignCenter);
    m_pEdit->hide();
    m_pEdit->installEventFilter(this);
    m_pCombo = new QComboBox(viewport());
    SetCtrlId(m_pCombo, IDC_LIST_COMBO);
    m_pCombo->setEditable(true);
    m_pCombo->hide();
    m_pCombo->installEventFilter(this);
    // Picking a combo entry commits at once, and CommitEdit reads currentText.
    connect(m_pCombo, &QComboBox::activated, this, [this] { CommitEdit(); });
    const QFont ef = CellFont(m_nCellFontHeight);
    m_pEdit->setFont(ef);
    m_pCombo->setFont(ef);
    // Both scroll bars re-emit their actions as themeScroll, tagged with the orientation.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
            [this](int a) { emit themeScroll(Qt::Vertical, a); });
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this,
            [this](int a) { emit themeScroll(Qt::Horizontal, a); });
    PlaceHeader();
}

CThemeListCtrl::~CThemeListCtrl() = default;

// Returns true whatever PlaceControl does.
bool CThemeListCtrl::Create(unsigned style, const WinRect& rect, QWidget* parent, int id)
{
    PlaceControl(this, style, rect, parent, id);
    return true;
}

// Only the stored height changes. The header placement, scroll ranges and a repaint follow so that
// the new height takes effect.
void CThemeListCtrl::SetListFont()
{
    m_nListFontHeight = 22;
    PlaceHeader();
    UpdateScrollBars();
    viewport()->update();
}

// Cells, header headings and both editors all switch to height 15.
void CThemeListCtrl::SetEditFont()
{
    m_nCellFontHeight = 15;
    m_header.m_nFontHeight = 15;
    const QFont ef = CellFont(15);
    m_pEdit->setFont(ef);
    m_pCombo->setFont(ef);
    m_header.update();
    viewport()->update();
}

// The header takes the viewport's width rather than the content width, since its painting shifts
// by the scroll value.
void CThemeListCtrl::PlaceHeader()
{
    const int h = HeaderHeight() * m_header.RowCount();
    setViewportMargins(0, h, 0, 0);
    m_header.setGeometry(0, 0, viewport()->width(), h);
}

// The position is clamped to 0..count and returned. Rows whose texts are shorter than the position
// get no slot and are padded later by SetItemText. The header check box appears only when the
// first column is inserted and m_bHeaderCheckBox is set.
int CThemeListCtrl::InsertColumn(int column, const QString& heading, int format, int width)
{
    column = std::clamp(column, 0, GetColumnCount());
    m_columns.insert(m_columns.begin() + column, Column{width, format, {}});
    for (Row& r : m_rows)
        if (column <= r.texts.size())
            r.texts.insert(column, QString());
    m_header.InsertColumnCells(column, heading);
    if (column == 0 && GetColumnCount() == 1 && m_bHeaderCheckBox) {
        m_header.m_bCheckBox = 1;
        m_header.m_nCheckLeft = 5;
    }
    UpdateScrollBars();
    m_header.update();
    viewport()->update();
    return column;
}

int CThemeListCtrl::GetColumnWidth(int column) const
{
    return column >= 0 && column < GetColumnCount() ? m_columns[size_t(column)].width : 0;
}

void CThemeListCtrl::SetColumnWidth(int column, int width)
{
    if (column < 0 || column >= GetColumnCount())
        return;
    // A negative width is stored as 0.
    m_columns[size_t(column)].width = std::max(0, width);
    UpdateScrollBars();
    m_header.update();
    viewport()->update();
}

int CThemeListCtrl::GetColumnFormat(int column) const
{
    return column >= 0 && column < GetColumnCount() ? m_columns[size_t(column)].format : 0;
}

// Returns count+1 cumulative edges starting at 0: widths 50 and 60 give {0,50,110}. back() is the
// total width, and with no columns the result is {0}.
std::vector<int> CThemeListCtrl::ColumnEdges() const
{
    std::vector<int> e{0};
    for (const Column& c : m_columns) e.push_back(e.back() + c.width);
    return e;
}

// The text goes into column 0. The selection and checked indices at or after the insert point
// shift by one so they stay with their rows.
int CThemeListCtrl::InsertItem(int row, const QString& text)
{
    row = std::clamp(row, 0, GetItemCount());
    Row r;
    r.texts.append(text);
    m_rows.insert(m_rows.begin() + row, std::move(r));
    if (m_nSelected >= row)
        ++m_nSelected;
    for (int& c : m_checked)
        if (c >= row)
            ++c;
    UpdateScrollBars();
    viewport()->update();
    return row;
}

bool CThemeListCtrl::SetItemText(int row, int column, const QString& text)
{
    // Column 0 is accepted even with no columns. The text list is padded with empty strings up to
    // the column, and only that row is repainted.
    if (row < 0 || row >= GetItemCount() || column < 0 || column >= std::max(1, GetColumnCount()))
        return false;
    QStringList& t = m_rows[size_t(row)].texts;
    while (t.size() <= column) t.append(QString());
    t[column] = text;
    viewport()->update(ToQRect(GetItemRect(row)));
    return true;
}

QString CThemeListCtrl::GetItemText(int row, int column) const
{
    if (row < 0 || row >= GetItemCount() || column < 0)
        return {};
    // value() yields an empty string for a column the row never received.
    return m_rows[size_t(row)].texts.value(column);
}

bool CThemeListCtrl::SetItemData(int row, qint64 data)
{
    if (row < 0 || row >= GetItemCount())
        return false;
    m_rows[size_t(row)].data = data;
    return true;
}

qint64 CThemeListCtrl::GetItemData(int row) const
{
    return row >= 0 && row < GetItemCount() ? m_rows[size_t(row)].data : 0;
}

bool CThemeListCtrl::DeleteItem(int row)
{
    if (row < 0 || row >= GetItemCount())
        return false;
    // A deleted selection becomes -1 and later rows' indices drop by one. The row's check entry
    // and its cell colour records are removed.
    m_rows.erase(m_rows.begin() + row);
    if (m_nSelected == row)
        m_nSelected = -1;
    else if (m_nSelected > row)
        --m_nSelected;
    std::erase(m_checked, row);
    for (int& c : m_checked)
        if (c > row)
            --c;
    std::erase_if(m_cellColors, [row](const CellColor& c) { return c.row == row; });
    UpdateScrollBars();
    viewport()->update();
    return true;
}

void CThemeListCtrl::DeleteAllItems()
{
    m_rows.clear();
    m_nSelected = -1;
    m_checked.clear();
    m_cellColors.clear();
    UpdateScrollBars();
    viewport()->update();
}

// -1 clears the selection. Unlike SelectByUser, no notification is sent.
void CThemeListCtrl::SetSelectedItem(int row)
{
    if (row < -1 || row >= GetItemCount())
        return;
    m_nSelected = row;
    viewport()->update();
}

// Vertical scrolling counts rows (single step 1), so the scroll value is the top row.
int CThemeListCtrl::GetTopIndex() const
{
    return verticalScrollBar()->value();
}

void CThemeListCtrl::SetTopIndex(int row)
{
    verticalScrollBar()->setValue(std::max(row, 0));
}

int CThemeListCtrl::GetCountPerPage() const
{
    // Whole rows that fit, at least 1, with a zero row height guarded: a 100-pixel viewport with
    // 22-pixel rows gives 4.
    return std::max(1, viewport()->height() / std::max(1, RowHeight()));
}

void CThemeListCtrl::EnsureVisible(int row)
{
    if (row < 0 || row >= GetItemCount())
        return;
    // Scrolls as little as needed. Example: top 0, page 4, row 6 sets the value to 3, so rows 3 to
    // 6 show.
    QScrollBar* v = verticalScrollBar();
    if (row < v->value())
        v->setValue(row);
    else if (row >= v->value() + GetCountPerPage())
        v->setValue(row - GetCountPerPage() + 1);
}

WinRect CThemeListCtrl::GetItemRect(int row) const
{
    if (row < 0 || row >= GetItemCount())
        return {};
    // In viewport coordinates, so rows above the top index get a negative top. The rectangle is
    // shifted by the horizontal scroll and is at least the viewport's width so the stripe fills
    // it.
    const int top = (row - GetTopIndex()) * RowHeight();
    const int x = -horizontalScrollBar()->value();
    return {x, top, x + std::max(ColumnEdges().back(), viewport()->width()), top + RowHeight()};
}

void CThemeListCtrl::SetRowColor(int row, COLORREF back)
{
    if (row < 0 || row >= GetItemCount())
        return;
    m_rows[size_t(row)].hasBack = true;
    m_rows[size_t(row)].back = back;
    viewport()->update();
}

void CThemeListCtrl::SetCellColor(int row, int column, COLORREF text, COLORREF back)
{
    if (row < 0 || row >= GetItemCount() || column < 0 || column >= GetColumnCount())
        return;
    // A new colour replaces any earlier record for the same cell. A back colour of 0 means DrawRow
    // fills no cell background.
    std::erase_if(m_cellColors,
                  [&](const CellColor& c) { return c.row == row && c.column == column; });
    m_cellColors.push_back({row, column, text, back});
    viewport()->update();
}

void CThemeListCtrl::ClearColorRecords()
{
    m_cellColors.clear();
    for (Row& r : m_rows) r.hasBack = false;
    viewport()->update();
}

// Uses the list font height as the row height and starts one row plus 3 pixels from the top. With
// h=22, y from 25 to 46 gives the top row and y=47 the next. Returns -1 above that offset, on a
// zero height or past the last row.
int CThemeListCtrl::HitTestRow(int y) const
{
    const int h = m_nListFontHeight;
    if (y < h + 3 || h <= 0)
        return -1;
    const int row = GetTopIndex() + (y - h - 3) / h;
    return row < GetItemCount() ? row : -1;
}

// A boundary belongs to the right column, unlike CHeadCtrl::ColumnAt. With widths 50 and 60, x=49
// gives 0, x=50 gives 1 and x=110 gives -1.
int CThemeListCtrl::HitTestColumn(int x) const
{
    if (x < 0)
        return -1;
    int sum = 0;
    for (int c = 0; c < GetColumnCount(); ++c) {
        sum += GetColumnWidth(c);
        if (sum > x)
            return c;
    }
    return -1;
}

// y is in viewport coordinates, below the header margin, and rows are counted from the top index.
int CThemeListCtrl::RowAtViewport(int y) const
{
    if (y < 0)
        return -1;
    const int row = GetTopIndex() + y / std::max(1, RowHeight());
    return row < GetItemCount() ? row : -1;
}

// Maps a download state to its status label; any state other than the two named ones gets the
// default label.
QString CThemeListCtrl::StatusText(int state)
{
    switch (state) {
        case BOOK_DOWNLOADING:
            return QStringLiteral("다운로드중...");
        case BOOK_DOWNLOADED:
            return QStringLiteral("완료");
        default:
            return QStringLiteral("대기");
    }
}

// Callable from any thread. From another thread the update is queued onto the list's thread, and
// the QPointer drops it if the list was destroyed before it runs.
void CThemeListCtrl::SetDownloadStatus(const QString& key)
{
    if (QThread::currentThread() != thread()) {
        QPointer<CThemeListCtrl> self(this);
        QMetaObject::invokeMethod(
            this,
            [self, key] {
                if (self)
                    self->ApplyDownloadStatus(key);
            },
            Qt::QueuedConnection);
        return;
    }
    ApplyDownloadStatus(key);
}

// Column 11 holds the key and column 10 the status. Only the first matching row is handled, and an
// unknown state leaves its status untouched.
void CThemeListCtrl::ApplyDownloadStatus(const QString& key)
{
    for (int row = 0; row < GetItemCount(); ++row) {
        if (GetItemText(row, 11) != key)
            continue;
        const int state = KitHooks().BookDownloadState(key);
        if (state != BOOK_UNKNOWN)
            SetItemText(row, 10, StatusText(state));
        return;
    }
}

void CThemeListCtrl::SortByColumn(int column, bool ascending)
{
    if (column < 0 || column >= std::max(1, GetColumnCount()))
        return;
    // Commits an open edit first, so the edited text is sorted and m_nEditRow cannot point at a
    // row that moves.
    CommitEdit();
    // The keys' bytes lie in one buffer, in row order: the sort reads neighbouring memory
    // instead of one allocation per row.
    struct SKeyRef {
        int row;
        bool isInt;
        int value;
        qsizetype at, size;
    };
    std::vector<SKeyRef> keys;
    keys.reserve(m_rows.size());
    QByteArray bytes;
    // Only an estimate; append grows the buffer beyond it. Keys keep offsets rather than pointers
    // because growth can move the data.
    bytes.reserve(qsizetype(m_rows.size()) * 32);
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const QString text = m_rows[i].texts.value(column);
        SKeyRef k{int(i), false, 0, bytes.size(), 0};
        k.isInt = CHeadCtrl::IsPlainInteger(text, &k.value);
        if (k.isInt)
            bytes.append(QByteArray::number(k.value));
        else
            text::AppendCp949(text.trimmed(), &bytes);
        k.size = bytes.size() - k.at;
        keys.push_back(k);
    }
    // The base pointer is taken after the last append, when the buffer can no longer move.
    const char* base = bytes.constData();
    const auto less = [base](const SKeyRef& a, const SKeyRef& b) {
        if (a.isInt && b.isInt)
            return a.value < b.value;
        return BytesLess(base + a.at, a.size, base + b.at, b.size);
    };
    // The stable sort keeps rows with equal keys in their prior order. The descending sort swaps
    // the comparator's arguments instead of reversing the result, so ties also keep their order
    // there.
    if (ascending)
        std::stable_sort(keys.begin(), keys.end(), less);
    else
        std::stable_sort(keys.begin(), keys.end(),
                         [&less](const SKeyRef& a, const SKeyRef& b) { return less(b, a); });
    std::vector<Row> sorted;
    sorted.reserve(m_rows.size());
    // newIndex maps each old row index to its sorted position, for remapping cell colours and
    // check marks.
    std::vector<int> newIndex(m_rows.size());
    for (size_t k = 0; k < keys.size(); ++k) {
        sorted.push_back(std::move(m_rows[size_t(keys[k].row)]));
        newIndex[size_t(keys[k].row)] = int(k);
    }
    m_rows = std::move(sorted);
    for (CellColor& c : m_cellColors) c.row = newIndex[size_t(c.row)];
    for (int& c : m_checked) c = newIndex[size_t(c)];
    m_nSelected = -1;  // the selection does not survive a sort
    viewport()->update();
    emit rowsSorted(column, ascending);
}

// Linear search over the checked indices.
bool CThemeListCtrl::IsRowChecked(int row) const
{
    return std::find(m_checked.begin(), m_checked.end(), row) != m_checked.end();
}

void CThemeListCtrl::UpdateScrollBars()
{
    const int page = GetCountPerPage();
    // The vertical range is counted in rows and ends so that the last page is full: 10 items with
    // a page of 4 give 0..6. The horizontal range is in pixels.
    verticalScrollBar()->setRange(0, std::max(0, GetItemCount() - page));
    verticalScrollBar()->setPageStep(page);
    const int total = ColumnEdges().back();
    horizontalScrollBar()->setRange(0, std::max(0, total - viewport()->width()));
    horizontalScrollBar()->setPageStep(std::max(1, viewport()->width()));
    // An arrow click moves by a share of the view, as Qt's item views step per pixel: the view
    // width over the columns it shows plus one (a one-pixel step needs hundreds of clicks).
    const std::vector<int> edges = ColumnEdges();
    int shown = 0;
    // Counts columns of nonzero width whose left edge lies inside the view. Example: a 300-pixel
    // view showing 3 such columns gives a step of 300/4 = 75, never below 2.
    for (size_t c = 1; c < edges.size(); ++c)
        if (edges[c] > edges[c - 1] && edges[c - 1] < viewport()->width())
            ++shown;
    horizontalScrollBar()->setSingleStep(std::max(2, viewport()->width() / (shown + 1)));
}

void CThemeListCtrl::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    PlaceHeader();
    UpdateScrollBars();
    // The refresh runs only when the list is larger than 7 pixels each way.
    if (width() > 7 && height() > 7)
        RefreshAfterResize(this, m_tooltip);
}

// The offsets are ignored because painting reads the scroll values. An open editor is committed
// because its geometry was fixed to the cell's old place.
void CThemeListCtrl::scrollContentsBy(int, int)
{
    m_header.update();
    viewport()->update();
    if (m_pEdit->isVisible() || m_pCombo->isVisible())
        CommitEdit();
}

void CThemeListCtrl::DrawRow(QPainter& p, int row, const WinRect& r)
{
    const Row& data = m_rows[size_t(row)];
    const bool selected = row == m_nSelected;
    COLORREF text;
    // A row's own back colour overrides both the selection colour and the stripe.
    if (selected) {
        FillSolid(p, r, data.hasBack ? data.back : m_crSelBack);
        text = m_crSelText;
    } else {
        // Stripes follow the absolute row index, so they stay with their rows while scrolling.
        const bool odd = row & 1;
        FillSolid(p, r, data.hasBack ? data.back : (odd ? m_crOddBack : m_crEvenBack));
        text = odd ? m_crOddText : m_crEvenText;
    }
    if (!isEnabled())
        text = kGrayText;
    const QFont font = CellFont(m_nCellFontHeight);
    int left = r.left;
    for (int c = 0; c < GetColumnCount(); ++c) {
        const Column& col = m_columns[size_t(c)];
        const WinRect cell{left, r.top, left + col.width, r.bottom};
        left = cell.right;
        if (cell.right < 0 || cell.left > viewport()->width())
            continue;
        unsigned align = DT_LEFT;
        // Column 0 is always centred, whatever its format.
        if (c == 0 || col.format == LVCFMT_CENTER)
            align = DT_CENTER;
        else if (col.format == LVCFMT_RIGHT)
            align = DT_RIGHT;
        COLORREF cellText = text;
        // Cell colour records override the row's text colour; SetCellColor keeps at most one
        // record per cell.
        for (const CellColor& cc : m_cellColors) {
            if (cc.row == row && cc.column == c) {
                cellText = cc.text;
                if (cc.back)
                    FillSolid(p, cell, cc.back);
            }
        }
        // A few pixels inside the cell, so a text never touches the next column's.
        const int inset = std::min(kCellTextInset, col.width / 2);
        DrawTextLine(p, data.texts.value(c), font, cellText,
                     align | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS,
                     {cell.left + inset, cell.top, cell.right - inset, cell.bottom});
        // Kind 3 columns draw as buttons, sunken while the press recorded by mousePressEvent is on
        // this cell.
        if (col.info.kind == 3) {
            const bool sunken = row == m_nPressedRow && c == m_nPressedColumn;
            const COLORREF light = sunken ? 0x808080 : 0xC0C0C0;
            const COLORREF dark = sunken ? 0xC0C0C0 : 0x808080;
            DrawBevelRings(p, 3, {cell.left, cell.top, cell.right - 1, cell.bottom - 2}, light,
                           dark);
        }
    }
    // The check box is drawn over column 0, 5 pixels in from the row's left edge.
    if (m_bCheckBoxMode) {
        const WinRect box{r.left + 5 + 1, r.top + 2 + 1, r.left + 5 + 12, r.top + 2 + 12};
        FillSolid(p, box, 0xFFFFFF);
        DrawBorder(p, 0, 0, 0xC0C0C0, 0xC0C0C0, box);
        if (IsRowChecked(row)) {
            DrawLine(p, 0, box.left + 3, box.top + 3, box.right - 3, box.bottom - 3);
            DrawLine(p, 0, box.right - 4, box.top + 3, box.left + 2, box.bottom - 2);
        }
    }
}

void CThemeListCtrl::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    FillSolid(p, ClientRect(viewport()), m_crBack);
    const int top = GetTopIndex();
    // One extra row is drawn to fill a partly visible row at the bottom.
    const int last = std::min(GetItemCount(), top + GetCountPerPage() + 1);
    for (int row = top; row < last; ++row) DrawRow(p, row, GetItemRect(row));
}

// The record carries this control's id, so one handler can serve several lists.
void CThemeListCtrl::Notify(int code, int row, int column, unsigned newState)
{
    NMTHEMELIST nm;
    nm.id = CtrlId(this);
    nm.code = code;
    nm.row = row;
    nm.column = column;
    nm.newState = newState;
    emit themeNotify(nm);
}

void CThemeListCtrl::SelectByUser(int row)
{
    // Does nothing on an invalid row or the current selection, so a click below the rows keeps the
    // selection and no duplicate notification goes out.
    if (row < 0 || row >= GetItemCount() || row == m_nSelected)
        return;
    m_nSelected = row;
    viewport()->update();
    Notify(LVN_ITEMCHANGED, row, 0, LVIS_SELECTED);
}

void CThemeListCtrl::MoveSelection(int row)
{
    if (GetItemCount() == 0)
        return;
    // Clamped, so Up on row 0 stays on row 0.
    row = std::clamp(row, 0, GetItemCount() - 1);
    EnsureVisible(row);
    SelectByUser(row);
}

void CThemeListCtrl::mousePressEvent(QMouseEvent* e)
{
    const QPoint pt = e->position().toPoint();
    const int row = RowAtViewport(pt.y());
    const int col = HitTestColumn(pt.x() + horizontalScrollBar()->value());
    // The click suppression and drag start are reset on every press.
    m_bNoClick = false;
    m_nDragRow = -1;
    if (e->button() == Qt::RightButton) {
        // m_ptClick is stored in window coordinates before NM_RCLICK is sent.
        m_ptClick = viewport()->mapTo(window(), pt);
        setFocus();
        SelectByUser(row);
        QAbstractScrollArea::mousePressEvent(e);
        Notify(NM_RCLICK, row, col);
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    setFocus();
    // A press on a button cell is recorded as a pressed button. Any other press on a row may start
    // a drag instead.
    if (row >= 0 && col >= 0 && m_columns[size_t(col)].info.kind == 3) {
        m_nPressedRow = row;
        m_nPressedColumn = col;
    } else if (row >= 0) {
        m_nDragRow = row;
        m_ptPress = pt;
    }
    SelectByUser(row);
    if (!m_bEditOnDblClk)
        EditAtPoint(pt);
    // Each left press toggles the check of the selected row.
    if (m_bCheckBoxMode && m_nSelected >= 0) {
        if (IsRowChecked(m_nSelected))
            std::erase(m_checked, m_nSelected);
        else
            m_checked.push_back(m_nSelected);
        m_ptClick = viewport()->mapTo(window(), pt);
    }
    viewport()->update();
}

void CThemeListCtrl::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const QPoint pt = e->position().toPoint();
    // Qt sends a second release after the double click, and this flag keeps that release from also
    // reporting a click.
    m_bNoClick = true;
    m_nDragRow = -1;
    if (m_bEditOnDblClk)
        EditAtPoint(pt);
    Notify(NM_DBLCLK, RowAtViewport(pt.y()),
           HitTestColumn(pt.x() + horizontalScrollBar()->value()));
}

void CThemeListCtrl::mouseMoveEvent(QMouseEvent* e)
{
    // A drag starts once the Manhattan distance from the press reaches the platform's drag
    // distance. LVN_BEGINDRAG is sent once and the release reports no click.
    if ((e->buttons() & Qt::LeftButton) && m_nDragRow >= 0 &&
        (e->position().toPoint() - m_ptPress).manhattanLength() >=
            QApplication::startDragDistance()) {
        const int row = m_nDragRow;
        m_nDragRow = -1;
        m_bNoClick = true;
        Notify(LVN_BEGINDRAG, row, HitTestColumn(m_ptPress.x() + horizontalScrollBar()->value()));
    }
    if ((e->buttons() & Qt::LeftButton) && m_nPressedRow >= 0) {
        const QPoint pt = e->position().toPoint();
        // Leaving the pressed button cell cancels the press, so the release then reports a plain
        // click at its own position.
        if (RowAtViewport(pt.y()) != m_nPressedRow ||
            HitTestColumn(pt.x() + horizontalScrollBar()->value()) != m_nPressedColumn) {
            m_nPressedRow = m_nPressedColumn = -1;
            viewport()->update();
        }
    }
    QAbstractScrollArea::mouseMoveEvent(e);
}

void CThemeListCtrl::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    m_nDragRow = -1;
    // Reads and resets the suppression flag in one step.
    if (std::exchange(m_bNoClick, false))
        return;
    const QPoint pt = e->position().toPoint();
    if (m_nPressedRow >= 0) {
        Notify(NM_THEMELIST_BUTTONCLICK, m_nPressedRow, m_nPressedColumn);
        m_nPressedRow = m_nPressedColumn = -1;
        viewport()->update();
    } else {
        Notify(NM_THEMELIST_CLICK, RowAtViewport(pt.y()),
               HitTestColumn(pt.x() + horizontalScrollBar()->value()));
    }
}

void CThemeListCtrl::keyPressEvent(QKeyEvent* e)
{
    const int page = GetCountPerPage();
    const int sel = m_nSelected;
    switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter never reaches the dialog: it ends an edit, or else tells the parent.
            if (m_pEdit->isVisible() || m_pCombo->isVisible())
                CommitEdit();
            else
                Notify(NM_RETURN, m_nSelected, -1);
            e->accept();
            return;
        case Qt::Key_Up:
            // With no selection every navigation key except End moves to row 0; End goes to the
            // last row.
            MoveSelection(sel < 0 ? 0 : sel - 1);
            break;
        case Qt::Key_Down:
            MoveSelection(sel < 0 ? 0 : sel + 1);
            break;
        case Qt::Key_Home:
            MoveSelection(0);
            break;
        case Qt::Key_End:
            MoveSelection(GetItemCount() - 1);
            break;
        case Qt::Key_PageUp:
            // Page keys move one row less than a page, at least 1: a page of 5 from row 10 reaches
            // row 6.
            MoveSelection(sel < 0 ? 0 : sel - std::max(1, page - 1));
            break;
        case Qt::Key_PageDown:
            MoveSelection(sel < 0 ? 0 : sel + std::max(1, page - 1));
            break;
        default:
            QAbstractScrollArea::keyPressEvent(e);
            return;
    }
    e->accept();
}

// EditCell opens a line edit for kind 1 and a combo for kind 2, and DrawRow draws kind 3 as
// buttons.
void CThemeListCtrl::SetColumnKind(int column, int kind, const QString& options)
{
    if (column < 0 || column >= GetColumnCount())
        return;
    m_columns[size_t(column)].info = {kind, options};
}

// Splits on newlines and trims each piece; empty pieces are kept, so "a\n b \n" gives "a", "b" and
// "".
QStringList CThemeListCtrl::ComboOptions(const QString& options)
{
    QStringList out;
    for (const QString& piece : options.split(QLatin1Char('\n'))) out.append(piece.trimmed());
    return out;
}

// A click outside the rows commits any open edit.
void CThemeListCtrl::EditAtPoint(const QPoint& pt)
{
    const int row = RowAtViewport(pt.y());
    if (row >= 0) {
        EditCell(row, HitTestColumn(pt.x() + horizontalScrollBar()->value()));
        return;
    }
    CommitEdit();
}

void CThemeListCtrl::EditCell(int row, int column)
{
    if (column < 0 || column >= GetColumnCount() || row < 0 || row >= GetItemCount())
        return;
    const int kind = m_columns[size_t(column)].info.kind;
    if (kind != 1 && kind != 2)
        return;
    // Another open edit is committed first, so its text goes to its own cell before the edit
    // position changes.
    if (m_pEdit->isVisible() || m_pCombo->isVisible())
        CommitEdit();
    const std::vector<int> edges = ColumnEdges();
    const WinRect r = GetItemRect(row);
    // The row rectangle already includes the horizontal scroll, so adding the column's left edge
    // gives the cell in viewport coordinates.
    const QRect cell(r.left + edges[size_t(column)], r.top, GetColumnWidth(column), r.Height());
    m_nEditRow = row;
    m_nEditColumn = column;
    const QString text = GetItemText(row, column);
    if (kind == 1) {
        m_pCombo->hide();
        m_pEdit->setGeometry(cell);
        m_pEdit->setText(text);
        m_pEdit->selectAll();
        m_pEdit->show();
        m_pEdit->setFocus();
    } else {
        m_pCombo->clear();
        m_pCombo->addItems(ComboOptions(m_columns[size_t(column)].info.options));
        // The first option starting with the cell text is selected; otherwise the text goes into
        // the combo's edit field.
        const int found = m_pCombo->findText(text, Qt::MatchStartsWith);
        if (found >= 0)
            m_pCombo->setCurrentIndex(found);
        else
            m_pCombo->setEditText(text);
        m_pEdit->hide();
        m_pCombo->setGeometry(cell);
        m_pCombo->show();
        m_pCombo->setFocus();
    }
}

void CThemeListCtrl::CommitEdit()
{
    // Whichever editor is visible supplies the text; with neither visible this returns at once.
    // Hiding an editor causes a focus loss that queues another commit, which finds nothing open.
    const int row = m_nEditRow, column = m_nEditColumn;
    QString text;
    if (m_pEdit->isVisible()) {
        text = m_pEdit->text();
        m_pEdit->hide();
    } else if (m_pCombo->isVisible()) {
        text = m_pCombo->currentText();
        m_pCombo->hide();
    } else {
        return;
    }
    m_nEditRow = m_nEditColumn = -1;
    // LVN_ITEMCHANGED_EDIT is sent only when the write succeeds, that is when the row and column
    // are still valid.
    if (SetItemText(row, column, text))
        Notify(LVN_ITEMCHANGED_EDIT, row, column);
    setFocus();
}

bool CThemeListCtrl::eventFilter(QObject* o, QEvent* e)
{
    // Focus loss commits through a queued call, so the commit runs after the focus change
    // completes.
    if ((o == m_pEdit || o == m_pCombo) && e->type() == QEvent::FocusOut) {
        // The combo's own popup takes the focus while it is open.
        if (!(o == m_pCombo && m_pCombo->view()->isVisible()))
            QMetaObject::invokeMethod(this, &CThemeListCtrl::CommitEdit, Qt::QueuedConnection);
    }
    if ((o == m_pEdit || o == m_pCombo) && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        // Enter in an editor commits and is swallowed, so it reaches neither the list nor the
        // dialog.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            CommitEdit();
            return true;
        }
    }
    return QAbstractScrollArea::eventFilter(o, e);
}

void CThemeListCtrl::focusInEvent(QFocusEvent* e)
{
    QAbstractScrollArea::focusInEvent(e);
    // The viewport is repainted whenever the list gains focus.
    viewport()->update();
}

void CThemeListCtrl::focusOutEvent(QFocusEvent* e)
{
    QAbstractScrollArea::focusOutEvent(e);
    viewport()->update();
}

}  // namespace lks::kit
