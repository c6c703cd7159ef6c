#include "viewer/windows/ReportDlg.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include "common/controls/KitResources.h"
#include "common/controls/ThemeButton.h"
#include "common/controls/ThemeDraw.h"
#include "common/controls/ThemeFace.h"
#include "viewer/core/BookActions.h"
#include "viewer/core/OrvexBooksReaderApp.h"
#include "viewer/core/OrvexBooksReaderDlg.h"
#include "viewer/core/ViewerIds.h"
#include "viewer/windows/BookshelfHost.h"
#include "viewer/windows/LayoutLeftDlg.h"
#include "viewer/windows/LayoutRightDlg.h"
#include "viewer/windows/ShapedWindow.h"
#include "viewer/windows/ThumbnailView.h"
#include "viewer/windows/TransparentBook.h"
#include "viewer/windows/TransparentStatic.h"

using namespace lks::kit;
using namespace lks::viewer;

namespace {

struct SColumn {
    const char* heading;
    int width;
    bool centred;
};
const SColumn kColumns[] = {
    {"번호", 100, false},        {"제목", 300, false},      {"저자", 200, true},
    {"출판사", 100, true},       {"발행유형", 100, true},   {"판매유형", 100, true},
    {"열람종료일시", 150, true}, {"구매 일자", 150, true},  {"다운로드 기간", 220, true},
    {"사용기간", 130, true},     {"다운로드", 100, true},   {"", 0, true},
};

COrvexBooksReaderDlg* MainDlg()
{
    COrvexBooksReaderApp* app = GetTheApp();
    return app ? app->m_pMainDlg : nullptr;
}

// Rows sort by their number column as numbers, the others as text.
class CReportItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override
    {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        if (column == 0)
            return text(0).toInt() < other.text(0).toInt();
        return text(column).localeAwareCompare(other.text(column)) < 0;
    }
};

void InsertColumns(QTreeWidget* list, const std::vector<SColumn>& columns)
{
    QStringList headings;
    for (const SColumn& c : columns) headings << QString::fromUtf8(c.heading);
    list->setColumnCount(int(columns.size()));
    list->setHeaderLabels(headings);
    for (int i = 0; i < int(columns.size()); ++i) {
        list->setColumnWidth(i, columns[size_t(i)].width);
        list->headerItem()->setTextAlignment(i, Qt::AlignCenter);
        if (columns[size_t(i)].width == 0)
            list->setColumnHidden(i, true);
    }
    list->setRootIsDecorated(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setFrameShape(QFrame::NoFrame);
    list->setSortingEnabled(true);
    list->header()->setSortIndicatorShown(true);
    list->header()->setSectionsClickable(true);
    list->sortByColumn(0, Qt::AscendingOrder);
}

}  // namespace

void SetListColors(QTreeWidget* list)
{
    list->setFont(MakeKitFont(QStringLiteral("맑은 고딕"), 14, false));
    list->header()->setFont(MakeKitFont(QStringLiteral("맑은 고딕"), 14, false));
    list->setStyleSheet(QStringLiteral(
        "QTreeWidget { background: #F5F5F4; color: #5A5A5A; outline: none; }"
        "QTreeWidget::item { height: 24px; }"
        "QTreeWidget::item:selected { background: #444444; color: #FBFFFB; }"
        "QHeaderView::section { background: #D3D1CC; color: #3C3C3C; border: 0px;"
        " border-right: 1px solid #E6E4E0; padding: 4px; }"));
}

// ---- list pane -------------------------------------------------------------------------------

