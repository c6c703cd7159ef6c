// The main window's frame: no system caption; it paints its header, footer and logo, carries
// its own caption buttons, view switch, search box and page label, and moves and resizes from
// mouse drags.
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>
#include <utility>

#include "common/controls/DlgResizeWnd.h"
#include "common/controls/GdipButton.h"
#include "common/controls/HoverButton.h"
#include "common/controls/KitResources.h"
#include "common/controls/SkinEdit.h"
#include "common/controls/SkinMenu.h"
#include "common/controls/SystemMenu.h"
#include "common/controls/ThemeDraw.h"
#include "common/controls/ThemeStatic.h"
#include "platform/MessageBox.h"
#include "platform/ShellOpen.h"
#include "platform/WindowDirectory.h"
#include "viewer/core/BookActions.h"
#include "viewer/core/OrvexBooksReaderApp.h"
#include "viewer/core/OrvexBooksReaderDlg.h"
#include "viewer/core/ViewerIds.h"
#include "viewer/core/ViewerMessageBox.h"
#include "viewer/core/ViewerTexts.h"
#include "viewer/windows/LayoutRightDlg.h"
#include "viewer/windows/LibraryLayout.h"
#include "viewer/windows/ReportDlg.h"
#include "viewer/windows/SplitterDlg.h"
#include "viewer/windows/ThumbnailView.h"

using lks::kit::CHoverButton;
using namespace lks::viewer;

namespace {

// Ids of the frame's own controls. kButtons and the click wiring look buttons up by these, and
// IDC_OPEN_FILE and IDC_STORE also go to OnMainCommand as command ids.
enum {
    IDC_MAIN_MENU = 1031,
    IDC_SORT = 1030,
    IDC_SEP1 = 1023,
    IDC_SEP2 = 1028,
    IDC_SEP3 = 1033,
    IDC_SEP4 = 1029,
    IDC_MINIMIZE = 1017,
    IDC_MAXIMIZE = 1019,
    IDC_RESTORE = 1018,
    IDC_CLOSE = 1020,
    IDC_SWITCH_REPORT = 1021,
    IDC_SWITCH_VIEW = 1022,
    IDC_OPEN_SELECTED = 1035,
    IDC_OPEN_FILE = 1034,
    IDC_STORE = 1027,
    IDC_SEARCH_EDIT = 22002,
    IDC_SEARCH = 1026,
    IDC_SEARCH_CLEAR = 1032,
    IDC_PAGE_LABEL = 1036,
};

// Width in pixels of the band along each edge that BorderZone treats as resize border; the resize
// tracker is given the same 7.
constexpr int kBorder = 7;
const char* const kCueText = "내 서재 검색";

// One entry per frame button: the bitmap resource, an optional caption that puts the button in
// text mode, an optional tooltip, and whether it shows at start.
struct SButton {
    int id;
    int bitmap;
    const char* text;  // caption of text buttons
    const char* tip;
    bool shown;
};
// The restore button starts hidden and changeEvent swaps it with maximise. The two view-switch
// buttons get their final visibility from LayoutFrameControls.
const SButton kButtons[] = {
    {IDC_MAIN_MENU, 222, nullptr, nullptr, true},
    {IDC_SORT, 163, "최근 읽은 순서", nullptr, true},
    {IDC_SEP1, 170, nullptr, nullptr, true},
    {IDC_SEP2, 170, nullptr, nullptr, true},
    {IDC_SEP3, 170, nullptr, nullptr, true},
    {IDC_SEP4, 170, nullptr, nullptr, true},
    {IDC_MINIMIZE, 155, nullptr, nullptr, true},
    {IDC_MAXIMIZE, 154, nullptr, nullptr, true},
    {IDC_RESTORE, 152, nullptr, nullptr, false},
    {IDC_CLOSE, 153, nullptr, nullptr, true},
    {IDC_SWITCH_REPORT, 144, nullptr, "리스트형 보기", true},
    {IDC_SWITCH_VIEW, 143, nullptr, "책장형 보기", false},
    {IDC_OPEN_SELECTED, 252, nullptr, "선택된 책 보기", true},
    {IDC_OPEN_FILE, 223, nullptr, "내 파일 열기", true},
    {IDC_STORE, 175, nullptr, "스토어 바로가기", true},
    {IDC_SEARCH, 174, nullptr, nullptr, true},
    {IDC_SEARCH_CLEAR, 250, nullptr, nullptr, false},
    {IDC_PAGE_LABEL, 293, "0/0", nullptr, false},
};

// Maps a sort mode to the sort button's caption; any mode not listed falls through to the
// recently-read label.
const char* SortLabel(int mode)
{
    switch (mode) {
        case SORT_RECENT_BUY:
            return "최근 구매 순서";
        case SORT_TITLE:
            return "제목";
        case SORT_AUTHOR:
            return "저자";
        case SORT_DOWNLOAD:
            return "다운로드";
        case SORT_GENRE:
            return "장르";
        default:
            return "최근 읽은 순서";
    }
}

// Repeats img to the right from x over width pixels and clips the last copy: a 40-wide image over
// 100 pixels is drawn at offsets 0, 40 and 80, the last 20 wide. The null check also keeps the
// loop step from being zero.
void TileAcross(QPainter& p, const QImage& img, int x, int y, int width)
{
    if (img.isNull())
        return;
    for (int off = 0; off < width; off += img.width())
        p.drawImage(QPoint(x + off, y), img,
                    QRect(0, 0, std::min(img.width(), width - off), img.height()));
}

}  // namespace

