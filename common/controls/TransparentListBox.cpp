/*
 * Draws a scrolling list of fixed 30-pixel rows, each with a grey count badge and text shortened
 * to fit. m_nTop is the first row shown, and SyncScrollBar keeps it and a child scroll bar in step
 * whenever the row count or height changes. paintEvent draws rows from m_nTop down through
 * DrawListItem, which layers background, selection, drag hover and the rename blank before the
 * badge and text. Left presses select rows; on the shelves list a right press opens the shelf menu
 * and reports the chosen command, and a second release on the same shelf asks for a rename.
 */
#include "common/controls/TransparentListBox.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QWheelEvent>

#include "common/controls/KitHooks.h"
#include "common/controls/SkinMenu.h"
#include "common/controls/ThemeDraw.h"

namespace lks::kit {

namespace {
constexpr COLORREF kListBack = 0xF5F5F5;
constexpr COLORREF kSelBack = 0xCCD1D3;
constexpr COLORREF kRenameBack = 0xF4F5F5;
constexpr COLORREF kBadge = 0xC0C0C0;
constexpr COLORREF kRowText = 0x626262;
// kTextLimit is the pixel width past which ShownText cuts a row; kScrollWidth is the strip the
// rows give up at the right while the scroll bar shows.
constexpr int kTextLimit = 130;
constexpr int kScrollWidth = 12;
}  // namespace

CTransparentListBox::CTransparentListBox(QWidget* parent)
    : QWidget(parent), m_strFace(QString::fromUtf8(kFontMalgun))
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    m_pScroll = new QScrollBar(Qt::Vertical, this);
    m_pScroll->setFocusPolicy(Qt::NoFocus);
    m_pScroll->hide();
    // SetTopIndex sets m_nTop before setValue, so the valueChanged it causes finds the value equal
    // and skips the repaint; a drag of the bar itself moves m_nTop here.
    connect(m_pScroll, &QScrollBar::valueChanged, this, [this](int top) {
        if (top != m_nTop) {
            m_nTop = top;
            repaint();
        }
    });
}

QFont CTransparentListBox::ListFont() const
{
    return MakeKitFont(m_strFace, m_nFontHeight, false);
}

void CTransparentListBox::SetAppearance(const QString& face, COLORREF text, COLORREF selText, int,
                                        int, int)
{
    m_strFace = face;
    m_crText = text;
    m_crSelText = selText;
    m_nFontHeight = 16;
    if (!m_items.empty())
        m_nTextHeight = QFontMetrics(ListFont()).boundingRect(m_items[0].text).height();
    update();
}

int CTransparentListBox::AddItem(const QString& text, qint64 data, bool keepSelection)
{
    if (m_items.empty())
        m_nTextHeight = QFontMetrics(ListFont()).boundingRect(text).height();
    m_items.push_back({text, data});
    SyncScrollBar();
    // Unless keepSelection, the new last row is selected and scrolled into view; blank text leaves
    // m_bHighlight as it was.
    if (!keepSelection) {
        if (!text.trimmed().isEmpty())
            m_bHighlight = 1;
        SetCurSel(GetCount() - 1);
    }
    update();
    return GetCount() - 1;
}

int CTransparentListBox::InsertString(int row, const QString& text)
{
    // An out-of-range row appends: -1 in a 3-row list inserts at 3.
    if (row < 0 || row > GetCount())
        row = GetCount();
    m_items.insert(m_items.begin() + row, Item{text, 0});
    // A selection at or below the insert point moves down one to stay on its item; -1 stays -1.
    if (m_nSelected >= row)
        ++m_nSelected;
    SyncScrollBar();
    update();
    return row;
}

void CTransparentListBox::DeleteString(int row)
{
    if (row < 0 || row >= GetCount())
        return;
    m_items.erase(m_items.begin() + row);
    // Deleting the selected row clears the selection; deleting one above it shifts it up.
    if (m_nSelected == row)
        m_nSelected = -1;
    else if (m_nSelected > row)
        --m_nSelected;
    if (m_nLastClicked >= GetCount())
        m_nLastClicked = -1;
    SyncScrollBar();
    update();
}

