#pragma once

// The theme list box (striped, owner-painted rows with its own scroll bar) and the theme combo
// box (a theme edit, a drop button and a drop-down theme list box).
//
//   auto* list = new CThemeListBox(parent);
//   list->Create(WS_CHILD_VISIBLE_TABSTOP, {0, 0, 200, 120}, parent, 1001);
//   list->AddString("첫째");  list->SetItemData(0, 1);     // item data 0/1/other: text colour
//   connect(list, &CThemeListBox::themeCommand, ...);      // (id, LBN_SELCHANGE / LBN_DBLCLK ...)
//
//   auto* combo = new CThemeCombo(parent);
//   combo->Create(CBS_DROPDOWNLIST, {0, 0, 150, 200}, parent, 1014);  // 200: the list's height
//   combo->AddString("100%");
//   connect(combo, &CThemeCombo::themeCommand, ...);       // (id, CBN_SELCHANGE)
//
// Keyboard: arrows, Home/End and PageUp/PageDown move the selection (LBN_SELCHANGE); in a
// drop-down list Enter takes the selected row and Esc closes the list without a choice.

#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>
#include <array>
#include <vector>

#include "common/controls/ThemeToolTip.h"
#include "common/controls/WinGeom.h"

namespace lks::kit {

class CThemeButton;
class CThemeEdit;

enum : int {
    LBN_ERRSPACE = -2,
    LBN_SELCHANGE = 1,
    LBN_DBLCLK = 2,
    LBN_SELCANCEL = 3,
    LBN_SETFOCUS = 4,
    LBN_KILLFOCUS = 5,
    CBN_SELCHANGE = 1,
    IDC_LISTBOX_INNER = 1001,
    IDC_COMBO_EDIT = 1002,
    IDC_COMBO_BUTTON = 1003,
    IDC_COMBO_LIST = 1004,
    ID_COMBO_OPEN_TIMER = 1005,
};
// Combo box styles (added to the window style bits).
inline constexpr unsigned CBS_SIMPLE = 1;
inline constexpr unsigned CBS_DROPDOWN = 2;
inline constexpr unsigned CBS_DROPDOWNLIST = 3;

class CThemeListBox : public QWidget {
    Q_OBJECT
public:
    explicit CThemeListBox(QWidget* parent = nullptr, bool dropDown = false);

    bool Create(unsigned style, const WinRect& rect, QWidget* parent, int id);
    void SetCtrlName(const QString& name) { m_strName = name; }

    int AddString(const QString& text);
    int GetCount() const { return int(m_items.size()); }
    QString GetText(int index) const;
    bool SetItemData(int index, qint64 data);
    int GetCurSel() const { return m_nSelected; }
    void SetCurSel(int index);
    int GetTopIndex() const;
    void SetTopIndex(int index);

    // Geometry: the rows area, a row's rectangle (empty outside), the row at a point (-1).
    WinRect RowsArea() const;
    WinRect GetRowRect(int index) const;
    int HitTest(const QPoint& pt) const;
    bool RowsFit() const;
    void Layout();

    int m_nFontHeight = 12;
    unsigned m_nFormat = 5;
    int m_bBold = 0;
    COLORREF m_crText0;
    COLORREF m_crText1 = 0x00F6FE;
    COLORREF m_crTextOther = 0x0D0DCF;
    COLORREF m_crSelText;
    COLORREF m_crSelBack = 0xCC9933;
    COLORREF m_crEvenBack = 0xFFFFFF;
    COLORREF m_crOddBack = 0xFFE6D2;
    COLORREF m_crLine = 0xC8C8C8;
    int m_nItemHeight = 16;
    int m_nInsetLeft = 2;
    int m_nInsetRight = 2;
    int m_nBorderWidth = 1;
    COLORREF m_crLight = 0xA47B4E;
    COLORREF m_crDark = 0xC8C3C0;
    COLORREF m_crEmpty = 0xE1EAE7;
    int m_bShowScrollBar = 1;
    QString m_strName;
    std::array<int, 4> m_nAnchor{-1, -1, -1, -1};
    CThemeToolTip m_tooltip;
    const bool m_bDropDown;

signals:
    // WM_COMMAND to the owner: (control id, LBN_* code).
    void themeCommand(int id, int code);
    // A drop-down list was closed by Esc or by a click elsewhere.
    void dropDownClosed();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    struct Item {
        QString text;
        qint64 data = 0;
    };
    void UpdateScrollBar();
    void SelectByKey(int index);
    std::vector<Item> m_items;
    int m_nSelected = -1;
    int m_nWheelTop = -1;  // the last top index the wheel set (this list's own)
    QScrollBar* m_pScroll;
};

class CThemeCombo : public QWidget {
    Q_OBJECT
public:
    explicit CThemeCombo(QWidget* parent = nullptr);
    ~CThemeCombo() override;

    bool Create(unsigned style, const WinRect& rect, QWidget* parent, int id);
    void SetCtrlName(const QString& name) { m_strName = name; }
    void SetText(const QString& text);
    QString GetText() const;
    int AddString(const QString& text);
    CThemeListBox* List() const { return m_pList; }
    CThemeButton* Button() const { return m_pButton; }
    CThemeEdit* Edit() const { return m_pEdit; }
    // Where the list opens, in screen coordinates (above the combo near the screen's bottom).
    WinRect DropDownRect() const;
    static WinRect DropDownRect(const WinRect& window, int editHeight, int dropHeight,
                                int screenHeight);
    void ShowList();
    void CloseList();
    bool IsListOpen() const;

    int m_nFontHeight = 12;
    int m_bBold = 0;
    COLORREF m_crEditText = 0x000000;
    int m_nBorderWidth = 1;
    COLORREF m_crLight = 0xA47B4E;
    COLORREF m_crDark = 0xC8C3C0;
    COLORREF m_crFill = 0xFFFFFF;
    COLORREF m_crListLine = 0xC8C8C8;
    unsigned m_nListFormat = 5;
    int m_nButtonWidth = 21;
    int m_nEditHeight = 20;
    int m_nDropHeight = 49;
    QString m_strName;
    std::array<int, 4> m_nAnchor{-1, -1, -1, -1};

signals:
    // WM_COMMAND to the owner: (combo id, CBN_SELCHANGE).
    void themeCommand(int id, int code);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    bool HandleKey(QKeyEvent* e);
    void FitHeight();
    void MakeParts(unsigned style);
    void LayoutParts();
    void OnButton();
    void OnListCommand(int id, int code);
    CThemeListBox* m_pList = nullptr;
    CThemeButton* m_pButton = nullptr;
    CThemeEdit* m_pEdit = nullptr;
    QTimer m_openTimer;
};

}  // namespace lks::kit