// Creates every frame control and wires its clicks. It must run before LayoutFrameControls, which
// finds the buttons only through m_mapFrameButtons.
void COrvexBooksReaderDlg::CreateFrameControls()
{
    setMinimumSize(860, 685);
    setMouseTracking(true);
    m_pResizeTracker = new lks::kit::CMyDlgResizeWnd(this, 7);
    lks::kit::SetCtrlId(m_pResizeTracker, lks::kit::IDC_DLG_RESIZE_TRACKER);
    // The tracker's lower limits match setMinimumSize above.
    m_pResizeTracker->m_limits = {860, 685, 4000, 4000};
    for (const SButton& b : kButtons) {
        auto* btn = new CHoverButton(this);
        btn->LoadFrameBitmap(b.bitmap);
        lks::kit::SetCtrlId(btn, b.id);
        if (b.text) {
            btn->m_bTextMode = 1;
            btn->m_bCenterCaption = 1;
            btn->SetText(QString::fromUtf8(b.text));
        }
        if (b.tip)
            btn->SetTipText(QString::fromUtf8(b.tip));
        btn->setVisible(b.shown);
        // The shelf-view button starts disabled; LayoutFrameControls then sets both switch buttons
        // from m_bShelfView.
        if (b.id == IDC_SWITCH_VIEW)
            btn->setEnabled(false);
        // Separators let presses through to the frame, so pressing on one starts a window move
        // like any uncovered header point.
        if (b.bitmap == 170)
            btn->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_mapFrameButtons[b.id] = btn;
    }
    // Connects the clicked signal of the button stored under id, with the window as context, so
    // the connection ends when the window does.
    auto on = [this](int id, auto fn) {
        connect(m_mapFrameButtons[id], &QAbstractButton::clicked, this, fn);
    };
    on(IDC_SORT, [this] { ShowSortMenu(); });
    on(IDC_MINIMIZE, [this] { showMinimized(); });
    on(IDC_MAXIMIZE, [this] { showMaximized(); });
    on(IDC_RESTORE, [this] { showNormal(); });
    on(IDC_CLOSE, [this] { OnMenuExit(); });
    on(IDC_MAIN_MENU, [this] { TrackMainMenu(); });
    on(IDC_SWITCH_REPORT, [this] { OnBnClickedButtonSwitchReport(); });
    on(IDC_SWITCH_VIEW, [this] { OnBnClickedButtonSwitchView(); });
    on(IDC_OPEN_SELECTED, [this] { OnOpenSelectedBook(); });
    on(IDC_OPEN_FILE, [this] { OnMainCommand(IDC_OPEN_FILE); });
    on(IDC_STORE, [this] { OnMainCommand(IDC_STORE); });
    on(IDC_SEARCH, [this] { OnBnClickedButtonSearch(); });
    on(IDC_SEARCH_CLEAR, [this] { OnBnClickedButtonSearchClear(); });

    m_pSearchEdit = new lks::kit::CSkinEdit(this);
    m_pSearchEdit->m_nAlign = 0;
    m_pSearchEdit->m_bSearchBox = 1;
    m_pSearchEdit->m_crText = 0x787878;
    m_pSearchEdit->m_crBack = 0xFFFFFF;
    m_pSearchEdit->m_crBorderLT = 0xFFFFFF;
    m_pSearchEdit->m_crBorderRB = 0xFFFFFF;
    // This first rectangle is replaced by LayoutFrameControls.
    m_pSearchEdit->Create(lks::kit::WS_CHILD_VISIBLE_TABSTOP, {0, 34, 103, 52}, this,
                          IDC_SEARCH_EDIT);
    m_pSearchEdit->InnerEdit()->setPlaceholderText(QString::fromUtf8(kCueText));
    m_pSearchEdit->InnerEdit()->setFrame(false);
    connect(m_pSearchEdit->InnerEdit(), &QLineEdit::textChanged, this,
            [this](const QString& text) { OnSearchTextChanged(text); });

    // The text logo stays hidden until UpdateTextLogo finds a title.
    m_pTextLogoStatic = new lks::kit::CThemeStatic(this);
    m_pTextLogoStatic->Create(0, {0, 26, 300, 56}, this, IDC_STATIC_TEXTLOGO);
    m_pTextLogoStatic->m_nBackKind = 2;
    m_pTextLogoStatic->SetBitmap(226);
    m_pTextLogoStatic->m_nFontHeight = 24;
    m_pTextLogoStatic->m_bBold = 1;
    m_pTextLogoStatic->m_crText = 0x000000;
    m_pTextLogoStatic->m_nFormat = lks::kit::DT_CENTER | lks::kit::DT_VCENTER;
    m_pTextLogoStatic->setEnabled(false);
    m_pTextLogoStatic->hide();

    // Two image buttons of the window's template; they stay hidden.
    struct SImageButton {
        int id;
        int png;
        bool disabled;
    };
    for (const SImageButton& ib : {SImageButton{1114, 292, true}, SImageButton{1115, 291, false}}) {
        auto* b = new lks::kit::CGdipButton(this);
        lks::kit::SetCtrlId(b, ib.id);
        b->SetImage(lks::kit::LoadPngResource(ib.png));
        b->m_bDisabled = ib.disabled ? 1 : 0;
        b->hide();
    }

    // A copy-data message from another window triggers OnCopyDataSignal; the id and payload are
    // not passed on.
    connect(m_pEndpoint, &lks::platform::CWindowEndpoint::copyDataReceived, this,
            [this](quint64, const QByteArray&) { OnCopyDataSignal(); });
    // The virtual screen size is recorded here as the baseline before any screen change can be
    // compared with it.
    WatchDisplayChanges();
    LayoutFrameControls();
}