void CTransparentListBox::ResetContent()
{
    m_items.clear();
    m_nSelected = -1;
    m_nTop = 0;
    m_nLastClicked = -1;
    SyncScrollBar();
    update();
}

QString CTransparentListBox::GetText(int row) const
{
    return row >= 0 && row < GetCount() ? m_items[size_t(row)].text : QString();
}

void CTransparentListBox::SetCurSel(int row)
{
    // -1 is accepted and clears the selection; any other out-of-range row is ignored.
    if (row < -1 || row >= GetCount())
        return;
    m_nSelected = row;
    EnsureVisible(row);
    update();
}

int CTransparentListBox::VisibleRows() const
{
    // Only whole rows count, at least one: a height of 100 gives 3.
    return std::max(1, height() / kRowHeight);
}

void CTransparentListBox::SetTopIndex(int row)
{
    // The top is clamped so the last page is full: 10 items with 3 visible allow a top of 0 to 7.
    m_nTop = std::clamp(row, 0, std::max(0, GetCount() - VisibleRows()));
    m_pScroll->setValue(m_nTop);
    update();
}

void CTransparentListBox::EnsureVisible(int row)
{
    if (row < 0)
        return;
    // Scrolls as little as needed: with top 0 and 3 visible rows, row 5 makes the top 3.
    if (row < m_nTop)
        SetTopIndex(row);
    else if (row >= m_nTop + VisibleRows())
        SetTopIndex(row - VisibleRows() + 1);
}

void CTransparentListBox::SyncScrollBar()
{
    // The bar's range 0..extra matches the allowed tops, so its value equals m_nTop; it hides once
    // all rows fit.
    const int extra = GetCount() - VisibleRows();
    m_pScroll->setGeometry(width() - kScrollWidth, 0, kScrollWidth, height());
    m_pScroll->setRange(0, std::max(0, extra));
    m_pScroll->setPageStep(VisibleRows());
    m_pScroll->setVisible(extra > 0);
    // Re-clamps the top for the new count or height.
    SetTopIndex(m_nTop);
}

void CTransparentListBox::SetDragHover(int flag, int row)
{
    m_bDragHover = flag;
    m_nDragHoverRow = row;
    repaint();
}

void CTransparentListBox::Refresh()
{
    m_bHighlight = 0;
    repaint();
}

WinRect CTransparentListBox::GetRowRect(int row) const
{
    // Rows above the top get an empty rect; rows past the bottom still get one, which paintEvent
    // checks.
    if (row < 0 || row >= GetCount() || row < m_nTop)
        return {};
    const int top = (row - m_nTop) * kRowHeight;
    // isVisibleTo(this) gives the bar's state even before the list itself is shown.
    const int right = width() - (m_pScroll->isVisibleTo(this) ? kScrollWidth : 0);
    return {0, top, right, top + kRowHeight};
}

int CTransparentListBox::RowAt(int y) const
{
    if (y < 0)
        return -1;
    const int row = y / kRowHeight + m_nTop;
    return row < GetCount() ? row : -1;
}

WinRect CTransparentListBox::BadgeRect(const WinRect& t, int len)
{
    // The badge grows by 5 px per character: a two-character count gives 5*2+18 = 28 px, ending 5
    // px short of the text rect's right edge.
    const int w = len > 2 ? 20 : 18;
    return {t.right - 5 * len - w, t.top - 2, t.right - 5, t.top + 15};
}

QString CTransparentListBox::BadgeText(int row) const
{
    const CKitHooks& h = KitHooks();
    int n = 0;
    // Library rows show list 0's count; downloads row 0 shows the downloaded books and other rows
    // the rest of list 0; shelf rows show list 3+row.
    switch (m_nListKind) {
        case LIST_LIBRARY:
            n = h.BookListCount(0);
            break;
        case LIST_DOWNLOADS:
            n = row == 0 ? h.DownloadedBookCount() : h.BookListCount(0) - h.DownloadedBookCount();
            break;
        default:
            n = h.BookListCount(3 + row);
            break;
    }
    return QString::number(n);
}

