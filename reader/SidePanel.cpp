/*
 * The reader's side panel: a tab bar of four buttons over a frame holding the contents, bookmark,
 * memo and search pages, with one page visible at a time. Pages reach the book view and main
 * window through CViewCtrlDlg::Instance, not parent pointers. So each handler checks for null and
 * for an open document before it jumps, then returns focus to the book through BackToBook. The
 * panel registers itself in s_pInstance when built and clears it when destroyed. The search page
 * lists hits through a CSearchResultModel and keeps its edit in step with the main window's search
 * box.
 */
#include "reader/SidePanel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <algorithm>
#include <iterator>

#include "common/controls/HoverButton.h"
#include "common/controls/KitResources.h"
#include "common/controls/SkinEdit.h"
#include "engines/epub/EpubCtrl.h"
#include "platform/ShellOpen.h"
#include "reader/MainDlg.h"
#include "reader/ViewCtrlDlg.h"

namespace lks::reader {

namespace {

// Used by the page backgrounds, the search page and the tab bar, so all of them paint the same
// colour.
const QColor kPanel(245, 245, 244);
constexpr int IDC_TAB_CONTENTS = 1142, IDC_TAB_BOOKMARK = 1117, IDC_TAB_MEMO = 1120,
              IDC_TAB_SEARCH = 1122, IDC_PAGE_FRAME = 1124, IDC_TREE = 1132,
              IDC_BOOKMARK_LIST = 1126, IDC_MEMO_LIST = 1128, IDC_SEARCH_LIST = 1130,
              IDC_SEARCH_BOX = 1103, IDC_SEARCH_GO = 1104, IDC_SEARCH_CLEAR = 1102;

CTransparentListBox* MakeList(QWidget* parent, int id, int kind)
{
    auto* list = new CTransparentListBox(parent);
    lks::kit::SetCtrlId(list, id);
    list->m_nListKind = kind;
    list->SetAppearance(QStringLiteral("맑은 고딕"), QColor(99, 99, 99), QColor(40, 40, 40), false,
                        QColor(0, 0, 0), 3);
    return list;
}

}  // namespace

CLarkspireTessalyManagerDlg* PanelMainDlg()
{
    CViewCtrlDlg* view = CViewCtrlDlg::Instance();
    return view ? view->MainDlg() : nullptr;
}

CViewCtrlDlg* PanelView()
{
    return CViewCtrlDlg::Instance();
}

// --- pages -----------------------------------------------------------------------------------

CPanelPage::CPanelPage(QWidget* parent) : QWidget(parent)
{
    // The page is marked opaque because its paint fills the whole rectangle with the panel colour.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CPanelPage::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), kPanel);
}

void CPanelPage::keyPressEvent(QKeyEvent* e)
{
    // Returning without calling the base handler leaves these key events accepted, so they do not
    // travel on to the parent widget.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape)
        return;  // no page closes or acts on these
    QWidget::keyPressEvent(e);
}

void CPanelPage::BackToBook()
{
    if (CLarkspireTessalyManagerDlg* dlg = PanelMainDlg())
        dlg->activateWindow();
    setFocus();
}

CContentsDlg::CContentsDlg(QWidget* parent) : CPanelPage(parent)
{
    m_pTree = new VividTree(this);
    lks::kit::SetCtrlId(m_pTree, IDC_TREE);
    m_pTree->m_nBackgroundMode = 2;
    // A release on the tree brings the main window back to the front, as one on the panel does.
    connect(m_pTree, &VividTree::released, this, [] {
        if (CLarkspireTessalyManagerDlg* dlg = PanelMainDlg())
            dlg->activateWindow();
    });
    // Changes of the current item from the keyboard and from filling the tree also arrive here;
    // OnSelChanged skips the filling case while the main window is loading contents.
    connect(m_pTree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { OnSelChanged(item); });
}

void CContentsDlg::resizeEvent(QResizeEvent*)
{
    m_pTree->setGeometry(5, 10, std::max(0, width() - 10), std::max(0, height() - 40));
}

void CContentsDlg::OnSelChanged(QTreeWidgetItem* item)
{
    CViewCtrlDlg* view = PanelView();
    CLarkspireTessalyManagerDlg* dlg = PanelMainDlg();
    if (!item || !view || !view->m_bDocumentOpen || (dlg && dlg->m_bLoadingContents))
        return;
    if (view->m_bPdfActive) {
        view->GoToOutline(item->data(0, VividTree::KeyRole).toInt());
    } else {
        const int kind = item->data(0, VividTree::KindRole).toInt();
        // EPUB entries of kind 2 store a page counted from 1, while GoToPage counts from 0, so
        // page 5 goes to 4. Kind 1 opens its target as an external address. Any other kind returns
        // without handing focus back.
        if (kind == 2)
            view->GoToPage(item->data(0, VividTree::PageRole).toInt() - 1);
        else if (kind == 1)
            lks::platform::ShellOpenUrl(item->data(0, VividTree::TargetRole).toString());
        else
            return;
    }
    BackToBook();
}

CBookmarkDlg::CBookmarkDlg(QWidget* parent) : CPanelPage(parent)
{
    m_pList = MakeList(this, IDC_BOOKMARK_LIST, 0);
    connect(m_pList, &CTransparentListBox::selChange, this, [this](int row) {
        CViewCtrlDlg* view = PanelView();
        if (!view || !view->m_bDocumentOpen)
            return;
        // Bookmark rows store the page as given to AddItem and pass it on unchanged, with no shift
        // as in the contents page.
        view->GoToPage(int(m_pList->GetItemData(row)));
        BackToBook();
    });
    // Only the row number goes to the view, which resolves it against its own bookmarks.
    connect(m_pList, &CTransparentListBox::deleteRequested, this, [](int row) {
        if (CViewCtrlDlg* view = PanelView())
            view->DeleteBookmark(row);
    });
}

void CBookmarkDlg::AddItem(const QString& text, int page)
{
    m_pList->AddItem(text, page);
}

void CBookmarkDlg::resizeEvent(QResizeEvent*)
{
    m_pList->setGeometry(5, 10, std::max(0, width() - 10), std::max(0, height() - 40));
}

CMemoDlg::CMemoDlg(QWidget* parent) : CPanelPage(parent)
{
    m_pList = MakeList(this, IDC_MEMO_LIST, 1);
    connect(m_pList, &CTransparentListBox::selChange, this, [this](int row) {
        CViewCtrlDlg* view = PanelView();
        if (!view || !view->m_bDocumentOpen)
            return;
        // A row with no memo jumps nowhere but still hands focus back.
        if (const ST_MEMO_ITEM* m = m_pList->GetMemo(row))
            view->GoToMemo(*m);
        BackToBook();
    });
    connect(m_pList, &CTransparentListBox::deleteRequested, this, [](int row) {
        if (CViewCtrlDlg* view = PanelView())
            view->DeleteMemo(row);
    });
    // Activating a memo row asks the view to edit that memo instead of jumping to it.
    connect(m_pList, &CTransparentListBox::rowActivated, this, [](int row) {
        if (CViewCtrlDlg* view = PanelView())
            view->EditMemo(row);
    });
}

void CMemoDlg::AddItem(const QString& text, int page, int memo, int key)
{
    m_pList->AddMemoItem(text, {page, memo, key});
}

void CMemoDlg::resizeEvent(QResizeEvent*)
{
    m_pList->setGeometry(5, 10, std::max(0, width() - 10), std::max(0, height() - 40));
}

CSearchDlg::CSearchDlg(QWidget* parent) : CPanelPage(parent)
{
    m_pList = MakeList(this, IDC_SEARCH_LIST, 2);
    m_pResults = new CSearchResultModel(this);
    m_pList->SetModel(m_pResults);
    m_pSearch = new lks::kit::CHoverButton(this, true);
    m_pSearch->LoadFrameBitmap(136);
    lks::kit::SetCtrlId(m_pSearch, IDC_SEARCH_GO);
    // The search and clear buttons share almost the same spot at the right of the edit; OnSearch,
    // OnClear and ShowResultState keep exactly one of them visible.
    m_pSearch->setGeometry(180, 12, 17, 14);
    m_pClear = new lks::kit::CHoverButton(this, true);
    m_pClear->LoadFrameBitmap(164);
    lks::kit::SetCtrlId(m_pClear, IDC_SEARCH_CLEAR);
    m_pClear->setGeometry(181, 14, 9, 9);
    m_pClear->hide();
    m_pEdit = new lks::kit::CSkinEdit(this, true);
    m_pEdit->m_nAlign = 0;
    m_pEdit->m_crText = lks::kit::Rgb(120, 120, 120);
    m_pEdit->m_crBack = 0xFFFFFF;
    m_pEdit->m_crBorderLT = 0xFFFFFF;
    m_pEdit->m_crBorderRB = 0xFFFFFF;
    m_pEdit->Create(lks::kit::WS_CHILD_VISIBLE_TABSTOP, {15, 10, 177, 27}, this, IDC_SEARCH_BOX);
    m_pEdit->InnerEdit()->setFrame(false);
    // The filter on the inner edit lets Enter start a search (see eventFilter), and it consumes
    // the key so the edit never receives it.
    m_pEdit->InnerEdit()->installEventFilter(this);
    connect(m_pSearch, &QAbstractButton::clicked, this, [this] { OnSearch(true); });
    connect(m_pClear, &QAbstractButton::clicked, this, [this] { OnClear(); });
    connect(m_pList, &CTransparentListBox::selChange, this, [this](int row) {
        CViewCtrlDlg* view = PanelView();
        if (!view || !view->m_bDocumentOpen)
            return;
        // The list row goes to the view unchanged; it is the same index the model reads its hit
        // by.
        view->GoToSearchResult(row);
        BackToBook();
    });
}

void CSearchDlg::resizeEvent(QResizeEvent*)
{
    // The list starts at y 40, below the search box drawn from y 7 to 30.
    m_pList->setGeometry(5, 40, std::max(0, width() - 10), std::max(0, height() - 70));
}

void CSearchDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), kPanel);
    p.drawImage(QRect(7, 7, 197, 23), lks::kit::LoadBitmapResource(165));
}

