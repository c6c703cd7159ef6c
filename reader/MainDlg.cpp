// The reader's main window: controls, menu, painting, size, keys and mouse.
#include "reader/MainDlg.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>
#include <QWheelEvent>
#include <QWindow>
#include <functional>

#include "common/controls/AboutBoxEx.h"
#include "common/controls/DlgResizeWnd.h"
#include "common/controls/HoverButton.h"
#include "common/controls/KitResources.h"
#include "common/controls/MyEditCtrl.h"
#include "common/controls/SkinEdit.h"
#include "common/controls/SkinMenu.h"
#include "common/controls/SystemMenu.h"
#include "common/controls/ThemeStatic.h"
#include "engines/epub/EpubCtrl.h"
#include "platform/NamedMutex.h"
#include "platform/WindowDirectory.h"
#include "reader/ReaderIds.h"
#include "reader/ReaderTexts.h"
#include "reader/SidePanel.h"
#include "reader/SplitterHost.h"
#include "reader/ViewCtrlDlg.h"

namespace lks::reader {

using lks::kit::CHoverButton;

namespace {

// The width of the resize bands that BorderZone tests; the resize tracker is created with the same
// 7.
constexpr int kBorder = 7;
constexpr int kCaptionHeight = 31;  // the strip with the title and the window buttons

// x is the left edge in the tool row, and the buttons step by 28 pixels. The same id appears again
// in kToolCommands for its command.
struct SToolButton {
    int id;
    const char* tip;
    int pdfX;   // -1 hidden
    int epubX;  // -1 hidden
};
// The underline entry has no tip and no place in either layout; its button is created and then
// hidden in CreateControls. The go-to button moves from 374 in PDF to 150 in EPUB.
const SToolButton kTools[] = {
    {IDC_TB_LIBRARY, "내 서재로 이동", 10, 10},
    {IDC_TB_REVIEW, "리뷰 쓰기", 38, 38},
    {IDC_TB_BOOKMARK, "책갈피 넣기", 66, 66},
    {IDC_TB_NEXT_LAYOUT, "화면을 1 페이지 또는 2 페이지 보기로 설정", 94, 94},
    {IDC_TB_HAND, "손 도구", 122, -1},
    {IDC_TB_TEXT_SELECT, "영역을 지정하여 텍스트를 선택", 150, -1},
    {IDC_TB_SNS, "선택된 텍스트 SNS 보내기", 178, -1},
    {IDC_TB_NOTE, "영역을 클릭하여 메모 삽입", 206, -1},
    {IDC_TB_HIGHLIGHT, "영역을 선택하여 텍스트를 강조", 234, -1},
    {IDC_TB_ZOOM_IN, "확대", 262, -1},
    {IDC_TB_ZOOM_OUT, "축소", 290, -1},
    {IDC_TB_FIT_WIDTH, "너비에 맞추기", 318, -1},
    {IDC_TB_FIT_PAGE, "페이지 크기에 맞추기", 346, -1},
    {IDC_TB_GOTO, "지정한 페이지로 이동", 374, 150},
    {IDC_TB_FONT, "글꼴/배경 설정", -1, 122},
    {IDC_TB_UNDERLINE, nullptr, -1, -1},
};

// Tool bar command -> menu command.
const std::pair<int, int> kToolCommands[] = {
    {IDC_TB_LIBRARY, ID_SHOW_LIBRARY},     {IDC_TB_REVIEW, ID_WRITE_REVIEW},
    {IDC_TB_BOOKMARK, ID_BOOKMARK_TOGGLE}, {IDC_TB_HAND, ID_TOOL_HAND},
    {IDC_TB_TEXT_SELECT, ID_TOOL_SELECT},  {IDC_TB_SNS, ID_SEND_SNS},
    {IDC_TB_NOTE, ID_TOOL_NOTE},           {IDC_TB_HIGHLIGHT, ID_TOOL_HIGHLIGHT},
    {IDC_TB_ZOOM_IN, ID_ZOOM_IN},          {IDC_TB_ZOOM_OUT, ID_ZOOM_OUT},
    {IDC_TB_FIT_WIDTH, ID_FIT_WIDTH},      {IDC_TB_FIT_PAGE, ID_FIT_PAGE},
    {IDC_TB_GOTO, ID_GOTO_PAGE},           {IDC_TB_FONT, ID_FONT_BACKGROUND},
    {IDC_TB_UNDERLINE, ID_TOOL_UNDERLINE},
};

// Separators: 1015-1019 always; 1020-1022 and 1116, 1119, 1123, 1127, 1131 for a PDF book.
const int kSeparatorsAlways[] = {1015, 1016, 1017, 1018, 1019};
const int kSeparatorsPdf[] = {1020, 1021, 1022, 1116, 1119, 1123, 1127, 1131};
// Where each separator sits: after the button it follows.
int SeparatorX(int id, bool bPdf)
{
    // 1019 sits at 148 in a PDF book, between the hand tool at 122 and the select tool at 150. In
    // an EPUB book it sits at 176, past the go-to button at 150. Unknown ids give 0.
    switch (id) {
        case 1015:
            return 36;
        case 1016:
            return 64;
        case 1017:
            return 92;
        case 1018:
            return 120;
        case 1019:
            return bPdf ? 148 : 176;
        case 1020:
            return 176;
        case 1021:
            return 204;
        case 1022:
            return 232;
        case 1116:
            return 260;
        case 1119:
            return 288;
        case 1123:
            return 316;
        case 1127:
            return 344;
        case 1131:
            return 372;
        default:
            return 0;
    }
}

}  // namespace

CLarkspireTessalyManagerDlg::CLarkspireTessalyManagerDlg(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Window)
{
    // Comes before any skin image is loaded below, the icon included.
    lks::kit::SetResourceProgram(QStringLiteral("reader"));
    setMouseTracking(true);
    setWindowIcon(QIcon(
        QPixmap::fromImage(lks::kit::LoadSkinImage(QStringLiteral(":/res/reader/icon/128.png")))));
    QFont font(QStringLiteral("맑은 고딕"));
    font.setPixelSize(16);
    setFont(font);
    // An activation request restores a minimised window before raising it.
    m_pEndpoint = new lks::platform::CWindowEndpoint(this);
    connect(m_pEndpoint, &lks::platform::CWindowEndpoint::activateRequested, this, [this] {
        if (isMinimized())
            showNormal();
        BringToFront();
    });
    connect(m_pEndpoint, &lks::platform::CWindowEndpoint::closeRequested, this,
            [this] { close(); });
    // Single-shot: each restart in resizeEvent pushes the write back, so a drag of the frame ends
    // in one settings write 500 ms after the last size.
    m_timerSettings.setSingleShot(true);
    m_timerSettings.setInterval(500);
    connect(&m_timerSettings, &QTimer::timeout, this, [this] { WriteUserSettings(); });
    // Fills m_mapButtons, which later code indexes with operator[]; every id must therefore exist
    // by then.
    CreateControls();
    if (const QScreen* primary = QGuiApplication::primaryScreen()) {
        // Recorded now, so that a later report of the same virtual size is ignored by
        // OnDisplayChange.
        m_cxVirtualScreen = primary->virtualSize().width();
        m_cyVirtualScreen = primary->virtualSize().height();
    }
    auto watchScreen = [this](QScreen* screen) {
        connect(screen, &QScreen::virtualGeometryChanged, this,
                [this](const QRect& r) { OnDisplayChange(r.size()); });
    };
    // Screens present now are watched here; screens added later are watched when they are added,
    // and their arrival or removal rechecks the primary screen's virtual size.
    for (QScreen* screen : QGuiApplication::screens()) watchScreen(screen);
    auto recheck = [this] {
        if (const QScreen* primary = QGuiApplication::primaryScreen())
            OnDisplayChange(primary->virtualSize());
    };
    connect(qApp, &QGuiApplication::screenAdded, this, [watchScreen, recheck](QScreen* screen) {
        watchScreen(screen);
        recheck();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, recheck);
    m_pSysMenu = new lks::kit::CSystemMenu(this);
    m_pSysMenu->AppendItem(IDM_ABOUTBOX, QString::fromUtf8(CAboutBoxEx::kMenuText));
    connect(m_pSysMenu, &lks::kit::CSystemMenu::command, this,
            &CLarkspireTessalyManagerDlg::OnSysCommand);
    // The application-wide filter lets wheel and key events aimed at child widgets reach
    // wheelEvent and HandleKey first; the destructor removes it.
    qApp->installEventFilter(this);
    connect(&m_lastPageWatcher, &QFutureWatcher<SLastPageAnswer>::finished, this,
            [this] { OnLastPageAnswer(m_lastPageWatcher.result()); });
}

void CLarkspireTessalyManagerDlg::OnSysCommand(int id)
{
    // Any of the sixteen ids from IDM_ABOUTBOX up opens the about box; other ids, except close, go
    // back to the system menu.
    if (id >= IDM_ABOUTBOX && id <= IDM_ABOUTBOX + 15)
        OnCommand(ID_ABOUT);
    else if (id == lks::kit::SC_CLOSE)
        close();  // the one close path
    else
        m_pSysMenu->RunCommand(id);
}

CLarkspireTessalyManagerDlg::~CLarkspireTessalyManagerDlg()
{
    qApp->removeEventFilter(this);
    // A pending timer would never fire after destruction, so its write is done now.
    if (m_timerSettings.isActive())
        WriteUserSettings();
    // A question to the store still under way ends within its bound; nobody hears its answer.
    m_lastPageWatcher.disconnect(this);
    m_lastPageQuery.waitForFinished();
    // The view outlives the window (the application object ends it): take it out first.
    if (CViewCtrlDlg* view = View()) {
        view->SetMainDlg(nullptr);
        view->setParent(nullptr);
    }
}

CViewCtrlDlg* CLarkspireTessalyManagerDlg::View() const
{
    return CViewCtrlDlg::Instance();
}

void CLarkspireTessalyManagerDlg::CreateControls()
{
    auto add = [this](int id, const QString& resource, const char* tip) {
        auto* b = new CHoverButton(this, true);
        b->LoadFrameImage(lks::kit::LoadSkinImage(resource));
        if (tip)
            b->SetTipText(QString::fromUtf8(tip));
        lks::kit::SetCtrlId(b, id);
        m_mapButtons[id] = b;
        return b;
    };
    // Gives ":/res/reader/btn/<id>.png"; separators use one shared image instead.
    auto btn = [](int id) { return QStringLiteral(":/res/reader/btn/%1.png").arg(id); };
    for (int id : {IDC_MAIN_MENU, IDC_MINIMIZE, IDC_RESTORE, IDC_MAXIMIZE, IDC_CLOSE})
        add(id, btn(id), nullptr);
    // Only one of maximise and restore is visible at a time; the swap lambda and changeEvent keep
    // it so.
    m_mapButtons[IDC_RESTORE]->hide();
    for (const SToolButton& t : kTools) add(t.id, btn(t.id), t.tip);
    // Separators let clicks through to what lies below and react to no hover.
    for (int id : kSeparatorsAlways)
        add(id, QStringLiteral(":/res/reader/btn/separator.png"), nullptr)
            ->setAttribute(Qt::WA_TransparentForMouseEvents);
    for (int id : kSeparatorsPdf)
        add(id, QStringLiteral(":/res/reader/btn/separator.png"), nullptr)
            ->setAttribute(Qt::WA_TransparentForMouseEvents);
    add(IDC_SEARCH_BUTTON, btn(IDC_SEARCH_BUTTON), nullptr);

    connect(m_mapButtons[IDC_MAIN_MENU], &QAbstractButton::clicked, this,
            [this] { ShowMainMenu(); });
    connect(m_mapButtons[IDC_MINIMIZE], &QAbstractButton::clicked, this,
            [this] { showMinimized(); });
    // The button clicked hides for its twin: its keyboard focus goes back to the book rather
    // than on along the tab order to the search box, where the page keys would become text.
    auto swapCaptionButton = [this](int from, int to) {
        const bool hadFocus = m_mapButtons[from]->hasFocus();
        m_mapButtons[from]->hide();
        m_mapButtons[to]->show();
        if (CViewCtrlDlg* view = View(); hadFocus && view)
            view->setFocus(Qt::OtherFocusReason);
    };
    connect(m_mapButtons[IDC_MAXIMIZE], &QAbstractButton::clicked, this, [this, swapCaptionButton] {
        m_bMaximized = true;
        swapCaptionButton(IDC_MAXIMIZE, IDC_RESTORE);
        showMaximized();
    });
    connect(m_mapButtons[IDC_RESTORE], &QAbstractButton::clicked, this, [this, swapCaptionButton] {
        m_bMaximized = false;
        swapCaptionButton(IDC_RESTORE, IDC_MAXIMIZE);
        showNormal();
    });
    // Close runs the close path through the close message.
    connect(m_mapButtons[IDC_CLOSE], &QAbstractButton::clicked, this, [this] {
        // Queued, so the close runs after the click handler has returned rather than inside the
        // button's own clicked signal.
        QMetaObject::invokeMethod(
            this, [this] { close(); }, Qt::QueuedConnection);
    });
    for (const auto& [tool, command] : kToolCommands) {
        // Copied into a plain int so that the lambda can capture it by value.
        const int cmd = command;
        connect(m_mapButtons[tool], &QAbstractButton::clicked, this,
                [this, cmd] { OnCommand(cmd); });
    }
    connect(m_mapButtons[IDC_TB_NEXT_LAYOUT], &QAbstractButton::clicked, this, [this] {
        CViewCtrlDlg* view = View();
        if (!view || !view->m_bDocumentOpen)
            return;
        // PDF cycles through layouts 0, 1 and 2, and EPUB toggles between 0 and 1.
        SetLayout(view->m_bPdfActive ? (view->m_nPdfLayout + 1) % 3
                                     : (view->m_nEpubLayout + 1) % 2);
    });
    connect(m_mapButtons[IDC_SEARCH_BUTTON], &QAbstractButton::clicked, this,
            [this] { RunSearch(m_pSearchEdit->InnerEdit()->text(), true); });
    m_mapButtons[IDC_TB_UNDERLINE]->hide();

    m_pSearchEdit = new lks::kit::CSkinEdit(this, true);
    m_pSearchEdit->m_nAlign = 0;
    m_pSearchEdit->m_crText = 0x787878;
    m_pSearchEdit->m_crBack = 0xFFFFFF;
    m_pSearchEdit->m_crBorderLT = 0xFFFFFF;
    m_pSearchEdit->m_crBorderRB = 0xFFFFFF;
    m_pSearchEdit->Create(lks::kit::WS_CHILD_VISIBLE_TABSTOP, {0, 35, 129, 53}, this,
                          IDC_SEARCH_EDIT);
    if (auto* cue = qobject_cast<lks::kit::CMyEditCtrl*>(m_pSearchEdit->InnerEdit()))
        cue->SetCueText(QString::fromUtf8(kSearchCue));
    m_pSearchEdit->InnerEdit()->setFrame(false);

    m_pStatus = new lks::kit::CThemeStatic(this);
    m_pStatus->UseReaderDefaults();
    m_pStatus->Create(lks::kit::WS_CHILD_VISIBLE_TABSTOP, {0, 0, 300, 22}, this, IDC_STATUS);
    m_pStatus->SetBitmap(188);
    m_pStatus->m_nFontHeight = 13;
    m_pStatus->m_nFormat = lks::kit::DT_CENTER | lks::kit::DT_VCENTER;

    m_pFrameBox = new CFillFrame(this);
    lks::kit::SetCtrlId(m_pFrameBox, IDC_FRAME_BOX);
    m_pSplitter = new CSplitterHost(m_pFrameBox);
    m_pSplitter->setGeometry(m_pFrameBox->rect());
    // A splitter drag writes the settings at once, not through the timer.
    connect(m_pSplitter, &CSplitterHost::splitterMoved, this, [this](int x) {
        m_nPanelWidth = x;
        WriteUserSettings();
    });

    BuildMenu();
    // Starts with the EPUB positions (false); ApplyLayout places the buttons again once a book is
    // known.
    PlaceToolbar(false);
    LayoutControls();
}

void CLarkspireTessalyManagerDlg::BuildMenu()
{
    auto item = [this](QMenu* menu, int id, const char* text) {
        QAction* a = menu->addAction(QString::fromUtf8(text));
        // The command id is kept both in the action's data and in m_mapActions for MenuAction and
        // UpdateMenuState.
        a->setData(id);
        m_mapActions[id] = a;
        connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
    };
    auto sub = [this](QMenu* parent, const char* title) {
        QMenu* m = parent->addMenu(QString::fromUtf8(title));
        // Keyed by the exact title, trailing spaces included; UpdateMenuState looks titles up with
        // the same strings, so a title changed here must be changed there too.
        m_mapSubMenus[QString::fromUtf8(title)] = m;
        return m;
    };
    QMenu* file = sub(&m_menu, "파일    ");
    item(file, ID_OPEN_MY_FILE, "내 파일 열기");
    item(file, ID_WRITE_REVIEW, "리뷰 쓰기");
    item(file, ID_SHOW_LIBRARY, "내서재 보기");
    m_menu.addSeparator();
    QMenu* view = sub(&m_menu, "보기    ");
    QMenu* go = sub(view, "페이지 이동    ");
    item(go, ID_FIRST_PAGE, "첫 페이지");
    item(go, ID_PREV_PAGE, "이전 페이지");
    item(go, ID_NEXT_PAGE, "다음 페이지");
    item(go, ID_LAST_PAGE, "마지막 페이지");
    item(go, ID_GOTO_PAGE, "페이지 이동");
    QMenu* lists = sub(view, "목록    ");
    item(lists, ID_LIST_CONTENTS, "목차   ");
    item(lists, ID_LIST_MEMO, "메모/하이라이트");
    item(lists, ID_LIST_BOOKMARK, "책갈피");
    QMenu* zoom = sub(view, "확대/축소    ");
    item(zoom, ID_ZOOM_IN, "확대");
    item(zoom, ID_ZOOM_OUT, "축소");
    item(zoom, ID_FIT_WIDTH, "너비에 맞추기");
    item(zoom, ID_FIT_PAGE, "페이지에 맞추기");
    QMenu* rotate = sub(view, "회전    ");
    item(rotate, ID_ROTATE_CW, "시계 방향으로");
    item(rotate, ID_ROTATE_CCW, "시계 반대 방향으로");
    QMenu* split = sub(view, "화면 분할    ");
    item(split, ID_LAYOUT_ONE, "1페이지 보기");
    item(split, ID_LAYOUT_TWO, "2페이지 보기");
    item(split, ID_LAYOUT_FOUR, "4페이지 보기");
    m_menu.addSeparator();
    QMenu* tools = sub(&m_menu, "도구    ");
    item(tools, ID_TOOL_HAND, "손 도구");
    item(tools, ID_TOOL_SELECT, "텍스트 선택 도구");
    item(tools, ID_SEND_SNS, "선택된 텍스트 SNS 보내기");
    QMenu* notes = sub(tools, "주석    ");
    item(notes, ID_TOOL_NOTE, "노트");
    item(notes, ID_TOOL_HIGHLIGHT, "하이라이트");
    QMenu* marks = sub(tools, "책갈피    ");
    item(marks, ID_BOOKMARK_TOGGLE, "책갈피 넣기/지우기");
    item(marks, ID_BOOKMARK_LIST, "책갈피 목록");
    item(tools, ID_SEARCH_FOCUS, "검색");
    m_menu.addSeparator();
    item(&m_menu, ID_FONT_BACKGROUND, "글꼴/배경 설정  ");
    m_menu.addSeparator();
    item(&m_menu, ID_USER_GUIDE, "사용안내");
    item(&m_menu, ID_ABOUT, "프로그램 정보");
    m_menu.addSeparator();
    item(&m_menu, ID_EXIT, "프로그램 종료");
    // Before a book is open.
    m_mapActions[ID_WRITE_REVIEW]->setEnabled(false);
    view->menuAction()->setEnabled(false);
    tools->menuAction()->setEnabled(false);
}

QAction* CLarkspireTessalyManagerDlg::MenuAction(int id) const
{
    const auto it = m_mapActions.find(id);
    return it == m_mapActions.end() ? nullptr : it->second;
}

QMenu* CLarkspireTessalyManagerDlg::SubMenu(const QString& title) const
{
    const auto it = m_mapSubMenus.find(title);
    return it == m_mapSubMenus.end() ? nullptr : it->second;
}

CHoverButton* CLarkspireTessalyManagerDlg::Button(int id) const
{
    const auto it = m_mapButtons.find(id);
    return it == m_mapButtons.end() ? nullptr : it->second;
}

void CLarkspireTessalyManagerDlg::ShowMainMenu()
{
    // The pool count is reset before each new copy of m_menu is built.
    lks::kit::SkinMenuPoolCount = 0;
    lks::kit::CSkinMenu menu(this);
    menu.m_bShorten = false;
    menu.LoadFromMenu(&m_menu);
    // Sub-menus keep their enabled state, at every level.
    std::function<void(const QMenu*, QMenu*)> sync = [&](const QMenu* from, QMenu* to) {
        const QList<QAction*> source = from->actions();
        const QList<QAction*> copies = to->actions();
        // Actions are paired by position; pairing stops at the shorter list.
        for (int i = 0; i < source.size() && i < copies.size(); ++i) {
            copies[i]->setEnabled(source[i]->isEnabled());
            if (source[i]->menu() && copies[i]->menu())
                sync(source[i]->menu(), copies[i]->menu());
        }
    };
    sync(&m_menu, &menu);
    CHoverButton* b = m_mapButtons[IDC_MAIN_MENU];
    // Opens just below the main-menu button.
    menu.exec(b->mapToGlobal(QPoint(0, b->height())));
}

void CLarkspireTessalyManagerDlg::PlaceToolbar(bool bPdf)
{
    for (const SToolButton& t : kTools) {
        CHoverButton* b = m_mapButtons[t.id];
        const int x = bPdf ? t.pdfX : t.epubX;
        // A hidden button (-1) is placed at 0 but not shown. Every tool button is 27 by 24 at y
        // 32; separators are 1 by 22 at y 33.
        b->setGeometry(x < 0 ? 0 : x, 32, 27, 24);
        b->setVisible(x >= 0);
    }
    for (int id : kSeparatorsAlways) {
        m_mapButtons[id]->setGeometry(SeparatorX(id, bPdf), 33, 1, 22);
        m_mapButtons[id]->show();
    }
    for (int id : kSeparatorsPdf) {
        m_mapButtons[id]->setGeometry(SeparatorX(id, bPdf), 33, 1, 22);
        // PDF-only separators are moved in both layouts but shown only for a PDF book.
        m_mapButtons[id]->setVisible(bPdf);
    }
}

void CLarkspireTessalyManagerDlg::ApplyLayout(bool bPdf, bool bLibraryBook)
{
    PlaceToolbar(bPdf);
    m_mapButtons[IDC_TB_REVIEW]->setEnabled(bLibraryBook);
    UpdateMenuState(bPdf, bLibraryBook);
    update();
}

void CLarkspireTessalyManagerDlg::UpdateMenuState(bool bPdf, bool bLibraryBook)
{
    m_mapActions[ID_WRITE_REVIEW]->setEnabled(bLibraryBook);
    // Once a book is open, the view and tool menus are always enabled; zoom, rotate, notes and the
    // PDF-only tools follow bPdf, and font/background is for EPUB only.
    SubMenu(QStringLiteral("보기    "))->menuAction()->setEnabled(true);
    SubMenu(QStringLiteral("도구    "))->menuAction()->setEnabled(true);
    SubMenu(QStringLiteral("확대/축소    "))->menuAction()->setEnabled(bPdf);
    SubMenu(QStringLiteral("회전    "))->menuAction()->setEnabled(bPdf);
    SubMenu(QStringLiteral("주석    "))->menuAction()->setEnabled(bPdf);
    for (int id : {ID_TOOL_HAND, ID_SEND_SNS, ID_TOOL_SELECT, ID_LAYOUT_FOUR})
        m_mapActions[id]->setEnabled(bPdf);
    m_mapActions[ID_FONT_BACKGROUND]->setEnabled(!bPdf);
}

// --- layout and painting ---------------------------------------------------------------------

void CLarkspireTessalyManagerDlg::LayoutControls()
{
    // The caption buttons and search box hang from the right edge. At width 1000, close sits at
    // 980, minimise at 950 and the search box at 830.
    const int cx = width(), cy = height();
    auto place = [this](int id, int x, int y, int w, int h) {
        if (CHoverButton* b = Button(id))
            b->setGeometry(x, y, w, h);
    };
    place(IDC_MAIN_MENU, 8, 1, 57, 19);
    place(IDC_MINIMIZE, cx - 50, 6, 9, 9);
    place(IDC_RESTORE, cx - 36, 5, 12, 10);
    place(IDC_MAXIMIZE, cx - 35, 6, 9, 9);
    place(IDC_CLOSE, cx - 20, 6, 9, 9);
    place(IDC_SEARCH_BUTTON, cx - 36, 37, 17, 14);
    m_pSearchEdit->setGeometry(cx - 170, 35, 129, 18);
    m_pStatus->setGeometry(cx / 2 - 150, cy - 23, 300, 22);
    // Leaves 67 pixels at the top for the caption and tool rows and 24 at the bottom for the
    // status strip: at height 700 the frame box is 609 high. The max guards very small sizes.
    m_pFrameBox->setGeometry(1, 67, std::max(0, cx - 2), std::max(0, cy - 91));
    // With the side panel hidden, the view sits directly in the frame box and is sized here.
    if (m_bSidePanelHidden) {
        if (CViewCtrlDlg* view = View(); view && view->parentWidget() == m_pFrameBox)
            view->setGeometry(0, 0, std::max(0, cx - 2), std::max(0, cy - 91));
    }
}

QString CLarkspireTessalyManagerDlg::FitTitle(const QString& title, int cx, bool bPdf,
                                              const QFontMetrics& fm)
{
    // The room the title rule gives (x 410 or 200 to cx - 200), measured in pixels: a title of
    // narrow letters that fits is not cut for its character count.
    const int room = bPdf ? cx - 610 : cx - 400;
    if (fm.horizontalAdvance(title) <= room)
        return title;
    // The longest start that fits with "...", found by halving: the title comes from the store
    // and may be very long, and measuring every length would hold each paint for that long.
    qsizetype fits = 0;
    qsizetype tooLong = title.size();
    // fits always names a start that fits with "..." (0 standing for none), and tooLong one that
    // does not or the whole title. A 1000-character title takes about 10 measurements.
    while (tooLong - fits > 1) {
        const qsizetype n = fits + (tooLong - fits) / 2;
        if (fm.horizontalAdvance(title.left(n) + QStringLiteral("...")) <= room)
            fits = n;
        else
            tooLong = n;
    }
    // When even one character plus "..." is too wide, "..." alone is returned, even if it is wider
    // than the room.
    return fits > 0 ? title.left(fits) + QStringLiteral("...") : QStringLiteral("...");
}

QFont CLarkspireTessalyManagerDlg::TitleFont()
{
    QFont f(QStringLiteral("맑은 고딕"));
    f.setPixelSize(20);
    f.setBold(true);
    return f;
}

QString CLarkspireTessalyManagerDlg::PaintedTitle() const
{
    const CViewCtrlDlg* view = View();
    // Uses the same width, book kind and font as paintEvent, so it returns the text that is
    // painted.
    return FitTitle(m_strEbName, width(), view && view->m_bDocumentOpen && view->m_bPdfActive,
                    QFontMetrics(TitleFont()));
}

void CLarkspireTessalyManagerDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int cx = width(), cy = height();
    // A minimised window draws only its icon, centred.
    if (isMinimized()) {
        p.drawPixmap(cx / 2 - 16, cy / 2 - 16, windowIcon().pixmap(32, 32));
        return;
    }
    p.fillRect(rect(), QColor(246, 246, 246));
    // Drawn in 700-pixel pieces inside the 1-pixel frame. At cx 1602 the pieces start at 1, 701
    // and 1401 with widths 700, 700 and 200.
    auto tile = [&](int id, int y) {
        const QImage img = lks::kit::LoadBitmapResource(id);
        if (img.isNull())
            return;
        for (int x = 0; x < cx - 2; x += 700)
            p.drawImage(QPoint(1 + x, y), img,
                        QRect(0, 0, std::min(700, cx - 2 - x), img.height()));
    };
    tile(131, 1);
    tile(130, cy - 24);
    p.drawImage(cx - 180, 31, lks::kit::LoadBitmapResource(129));
    p.drawImage(QRect(cx - 113, cy - 23, 112, 22), lks::kit::LoadBitmapResource(147));
    p.setPen(QColor(0x64, 0x64, 0x64));
    p.drawRect(0, 0, cx - 1, cy - 1);
    if (!m_strEbName.isEmpty()) {
        const CViewCtrlDlg* view = View();
        const bool pdf = view && view->m_bDocumentOpen && view->m_bPdfActive;
        p.setFont(TitleFont());
        p.setPen(QColor(0x5A, 0x5A, 0x5A));
        // The PDF tool row is longer, so the title starts further right. The text box ends 200
        // pixels before the right edge.
        const int left = pdf ? 410 : 200;
        p.drawText(QRect(left, 33, std::max(0, cx - 200 - left), 35), Qt::AlignCenter,
                   FitTitle(m_strEbName, cx, pdf, p.fontMetrics()));
    }
}

QSize CLarkspireTessalyManagerDlg::DefaultWindowSize(const QRect& workArea)
{
    // Work area height 1040 gives h 936 and w (936 - 90) * 2 / 1.45 = 1166. The results never fall
    // below 600 and 800.
    const int h = std::max(600, workArea.height() * 90 / 100);
    const int w = std::max(800, int((h - 90) * 2 / 1.45));
    return {w, h};
}

QSize CLarkspireTessalyManagerDlg::StoredWindowSize(int width, int height, const QRect& workArea)
{
    // The minimum wins over the work area: a stored width of 1500 on a 700-wide area gives 800.
    const int w = std::max(800, std::min(width, workArea.width()));
    const int h = std::max(600, std::min(height, workArea.height()));
    return {w, h};
}

QPoint CLarkspireTessalyManagerDlg::CentredWindowPos(const QSize& size, const QRect& workArea)
{
    // QRect::center() lies half a pixel up and left of the true centre of an even size: a
    // window as large as the work area went one pixel off the screen with its frame.
    return {workArea.x() + workArea.width() / 2 - size.width() / 2,
            workArea.y() + workArea.height() / 2 - size.height() / 2};
}

void CLarkspireTessalyManagerDlg::ApplyWindowSize()
{
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // Without any screen a fixed 1280 by 1024 area is assumed.
    const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 1024);
    // A negative stored size means none was stored, and the default size is used.
    const QSize size = (m_nWidth < 0 || m_nHeight < 0)
                           ? DefaultWindowSize(work)
                           : StoredWindowSize(m_nWidth, m_nHeight, work);
    setMinimumSize(800, 600);
    resize(size);
    move(CentredWindowPos(size, work));
}

void CLarkspireTessalyManagerDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    LayoutControls();
    // A minimised window has no size worth keeping, and a maximised one keeps its normal size:
    // the window opens at that size next time and restore still goes back to it.
    const bool normal = !isMinimized() && !isMaximized() && !isFullScreen() && !m_bMaximized;
    // Counts only after m_bInitialised, so sizes set during start-up are not stored as the user's.
    if (m_bInitialised && normal && (width() != m_nWidth || height() != m_nHeight)) {
        m_nWidth = width();
        m_nHeight = height();
        m_timerSettings.start();
    }
    update();
}

void CLarkspireTessalyManagerDlg::OnDisplayChange(const QSize& virtualSize)
{
    // An empty size, or one equal to the recorded size, does nothing, so a change reported by
    // several screens runs once.
    if (virtualSize.isEmpty() ||
        (virtualSize.width() == m_cxVirtualScreen && virtualSize.height() == m_cyVirtualScreen))
        return;
    m_cxVirtualScreen = virtualSize.width();
    m_cyVirtualScreen = virtualSize.height();
    // A hidden window only records the new size.
    if (!isVisible())
        return;
    showMaximized();
    showMinimized();
}

void CLarkspireTessalyManagerDlg::BringToFront()
{
    raise();
    activateWindow();
    // A box the reader waits on stands in front of it, or nobody sees the question.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != this) {
        modal->raise();
        modal->activateWindow();
    }
}

void CLarkspireTessalyManagerDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Started from the library, the reader opens in front of it (the manager may be
    // maximised and still hold the focus from the double click).
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!isVisible())
                return;
            BringToFront();
            RunPendingOffer();
        },
        Qt::QueuedConnection);
}

void CLarkspireTessalyManagerDlg::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    // Follows the real state, so a maximise or restore from the window system or a double click
    // also swaps the caption buttons.
    m_bMaximized = isMaximized();
    m_mapButtons[IDC_MAXIMIZE]->setVisible(!m_bMaximized);
    m_mapButtons[IDC_RESTORE]->setVisible(m_bMaximized);
}

CTabCtrlDlg* CLarkspireTessalyManagerDlg::SidePanel()
{
    if (m_pSplitter->HasSidePanel())
        return m_pSplitter->SidePanel();
    // Built when first wanted, and filled then with what the book holds.
    CTabCtrlDlg* panel = m_pSplitter->SidePanel();
    if (CViewCtrlDlg* view = View(); view && view->m_bDocumentOpen) {
        if (view->m_bPdfActive) {
            view->FlushDeferredOutline();
            view->FillAnnotationLists();
        } else {
            // m_bLoadingContents is set for the load and then put back to its previous value, so a
            // load nested in an outer one keeps the outer flag.
            const bool loading = m_bLoadingContents;
            m_bLoadingContents = true;
            LoadContentsList();
            m_bLoadingContents = loading;
        }
    }
    return panel;
}