CReportDlg::CReportDlg(QWidget* parent) : QDialog(parent)
{
    m_pList = new QTreeWidget(this);
    SetCtrlId(m_pList, IDC_LIST);
    SetListColors(m_pList);
    std::vector<SColumn> columns(std::begin(kColumns), std::end(kColumns));
    InsertColumns(m_pList, columns);
    m_pList->viewport()->installEventFilter(this);
    m_pList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_pList, &QTreeWidget::itemSelectionChanged, this, [this] {
        const auto items = m_pList->selectedItems();
        if (!items.isEmpty())
            OnRowClicked(m_pList->indexOfTopLevelItem(items.front()));
    });
    connect(m_pList, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        OnRowDoubleClicked(m_pList->indexOfTopLevelItem(item));
    });
    connect(m_pList, &QWidget::customContextMenuRequested, this, [this](const QPoint& pt) {
        QTreeWidgetItem* item = m_pList->itemAt(pt);
        OnRowRightClicked(item ? m_pList->indexOfTopLevelItem(item) : -1,
                          m_pList->viewport()->mapToGlobal(pt));
    });

    auto toggle = [this](CHoverButton& b, int id, int bitmap) {
        b.setParent(this);
        b.LoadFrameBitmap(bitmap);
        SetCtrlId(&b, id);
    };
    toggle(m_btnHideLeft, IDC_HIDE_LEFT, 259);
    toggle(m_btnShowLeft, IDC_SHOW_LEFT, 258);
    m_btnShowLeft.hide();
    auto collapse = [this](bool bCollapse) {
        if (COrvexBooksReaderDlg* dlg = MainDlg())
            dlg->HideWnd(bCollapse, true);
        m_btnShowLeft.setVisible(bCollapse);
        m_btnHideLeft.setVisible(!bCollapse);
        if (CLayoutRightDlg* right = CLayoutRightDlg::Instance())
            right->SetLeftPaneButtons(bCollapse);
    };
    connect(&m_btnHideLeft, &QAbstractButton::clicked, this, [collapse] { collapse(true); });
    connect(&m_btnShowLeft, &QAbstractButton::clicked, this, [collapse] { collapse(false); });
    hide();
}

CReportDlg::~CReportDlg() = default;

void CReportDlg::FillRows(const std::vector<SReportRow>& rows)
{
    const QSignalBlocker block(m_pList);
    const int sortColumn = m_pList->sortColumn();
    const Qt::SortOrder order = m_pList->header()->sortIndicatorOrder();
    m_pList->setSortingEnabled(false);
    m_pList->clear();
    m_mapRowRecord.clear();
    COrvexBooksReaderDlg* dlg = MainDlg();
    for (const SReportRow& row : rows) {
        auto* item = new CReportItem(m_pList);
        const int n = m_pList->topLevelItemCount();
        item->setText(0, QString::number(n));
        for (int c = 0; c < row.texts.size() && c + 1 < int(std::size(kColumns)); ++c) {
            item->setText(c + 1, row.texts[c]);
            item->setTextAlignment(c + 1, kColumns[c + 1].centred ? Qt::AlignCenter
                                                                  : Qt::AlignLeft | Qt::AlignVCenter);
        }
        m_mapRowRecord[n - 1] = row.book;
        if (dlg && dlg->BookActions())
            SetRowState(KeyOfRow(n - 1), dlg->BookActions()->ViewState(KeyOfRow(n - 1)));
        if (!dlg || dlg->m_strSelectedKey != KeyOfRow(n - 1))
            continue;
        item->setSelected(true);
    }
    m_pList->setSortingEnabled(true);
    m_pList->sortByColumn(sortColumn, order);
    m_bFilled = true;
    emit rowsFilled();
}

int CReportDlg::RowOfKey(const QString& key) const
{
    for (int i = 0; i < m_pList->topLevelItemCount(); ++i)
        if (m_pList->topLevelItem(i)->text(kKeyColumn) == key)
            return i;
    return -1;
}

QString CReportDlg::KeyOfRow(int row) const
{
    QTreeWidgetItem* item = row >= 0 ? m_pList->topLevelItem(row) : nullptr;
    return item ? item->text(kKeyColumn) : QString();
}

void CReportDlg::SetRowState(const QString& key, const SBookViewState& state)
{
    const int row = RowOfKey(key);
    if (row < 0)
        return;
    QString text = state.strRowStatus;
    if (state.bDownloading && state.nDownloadPercent > 0 && state.nDownloadPercent < 100)
        text = QStringLiteral("다운로드중... %1%").arg(state.nDownloadPercent);
    if (!text.isEmpty())
        m_pList->topLevelItem(row)->setText(kStatusColumn, text);
}

void CReportDlg::SortByColumn(int column, Qt::SortOrder order)
{
    m_pList->sortByColumn(column, order);
}

void CReportDlg::OnRowClicked(int row)
{
    const QString key = KeyOfRow(row);
    COrvexBooksReaderDlg* dlg = MainDlg();
    if (key.isEmpty() || !dlg)
        return;
    m_nCurRow = row;
    if (CThumbnailView* view = dlg->ThumbnailView()) {
        view->DeselectAll();
        if (CTransparentStatic* tile = view->TileOfKey(key))
            view->OnBookSelected(tile);
    }
    dlg->m_strSelectedKey = key;
}

