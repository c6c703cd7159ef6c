/*
 * Builds the list pane and the download-error list, which share MakeList and SetListColors for
 * their theme lists. In the list pane, FillRows writes one row per book and puts its key in the
 * hidden last column. OnListNotify routes the list's notices to the row handlers, which look the
 * book up by that key in the main window's thumbnail view and act through its tile, the main
 * window or the bookshelf host. A drag starts in OnBeginDrag and then runs in eventFilter, which
 * feeds moves to DragMove and the left release to Drop.
 */
#include "viewer/windows/ReportDlg.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <algorithm>

#include "common/controls/KitResources.h"
#include "common/controls/ThemeButton.h"
#include "common/controls/ThemeDraw.h"
#include "common/controls/ThemeFace.h"
#include "platform/MessageBox.h"
#include "viewer/core/BookActions.h"
#include "viewer/core/OrvexBooksReaderApp.h"
#include "viewer/core/OrvexBooksReaderDlg.h"
#include "viewer/windows/BookshelfHost.h"
#include "viewer/windows/DragDropPictureDlg.h"
#include "viewer/windows/LayoutRightDlg.h"
#include "viewer/windows/LibraryLayout.h"
#include "viewer/windows/ShapedWindow.h"
#include "viewer/windows/ThumbnailView.h"
#include "viewer/windows/TransparentBook.h"
#include "viewer/windows/TransparentStatic.h"

using namespace lks::kit;
using namespace lks::viewer;

namespace {

// One list column: its heading as UTF-8, the width handed to InsertColumn and its alignment.
struct SColumn {
    const char* heading;
    int width;
    int format;
};
// The list pane's twelve columns; index 10 is kStatusColumn, and the empty, zero-width index 11 is
// kKeyColumn, which holds the book key.
const SColumn kReportColumns[] = {
    {"번호", 100, LVCFMT_LEFT},
    {"제목", 300, LVCFMT_LEFT},
    {"저자", 200, LVCFMT_CENTER},
    {"출판사", 100, LVCFMT_CENTER},
    {"발행유형", 100, LVCFMT_CENTER},
    {"판매유형", 100, LVCFMT_CENTER},
    {"열람종료일시", 150, LVCFMT_CENTER},
    {"구매 일자", 150, LVCFMT_CENTER},
    {"다운로드 기간", 220, LVCFMT_CENTER},
    {"사용기간", 130, LVCFMT_CENTER},
    {"다운로드", 100, LVCFMT_CENTER},
    {"", 0, LVCFMT_CENTER},
};
// The download-error list, with the book key hidden in a last column.
const SColumn kResultColumns[] = {
    {"번호", 50, LVCFMT_LEFT},
    {"제목", 200, LVCFMT_LEFT},
    {"오류사항", 200, LVCFMT_CENTER},
    {"", 0, LVCFMT_CENTER},
};

// Null when there is no application object, else whatever main window it holds, which can itself
// be null.
COrvexBooksReaderDlg* MainDlg()
{
    COrvexBooksReaderApp* app = GetTheApp();
    return app ? app->m_pMainDlg : nullptr;
}

CThumbnailView* View()
{
    COrvexBooksReaderDlg* dlg = MainDlg();
    return dlg ? dlg->ThumbnailView() : nullptr;
}

// The theme dialog's list in place of the template's list control, with its colours, columns
// and the header's sort.
template <size_t N>
CThemeListCtrl* MakeList(CThemeDialog* dlg, int id, const WinRect& rect,
                         const SColumn (&columns)[N])
{
    // Builds one template list control under the given id, then takes the theme control made for
    // it; since N is the array's length, every entry of the column array becomes a column, in
    // array order.
    dlg->BuildFromTemplate(
        {{id, QStringLiteral("SysListView32"), WS_CHILD_VISIBLE_TABSTOP, rect, {}, {}}});
    auto* list = qobject_cast<CThemeListCtrl*>(dlg->CreateThemeControl(id, {}, nullptr));
    SetListColors(list);
    for (int i = 0; i < int(N); ++i)
        list->InsertColumn(i, QString::fromUtf8(columns[i].heading), columns[i].format,
                           columns[i].width);
    list->m_header.m_nSortCode = 3;
    return list;
}

}  // namespace