QString CTransparentListBox::ShownText(int row) const
{
    const QString text = GetText(row).trimmed();
    const QFontMetrics fm(ListFont());
    float avg = 0.f;
    QString out = CSkinMenu::ShortenText(
        text, [&fm](const QString& s) { return fm.horizontalAdvance(s); }, &avg, kTextLimit);
    // The average character width from ShortenText is stored as a side effect of a const method.
    const_cast<CTransparentListBox*>(this)->m_fAvgWidth = avg;
    return out;
}

void CTransparentListBox::DrawListItem(QPainter& p, int row, const WinRect& r, bool selected)
{
    if (row < 0 || row >= GetCount())
        return;
    const WinRect t{r.left + 5, r.top + 8, r.right, r.bottom};
    FillSolid(p, r, kListBack);
    // Selection shading needs the control enabled and m_bHighlight set, so Refresh hides it
    // without clearing the selection.
    if (isEnabled() && selected && m_bHighlight)
        FillSolid(p, r, kSelBack);
    // m_nDragHoverRow counts from the first visible row, not from row 0.
    if (m_nListKind == LIST_SHELVES && m_bDragHover && row == m_nTop + m_nDragHoverRow)
        FillSolid(p, r, kSelBack);
    if (m_nListKind == LIST_SHELVES && (row == m_nRenameMark || row == m_nEditRow)) {
        // Nothing of the row's own text may show beside the editor over it.
        FillSolid(p, r, kRenameBack);
        // The rename mark blanks its row for one paint only; the edit row stays blank while
        // m_nEditRow names it.
        if (row == m_nRenameMark)
            m_nRenameMark = -1;
        return;
    }
    const QString badge = BadgeText(row);
    const WinRect b = BadgeRect(t, int(badge.size()));
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(ColorFromRef(kBadge));
    p.setBrush(ColorFromRef(kBadge));
    // The rect is shrunk by one pixel at the right and bottom edges of b.
    p.drawRoundedRect(QRectF(ToQRect(b)).adjusted(0, 0, -1, -1), 2.5, 2.5);
    p.restore();
    const QFont font = ListFont();
    // The count is right-aligned in a fixed 30-px box ending 10 px short of the right edge,
    // whatever width BadgeRect gave.
    DrawTextLine(p, badge, font, 0xFFFFFF, DT_RIGHT | DT_SINGLELINE,
                 {t.right - 40, t.top - 1, t.right - 10, t.top + 16});
    DrawTextLine(p, ShownText(row), font, kRowText, DT_LEFT | DT_SINGLELINE, t);
}

void CTransparentListBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    FillSolid(p, ClientRect(this), kListBack);
    for (int row = m_nTop; row < GetCount(); ++row) {
        const WinRect r = GetRowRect(row);
        // A row that starts inside the widget is drawn even if it is cut off at the bottom.
        if (r.top >= height())
            break;
        DrawListItem(p, row, r, row == m_nSelected);
    }
}

void CTransparentListBox::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    SyncScrollBar();
}

void CTransparentListBox::mousePressEvent(QMouseEvent* e)
{
    const QPoint pt = e->position().toPoint();
    const int row = RowAt(pt.y());
    // A press on a row's strip beside the scroll bar or below the last row is not inside.
    const bool inside = row >= 0 && pt.x() >= 0 && pt.x() < GetRowRect(row).right;
    setFocus();
    if (e->button() == Qt::LeftButton) {
        // On the shelves list a left press below the rows brings the main window forward instead
        // of selecting.
        if (m_nListKind == LIST_SHELVES && !inside) {
            KitHooks().BringMainWindowToFront();
            return;
        }
        if (inside) {
            // The row is set without EnsureVisible, and selChange fires even when the row was
            // already selected.
            m_nSelected = row;
            m_bHighlight = 1;
            repaint();
            emit selChange(row);
        }
        return;
    }
    if (e->button() == Qt::RightButton && m_nListKind == LIST_SHELVES && inside) {
        // The menu acts on the row under the pointer, which becomes the selection first.
        m_nSelected = row;
        m_bHighlight = 1;
        repaint();
        emit shelfSelected(row);
        // The menu opens at the bottom edge of the pressed row: y 65 gives 60 + 30 = 90.
        ShowContextMenu(pt.x(), (pt.y() / kRowHeight) * kRowHeight + kRowHeight, row);
    }
}

