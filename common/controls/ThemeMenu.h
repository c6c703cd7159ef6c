#pragma once

// Theme menus: a hidden control that owns one sub-menu of a menu and paints it in its own
// top-most popup windows, one per nesting level.
//
//   auto* m = static_cast<CThemeMenu*>(dlg->CreateThemeMenu(0, "MenuFile"));
//   m->m_nProperty[TM_ITEM_BACK] = 0x373B41;          // colours straight into the block
//   button->m_pMenu = m;                               // opens below the button on a press
//   connect(m, &CThemeMenu::themeCommand, ...);       // the chosen command id
//
// Item ids: 0 is a separator, -1 opens a sub-menu, anything else is a command.

#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <array>
#include <vector>

#include "common/controls/ThemeButton.h"
#include "common/controls/WinGeom.h"

namespace lks::kit {

// Indexes of the property block.
enum ThemeMenuProp : int {
    TM_ITEM_BACK = 0,
    TM_HOVER_BACK,
    TM_PRESSED_BACK,
    TM_TEXT,
    TM_GRAY_TEXT,
    TM_CLIENT_BACK,
    TM_BORDER_LIGHT,
    TM_BORDER_DARK,
    TM_SEP_UPPER,
    TM_SEP_LOWER,
    TM_ROW_HEIGHT,
    TM_CHECK_WIDTH,
    TM_ARROW_WIDTH,
    TM_SEP_HEIGHT,
    TM_GAP,
    TM_BORDER_WIDTH,
    TM_PROPERTY_COUNT
};

enum : int {
    ID_THEMEMENU_FOCUS_TIMER = 1136,
    ID_BASEMENU_SUBMENU_TIMER = 1137,
    IDC_BASEMENU_FIRST = 5760,
};

// One item of a theme menu's menu.
struct SThemeMenuItem {
    int id = 0;
    QString text;
    bool grayed = false;
    bool checked = false;
    std::vector<SThemeMenuItem> sub;  // id -1
};

// Copies a QMenu: separators become id 0, sub-menus id -1, commands their action's data (int).
SThemeMenuItem MenuFromQMenu(const QMenu* menu);

class CThemeMenu;

// One popup level of a theme menu.
class CBaseMenu : public QWidget {
    Q_OBJECT
public:
    explicit CBaseMenu(CThemeMenu* owner);
    ~CBaseMenu() override;

    QSize CalcSize() const;
    int MeasureTextWidth() const;
    // Width of one text by the measuring rule: a double-byte character counts font height + 3,
    // any other its glyph width; every character adds 2.
    static int MeasureText(const QString& text, int fontHeight);
    WinRect GetItemRect(int pos) const;
    int HitTest(int x, int y) const;
    const SThemeMenuItem* ShownMenu() const;
    void FitToContent();

    std::array<int, TM_PROPERTY_COUNT> m_nProperty{};
    int m_nFontHeight = 12;
    int m_nHover = -1;
    int m_nPressed = -1;
    int m_nPending = -1;
    int m_nLevel = 0;
    CThemeMenu* m_pOwner;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void OpenSubMenu();
    void OnItemClick(int pos);
    QTimer m_subTimer;
};

class CThemeMenu : public QWidget, public CPopupTarget {
    Q_OBJECT
public:
    explicit CThemeMenu(QWidget* parent = nullptr);
    ~CThemeMenu() override;

    bool Create(unsigned style, const WinRect& rect, QWidget* parent, int id);
    void ResetProperties();
    void Attach(const SThemeMenuItem& menu) { m_menu = menu; }
    void Attach(const QMenu* menu) { m_menu = MenuFromQMenu(menu); }
    const SThemeMenuItem& Menu() const { return m_menu; }
    SThemeMenuItem& Menu() { return m_menu; }
    void SetSubMenuIndex(int index) { m_nSubMenu = qint16(index); }
    int SubMenuIndex() const { return m_nSubMenu; }
    void SetCtrlName(const QString& name) { m_strName = name; }

    // Opens level 0 at a point relative to the top-left corner of the parent's window.
    void PopupAt(int x, int y);
    void PopupAt(QWidget* parent, const QPoint& pt) override;
    void ShowPopup(int level, int x, int y);  // screen point
    void OpenSubPopup(int level, int x, int y);
    void CloseAllPopups();
    CBaseMenu* Popup(int level) const;
    const SThemeMenuItem* GetLevelMenu(int level) const;

    struct ST_MENU_ITEM_PROPERTY {
        int first = 0;
        int last = 0;
        int kind = 0;  // 1 check item, 2 radio group
    };
    int FindItemProperty(int id) const;
    void ToggleItemCheck(int id);

    std::array<int, TM_PROPERTY_COUNT> m_nProperty{};
    int m_nFontHeight = 12;
    int m_nFocusLevel = -1;
    int m_nAlpha = 255;
    QString m_strName;
    std::array<int, 4> m_nAnchor{-1, -1, -1, -1};
    std::vector<ST_MENU_ITEM_PROPERTY> m_itemProps;

signals:
    // WM_COMMAND(id, 0) to the window that holds the theme menu.
    void themeCommand(int id);

private:
    friend class CBaseMenu;
    void OnPopupFocus(int level, bool in);
    void OnFocusTimer();
    bool eventFilter(QObject* o, QEvent* e) override;
    bool IsOwnPopup(const QObject* o) const;
    void DeliverCommand(int id);

    qint16 m_nSubMenu = 0;
    SThemeMenuItem m_menu;
    std::array<QPointer<CBaseMenu>, 10> m_popups{};
    QTimer m_focusTimer;
    bool m_bFiltering = false;
    bool m_bOutsidePress = false;  // a press on another window: the focus is leaving
};

}  // namespace lks::kit