// Returns null for an id that was never created, so every caller checks the result.
CHoverButton* COrvexBooksReaderDlg::FrameButton(int id) const
{
    auto it = m_mapFrameButtons.find(id);
    return it == m_mapFrameButtons.end() ? nullptr : it->second;
}

// The menu and sort buttons and the three separators between the header's left buttons keep
// their places whatever the window's size.
void COrvexBooksReaderDlg::ModifyControl()
{
    // Left-side positions are fixed pixel offsets and never depend on the window width.
    const std::pair<int, QPoint> fixed[] = {{IDC_MAIN_MENU, {8, 1}},
                                            {IDC_SORT, {104, 31}},
                                            {IDC_SEP1, {38, 33}},
                                            {IDC_SEP2, {68, 33}},
                                            {IDC_SEP3, {98, 33}}};
    for (const auto& [id, pos] : fixed)
        if (CHoverButton* b = FrameButton(id))
            b->move(pos);
}

// Right-side controls are placed from the width and the page label from the height. With cx 1000,
// close goes to x 980, minimise to 950 and the store button to 754.
void COrvexBooksReaderDlg::LayoutFrameControls()
{
    const int cx = width();
    const int cy = height();
    auto place = [this](int id, int x, int y) {
        if (CHoverButton* b = FrameButton(id))
            b->move(x, y);
    };
    ModifyControl();
    place(IDC_SEP4, cx - 155, 33);
    place(IDC_MINIMIZE, cx - 50, 6);
    place(IDC_MAXIMIZE, cx - 35, 6);
    place(IDC_RESTORE, cx - 36, 5);
    place(IDC_CLOSE, cx - 20, 6);
    place(IDC_SWITCH_REPORT, 10, 32);
    place(IDC_SWITCH_VIEW, 10, 32);
    place(IDC_OPEN_SELECTED, 39, 33);
    place(IDC_OPEN_FILE, 70, 32);
    place(IDC_STORE, cx - 246, 31);
    place(IDC_SEARCH, cx - 35, 37);
    place(IDC_SEARCH_CLEAR, cx - 35, 37);
    place(IDC_PAGE_LABEL, cx - 168, cy - 23);
    if (m_pSearchEdit)
        m_pSearchEdit->setGeometry(cx - 139, 34, 103, 18);
    if (m_pTextLogoStatic)
        m_pTextLogoStatic->setGeometry(cx / 2 - 150, 26, 300, 30);
    // The button that leads away from the shown view.
    if (CHoverButton* report = FrameButton(IDC_SWITCH_REPORT)) {
        report->setVisible(m_bShelfView);
        report->setEnabled(m_bShelfView);
    }
    if (CHoverButton* shelf = FrameButton(IDC_SWITCH_VIEW)) {
        shelf->setVisible(!m_bShelfView);
        shelf->setEnabled(!m_bShelfView);
    }
    PlaceNoticeLine();
}