void CTransparentListBox::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint pt = e->position().toPoint();
    if (e->button() != Qt::LeftButton || m_nListKind != LIST_SHELVES ||
        KitHooks().CurrentListKind() != 2 || RowAt(pt.y()) < 0)
        return;
    // The press before this release has already selected the row, so two releases in a row on one
    // shelf ask for a rename (unless m_bRenameOff); a third release starts over.
    if (m_nSelected == m_nLastClicked) {
        m_nLastClicked = -1;
        if (!m_bRenameOff) {
            m_nRenameMark = m_nSelected;
            emit renameRequested(m_nSelected);
        }
    } else {
        m_nLastClicked = m_nSelected;
    }
}

void CTransparentListBox::wheelEvent(QWheelEvent* e)
{
    const int delta = e->angleDelta().y();
    if (m_nListKind == LIST_SHELVES) {
        // One row per wheel event on shelves, whatever the delta; other lists pass the delta to
        // KitHooks.
        SetTopIndex(m_nTop + (delta > 0 ? -1 : 1));
        repaint();
    } else {
        KitHooks().BookshelfWheel(delta);
    }
    e->accept();
}

void CTransparentListBox::keyPressEvent(QKeyEvent* e)
{
    const int key = e->key();
    if (key == Qt::Key_Escape || (key == Qt::Key_F4 && (e->modifiers() & Qt::AltModifier))) {
        e->accept();  // swallowed: a pane list never closes the window
        return;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && KitHooks().ShelfRenaming()) {
        KitHooks().BringMainWindowToFront();
        e->accept();
        return;
    }
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && GetCount() > 0) {
        // With no selection either arrow picks row 0; at the ends the clamp leaves the row
        // unchanged and nothing is emitted.
        const int row = std::clamp(m_nSelected < 0 ? 0 : m_nSelected + (key == Qt::Key_Up ? -1 : 1),
                                   0, GetCount() - 1);
        if (row != m_nSelected) {
            SetCurSel(row);
            m_bHighlight = 1;
            repaint();
            emit selChange(row);
        }
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

void CTransparentListBox::ShowContextMenu(int x, int y, int row)
{
    QMenu source;
    // The menu resource's first action must carry a submenu; its items become the skin menu, and
    // without it nothing shows.
    if (!KitHooks().LoadMenuResource(IDR_SHELF_MENU, &source) || source.actions().isEmpty() ||
        !source.actions().at(0)->menu())
        return;
    SkinMenuPoolCount = 0;
    CSkinMenu menu(this);
    menu.m_crText = m_crMenuText;
    menu.m_crItemBack = m_crMenuBack;
    menu.m_crSelBack = 0xC0C0C0;
    menu.m_crSepUpper = m_crMenuSepUpper;
    menu.m_crSepLower = m_crMenuSepLower;
    // 70 px clips "이름 바꾸기" after the 10-px indent in the substitute face; the tile's book
    // menu is as wide.
    menu.m_nItemWidth = 90;
    menu.LoadFromMenu(source.actions().at(0)->menu());
    const int command = ExecMenu(menu, mapToGlobal(QPoint(x, y)));
    // ExecMenu returns 0 when the menu is dismissed, so no command is reported.
    if (command != 0)
        emit menuCommand(command, row);
}

int CTransparentListBox::ExecMenu(CSkinMenu& menu, const QPoint& global)
{
    const QAction* chosen = menu.exec(global);
    // The command is the chosen action's data; being virtual, a subclass can return a command
    // without running the menu.
    return chosen ? chosen->data().toInt() : 0;
}

}  // namespace lks::kit
