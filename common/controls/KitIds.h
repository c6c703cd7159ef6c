#pragma once

// Numbers shared by the skinned control kit and its owners: control ids, notification codes,
// colours and limits. Kit messages are Qt signals; the numbers stay for logs and owners that
// dispatch on them.

#include <cstdint>

namespace lks::kit {

using COLORREF = std::uint32_t;

inline constexpr COLORREF kKeyColor = 0xFF00FF;      // transparent pixels of skin bitmaps
inline constexpr COLORREF kShapeOutside = 0x0000FF;  // pure red: outside a shaped window
inline constexpr COLORREF kGrayText = 0x6D6D6D;      // the system's disabled-text grey

// User messages of the kit (WM_USER = 0x400).
enum : int {
    WM_USER_BASE = 0x400,
    WM_THEMEDLG_OK = 0x465,
    WM_THEMEDLG_CANCEL = 0x466,
    WM_THEMEBTN_MOUSEMOVE = 0x46C,
    WM_THEMEBTN_LBUTTONDOWN = 0x46D,
    WM_THEMEBTN_LBUTTONUP = 0x46E,
    WM_THEMEBTN_LBUTTONDBLCLK = 0x46F,
    WM_THEMERADIO_UNCHECK = 0x500,
};

// Library manager messages the kit raises through its hooks.
enum : int {
    UM_MESSAGE_SEARCH_FOCUS = 0x851,
    UM_MESSAGE_SEARCH_CHANGE = 0x852,
    UM_MESSAGE_SEARCH_KILLFOCUS = 0x853,
};

// Edit notification codes (high word of WM_COMMAND).
enum : int {
    EN_SETFOCUS = 0x100,
    EN_KILLFOCUS = 0x200,
    EN_CHANGE = 0x300,
    EN_UPDATE = 0x400,
    EN_ERRSPACE = 0x500,
    EN_MAXTEXT = 0x501,
    EN_HSCROLL = 0x601,
    EN_VSCROLL = 0x602,
};

// End-label-edit codes of the in-place edit.
enum : int { LVN_ENDLABELEDITA = -106, LVN_ENDLABELEDITW = -176 };

// Control and timer ids.
enum : int {
    IDC_INNER_EDIT = 1002,
    IDC_DLG_RESIZE_TRACKER = 1012,
    ID_THEMEDLG_LAYOUT_TIMER = 1127,
    IDC_SEARCH_COMMAND = 1026,
    IDC_SEARCH_CLEAR_COMMAND = 1032,
};

// Resource numbers the kit itself loads.
enum : int {
    IDB_RADIO_MARK = 181,
    IDR_THEME_MENU = 132,
};

// Button styles (template styles of "Button" and "Static" controls).
enum : std::uint32_t {
    BS_CHECKBOX = 2,
    BS_AUTOCHECKBOX = 3,
    BS_RADIOBUTTON = 4,
    BS_3STATE = 5,
    BS_GROUPBOX = 7,
    BS_AUTORADIOBUTTON = 9,
    BS_OWNERDRAW = 11,
    BS_PUSHLIKE = 0x1000,
    SS_BLACKFRAME = 7,
    SS_ENHMETAFILE = 15,
    ES_CENTER = 0x1,
    ES_RIGHT = 0x2,
    ES_UPPERCASE = 0x8,
    ES_LOWERCASE = 0x10,
    ES_PASSWORD = 0x20,
    ES_READONLY = 0x800,
    ES_NUMBER = 0x2000,
    WS_CHILD_VISIBLE_TABSTOP = 0x50010000,
    WS_CHILD_TABSTOP_HIDDEN = 0x40010000,
    WS_BORDER_LIST = 0x50810000,
    WS_VISIBLE = 0x10000000,
};

// DrawText flags understood by the kit's text drawing.
enum : unsigned {
    DT_LEFT = 0x0,
    DT_CENTER = 0x1,
    DT_RIGHT = 0x2,
    DT_VCENTER = 0x4,
    DT_BOTTOM = 0x8,
    DT_SINGLELINE = 0x20,
    DT_END_ELLIPSIS = 0x8000,
};

// Busy indicator messages (WM_USER + n).
enum : int {
    UM_BUSY_BLOCKS = 0x401,
    UM_BUSY_POS,
    UM_BUSY_GAP,
    UM_BUSY_INTERVAL,
    UM_BUSY_RANGE,
    UM_BUSY_MODE,
    UM_BUSY_START,
    UM_BUSY_STOP,
    UM_BUSY_STEP,
    UM_BUSY_MOTION,
    UM_BUSY_SPAN_KIND,
    UM_BUSY_SPAN,
    UM_BUSY_BKCOLOR,
    UM_BUSY_FILLCOLOR,
    UM_BUSY_EDGECOLOR,
    UM_BUSY_HIFILLCOLOR,
    UM_BUSY_HIEDGECOLOR,
    UM_BUSY_RECALC,
    UM_BUSY_RESTART,
    UM_BUSY_SYSCOLOR,
};

// Theme control type codes chosen by the theme dialog.
enum ThemeCtrlType : int {
    THEME_NONE = 0,
    THEME_STATIC = 1,
    THEME_GROUP = 2,
    THEME_BUTTON = 3,
    THEME_CHECK = 4,
    THEME_RADIO = 5,
    THEME_EDIT = 6,
    THEME_LISTBOX = 7,
    THEME_COMBO = 8,
    THEME_PROGRESS = 9,
    THEME_LISTCTRL = 10,
    THEME_SLIDER = 11,
    THEME_MENU = 12,
    THEME_PICTURE = 13,
};

// Texts.
inline constexpr const char* kCaption = "tessaly PC";
inline constexpr const char* kSearchCue = "내 서재 검색";
inline constexpr const char* kNewShelfName = "새 책장";
inline constexpr const char* kFontMalgun = "맑은 고딕";
inline constexpr const char* kFontDotum = "돋움";

// Largest picture file the picture loader reads.
inline constexpr std::int64_t kMaxPictureBytes = 20 * 1024 * 1024;

}  // namespace lks::kit