void CLarkspireTessalyManagerDlg::HideSidePanel(bool bHide)
{
    CViewCtrlDlg* view = View();
    if (!view)
        return;
    if (!bHide)
        SidePanel();
    // The button clicked is about to hide; its keyboard focus goes back to the book rather than
    // on along the tab order to the search box, where the page keys would become text.
    QWidget* focus = QApplication::focusWidget();
    const bool buttonHadFocus = focus == view->ShowButton() || focus == view->HideButton();
    // Hiding takes the view out of the splitter and puts it straight into the frame box; showing
    // attaches it to the splitter again.
    if (bHide) {
        view->setParent(m_pFrameBox);
        view->setGeometry(m_pFrameBox->rect());
        view->show();
        m_pSplitter->hide();
        view->HideButton()->hide();
        view->ShowButton()->show();
    } else {
        // Before the book is paged the control keeps its place by itself: asking for the page
        // number would keep the window waiting for the paging.
        if (view->m_bDocumentOpen && !view->m_bPdfActive && view->EpubCtrl()->IsPaginated()) {
            // The page is remembered for after the reattach, and the page-event flag is cleared so
            // the next page event can be recognised.
            view->m_nRestorePage = view->GetCurrentPage();
            view->m_bRestorePending = true;
            view->m_bPageEventSeen = false;
        }
        m_pSplitter->AttachPane(view, false);
        view->ShowButton()->hide();
        view->HideButton()->show();
        m_pSplitter->setGeometry(m_pFrameBox->rect());
        m_pSplitter->show();
    }
    if (buttonHadFocus)
        view->setFocus(Qt::OtherFocusReason);
    // LayoutControls reads this to decide whether it sizes the view itself.
    m_bSidePanelHidden = bHide;
}

