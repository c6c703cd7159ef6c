/*
 * Draws the reader's side panel lists and contents tree by hand. CTransparentListBox paints its
 * rows either from its own item vector or, once SetModel gives it one, from a Qt item model, and
 * keeps a scroll bar, a top row and a selection in step. It turns clicks, keys and its context
 * menu into the selChange, rowActivated and deleteRequested signals. VividTree is a QTreeWidget
 * that paints one of three backgrounds under its items, its own branch images and one shared icon
 * on leaf rows. ContentsParents turns a flat list of contents entries with depths into the parent
 * index of each entry.
 */
#include "reader/PanelControls.h"

#include <QAbstractItemModel>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include "common/controls/KitResources.h"
#include "common/controls/SkinMenu.h"

namespace lks::reader {

namespace {

// The panel colour is shared: the list fills with it, and the tree's mode 2 paints it over the
// window colour.
const QColor kPanel(245, 245, 244);
// The same selection colour marks list rows and tree branches, matching the tree's style sheet.
const QColor kSelection(211, 209, 204);
// The data set on the context menu's delete action; ExecMenu returns it when that action is
// chosen.
constexpr int kMenuDelete = 32772;

}  // namespace

// --- list ------------------------------------------------------------------------------------

CTransparentListBox::CTransparentListBox(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent covers every pixel with its off-screen image, so Qt need not clear the widget
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The bar starts hidden; SyncScrollBar shows it only when the rows do not all fit.
    m_pScroll = new QScrollBar(Qt::Vertical, this);
    m_pScroll->hide();
    // Moving the bar scrolls the rows; SetTop writes back to the bar only when the value differs,
    // so the two never loop.
    connect(m_pScroll, &QScrollBar::valueChanged, this, [this](int v) { SetTop(v); });
}

void CTransparentListBox::SetAppearance(const QString& face, QColor text, QColor selText,
                                        bool bShadow, QColor shadow, int nShadowOffset)
{
    m_strFace = face;
    m_crText = text;
    m_crSelText = selText;
    m_bShadow = bShadow;
    m_crShadow = shadow;
    m_nShadowOffset = nShadowOffset;
    update();
}

void CTransparentListBox::SetModel(QAbstractItemModel* model)
{
    // Switching models drops every connection of the old one to this list and clears the item
    // vector; while a model is set, counts, texts and data come from it.
    if (m_pModel)
        m_pModel->disconnect(this);
    m_pModel = model;
    m_items.clear();
    if (model) {
        // Rows added in a batch cost one scroll bar update and one paint of the rows on screen.
        connect(model, &QAbstractItemModel::rowsInserted, this, [this] {
            SyncScrollBar();
            update();
        });
        connect(model, &QAbstractItemModel::dataChanged, this, qOverload<>(&QWidget::update));
        // A reset or a removal clears the selection and scrolls to the top, while inserted rows
        // keep both.
        connect(model, &QAbstractItemModel::modelReset, this, [this] { OnRowsReset(); });
        connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { OnRowsReset(); });
        // Once the model is gone the list falls back to its own item vector.
        connect(model, &QObject::destroyed, this, [this] {
            m_pModel = nullptr;
            OnRowsReset();
        });
    }
    OnRowsReset();
}

void CTransparentListBox::OnRowsReset()
{
    m_nSelected = -1;
    m_nTop = 0;
    SyncScrollBar();
    update();
}

int CTransparentListBox::GetCount() const
{
    // A model takes precedence over the item vector.
    return m_pModel ? m_pModel->rowCount() : int(m_items.size());
}

int CTransparentListBox::AddItem(const QString& text, qint64 data)
{
    // Items always go into the vector; with no model set the returned index is the new last row.
    m_items.push_back({text, data, {}});
    SyncScrollBar();
    update();
    return GetCount() - 1;
}

int CTransparentListBox::AddMemoItem(const QString& text, const ST_MEMO_ITEM& record)
{
    // A memo row stores the memo's page as its data, so GetItemData and PageText agree on the
    // page.
    m_items.push_back({text, record.page, record});
    SyncScrollBar();
    update();
    return GetCount() - 1;
}

void CTransparentListBox::ResetItems(bool bRepaint)
{
    m_items.clear();
    // A model loses its rows too; bRepaint paints at once instead of queuing an update.
    if (m_pModel && m_pModel->rowCount() > 0)
        m_pModel->removeRows(0, m_pModel->rowCount());
    m_nSelected = -1;
    m_nTop = 0;
    SyncScrollBar();
    if (bRepaint)
        repaint();
    else
        update();
}

