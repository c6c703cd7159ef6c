/*
 * Builds the top bar from one static table of four menus. The table feeds two things: a QMenu tree
 * through LoadMenuResource, and the template's push buttons, whose captions are the menu titles.
 * Each template button is then replaced by a theme button that owns the theme menu of the same
 * index. Menu commands and the two view buttons are all passed on through the command signal. The
 * bar is built hidden, and MenuButton and Menu give bounds-checked access to the buttons and menus
 * by index.
 */
#include "viewer/windows/LayoutTopDlg.h"

#include <QComboBox>

#include "common/controls/KitResources.h"
#include "common/controls/ThemeFace.h"
#include "viewer/windows/ShapedWindow.h"

using namespace lks::kit;

namespace {

// One menu entry; an id of 0 marks a separator, whose text is null and never read.
struct STopItem {
    int id;  // 0: separator
    const char* text;
};
// Items are kept in the order they are added to the sub-menu.
struct STopMenu {
    const char* title;
    std::vector<STopItem> items;
};

// Sub-menus 0 to 3 of menu 132.
const std::vector<STopMenu>& TopMenus()
{
    // Built once on the first call and shared by LoadMenuResource and the constructor, so a menu's
    // position in this vector is the index n used for its sub-menu, button and control id.
    static const std::vector<STopMenu> menus = {
        {"내책장",
         {{32805, "선택된 책 삭제"},
          {32806, "선택된 책 다운로드"},
          {32867, "책 전체 다운로드"},
          {32880, "서재 목록 업데이트"},
          {0, nullptr},
          {32824, "새 책장"},
          {32825, "책장 이름 바꾸기"},
          {32826, "책장 삭제"}}},
        {"보기",
         {{32808, "책장형으로 보기"},
          {32809, "목록형으로 보기"},
          {0, nullptr},
          {32810, "최근 읽은 순서"},
          {32900, "최근 구매 순서"},
          {32812, "제목"},
          {32901, "저자"}}},
        {"스토어",
         {{32814, "공지사항"},
          {32815, "store 바로가기"},
          {32881, "My eBook 바로가기"},
          {32816, "선택된 책 리뷰쓰기"}}},
        {"설정",
         {{32820, "PC로 동기화"},
          {32821, "서버로 동기화"},
          {0, nullptr},
          {32822, "업데이트"},
          {32823, "텍스트 로고 설정"},
          {0, nullptr},
          {32827, "등록해지"}}},
    };
    return menus;
}

}  // namespace

void CLayoutTopDlg::LoadMenuResource(QMenu* into)
{
    // Each entry's id is stored as the action's data so a handler can read the command number back
    // from the triggered action.
    for (const STopMenu& topMenu : TopMenus()) {
        QMenu* sub = into->addMenu(QString::fromUtf8(topMenu.title));
        for (const STopItem& item : topMenu.items) {
            if (item.id == 0)
                sub->addSeparator();
            else
                sub->addAction(QString::fromUtf8(item.text))->setData(item.id);
        }
    }
}