void COrvexBooksReaderDlg::SetPageLabel(const QString& text, bool bShown)
{
    if (CHoverButton* label = FrameButton(IDC_PAGE_LABEL)) {
        // A hidden label is reset to "0/0", so old page text never reappears when it is shown
        // again.
        label->SetText(bShown ? text : QStringLiteral("0/0"));
        label->setVisible(bShown);
    }
}

void COrvexBooksReaderDlg::SetSortButtonText(int mode)
{
    if (CHoverButton* sort = FrameButton(IDC_SORT))
        sort->SetText(QString::fromUtf8(SortLabel(mode)));
}

void COrvexBooksReaderDlg::ShowSortMenu()
{
    CHoverButton* sort = FrameButton(IDC_SORT);
    if (!sort)
        return;
    QMenu source;
    // Each item carries its command id as data; the chosen id goes to OnSortCommand.
    const std::pair<int, const char*> items[] = {
        {32863, "최근 읽은 순서"}, {32891, "최근 구매 순서"}, {32865, "제목"}, {32883, "저자"}};
    for (const auto& [id, text] : items) source.addAction(QString::fromUtf8(text))->setData(id);
    lks::kit::SkinMenuPoolCount = 0;
    lks::kit::CSkinMenu menu(this);
    menu.LoadFromMenu(&source);
    // The menu pops up at the sort button's lower-left corner. exec returns null when the menu is
    // dismissed, and then no command runs.
    QAction* chosen = menu.exec(sort->mapToGlobal(QPoint(0, sort->height())));
    if (chosen)
        OnSortCommand(chosen->data().toInt());
}

void COrvexBooksReaderDlg::OnSearchTextChanged(const QString& text)
{
    WriteLog(QStringLiteral("COrvexBooksReaderDlg::OnSearchChange"));
    // Whitespace-only text counts as empty and ends the search.
    const QString search = text.trimmed();
    WriteLog(search.isEmpty()
                 ? QStringLiteral("COrvexBooksReaderDlg::OnSearchChange::OnRefreshLibrary FALSE")
                 : QStringLiteral("COrvexBooksReaderDlg::OnSearchChange::OnRefreshLibrary TRUE"));
    m_strSearch = search;
    m_bSearching = !search.isEmpty();
    // The search and clear buttons swap, so only one of them is visible.
    if (CHoverButton* b = FrameButton(IDC_SEARCH))
        b->setVisible(search.isEmpty());
    if (CHoverButton* b = FrameButton(IDC_SEARCH_CLEAR))
        b->setVisible(!search.isEmpty());
    if (CThumbnailView* view = ThumbnailView()) {
        view->SetSearch(m_bSearching, search);
        // Each change to the search text sends the shelf back to its first page.
        m_nCurPage = 0;
        // A new search starts from the top; an emptied box leaves the shelf where it was.
        OnRefreshLibrary(m_bSearching);
    }
}

void COrvexBooksReaderDlg::OnBnClickedButtonSearchClear()
{
    if (m_pSearchEdit)
        m_pSearchEdit->SetText(QString());  // the change rebuilds the whole list
}