void CReportDlg::OnRowDoubleClicked(int row)
{
    COrvexBooksReaderDlg* dlg = MainDlg();
    if (COrvexBooksReaderApp* app = GetTheApp())
        app->m_nSelectedTile = row;
    const QString key = KeyOfRow(row);
    if (key.isEmpty() || !dlg)
        return;  // below the last row: nothing
    m_nCurRow = row;
    dlg->m_strSelectedKey = key;
    CThumbnailView* view = dlg->ThumbnailView();
    CTransparentStatic* tile = view ? view->TileOfKey(key) : nullptr;
    if (tile && tile->Book()->m_bDownloaded) {
        if (dlg->BookActions())
            dlg->BookActions()->RunTessaly(key);
    } else {
        dlg->OnLibraryCommand(ID_MENU_MYBOOK_DOWNLOAD);
    }
}

void CReportDlg::OnRowRightClicked(int row, const QPoint& globalPos)
{
    const QString key = KeyOfRow(row);
    COrvexBooksReaderDlg* dlg = MainDlg();
    if (key.isEmpty() || !dlg)
        return;
    OnRowClicked(row);
    if (dlg->BookActions() && dlg->BookActions()->IsDownloading(key))
        return;  // a running download shows no menu
    CThumbnailView* view = dlg->ThumbnailView();
    CTransparentStatic* tile = view ? view->TileOfKey(key) : nullptr;
    if (!tile)
        return;
    // Sub-menu 1 for a downloaded book, 0 on a shelf, else 3.
    COrvexBooksReaderApp* app = GetTheApp();
    const int sub = tile->Book()->m_bDownloaded ? 1 : (app && app->m_nLibraryKind == 2 ? 0 : 3);
    tile->Book()->TrackBookMenu(sub, tile->Book()->mapFromGlobal(globalPos));
}

bool CReportDlg::eventFilter(QObject* o, QEvent* e)
{
    if (o != m_pList->viewport())
        return QDialog::eventFilter(o, e);
    switch (e->type()) {
        case QEvent::MouseButtonDblClick: {
            auto* me = static_cast<QMouseEvent*>(e);
            if (!m_pList->itemAt(me->position().toPoint())) {
                OnRowDoubleClicked(-1);
                return true;
            }
            break;
        }
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(e);
            if (me->button() == Qt::LeftButton) {
                QTreeWidgetItem* item = m_pList->itemAt(me->position().toPoint());
                m_ptDragStart = me->globalPosition().toPoint();
                m_strDragKey = item ? item->text(kKeyColumn) : QString();
            }
            break;
        }
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(e);
            if (m_strDragKey.isEmpty() || !(me->buttons() & Qt::LeftButton))
                break;
            const QPoint gp = me->globalPosition().toPoint();
            if (!m_bDragging && (gp - m_ptDragStart).manhattanLength() < QApplication::startDragDistance())
                break;
            m_bDragging = true;
            // Over a shelf row of the left pane: 30-pixel rows from the shelf list's top.
            int drop = -1;
            if (CLayoutLeftDlg* left = CLayoutLeftDlg::Instance()) {
                QWidget* shelves = left->m_listMyFolder;
                const QPoint local = shelves->mapFromGlobal(gp);
                const int n = left->ShelfCount();
                if (local.y() >= 0 && local.y() <= CLayoutLeftDlg::kShelfRowHeight * n &&
                    local.x() >= 0 && local.x() <= shelves->width())
                    drop = local.y() / CLayoutLeftDlg::kShelfRowHeight;
                left->MarkDropRow(drop < n ? drop : -1);
            }
            return true;
        }
        case QEvent::MouseButtonRelease: {
            if (!m_bDragging)
                break;
            m_bDragging = false;
            CLayoutLeftDlg* left = CLayoutLeftDlg::Instance();
            const int drop = left ? left->m_nDropRow : -1;
            if (left)
                left->MarkDropRow(-1);
            COrvexBooksReaderDlg* dlg = MainDlg();
            if (drop >= 0 && dlg) {
                dlg->m_strSelectedKey = m_strDragKey;
                const int top = left->TopIndex();
                dlg->OnMainCommand(ID_ADD_TO_FOLDER_FIRST + drop + std::max(top, 0));
            }
            m_strDragKey.clear();
            return true;
        }
        default:
            break;
    }
    return QDialog::eventFilter(o, e);
}