void CLarkspireTessalyManagerDlg::SetStatusText(const QString& text)
{
    m_pStatus->SetText(text);
}

QString CLarkspireTessalyManagerDlg::StatusText() const
{
    return m_pStatus->GetText();
}

void CLarkspireTessalyManagerDlg::LoadBookmarkList()
{
    CViewCtrlDlg* view = View();
    CTabCtrlDlg* panel = CTabCtrlDlg::Instance();
    if (!view || !panel)
        return;
    lks::epub::CEpubCtrl* epub = view->EpubCtrl();
    CTransparentListBox* list = panel->Bookmarks()->List();
    list->ResetItems(false);
    const int count = epub->GetBookmarkCount();
    for (int i = 0; i < count; ++i) {
        QString text;
        quint8 spine = 0;
        int offset = 0, page = 0;
        // Only entries read with result 0 are listed; a negative page is shown as 0.
        if (epub->GetBookmark(i, &text, &spine, &offset, &page) == 0)
            panel->Bookmarks()->AddItem(text, std::max(0, page));
    }
    list->update();
}

void CLarkspireTessalyManagerDlg::LoadMemoList()
{
    CViewCtrlDlg* view = View();
    CTabCtrlDlg* panel = CTabCtrlDlg::Instance();
    if (!view || !panel)
        return;
    lks::epub::CEpubCtrl* epub = view->EpubCtrl();
    CTransparentListBox* list = panel->Memos()->List();
    // The memo-to-annotation map is cleared only when the list held rows.
    if (list->GetCount() > 0)
        view->m_mapMemoAnnot.clear();
    list->ResetItems(false);
    const int count = epub->GetMemoCount();
    for (int i = 0; i < count; ++i) {
        int memo = 0, start = 0, end = 0, page = 0, spine = 0;
        QString text;
        quint8 spineByte = 0, colour = 0;
        if (epub->GetMemo(i, &memo, &text, &spineByte, &start, &colour, &end, &page, &spine) == 0)
            panel->Memos()->AddItem(text, std::max(0, page), memo);
    }
    list->update();
}