void CSearchDlg::OnSearch(bool bActivate)
{
    CLarkspireTessalyManagerDlg* dlg = PanelMainDlg();
    // A click on the search button brings the main window forward; Enter in the edit passes false
    // and does not.
    if (bActivate && dlg)
        dlg->activateWindow();
    CViewCtrlDlg* view = PanelView();
    if (!view || !view->m_bDocumentOpen)
        return;
    const QString text = m_pEdit->InnerEdit()->text().trimmed();
    // Blank or all-space text does nothing and leaves the buttons as they were.
    if (text.isEmpty())
        return;
    view->SearchText(text);
    // The main window's search box gets the same text, so both boxes show the query.
    if (dlg)
        dlg->SearchBox()->InnerEdit()->setText(text);
    m_pClear->show();
    m_pSearch->hide();
}

void CSearchDlg::OnClear()
{
    CViewCtrlDlg* view = PanelView();
    // A search still under way would bring its rows back.
    if (view)
        view->EndSearch();
    if (m_pList->GetCount() > 0) {
        // Only an EPUB document with results has its engine's search cleared. The list and buttons
        // are reset only when the list has rows, but both edit boxes are cleared every time.
        if (view && view->m_bDocumentOpen && !view->m_bPdfActive && view->m_bSearchHasResults)
            view->EpubCtrl()->ClearSearch();
        m_pList->ResetItems(true);
        m_pClear->hide();
        m_pSearch->show();
    }
    if (CLarkspireTessalyManagerDlg* dlg = PanelMainDlg())
        dlg->SearchBox()->InnerEdit()->clear();
    m_pEdit->InnerEdit()->clear();
}