void SetListColors(CThemeListCtrl* list)
{
    list->m_crEvenText = list->m_crOddText = 0x5A5A5A;
    list->m_crEvenBack = list->m_crOddBack = list->m_crBack = 0xF4F5F5;
    list->SetEditFont();
    list->m_crSelText = 0xFBFFFB;
    list->m_crSelBack = 0x444444;
    list->SetListFont();
    list->m_header.m_crFill = list->m_header.m_crFrame = 0xCCD1D3;
    list->m_header.m_crText = 0x3C3C3C;
    list->m_header.update();
    list->viewport()->update();
}

// ---- list pane -------------------------------------------------------------------------------

CReportDlg::CReportDlg(QWidget* parent) : CThemeDialog(IDD, parent)
{
    // The list starts 22 pixels in, leaving a strip on the left for the pane's toggle buttons;
    // resizeEvent keeps that offset.
    m_pList = MakeList(this, IDC_LIST, {22, 0, 622, 400}, kReportColumns);
    // The filter on the viewport lets eventFilter see the presses, moves and releases that start
    // and carry a row drag.
    m_pList->viewport()->installEventFilter(this);
    connect(m_pList, &CThemeListCtrl::themeNotify, this, &CReportDlg::OnListNotify);

    auto toggle = [this](CHoverButton& b, int id, int bitmap) {
        b.setParent(this);
        b.LoadFrameBitmap(bitmap);
        SetCtrlId(&b, id);
    };
    toggle(m_btnHideLeft, IDC_HIDE_LEFT, 259);
    toggle(m_btnShowLeft, IDC_SHOW_LEFT, 258);
    m_btnShowLeft.hide();
    // Collapsing hides the main window's left part, swaps which toggle button shows and tells the
    // right pane the new state.
    auto collapse = [this](bool bCollapse) {
        if (COrvexBooksReaderDlg* dlg = MainDlg())
            dlg->HideWnd(bCollapse, true);
        m_btnShowLeft.setVisible(bCollapse);
        m_btnHideLeft.setVisible(!bCollapse);
        if (CLayoutRightDlg* right = CLayoutRightDlg::Instance())
            right->SetLeftPaneButtons(bCollapse);
        // The pressed button is hidden now: the keys stay with the list, not the search box.
        m_pList->setFocus(Qt::OtherFocusReason);
    };
    connect(&m_btnHideLeft, &QAbstractButton::clicked, this, [collapse] { collapse(true); });
    connect(&m_btnShowLeft, &QAbstractButton::clicked, this, [collapse] { collapse(false); });
    hide();
}

CReportDlg::~CReportDlg() = default;

void CReportDlg::FillRows(const std::vector<SReportRow>& rows)
{
    // The sorted key lists are compared so the scroll position stays only when the same books come
    // back: reordered rows keep the top row, while one added or removed book scrolls back to the
    // top.
    QStringList before, after;
    for (int i = 0; i < m_pList->GetItemCount(); ++i) before << KeyOfRow(i);
    // The new keys are read from texts[10] because a row's texts fill columns from 1, so text
    // index c lands in column c + 1.
    for (const SReportRow& row : rows) after << row.texts.value(kKeyColumn - 1);
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    const int top = before == after ? m_pList->GetTopIndex() : 0;

    // Rows and records are rebuilt from scratch; a record's map key is the row's insertion index,
    // which is its number in column 0 minus one.
    m_pList->DeleteAllItems();
    m_mapRowRecord.clear();
    COrvexBooksReaderDlg* dlg = MainDlg();
    for (const SReportRow& row : rows) {
        const int n = m_pList->GetItemCount();
        m_pList->InsertItem(n, QString::number(n + 1));
        for (int c = 0; c < row.texts.size() && c + 1 <= kKeyColumn; ++c)
            m_pList->SetItemText(n, c + 1, row.texts[c]);
        m_mapRowRecord[n] = row.book;
        // Download states are written only when the main window has its book actions.
        if (dlg && dlg->BookActions())
            SetStatus(n, dlg->BookActions()->ViewState(KeyOfRow(n)));
    }
    if (dlg)
        m_pList->SetSelectedItem(RowOfKey(dlg->m_strSelectedKey));
    m_pList->SetTopIndex(top);
    m_bFilled = true;
    emit rowsFilled();
}

