#pragma once

// Resource, control, command and timer ids and the private messages of the library manager.
// The numbers are fixed: other windows and the reader rely on them.

namespace lks::viewer {

// Dialog templates.
inline constexpr int IDD_ORVEXBOOKSREADER_DIALOG = 102;
inline constexpr int IDD_LAYOUT_LEFT = 129;
inline constexpr int IDD_LAYOUT_RIGHT = 130;
inline constexpr int IDD_LAYOUT_TOP = 131;
inline constexpr int IDD_REPORT = 145;
inline constexpr int IDD_SPLITTER = 156;
inline constexpr int IDD_DRAGDROP_PICTURE = 182;
inline constexpr int IDD_SPIN = 185;
inline constexpr int IDD_RESULT = 228;
inline constexpr int IDD_SPLASH = 255;

// Icons and strings.
inline constexpr int IDR_MAINFRAME = 128;
inline constexpr int IDS_ABOUTBOX = 101;
inline constexpr int IDM_ABOUTBOX = 16;

// Controls of the main window.
inline constexpr int IDC_TOP_LAYOUT_BOX = 1000;
inline constexpr int IDC_LEFT_LAYOUT_BOX = 1001;
inline constexpr int IDC_RIGHT_LAYOUT_BOX = 1002;
inline constexpr int IDC_LAYOUT_SPLITTER_FRAME = 1003;
inline constexpr int IDC_RESIZE_TRACKER = 1012;
inline constexpr int IDC_STATIC_NOTICE = 1045;
inline constexpr int IDC_STATIC_TEXTLOGO = 1051;

// Frames of the splitter host.
inline constexpr int IDC_SPLITTER_LEFT_FRAME = 1018;
inline constexpr int IDC_SPLITTER_RIGHT_FRAME = 1019;

// Commands.
inline constexpr int ID_ADD_TO_FOLDER_FIRST = 20000;  // plus the shelf row
inline constexpr int ID_ADD_TO_FOLDER_LAST = 21000;
// Commands of the main menu that the library sends too.
inline constexpr int ID_MENU_MYBOOK_REMOVE = 32805;
inline constexpr int ID_MENU_MYBOOK_DOWNLOAD = 32806;
inline constexpr int ID_MENU_MYBOOK_DOWNLOAD_ALL = 32867;
inline constexpr int ID_MENU_REVIEW = 32816;
inline constexpr int ID_VIEW_SHELF = 32808;
inline constexpr int ID_VIEW_REPORT = 32809;
// The book menu of a tile.
inline constexpr int ID_BOOK_DOWNLOAD = 32874;
inline constexpr int ID_BOOK_REMOVE = 32875;
inline constexpr int ID_BOOK_CANCEL = 32877;
inline constexpr int ID_BOOK_REVIEW = 32879;

// Timers of the main window.
inline constexpr int TIMER_NOTICE_TICKER = 5021;
inline constexpr int TIMER_NOTICE = 5022;

// Private messages (WM_USER-based values kept for the senders).
inline constexpr int UM_MESSAGE_SELECT = 0x84D;
inline constexpr int UM_MESSAGE_UNSELECT = 0x84E;
inline constexpr int UM_MESSAGE_REFRESH = 0x84F;
inline constexpr int UM_MESSAGE_REGISTER = 0x850;
inline constexpr int UM_MESSAGE_SEARCH_FOCUS = 0x851;
inline constexpr int UM_MESSAGE_SEARCH_CHANGE = 0x852;
inline constexpr int UM_MESSAGE_SEARCH_KILLFOCUS = 0x853;
inline constexpr int UM_MESSAGE_START_REFRESH = 0x854;
inline constexpr int UM_MESSAGE_REFRESH_CONTENTS = 0x855;

// The pool of book tiles.
inline constexpr int kTilePoolSize = 200;

}  // namespace lks::viewer