void CLarkspireTessalyManagerDlg::LoadSearchResults()
{
    // The rows are read from the control as the list draws them: nothing is copied here.
    if (CViewCtrlDlg* view = View())
        view->SyncEpubSearchRows();
}

void CLarkspireTessalyManagerDlg::LoadContentsList()
{
    CViewCtrlDlg* view = View();
    CTabCtrlDlg* panel = CTabCtrlDlg::Instance();
    if (!view || !panel)
        return;
    LoadBookmarkList();
    LoadMemoList();
    LoadSearchResults();
    VividTree* tree = panel->Contents()->Tree();
    const bool loading = m_bLoadingContents;
    m_bLoadingContents = true;
    // The outline map is cleared only when the tree held the outline; the flag is reset once the
    // tree holds the contents instead.
    if (view->m_bOutlineInTree)
        view->m_mapOutline.clear();
    tree->clear();
    lks::epub::CEpubCtrl* epub = view->EpubCtrl();
    std::vector<SContentsEntry> entries;
    const int count = epub->GetContentsCount();
    for (int i = 0; i < count; ++i) {
        SContentsEntry e;
        if (epub->GetContentsItem(i, &e.strTitle, &e.strTarget, &e.nKind, &e.nPage, &e.nDepth) == 0)
            entries.push_back(e);
    }
    const std::vector<int> parents = ContentsParents(entries);
    std::vector<QTreeWidgetItem*> items(entries.size(), nullptr);
    for (size_t i = 0; i < entries.size(); ++i) {
        // Items are built in entry order. A negative parent index makes a top-level item, and so
        // does an index whose item is not built yet, because its slot is still nullptr.
        QTreeWidgetItem* parent = parents[i] >= 0 ? items[size_t(parents[i])] : nullptr;
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, entries[i].strTitle);
        item->setData(0, VividTree::KindRole, entries[i].nKind);
        item->setData(0, VividTree::PageRole, entries[i].nPage);
        item->setData(0, VividTree::TargetRole, entries[i].strTarget);
        items[i] = item;
    }
    tree->expandAll();
    tree->scrollToTop();
    view->m_bOutlineInTree = false;
    m_bLoadingContents = loading;
}