// Linear search of the hidden key column; an empty key returns -1 at once, so it never matches a
// row whose key cell is blank.
int CReportDlg::RowOfKey(const QString& key) const
{
    if (key.isEmpty())
        return -1;
    for (int i = 0; i < m_pList->GetItemCount(); ++i)
        if (m_pList->GetItemText(i, kKeyColumn) == key)
            return i;
    return -1;
}

QString CReportDlg::KeyOfRow(int row) const
{
    return m_pList->GetItemText(row, kKeyColumn);
}

void CReportDlg::SetRowState(const QString& key, const SBookViewState& state)
{
    SetStatus(RowOfKey(key), state);
}

void CReportDlg::SetStatus(int row, const SBookViewState& state)
{
    if (row < 0)
        return;
    // The three states come from the list's own status text; the download code's own texts
    // (a failure) are written as they stand.
    const QString& text = state.strRowStatus;
    // For example an empty text, or one equal to a list status text, lets SetDownloadStatus work
    // the column out from the row's key; any other text is written as it stands.
    const bool own = !text.isEmpty() && text != CThemeListCtrl::StatusText(BOOK_WAITING) &&
                     text != CThemeListCtrl::StatusText(BOOK_DOWNLOADING) &&
                     text != CThemeListCtrl::StatusText(BOOK_DOWNLOADED);
    if (own)
        m_pList->SetItemText(row, kStatusColumn, text);
    else
        m_pList->SetDownloadStatus(KeyOfRow(row));
}

void CReportDlg::OnListNotify(const NMTHEMELIST& nm)
{
    switch (nm.code) {
        case LVN_ITEMCHANGED:
            // Only changes that leave a row selected count; a row losing its selection is ignored.
            if (nm.newState & LVIS_SELECTED)
                OnRowClicked(nm.row);
            break;
        case NM_THEMELIST_CLICK:
            // A click on the row that stayed selected while another book was chosen elsewhere.
            if (nm.row >= 0 && (!MainDlg() || MainDlg()->m_strSelectedKey != KeyOfRow(nm.row)))
                OnRowClicked(nm.row);
            break;
        case NM_DBLCLK:
            OnRowDoubleClicked(nm.row);
            break;
        case NM_RCLICK:
            OnRowRightClicked(nm.row);
            break;
        case LVN_BEGINDRAG:
            OnBeginDrag(nm.row);
            break;
        default:
            break;
    }
}

void CReportDlg::OnRowClicked(int row)
{
    // The main window's selection key is set last, after the view has cleared its selection and
    // selected the matching tile; an empty key or no main window leaves everything as it was.
    const QString key = KeyOfRow(row);
    COrvexBooksReaderDlg* dlg = MainDlg();
    if (key.isEmpty() || !dlg)
        return;
    m_nCurRow = row;
    if (CThumbnailView* view = View()) {
        view->DeselectAll();
        if (CTransparentStatic* tile = view->TileOfKey(key))
            view->OnBookSelected(tile);
    }
    dlg->m_strSelectedKey = key;
}

void CReportDlg::OnRowDoubleClicked(int row)
{
    // The tile index is recorded before the key check, so a double click below the last row still
    // sets it.
    if (COrvexBooksReaderApp* app = GetTheApp())
        app->m_nSelectedTile = row;
    const QString key = KeyOfRow(row);
    CBookshelfHost* host = Host();
    if (key.isEmpty() || !host)
        return;  // below the last row: nothing
    OnRowClicked(row);
    CThumbnailView* view = View();
    CTransparentStatic* tile = view ? view->TileOfKey(key) : nullptr;
    // A tile marked downloaded is opened; a book without a tile, or not yet downloaded, is sent to
    // download.
    if (tile && tile->Book()->m_bDownloaded)
        host->OpenBook(key);
    else
        host->DownloadBook(key);
}