void CSearchDlg::ShowResultState(const QString& text)
{
    m_pEdit->InnerEdit()->setText(text);
    m_pClear->show();
    m_pSearch->hide();
}

bool CSearchDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pEdit->InnerEdit() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            OnSearch(false);
            return true;
        }
    }
    return CPanelPage::eventFilter(watched, event);
}

// --- the panel -------------------------------------------------------------------------------

CTabCtrlDlg* CTabCtrlDlg::s_pInstance = nullptr;

CTabCtrlDlg::CTabCtrlDlg(QWidget* parent) : QWidget(parent)
{
    // The panel built last is the one Instance returns.
    s_pInstance = this;
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_pFrame = new QWidget(this);
    lks::kit::SetCtrlId(m_pFrame, IDC_PAGE_FRAME);
    m_pContents = new CContentsDlg(m_pFrame);
    m_pBookmarks = new CBookmarkDlg(m_pFrame);
    m_pMemos = new CMemoDlg(m_pFrame);
    m_pSearch = new CSearchDlg(m_pFrame);
    const struct {
        int id;
        const char* text;
    } tabs[4] = {{IDC_TAB_CONTENTS, "목차"},
                 {IDC_TAB_BOOKMARK, "책갈피"},
                 {IDC_TAB_MEMO, "메모"},
                 {IDC_TAB_SEARCH, "검색"}};
    for (int i = 0; i < 4; ++i) {
        auto* b = new lks::kit::CHoverButton(this, true);
        b->LoadFrameBitmap(154);
        b->SetText(QString::fromUtf8(tabs[i].text));
        lks::kit::SetCtrlId(b, tabs[i].id);
        // Tabs are 50 pixels wide and sit side by side at x 2, 52, 102 and 152. Tab i shows page
        // i, which matches the order of the Page enum.
        b->setGeometry(2 + 50 * i, 2, 50, 23);
        connect(b, &QAbstractButton::clicked, this, [this, i] {
            ShowPage(i);
            if (CLarkspireTessalyManagerDlg* dlg = PanelMainDlg())
                dlg->activateWindow();
        });
        m_arrTabs[i] = b;
    }
    ShowPage(kContents);
}