void CReportDlg::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    m_pList->setGeometry(22, 0, std::max(width() - 22, 0), height());
    const int y = int(height() * 0.43);
    m_btnHideLeft.setGeometry(0, y, 22, 75);
    m_btnShowLeft.setGeometry(0, y, 22, 75);
}

void CReportDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0xF5, 0xF5, 0xF4));
    p.fillRect(0, 0, width(), 26, QColor(0xD3, 0xD1, 0xCC));
    p.fillRect(0, 0, 1, height(), QColor(0xC0, 0xC0, 0xC0));
}

void CReportDlg::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter ||
        (e->key() == Qt::Key_F4 && (e->modifiers() & Qt::AltModifier))) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

// ---- download-error list -----------------------------------------------------------------------

CResultDlg::CResultDlg(QWidget* parent) : CThemeDialog(IDD, parent)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setWindowTitle(QStringLiteral("다운로드 오류 목록"));
    m_nBackKind = 2;
    m_nBitmapMode = BMP_ALIGNED;
    m_nAlignFlags = 0;
    m_bmpBack = ShapeWindowFromResource(this, 229);
    m_pList = new QTreeWidget(this);
    SetCtrlId(m_pList, IDC_LIST);
    SetListColors(m_pList);
    InsertColumns(m_pList, {{"번호", 50, false}, {"제목", 200, false}, {"오류사항", 200, true},
                            {"", 0, true}});
    m_pList->setGeometry(1, 37, 498, 187);

    auto* ok = new CThemeButton(this);
    ok->Create(0, WinRect{396, 231, 493, 253}, this, IDC_OK);
    ok->m_nFaceKind = FACE_BITMAP;
    ok->m_nBitmapMode = BMP_ALIGNED;
    ok->SetBitmap(219);
    ok->SetText(QStringLiteral(" "));
    ok->show();
    m_pOk = ok;
    connect(ok, &QAbstractButton::clicked, this, &QDialog::accept);

    // The books can be asked for again from here.
    auto* retry = new QPushButton(QStringLiteral("다시 받기"), this);
    retry->setObjectName(QStringLiteral("retry"));
    retry->setGeometry(290, 230, 97, 24);
    m_pRetry = retry;
    connect(retry, &QAbstractButton::clicked, this, [this] {
        const QStringList keys = m_arrKeys;
        accept();
        emit retryRequested(keys);
    });
}

void CResultDlg::SetErrors(const std::map<QString, QString>& errors,
                           const std::map<QString, QString>& titles)
{
    m_pList->setSortingEnabled(false);
    m_pList->clear();
    m_arrKeys.clear();
    for (const auto& [key, text] : errors) {
        if (text == QLatin1String("OK"))
            continue;
        auto it = titles.find(key);
        auto* item = new QTreeWidgetItem(m_pList);
        item->setText(0, QString::number(m_pList->topLevelItemCount()));
        item->setText(1, it == titles.end() ? QString() : it->second);
        item->setText(2, text);
        item->setText(3, key);
        item->setTextAlignment(2, Qt::AlignCenter);
        m_arrKeys << key;
    }
    m_pList->setSortingEnabled(true);
    m_pList->sortByColumn(0, Qt::AscendingOrder);
    m_pRetry->setEnabled(!m_arrKeys.isEmpty());
    if (QWidget* owner = parentWidget(); owner && owner->isVisible())
        move(owner->geometry().center() - QPoint(width() / 2, height() / 2));
}

QString CResultDlg::KeyOfRow(int row) const
{
    QTreeWidgetItem* item = m_pList->topLevelItem(row);
    return item ? item->text(3) : QString();
}

void CResultDlg::paintEvent(QPaintEvent* e)
{
    CThemeDialog::paintEvent(e);
    QPainter p(this);
    QFont f = MakeKitFont(QStringLiteral("맑은 고딕"), 16, true);
    p.setFont(f);
    p.setPen(QColor(0x5A, 0x5A, 0x5A));
    p.drawText(QRect(12, 13, 258, 20), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QStringLiteral("다운로드 오류 목록"));
}

void CResultDlg::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape || (e->key() == Qt::Key_F4 && (e->modifiers() & Qt::AltModifier))) {
        e->accept();
        return;
    }
    CThemeDialog::keyPressEvent(e);
}