void CReportDlg::OnRowRightClicked(int row)
{
    const QString key = KeyOfRow(row);
    COrvexBooksReaderDlg* dlg = MainDlg();
    if (key.isEmpty() || !dlg)
        return;
    // The row is selected before the download check, so even a book that shows no menu becomes the
    // selection.
    OnRowClicked(row);
    if (dlg->BookActions() && dlg->BookActions()->IsDownloading(key))
        return;  // a running download shows no menu
    CThumbnailView* view = View();
    CTransparentStatic* tile = view ? view->TileOfKey(key) : nullptr;
    if (!tile)
        return;
    // Sub-menu 1 for a downloaded book, 0 on a shelf, else 3; at the list's right-click point.
    COrvexBooksReaderApp* app = GetTheApp();
    const int sub = tile->Book()->m_bDownloaded ? 1 : (app && app->m_nLibraryKind == 2 ? 0 : 3);
    // m_ptClick is taken as relative to the list's top-level window, mapped to the screen and then
    // into the tile's book coordinates for the menu.
    const QPoint global = m_pList->window()->mapToGlobal(m_pList->m_ptClick);
    tile->Book()->TrackBookMenu(sub, tile->Book()->mapFromGlobal(global));
}

void CReportDlg::OnBeginDrag(int row)
{
    const QString key = KeyOfRow(row);
    if (key.isEmpty())
        return;
    OnRowClicked(row);
    m_strDragKey = key;
    // The drag starts from the last left press on the list, not from where the drag notice came,
    // and no drop row is known yet.
    m_ptDragStart = m_ptPress;
    m_drag.nDropRow = -1;
    m_bDragging = true;
}

CBookshelfHost* CReportDlg::Host() const
{
    CThumbnailView* view = View();
    return view ? view->Host() : nullptr;
}

void CReportDlg::DragMove(const QPoint& global)
{
    if (global == m_ptDragStart)
        return;
    m_drag.Move(Host(), global);
    CDragDropPictureDlg* drag = CDragDropPictureDlg::Instance();
    CThumbnailView* view = View();
    CTransparentStatic* tile = view ? view->TileOfKey(m_strDragKey) : nullptr;
    if (drag && tile && tile->HasWindow()) {
        const WinRect& drawn = tile->Book()->m_rcDrawn;
        // The drag picture's top left sits at the cursor, sized like the tile's drawn book, or 110
        // by 173 when nothing has been drawn.
        drag->setGeometry(global.x(), global.y(), drawn.IsEmpty() ? 110 : drawn.Width(),
                          drawn.IsEmpty() ? 173 : drawn.Height());
        drag->show();
    }
}

void CReportDlg::EndDrag()
{
    if (CDragDropPictureDlg* drag = CDragDropPictureDlg::Instance())
        drag->hide();
    m_bDragging = false;
}

void CReportDlg::Drop(const QPoint& global)
{
    CBookshelfHost* host = Host();
    const int command = m_drag.Drop(host);
    // EndDrag runs before the checks, so the picture is hidden and the drag ends even when the
    // release drops nothing: a release at the start point or a zero command only ends the drag.
    EndDrag();
    if (global == m_ptDragStart || !command)
        return;
    // The dragged book becomes the main window's selection before the host gets the command.
    if (COrvexBooksReaderDlg* dlg = MainDlg())
        dlg->m_strSelectedKey = m_strDragKey;
    host->SendCommand(command);
}

bool CReportDlg::eventFilter(QObject* o, QEvent* e)
{
    if (o != m_pList->viewport())
        return CThemeDialog::eventFilter(o, e);
    switch (e->type()) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(e);
            // Every left press is recorded, drag or not, because OnBeginDrag later takes its start
            // point from it.
            if (me->button() == Qt::LeftButton)
                m_ptPress = me->globalPosition().toPoint();
            break;
        }
        case QEvent::MouseMove:
            if (m_bDragging) {
                DragMove(static_cast<QMouseEvent*>(e)->globalPosition().toPoint());
                // While dragging, moves and the left release are consumed, so the list itself does
                // not see them.
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (m_bDragging && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
                Drop(static_cast<QMouseEvent*>(e)->globalPosition().toPoint());
                return true;
            }
            break;
        default:
            break;
    }
    return CThemeDialog::eventFilter(o, e);
}