CTabCtrlDlg::~CTabCtrlDlg()
{
    // The slot is cleared only if no newer panel has taken it.
    if (s_pInstance == this)
        s_pInstance = nullptr;
}

void CTabCtrlDlg::ShowPage(int page)
{
    m_nPage = page;
    QWidget* pages[4] = {m_pContents, m_pBookmarks, m_pMemos, m_pSearch};
    // The tab clicked is disabled below: its keyboard focus goes back to the book rather than on
    // along the tab order to the search box, where the page keys would become text.
    QWidget* focus = QApplication::focusWidget();
    // Focus is checked before the buttons change, because disabling the focused tab would move the
    // focus on by itself.
    const bool tabHadFocus = focus && std::find(std::begin(m_arrTabs), std::end(m_arrTabs),
                                                focus) != std::end(m_arrTabs);
    for (int i = 0; i < 4; ++i) {
        // The disabled button marks the current tab.
        m_arrTabs[i]->setEnabled(i != page);
        pages[i]->setVisible(i == page);
    }
    pages[page]->update();
    // The view takes focus only when a tab had it; otherwise focus stays where it is.
    if (CViewCtrlDlg* view = PanelView(); tabHadFocus && view)
        view->setFocus(Qt::OtherFocusReason);
}

void CTabCtrlDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), kPanel);
    // A one-pixel separator line at y 24 under the tab buttons; the page frame starts below it at
    // y 27.
    p.fillRect(0, 24, width(), 1, QColor(211, 209, 204));
}

void CTabCtrlDlg::resizeEvent(QResizeEvent*)
{
    // The height is clamped at 0, so a panel shorter than the tab bar gives the frame an empty
    // size, not a negative one.
    m_pFrame->setGeometry(0, 27, width(), std::max(0, height() - 27));
    for (QWidget* page : {static_cast<QWidget*>(m_pContents), static_cast<QWidget*>(m_pBookmarks),
                          static_cast<QWidget*>(m_pMemos), static_cast<QWidget*>(m_pSearch)})
        page->setGeometry(m_pFrame->rect());
}

// A release anywhere on the bar that no child takes brings the main window forward.
void CTabCtrlDlg::mouseReleaseEvent(QMouseEvent*)
{
    if (CLarkspireTessalyManagerDlg* dlg = PanelMainDlg())
        dlg->activateWindow();
}

}  // namespace lks::reader