QString CTransparentListBox::GetText(int row) const
{
    // An out-of-range row gives an empty text here, 0 from GetItemData and no memo from GetMemo.
    if (row < 0 || row >= GetCount())
        return QString();
    return m_pModel ? m_pModel->data(m_pModel->index(row, 0)).toString()
                    : m_items[size_t(row)].text;
}

qint64 CTransparentListBox::GetItemData(int row) const
{
    if (row < 0 || row >= GetCount())
        return 0;
    if (!m_pModel)
        return m_items[size_t(row)].data;
    const QVariant data = m_pModel->data(m_pModel->index(row, 0), Qt::UserRole);
    // A model row without user data gives -1, which PageText shows as no page.
    return data.isValid() ? data.toLongLong() : -1;
}

const ST_MEMO_ITEM* CTransparentListBox::GetMemo(int row) const
{
    // Memos exist only for vector rows of a kind-1 list; model rows never have one.
    return row >= 0 && size_t(row) < m_items.size() && m_nListKind == 1 ? &m_items[size_t(row)].memo
                                                                        : nullptr;
}

void CTransparentListBox::SetCurSel(int row)
{
    // Any row out of range clears the selection. A selected row off screen is scrolled into view:
    // with top 10 and five rows visible, selecting 17 sets the top to 13, showing rows 13 to 17.
    m_nSelected = row >= 0 && row < GetCount() ? row : -1;
    if (m_nSelected >= 0) {
        if (m_nSelected < m_nTop)
            SetTop(m_nSelected);
        else if (m_nSelected >= m_nTop + VisibleRows())
            SetTop(m_nSelected - VisibleRows() + 1);
    }
    update();
}

void CTransparentListBox::Select(int row, bool bNotify)
{
    SetCurSel(row);
    // Only a valid selection with bNotify emits selChange; SetCurSel by itself is silent.
    if (bNotify && m_nSelected >= 0)
        emit selChange(m_nSelected);
}

int CTransparentListBox::VisibleRows() const
{
    // At least one row, so paging and scroll steps never become zero on a short list.
    return std::max(1, height() / kRowHeight);
}

void CTransparentListBox::SetTop(int top)
{
    // Clamps the top to 0..count − visible: 20 rows with 5 visible allow tops 0 to 15, and 3 rows
    // allow only 0.
    top = std::clamp(top, 0, std::max(0, GetCount() - VisibleRows()));
    if (top == m_nTop)
        return;
    m_nTop = top;
    if (m_pScroll->value() != top)
        m_pScroll->setValue(top);
    update();
}

void CTransparentListBox::SyncScrollBar()
{
    const int extra = GetCount() - VisibleRows();
    // The bar sits in the right 12 pixels and ranges over the rows that do not fit; SetTop then
    // reclamps the top for the new count or height.
    m_pScroll->setGeometry(width() - 12, 0, 12, height());
    m_pScroll->setRange(0, std::max(0, extra));
    m_pScroll->setPageStep(VisibleRows());
    m_pScroll->setVisible(extra > 0);
    SetTop(m_nTop);
}

QRect CTransparentListBox::RowRect(int row) const
{
    // A row is as wide as the list less a visible bar; rows above the top get a negative y.
    const int w = width() - (m_pScroll->isVisible() ? m_pScroll->width() : 0);
    return QRect(0, (row - m_nTop) * kRowHeight, w, kRowHeight);
}

int CTransparentListBox::RowAt(int y) const
{
    if (y < 0)
        return -1;
    // A point below the last row gives -1, as does one above the list.
    const int row = m_nTop + y / kRowHeight;
    return row < GetCount() ? row : -1;
}

QString CTransparentListBox::EmptyText() const
{
    // Kind 0 is the bookmark list, kind 1 the memo list and any other kind the search results,
    // each with its own empty text.
    switch (m_nListKind) {
        case 0:
            return QStringLiteral("책갈피가 없습니다.");
        case 1:
            return QStringLiteral("메모/하이라이트가 없습니다.");
        default:
            return QStringLiteral("검색된 결과가 없습니다.");
    }
}

QString CTransparentListBox::PageText(int row) const
{
    if (const ST_MEMO_ITEM* m = GetMemo(row))
        return QStringLiteral("%1 페이지").arg(m->page + 1);
    const qint64 page = GetItemData(row);
    // A hit found before the book's pages are counted shows its page once they are.
    return page < 0 ? QString() : QStringLiteral("%1 페이지").arg(page + 1);
}