void CReportDlg::resizeEvent(QResizeEvent* e)
{
    CThemeDialog::resizeEvent(e);
    m_pList->setGeometry(22, 0, std::max(width() - 22, 0), height());
    // The toggle buttons sit at 43% of the height: a 500-pixel pane puts them at y 215. Both share
    // one place; the constructor and collapse keep just one of them visible.
    const int y = int(height() * 0.43);
    m_btnHideLeft.setGeometry(0, y, 22, 75);
    m_btnShowLeft.setGeometry(0, y, 22, 75);
}

void CReportDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    FillSolid(p, ClientRect(this), 0xF4F5F5);
    // The strip left of the list continues the list's header.
    FillSolid(p, {0, 0, width(), kHeaderStrip}, 0xCCD1D3);
    FillSolid(p, {0, 0, 1, height()}, 0xC0C0C0);
}

void CReportDlg::keyPressEvent(QKeyEvent* e)
{
    // Swallowed so QDialog's own handling of Escape and Enter does not close or accept the pane.
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter ||
        (e->key() == Qt::Key_F4 && (e->modifiers() & Qt::AltModifier))) {
        e->accept();
        return;
    }
    CThemeDialog::keyPressEvent(e);
}

// ---- download-error list -----------------------------------------------------------------------

CResultDlg::CResultDlg(QWidget* parent) : CThemeDialog(IDD, parent)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setWindowTitle(QStringLiteral("다운로드 오류 목록"));
    m_nBackKind = 2;
    m_nBitmapMode = BMP_ALIGNED;
    m_nAlignFlags = 0;
    // The window's shape and background come from bitmap resource 229.
    m_bmpBack = ShapeWindowFromResource(this, 229);
    m_bDragAnywhere = 1;  // frameless: a press beside the list and the button moves it
    m_pList = MakeList(this, IDC_LIST, {1, 37, 499, 224}, kResultColumns);

    BuildFromTemplate({{IDC_OK,
                        QStringLiteral("Button"),
                        WS_CHILD_VISIBLE_TABSTOP,
                        WinRect{396, 231, 493, 253},
                        QStringLiteral(" "),
                        {}}});
    auto* ok = static_cast<CThemeButton*>(CreateThemeControl(IDC_OK, {}, nullptr));
    ok->m_nFaceKind = FACE_BITMAP;
    ok->m_nBitmapMode = BMP_ALIGNED;
    // Bitmap 219 is the same face the message box gives its OK button.
    ok->SetBitmap(219);
    m_pOk = ok;
    connect(ok, &QAbstractButton::clicked, this, &QDialog::accept);
    // Enter in the list is OK too.
    connect(m_pList, &CThemeListCtrl::themeNotify, this, [this](const lks::kit::NMTHEMELIST& nm) {
        if (nm.code == lks::kit::NM_RETURN)
            accept();
    });
}

void CResultDlg::SetErrors(const std::map<QString, QString>& errors,
                           const std::map<QString, QString>& titles)
{
    m_pList->DeleteAllItems();
    // std::map iterates in key order, so rows come sorted by book key and are numbered without
    // gaps: errors {a: OK, b: some failure} give one row, number 1, for b.
    for (const auto& [key, text] : errors) {
        if (text == QLatin1String("OK"))
            continue;
        auto it = titles.find(key);
        const int row = m_pList->GetItemCount();
        m_pList->InsertItem(row, QString::number(row + 1));
        m_pList->SetItemText(row, 1, it == titles.end() ? QString() : it->second);
        m_pList->SetItemText(row, 2, text);
        m_pList->SetItemText(row, kKeyColumn, key);
    }
    m_pList->SetTopIndex(0);
}

void CResultDlg::showEvent(QShowEvent* e)
{
    CThemeDialog::showEvent(e);
    // Centred on its owner once shown, with its final size, before the window system maps it.
    if (!e->spontaneous())
        move(lks::platform::CentreOnOwner(parentWidget(), size()));
}

QString CResultDlg::KeyOfRow(int row) const
{
    return m_pList->GetItemText(row, kKeyColumn);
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
    // The box does not close on Escape or Alt+F4, while Enter accepts it like OK.
    if (e->key() == Qt::Key_Escape ||
        (e->key() == Qt::Key_F4 && (e->modifiers() & Qt::AltModifier))) {
        e->accept();
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        accept();  // OK
        return;
    }
    CThemeDialog::keyPressEvent(e);
}