void COrvexBooksReaderDlg::HideWnd(bool bCollapse, bool bListView)
{
    WriteLog(QStringLiteral("COrvexBooksReaderDlg::HideWnd"));
    // The collapsed flag is stored before the early returns, so the state is remembered even when
    // the panes do not exist yet.
    m_bPaneHidden = bCollapse;
    COrvexBooksReaderApp* app = GetTheApp();
    if (!app || !app->m_pSplitterDlg)
        return;
    // bListView picks the report pane; otherwise the shelf's right pane is moved.
    QWidget* pane = bListView ? static_cast<QWidget*>(app->m_pReportDlg)
                              : static_cast<QWidget*>(app->m_pLayoutRightDlg);
    if (!pane)
        return;
    if (bCollapse) {
        // The pane leaves the splitter and fills the whole frame.
        pane->setParent(m_pSplitterFrame, Qt::Widget);
        m_pSplitterFrame->layout()->addWidget(pane);
        pane->show();
        app->m_pSplitterDlg->hide();
    } else {
        // The reverse move: the pane leaves the frame's layout, is reattached to the splitter's
        // right frame, and the splitter shows again.
        m_pSplitterFrame->layout()->removeWidget(pane);
        app->m_pSplitterDlg->AttachPane(pane, IDC_SPLITTER_RIGHT_FRAME);
        pane->show();
        app->m_pSplitterDlg->show();
    }
}

void COrvexBooksReaderDlg::OnBnClickedButtonSwitchReport()
{
    WriteLog(QStringLiteral("COrvexBooksReaderDlg::OnBnClickedButtonSwitchReport"));
    // The flag is set before LayoutFrameControls so the switch buttons already match the new view.
    m_bShelfView = false;
    LayoutFrameControls();
    COrvexBooksReaderApp* app = GetTheApp();
    if (app && app->m_pLayoutRightDlg && app->m_pReportDlg) {
        app->m_pReportDlg->show();
        app->m_pLayoutRightDlg->hide();
    }
    // The current collapsed state is applied again to the report pane, so a collapsed pane stays
    // collapsed across the switch.
    HideWnd(m_bPaneHidden, true);
    // Only while the report has not been filled: the shelf is scrolled to the top and its buttons
    // are laid out again.
    if (!m_bReportFilled) {
        if (CThumbnailView* view = ThumbnailView()) {
            WriteLog(
                QStringLiteral("COrvexBooksReaderDlg::OnBnClickedButtonSwitchReport::THEAPP->"
                               "m_pLayoutRightDlg->m_pThumbnailView->RecalButtonPos()"));
            view->ScrollToTop();
            view->RecalButtonPos(false);
        }
    }
}

void COrvexBooksReaderDlg::OnBnClickedButtonSwitchView()
{
    WriteLog(QStringLiteral("COrvexBooksReaderDlg::OnBnClickedButtonSwitchView"));
    m_bShelfView = true;
    LayoutFrameControls();
    COrvexBooksReaderApp* app = GetTheApp();
    if (app && app->m_pLayoutRightDlg && app->m_pReportDlg) {
        app->m_pLayoutRightDlg->show();
        app->m_pReportDlg->hide();
    }
    HideWnd(m_bPaneHidden, false);
}

void COrvexBooksReaderDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Every resize places the controls again, because right- and bottom-anchored positions depend
    // on the new size.
    LayoutFrameControls();
}

void COrvexBooksReaderDlg::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Activated while the sign-in dialog is open: that dialog comes to the front again.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_hLoginDlg &&
        (!m_hLoginDlg->isVisible() || m_hLoginDlg->isMinimized())) {
        m_hLoginDlg->show();
        m_hLoginDlg->raise();
        m_hLoginDlg->activateWindow();
        return;
    }
    if (event->type() != QEvent::WindowStateChange)
        return;
    // The maximise and restore buttons swap according to the new state.
    m_bMaximized = isMaximized();
    if (CHoverButton* b = FrameButton(IDC_MAXIMIZE))
        b->setVisible(!m_bMaximized);
    if (CHoverButton* b = FrameButton(IDC_RESTORE))
        b->setVisible(m_bMaximized);
    // Each window state keeps its own scroll position.
    if (CThumbnailView* view = ThumbnailView(); view && view->IsReady() && !isMinimized())
        view->SetVScrollPos(m_bMaximized ? m_nScrollPosMaximized : m_nScrollPos);
}