QString CTransparentListBox::KindText(int row) const
{
    const ST_MEMO_ITEM* m = GetMemo(row);
    if (!m)
        return QString();
    // isNote 1 is a memo, 2 an underline, and any other value a highlight.
    return m->isNote == 1   ? QStringLiteral("메모")
           : m->isNote == 2 ? QStringLiteral("밑줄")
                            : QStringLiteral("하이라이트");
}

void CTransparentListBox::paintEvent(QPaintEvent*)
{
    QPainter out(this);
    // While m_bFreeze is set and a picture exists, the last drawn image is shown unchanged.
    if (m_bFreeze && !m_picture.isNull()) {
        out.drawImage(0, 0, m_picture);
        return;
    }
    // Rows are drawn into an off-screen image, kept in m_picture for the frozen case, then copied
    // to the widget in one step.
    QImage img(size(), QImage::Format_RGB32);
    img.fill(kPanel);
    QPainter p(&img);
    QFont normal(m_strFace);
    normal.setPixelSize(15);
    QFont bold = normal;
    bold.setBold(true);
    p.setFont(normal);
    const int count = GetCount();
    // An empty list shows its empty text in the first row's place, grey when disabled.
    if (count == 0) {
        p.setPen(isEnabled() ? m_crText : QColor(140, 140, 140));
        p.drawText(QRect(0, 0, width(), kRowHeight), Qt::AlignHCenter | Qt::AlignVCenter,
                   EmptyText());
    }
    for (int row = m_nTop; row < count; ++row) {
        const QRect r = RowRect(row);
        // Drawing stops at the first row whose top lies below the list.
        if (r.top() >= height())
            break;
        const bool selected = row == m_nSelected;
        QString line = GetText(row);
        // Line breaks become spaces, so an entry stays on its single text line.
        line.replace(QLatin1Char('\r'), QLatin1Char(' '))
            .replace(QLatin1Char('\n'), QLatin1Char(' '));
        p.setFont(normal);
        // A text longer than the row runs to the row's edge and is cut there.
        const QRect textRect(r.left() + 5, r.top() + 5, r.width() - 5, 18);
        const int textFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs;
        // The shadow goes down first, shifted by the offset, so the text lies over it.
        if (m_bShadow) {
            p.setPen(isEnabled() ? m_crShadow : QColor(Qt::white));
            p.drawText(textRect.translated(m_nShadowOffset, m_nShadowOffset), textFlags, line);
        }
        QColor text = m_crText;
        if (!isEnabled()) {
            text = QColor(140, 140, 140);
        } else if (selected) {
            p.fillRect(r, kSelection);
            text = m_crSelText;
        }
        // Each row ends in a grey line over a white one as its separator.
        p.fillRect(r.left(), r.bottom() - 1, r.width(), 1, QColor(192, 192, 192));
        p.fillRect(r.left(), r.bottom(), r.width(), 1, Qt::white);
        p.setPen(text);
        p.drawText(textRect, textFlags, line);
        p.setFont(bold);
        const QRect second(r.left() + 5, r.top() + 23, r.width() - 10, 16);
        // On the second line a memo list shows the kind at the left, and every list shows the page
        // in a 95-pixel box ending five pixels short of the row's right edge.
        if (m_nListKind == 1)
            p.drawText(second, Qt::AlignLeft | Qt::AlignTop, KindText(row));
        p.drawText(QRect(r.right() + 1 - 100, r.top() + 23, 95, 16), Qt::AlignRight | Qt::AlignTop,
                   PageText(row));
    }
    p.end();
    m_picture = img;
    out.drawImage(0, 0, img);
}

void CTransparentListBox::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    SyncScrollBar();
}

void CTransparentListBox::mousePressEvent(QMouseEvent* e)
{
    setFocus();
    const int row = RowAt(e->position().toPoint().y());
    // A left press selects and notifies; a right press only marks the row for the menu that opens
    // on release.
    if (e->button() == Qt::LeftButton && row >= 0)
        Select(row, true);
    else if (e->button() == Qt::RightButton && row >= 0)
        SetCurSel(row);  // the menu acts on the row under the cursor
}