// --- keys and mouse --------------------------------------------------------------------------

bool CLarkspireTessalyManagerDlg::HandleKey(QKeyEvent* e)
{
    CViewCtrlDlg* view = View();
    const bool open = view && view->m_bDocumentOpen;
    QWidget* focus = QApplication::focusWidget();
    const bool inSearch = focus && m_pSearchEdit->isAncestorOf(focus);
    // The checks run in order: the system-menu key first, then Escape, which is eaten, then Enter,
    // and the page keys last.
    if (lks::kit::CSystemMenu::IsOpenKey(e)) {
        m_pSysMenu->TrackAtCaption();
        return true;
    }
    if (e->key() == Qt::Key_Escape)
        return true;
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (inSearch) {
            if (open)
                RunSearch(m_pSearchEdit->InnerEdit()->text(), false);
            return true;
        }
        // Enter is eaten only when the focus is on the window, on the main-menu button or nowhere;
        // on any other widget it passes on to that widget.
        return focus == this || focus == m_mapButtons[IDC_MAIN_MENU] || !focus;
    }
    // Text typed into an edit (a note, the search box) is text, not page keys; keys aimed at
    // the side panel's lists and tree are theirs. The panel's pages themselves use none: a click
    // on a row leaves the focus on its page, and the keys then turn the book's pages.
    const bool inEdit =
        focus && (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
                  qobject_cast<QPlainTextEdit*>(focus));
    const bool inPanelList =
        focus && m_pSplitter->LeftFrame()->isAncestorOf(focus) &&
        (qobject_cast<CTransparentListBox*>(focus) || qobject_cast<QAbstractItemView*>(focus));
    // Without an open book, no key turns a page.
    if (inSearch || inEdit || inPanelList || !open)
        return false;
    switch (e->key()) {
        case Qt::Key_Space:
        case Qt::Key_PageDown:
        case Qt::Key_Right:
        case Qt::Key_Down:
            view->NextPage();
            return true;
        case Qt::Key_PageUp:
        case Qt::Key_Left:
        case Qt::Key_Up:
            view->PrevPage();
            return true;
        case Qt::Key_Home:
            view->FirstPage();
            return true;
        case Qt::Key_End:
            view->LastPage();
            return true;
        default:
            return false;
    }
}

bool CLarkspireTessalyManagerDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Over the book, in every layout and for both kinds of book, the wheel turns pages; it
    // does not scroll the PDF view. The side panel's lists keep their own wheel.
    if (event->type() == QEvent::Wheel) {
        CViewCtrlDlg* view = View();
        auto* w = qobject_cast<QWidget*>(watched);
        // Only widgets in this window count, so boxes of their own, such as the go-to dialog, keep
        // their wheel.
        if (view && view->m_bDocumentOpen && w && (w == view || view->isAncestorOf(w)) &&
            w->window() == this) {
            wheelEvent(static_cast<QWheelEvent*>(event));
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        auto* w = qobject_cast<QWidget*>(watched);
        // Only keys for widgets in this window are handled here; other windows get theirs
        // untouched.
        if (w && w->window() == this && HandleKey(static_cast<QKeyEvent*>(event)))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CLarkspireTessalyManagerDlg::keyPressEvent(QKeyEvent* event)
{
    // Escape never reaches QDialog, whose handling would call reject.
    if (!HandleKey(event) && event->key() != Qt::Key_Escape)
        QDialog::keyPressEvent(event);
}

void CLarkspireTessalyManagerDlg::reject()
{
    // Escape never closes the reader; the close message does (closeEvent).
}

void CLarkspireTessalyManagerDlg::wheelEvent(QWheelEvent* event)
{
    CViewCtrlDlg* view = View();
    if (!view || !view->m_bDocumentOpen)
        return QDialog::wheelEvent(event);
    event->accept();
    // One page per wheel step (120); the finer steps of touch pads add up to whole steps.
    const int delta = event->angleDelta().y();
    // Deltas of 40, 40 and 40 from a touch pad add up to 120 and turn back one page; -120 turns
    // forward one. With 80 kept and -40 arriving, the rest restarts at 0 and becomes -40.
    if (delta == 0)
        return;
    if ((delta > 0) != (m_nWheelRest > 0))
        m_nWheelRest = 0;  // turned the other way: start over
    m_nWheelRest += delta;
    while (m_nWheelRest <= -120) {
        m_nWheelRest += 120;
        view->NextPage();
    }
    while (m_nWheelRest >= 120) {
        m_nWheelRest -= 120;
        view->PrevPage();
    }
}

int CLarkspireTessalyManagerDlg::BorderZone(const QPoint& pt) const
{
    // Client coordinates, border bands of 7 pixels with their edges included.
    return lks::kit::HitTestRect({0, 0, width() - 1, height() - 1}, pt.x(), pt.y(), kBorder);
}

void CLarkspireTessalyManagerDlg::mousePressEvent(QMouseEvent* event)
{
    // A right click on the caption strip opens the window menu.
    if (event->button() == Qt::RightButton && event->position().y() < kCaptionHeight &&
        BorderZone(event->position().toPoint()) == 0) {
        event->accept();
        m_pSysMenu->Track(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton || !windowHandle())
        return QDialog::mousePressEvent(event);
    const int zone = BorderZone(event->position().toPoint());
    // A left press anywhere outside the bands starts a window move, not only on the caption strip.
    if (zone == 0) {
        m_captionMove.Press(event->globalPosition().toPoint());
        return;
    }
    // A maximised window does not resize from its border.
    if (m_bMaximized)
        return;
    // The window system's resize, or the kit's tracker where the window system refuses it.
    if (!m_pResizeTracker) {
        // Created on the first border press, with limits of 800 by 600 up to 4000 by 4000.
        m_pResizeTracker = new lks::kit::CMyDlgResizeWnd(this, 7);
        m_pResizeTracker->m_limits = {800, 600, 4000, 4000};
    }
    m_pResizeTracker->Press(this, zone, event->globalPosition().toPoint());
}

void CLarkspireTessalyManagerDlg::mouseReleaseEvent(QMouseEvent* event)
{
    // Every release ends a window move.
    m_captionMove.Cancel();
    if (m_pResizeTracker && m_pResizeTracker->Release(this, event->globalPosition().toPoint()))
        return;
    QDialog::mouseReleaseEvent(event);
}

void CLarkspireTessalyManagerDlg::mouseMoveEvent(QMouseEvent* event)
{
    // A move in progress comes first, then a resize. With no button held and the window not
    // maximised, the cursor shows the band under the pointer.
    if (m_captionMove.Move(this, event->globalPosition().toPoint(), event->buttons()))
        return;
    if (m_pResizeTracker && m_pResizeTracker->Move(this, event->globalPosition().toPoint()))
        return;
    if (event->buttons() == Qt::NoButton && !m_bMaximized)
        setCursor(lks::kit::HitCursor(BorderZone(event->position().toPoint())));
    QDialog::mouseMoveEvent(event);
}

void CLarkspireTessalyManagerDlg::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Clicking the visible caption button runs the same swap and focus handling as a real click.
    m_captionMove.Cancel();
    if (m_bMaximized)
        m_mapButtons[IDC_RESTORE]->click();
    else
        m_mapButtons[IDC_MAXIMIZE]->click();
}

}  // namespace lks::reader