CLayoutTopDlg::CLayoutTopDlg(QWidget* parent) : CThemeDialog(IDD, parent)
{
    // A frameless tool window; its outline and background come from bitmap resource 140 below.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    m_nBackKind = 2;
    m_nBitmapMode = BMP_ALIGNED;
    m_nAlignFlags = 0;
    m_bmpBack = lks::viewer::ShapeWindowFromResource(this, 140);

    // Colour slots of the theme menus: item area, hover, pressed, text, greyed text, client
    // area, light and dark border, upper and lower separator line.
    const int colours[] = {0x373B41, 0x444444, 0x5A5A5A, 0xFFFFFF, 0x686A6D,
                           0x373B41, 0x686A6D, 0x21282E, 0x13181B, 0x9B9DA0};
    // The template's push buttons, replaced by theme buttons below ("Btn0" to "Btn5").
    {
        std::vector<ST_TEMPLATE_CTRL> controls;
        int i = 0;
        for (const STopMenu& topMenu : TopMenus()) {
            // The first button is 150 wide at the left; the others are 50 wide and packed from x
            // 60. For example, i = 1 gives 60..110, i = 2 gives 110..160 and i = 3 gives 160..210,
            // all at y 2..22.
            const WinRect r = i == 0 ? WinRect{10, 7, 160, 37}
                                     : WinRect{60 + 50 * (i - 1), 2, 110 + 50 * (i - 1), 22};
            // Ids run from IDC_MENU_FIRST by table position, 1003 to 1006 for the four menus.
            controls.push_back({IDC_MENU_FIRST + i, QStringLiteral("Button"),
                                WS_CHILD_VISIBLE_TABSTOP, r, QString::fromUtf8(topMenu.title), {}});
            ++i;
        }
        // The two view buttons are 26 pixels wide and sit side by side, 490..516 and 516..542.
        controls.push_back({IDC_VIEW_REPORT, QStringLiteral("Button"), WS_CHILD_VISIBLE_TABSTOP,
                            WinRect{490, 12, 516, 38}, QStringLiteral(" "), {}});
        controls.push_back({IDC_VIEW_SHELF, QStringLiteral("Button"), WS_CHILD_VISIBLE_TABSTOP,
                            WinRect{516, 12, 542, 38}, QStringLiteral(" "), {}});
        // Must run before the loop below, which asks CreateThemeControl for controls by these same
        // ids.
        BuildFromTemplate(controls);
    }
    const int menuCount = int(TopMenus().size());
    for (int n = 0; n < menuCount; ++n) {
        auto* menu = static_cast<CThemeMenu*>(CreateThemeMenu(n, QString()));
        // An empty theme menu gets the whole menu tree and then selects its own sub-menu n, so
        // menu n shows the items of table entry n.
        if (menu->Menu().sub.empty()) {
            // Before the main window lends the kit its resources, the bar has its own copy.
            QMenu source;
            LoadMenuResource(&source);
            menu->Attach(&source);
            menu->SetSubMenuIndex(n);
        }
        // The ten slots are filled in the order of the colours array described above.
        for (int slot = 0; slot < 10; ++slot) menu->m_nProperty[size_t(slot)] = colours[slot];
        // Signal-to-signal: every theme menu command leaves the bar as command(id).
        connect(menu, &CThemeMenu::themeCommand, this, &CLayoutTopDlg::command);
        m_menus.push_back(menu);

        auto* button =
            static_cast<CThemeButton*>(CreateThemeControl(IDC_MENU_FIRST + n, {}, nullptr));
        button->m_crText = {0xC0C0C0, 0x2FBAF4, 0x2FBAF4, 0xC0C0C0};
        button->m_pMenu = menu;
        // Only the first is placed where it can be seen; the others wait hidden.
        button->setVisible(n == 0);
        m_buttons.push_back(button);
    }
    // Both view buttons are three-frame bitmap faces. Their clicks emit 32809 and 32808, the ids
    // of the first two items of the second menu, so the button and the menu item give the same
    // command.
    auto view = [this](int id, int bitmap) {
        auto* b = static_cast<CThemeButton*>(CreateThemeControl(id, {}, nullptr));
        b->m_nFaceKind = FACE_BITMAP;
        b->m_nFrameCount = 3;
        b->SetBitmap(bitmap);
        connect(b, &QAbstractButton::clicked, this,
                [this, id] { emit command(id == IDC_VIEW_REPORT ? 32809 : 32808); });
        return b;
    };
    m_pReport = view(IDC_VIEW_REPORT, 144);
    m_pShelf = view(IDC_VIEW_SHELF, 143);
    m_pCombo = new QComboBox(this);
    SetCtrlId(m_pCombo, IDC_SORT_COMBO);
    // Four fixed sort choices; which one is picked is read by others through SortCombo.
    m_pCombo->addItems({QStringLiteral("Recent"), QStringLiteral("Download"),
                        QStringLiteral("Title"), QStringLiteral("Category")});
    m_pCombo->setGeometry(305, 15, 140, 30);
    hide();
}

CLayoutTopDlg::~CLayoutTopDlg() = default;

// An out-of-range n, negative or past the last button, gives nullptr rather than failing.
CThemeButton* CLayoutTopDlg::MenuButton(int n) const
{
    return n >= 0 && n < int(m_buttons.size()) ? m_buttons[size_t(n)] : nullptr;
}

CThemeMenu* CLayoutTopDlg::Menu(int n) const
{
    return n >= 0 && n < int(m_menus.size()) ? m_menus[size_t(n)] : nullptr;
}