void CTransparentListBox::mouseReleaseEvent(QMouseEvent* e)
{
    // The context menu exists only for the bookmark and memo lists.
    if (e->button() != Qt::RightButton || (m_nListKind != 0 && m_nListKind != 1))
        return;
    const int row = RowAt(e->position().toPoint().y());
    if (row < 0)
        return;
    SetCurSel(row);
    lks::kit::SkinMenuPoolCount = 0;
    lks::kit::CSkinMenu menu(this);
    menu.m_crText = lks::kit::Rgb(30, 30, 30);
    menu.m_crItemBack = lks::kit::Rgb(245, 245, 244);
    menu.m_crSelBack = lks::kit::Rgb(200, 200, 200);
    menu.m_crSepUpper = lks::kit::Rgb(128, 128, 128);
    menu.m_crSepLower = lks::kit::Rgb(204, 204, 204);
    menu.addAction(QStringLiteral("삭제"))->setData(kMenuDelete);
    // Deletion is asked for only when the delete action was chosen and a row is still selected.
    if (ExecMenu(menu, e->globalPosition().toPoint()) == kMenuDelete && m_nSelected >= 0)
        emit deleteRequested(m_nSelected);
}

void CTransparentListBox::mouseDoubleClickEvent(QMouseEvent* e)
{
    const int row = RowAt(e->position().toPoint().y());
    if (e->button() == Qt::LeftButton && row >= 0)
        emit rowActivated(row);
}

int CTransparentListBox::ExecMenu(lks::kit::CSkinMenu& menu, const QPoint& global)
{
    QAction* chosen = menu.exec(global);
    // Returns 0 when the menu is dismissed without a choice.
    return chosen ? chosen->data().toInt() : 0;
}

void CTransparentListBox::wheelEvent(QWheelEvent* e)
{
    // Each wheel event scrolls exactly one row in its direction, whatever the size of the delta.
    const int dy = e->angleDelta().y();
    if (dy > 0)
        SetTop(m_nTop - 1);
    else if (dy < 0)
        SetTop(m_nTop + 1);
    e->accept();
}

void CTransparentListBox::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
        case Qt::Key_Up:
            if (m_nSelected > 0)
                Select(m_nSelected - 1, true);
            break;
        case Qt::Key_Down:
            if (m_nSelected + 1 < GetCount())
                Select(m_nSelected + 1, true);
            break;
        case Qt::Key_PageUp:
            // Page keys scroll by a screen of rows but leave the selection where it is.
            SetTop(m_nTop - VisibleRows());
            break;
        case Qt::Key_PageDown:
            SetTop(m_nTop + VisibleRows());
            break;
        // These keys are accepted here so they go no further than the list.
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            break;  // swallowed
        default:
            QWidget::keyPressEvent(e);
            return;
    }
    e->accept();
}

void CTransparentListBox::keyReleaseEvent(QKeyEvent* e)
{
    // Delete acts on release and ignores auto-repeat, so holding the key sends one request.
    if (e->key() == Qt::Key_Delete && !e->isAutoRepeat() && m_nSelected >= 0 &&
        (m_nListKind == 0 || m_nListKind == 1)) {
        emit deleteRequested(m_nSelected);
        return;
    }
    QWidget::keyReleaseEvent(e);
}

// --- tree ------------------------------------------------------------------------------------

VividTree::VividTree(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setIndentation(16);
    setFrameShape(QFrame::NoFrame);
    setUniformRowHeights(true);
    // A title wider than the tree runs to its edge and is cut there, as in the lists.
    setTextElideMode(Qt::ElideNone);
    QFont f(QStringLiteral("맑은 고딕"));
    f.setPixelSize(15);
    setFont(f);
    // The tree paints its own background (by mode) and selection; items draw only their text.
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral(
        "QTreeWidget { background: transparent; color: rgb(90,90,90); outline: 0; }"
        "QTreeWidget::item { height: 18px; }"
        "QTreeWidget::item:selected { background: rgb(211,209,204); color: rgb(90,90,90); }"
        "QTreeWidget::branch:selected { background: rgb(211,209,204); }"));
    // In the bitmap mode an expanded item shifts what lies under the rest: paint it all again.
    connect(this, &QTreeWidget::itemExpanded, this, [this] {
        // The gradient runs across the width only and mode 2 is flat, so only the bitmap mode
        // changes under rows that move.
        if (m_nBackgroundMode == 0)
            viewport()->update();
    });
}

void VividTree::SetItemIcon(const QIcon& icon)
{
    m_iconItem = icon;
    viewport()->update();
}

QIcon VividTree::GetItemIcon(QTreeWidgetItem*) const
{
    // Every item gets the same icon; the item argument is not used.
    return m_iconItem;
}