void COrvexBooksReaderDlg::paintEvent(QPaintEvent*)
{
    // The paint order matters: background, header tile, footer tile, search-box image, then either
    // the image logo or the text under the label, and the 1-pixel border lines last so nothing
    // covers them.
    QPainter p(this);
    const int cx = width();
    const int cy = height();
    p.fillRect(rect(), QColor(0xF4, 0xF5, 0xF5));
    TileAcross(p, lks::kit::LoadBitmapResource(140), 1, 1, cx - 2);
    TileAcross(p, lks::kit::LoadBitmapResource(162), 1, cy - 24, cx - 2);
    p.drawImage(cx - 149, 31, lks::kit::LoadBitmapResource(173));
    // UpdateTextLogo runs on each paint, so a title change shows up at the next repaint and
    // decides which logo branch below is taken.
    UpdateTextLogo();
    if (!m_pTextLogoStatic || m_pTextLogoStatic->isHidden()) {
        const bool global = GetTheApp() && GetTheApp()->m_bGlobalUser;
        // Global users get a different logo image.
        p.drawImage(cx / 2 - 48, 31, lks::kit::LoadBitmapResource(global ? 199 : 172));
    }
    p.drawImage(cx - 113, cy - 23, lks::kit::LoadBitmapResource(171));
    if (m_pTextLogoStatic && !m_pTextLogoStatic->isHidden()) {
        // Under the label: only what the label leaves uncovered shows.
        p.setFont(lks::kit::MakeKitFont(QStringLiteral("맑은 고딕"), 23, true));
        p.setPen(Qt::black);
        p.drawText(QRect(cx / 2 - 150, 30, 300, 35), Qt::AlignHCenter | Qt::AlignTop,
                   m_pTextLogoStatic->GetText());
    }
    const QColor line(0x64, 0x64, 0x64);
    p.fillRect(0, 0, 1, cy, line);
    p.fillRect(0, 0, cx, 1, line);
    p.fillRect(0, cy - 1, cx, 1, line);
    p.fillRect(cx - 1, 0, 1, cy, line);
}

// Returns 0 for the interior, 1 to 4 for the left, top, right and bottom bands, and 5 to 8 for the
// corners, which take precedence. In a 1000×700 window the point (3, 695) is both left and bottom
// and gives 7.
int COrvexBooksReaderDlg::BorderZone(const QPoint& pt) const
{
    const bool l = pt.x() < kBorder, r = pt.x() >= width() - kBorder;
    const bool t = pt.y() < kBorder, b = pt.y() >= height() - kBorder;
    if (t && l)
        return 5;
    if (t && r)
        return 6;
    if (b && l)
        return 7;
    if (b && r)
        return 8;
    if (l)
        return 1;
    if (t)
        return 2;
    if (r)
        return 3;
    if (b)
        return 4;
    return 0;
}

void COrvexBooksReaderDlg::mousePressEvent(QMouseEvent* event)
{
    // A right click on the header opens the window menu.
    if (event->button() == Qt::RightButton && m_pSysMenu && event->position().y() < 67 &&
        BorderZone(event->position().toPoint()) == 0) {
        event->accept();
        m_pSysMenu->Track(event->globalPosition().toPoint());
        return;
    }
    // Other buttons, or a window without a native handle yet, get the default QDialog handling.
    if (event->button() != Qt::LeftButton || !windowHandle())
        return QDialog::mousePressEvent(event);
    const int zone = BorderZone(event->position().toPoint());
    if (zone == 0) {
        // The move starts once the mouse moves, so a double click still reaches the window.
        m_captionMove.Press(event->globalPosition().toPoint());
        return;
    }
    // A maximised window ignores border presses; presses on the caption were already handled
    // above.
    if (m_bMaximized)
        return;
    // The window system's resize, or the kit's tracker where the window system refuses it.
    m_bBorderResizing = m_pResizeTracker->Press(this, zone, event->globalPosition().toPoint());
}

void COrvexBooksReaderDlg::EndBorderResize()
{
    // exchange clears the flag and returns the old value, so the log line is written once per
    // resize and only when one was under way.
    if (!std::exchange(m_bBorderResizing, false))
        return;
    WriteLog(QStringLiteral("OnLButtonUp"));
}

void COrvexBooksReaderDlg::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        EndBorderResize();
    // When the tracker takes the release, QDialog never sees it.
    if (m_pResizeTracker && m_pResizeTracker->Release(this, event->globalPosition().toPoint()))
        return;
    QDialog::mouseReleaseEvent(event);
}