QImage VividTree::PaintBackground(const QSize& size) const
{
    // The size is raised to at least 1×1, so an empty viewport still yields a valid image.
    QImage img(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    if (m_nBackgroundMode == 0 && m_bmpBackground.isNull())
        return img;  // the bitmap mode without a bitmap paints nothing
    QPainter p(&img);
    const QRect r(QPoint(0, 0), size);
    if (m_nBackgroundMode == 0) {
        // A stretched bitmap fills the viewport once; otherwise it is tiled from the top left.
        if (m_bStretchBitmap)
            p.drawImage(r, m_bmpBackground);
        else
            p.drawTiledPixmap(r, QPixmap::fromImage(m_bmpBackground));
    } else if (m_nBackgroundMode == 1) {
        // Mode 1 runs from m_crGradientFrom at the left to m_crGradientTo at the right; a width of
        // at least 1 keeps the gradient from having no length.
        QLinearGradient g(0, 0, std::max(1, size.width()), 0);
        g.setColorAt(0, m_crGradientFrom);
        g.setColorAt(1, m_crGradientTo);
        p.fillRect(r, g);
    } else {
        // Mode 2: the window colour, then the panel colour.
        p.fillRect(r, palette().color(QPalette::Window));
        p.fillRect(r, kPanel);
    }
    return img;
}

void VividTree::focusInEvent(QFocusEvent* e)
{
    // Taking the focus makes the first row current when none is: that is no choice of the
    // user's (the contents page would take the book there), and a click on that row later must
    // still count as one.
    const QSignalBlocker quiet(this);
    const bool bHadCurrent = currentIndex().isValid();
    QTreeWidget::focusInEvent(e);
    if (!bHadCurrent && currentIndex().isValid())
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
}

void VividTree::paintEvent(QPaintEvent* e)
{
    {
        // The painter is scoped so it ends before the base class opens its own on the viewport,
        // since a device takes one active painter at a time.
        QPainter p(viewport());
        p.drawImage(0, 0, PaintBackground(viewport()->size()));
    }
    QTreeWidget::paintEvent(e);
}

void VividTree::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const
{
    QTreeWidget::drawRow(painter, option, index);
    // Only leaf rows get the icon, 16 pixels square, just left of the item's rectangle and centred
    // on it.
    if (model()->hasChildren(index))
        return;
    QTreeWidgetItem* item = itemFromIndex(index);
    const QIcon icon = GetItemIcon(item);
    if (icon.isNull())
        return;
    const QRect text = visualRect(index);
    icon.paint(painter, QRect(text.left() - 18, text.center().y() - 7, 16, 16));
}

void VividTree::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const
{
    // A selected row's branch area is filled too, so the selection band spans the indent.
    if (selectionModel()->isSelected(index))
        painter->fillRect(rect, kSelection);
    if (!model()->hasChildren(index))
        return;
    // Parent rows get an expanded or collapsed image from the kit resources, placed two pixels in
    // from the right of the branch area and centred; a missing image draws nothing.
    const QImage box = lks::kit::LoadBitmapResource(isExpanded(index) ? 160 : 161);
    if (box.isNull())
        return;
    const QPoint at(rect.right() - box.width() - 2, rect.center().y() - box.height() / 2);
    painter->drawImage(at, box);
}

void VividTree::keyPressEvent(QKeyEvent* e)
{
    // Return, Enter and Escape are accepted and go no further, as in the list.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QTreeWidget::keyPressEvent(e);
}

void VividTree::mouseReleaseEvent(QMouseEvent* e)
{
    QTreeWidget::mouseReleaseEvent(e);
    // released fires after the base class has handled the click, and only for the left button.
    if (e->button() == Qt::LeftButton)
        emit released();
}

// Gives each entry the index of the nearest earlier entry with a smaller depth, or -1. Depths 0,
// 1, 2, 1, 0 give parents -1, 0, 1, 0, -1: at the fourth entry the open chain 0, 1, 2 loses 2 and
// 1, leaving 0. A jump in depth, such as 0 then 3, still hangs the deeper entry under the last
// open one.
std::vector<int> ContentsParents(const std::vector<SContentsEntry>& entries)
{
    std::vector<int> parents(entries.size(), -1);
    std::vector<int> open;  // the chain of entries the next one may hang under
    for (size_t i = 0; i < entries.size(); ++i) {
        // An earlier entry at the same or greater depth can hold no later entry, so it leaves the
        // chain.
        while (!open.empty() && entries[size_t(open.back())].nDepth >= entries[i].nDepth)
            open.pop_back();
        parents[i] = open.empty() ? -1 : open.back();
        open.push_back(int(i));
    }
    return parents;
}

}  // namespace lks::reader