void COrvexBooksReaderDlg::mouseMoveEvent(QMouseEvent* event)
{
    // A caption move in progress consumes every move event.
    if (m_captionMove.Move(this, event->globalPosition().toPoint(), event->buttons()))
        return;
    // The window system's resize ends without a release reaching us.
    if (!(event->buttons() & Qt::LeftButton) &&
        (!m_pResizeTracker || !m_pResizeTracker->IsTracking()))
        EndBorderResize();
    if (m_pResizeTracker && m_pResizeTracker->Move(this, event->globalPosition().toPoint()))
        return;
    // The cursor follows the border zone only when no button is held and the window is not
    // maximised.
    if (event->buttons() == Qt::NoButton && !m_bMaximized)
        setCursor(lks::kit::HitCursor(BorderZone(event->position().toPoint())));
    QDialog::mouseMoveEvent(event);
}

void COrvexBooksReaderDlg::UpdateTextLogo()
{
    if (!m_pTextLogoStatic)
        return;
    // An empty title hides the label below, and paintEvent then draws the image logo instead.
    const QString title = UserOption(QStringLiteral("title"));
    // A logo wider than its box ends at the last whole character that fits, not inside one.
    const QString shown = lks::kit::CutToWidth(
        title,
        lks::kit::MakeKitFont(QString::fromUtf8(lks::kit::kFontMalgun),
                              m_pTextLogoStatic->m_nFontHeight, m_pTextLogoStatic->m_bBold),
        m_pTextLogoStatic->width());
    // Text and visibility are set only when they change, because this runs from paintEvent on
    // every paint.
    if (m_pTextLogoStatic->GetText() != shown)
        m_pTextLogoStatic->SetText(shown);
    if (m_pTextLogoStatic->isHidden() != title.isEmpty())
        m_pTextLogoStatic->setVisible(!title.isEmpty());
}

void COrvexBooksReaderDlg::wheelEvent(QWheelEvent* event)
{
    // The wheel anywhere over the window scrolls the bookshelf.
    CThumbnailView* view = ThumbnailView();
    if (!view || !m_bShelfView) {
        QDialog::wheelEvent(event);
        return;
    }
    // Wheel delta is subtracted, so one notch up (+120) lowers the scroll position by 120. The
    // result goes into the current state's slot, which changeEvent restores later.
    view->SetVScrollPos(view->VScrollPos() - event->angleDelta().y());
    (m_bMaximized ? m_nScrollPosMaximized : m_nScrollPos) = view->VScrollPos();
    event->accept();
}

void COrvexBooksReaderDlg::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Cancels the caption move armed by the double click's first press.
    m_captionMove.Cancel();
    // Where a press moves the window (any point no control covers: header, footer, frame
    // lines), a double click maximises and restores. A child's own double click that came up
    // unhandled is not one of those points.
    if (event->button() != Qt::LeftButton || childAt(event->position().toPoint()))
        return;
    if (m_bMaximized)
        showNormal();
    else
        showMaximized();
}

bool COrvexBooksReaderDlg::OnDisplayChange(const QSize& virtualSize)
{
    // Returns true only for a valid size that differs from the stored one: going from 1920×1080 to
    // 3840×1080 by adding a monitor triggers it once, and the same size again does not.
    if (!virtualSize.isValid() || virtualSize == m_szVirtualScreen)
        return false;
    m_szVirtualScreen = virtualSize;
    showMaximized();
    // After the maximise-then-minimise pair, the window ends minimised.
    showMinimized();
    return true;
}

void COrvexBooksReaderDlg::WatchDisplayChanges()
{
    // check always compares the primary screen's virtual size, so a change on any screen is
    // measured against the same figure.
    auto check = [this] {
        if (QScreen* screen = QGuiApplication::primaryScreen())
            OnDisplayChange(screen->virtualSize());
    };
    // Both signals of every screen lead to the same check.
    auto watch = [this, check](QScreen* screen) {
        connect(screen, &QScreen::virtualGeometryChanged, this, check);
        connect(screen, &QScreen::geometryChanged, this, check);
    };
    if (QScreen* screen = QGuiApplication::primaryScreen())
        m_szVirtualScreen = screen->virtualSize();
    for (QScreen* screen : QGuiApplication::screens()) watch(screen);
    // A newly added screen is watched and checked at once; a removed one only triggers a check.
    connect(qApp, &QGuiApplication::screenAdded, this, [watch, check](QScreen* screen) {
        watch(screen);
        check();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, check);
}
