/*
 * Named integer constants for the reader's caption and tool bar controls, book view controls, menu
 * commands and the two panel delete messages. They are inline constexpr, so every file that
 * includes the header shares one definition. The numbers are neither contiguous nor in declaration
 * order, so code should compare against the names and not assume ranges or offsets between them.
 */
#pragma once

// Control, command and resource numbers of the reader. The side panel, go-to-page and sharing
// code use the same numbers.

namespace lks::reader {

// Caption buttons.
inline constexpr int IDC_MAIN_MENU = 1004;
// The four window buttons take 1000 to 1003; the main menu button above them is declared first but
// numbered after them, at 1004.
inline constexpr int IDC_MINIMIZE = 1000;
inline constexpr int IDC_RESTORE = 1001;
inline constexpr int IDC_MAXIMIZE = 1002;
inline constexpr int IDC_CLOSE = 1003;

// Tool bar buttons.
inline constexpr int IDC_TB_LIBRARY = 1006;
inline constexpr int IDC_TB_REVIEW = 1007;
inline constexpr int IDC_TB_BOOKMARK = 1008;
inline constexpr int IDC_TB_HAND = 1009;
inline constexpr int IDC_TB_SNS = 1010;
inline constexpr int IDC_TB_NEXT_LAYOUT = 1011;
inline constexpr int IDC_TB_FONT = 1012;
inline constexpr int IDC_TB_NOTE = 1013;
inline constexpr int IDC_TB_HIGHLIGHT = 1014;
// Underline sits at 1114, outside the 1006 to 1014 run of the other tool bar buttons, and the
// zoom, go-to and fit buttons after it step unevenly from 1121 to 1143.
inline constexpr int IDC_TB_UNDERLINE = 1114;
inline constexpr int IDC_TB_ZOOM_IN = 1121;
inline constexpr int IDC_TB_ZOOM_OUT = 1125;
inline constexpr int IDC_TB_GOTO = 1129;
inline constexpr int IDC_TB_FIT_WIDTH = 1133;
inline constexpr int IDC_TB_FIT_PAGE = 1138;
inline constexpr int IDC_TB_TEXT_SELECT = 1143;
inline constexpr int IDC_SEARCH_BUTTON = 1005;
inline constexpr int IDC_SEARCH_EDIT = 1106;
inline constexpr int IDC_STATUS = 1105;
inline constexpr int IDC_FRAME_BOX = 1110;

// Book view.
inline constexpr int IDD_VIEW = 151;
// The EPUB and PDF engine controls have separate ids, 1134 and 1136.
inline constexpr int IDC_EPUB_CTRL = 1134;
inline constexpr int IDC_PDF_CTRL = 1136;
inline constexpr int IDC_HIDE_PANEL = 1115;
inline constexpr int IDC_SHOW_PANEL = 1141;

// Menu commands.
inline constexpr int ID_OPEN_MY_FILE = 1026;
inline constexpr int ID_LIST_CONTENTS = 1027;
inline constexpr int ID_LIST_MEMO = 1028;
inline constexpr int ID_LIST_BOOKMARK = 1029;
inline constexpr int ID_EXIT = 1030;
inline constexpr int ID_FIRST_PAGE = 1031;
inline constexpr int ID_PREV_PAGE = 1032;
inline constexpr int ID_NEXT_PAGE = 1033;
inline constexpr int ID_LAST_PAGE = 1034;
inline constexpr int ID_GOTO_PAGE = 1035;
inline constexpr int ID_ZOOM_IN = 1037;
inline constexpr int ID_ZOOM_OUT = 1038;
inline constexpr int ID_ROTATE_CW = 1040;
inline constexpr int ID_ROTATE_CCW = 1041;
inline constexpr int ID_LAYOUT_ONE = 1042;
inline constexpr int ID_LAYOUT_TWO = 1043;
inline constexpr int ID_LAYOUT_FOUR = 1044;
inline constexpr int ID_TOOL_HAND = 1045;
inline constexpr int ID_SEND_SNS = 1046;
inline constexpr int ID_TOOL_SELECT = 1047;
inline constexpr int ID_TOOL_NOTE = 1048;
inline constexpr int ID_TOOL_HIGHLIGHT = 1049;
inline constexpr int ID_TOOL_UNDERLINE = 1050;
inline constexpr int ID_BOOKMARK_TOGGLE = 1051;
// 1053 follows 1051 directly; no name in this header takes 1052.
inline constexpr int ID_BOOKMARK_LIST = 1053;
inline constexpr int ID_SEARCH_FOCUS = 1054;
inline constexpr int ID_FONT_BACKGROUND = 1055;
inline constexpr int ID_SHOW_LIBRARY = 1058;
inline constexpr int ID_WRITE_REVIEW = 1059;
inline constexpr int ID_FIT_PAGE = 1061;
inline constexpr int ID_FIT_WIDTH = 1062;
inline constexpr int ID_ABOUT = 1063;
inline constexpr int IDM_ABOUTBOX = 16;  // the window menu's about item
inline constexpr int ID_USER_GUIDE = 1064;

// Side panel pages: the memo and bookmark pages ask the view to delete row n.
inline constexpr int UM_DELETE_MEMO = 4325;
// The two delete messages are consecutive, 4325 and 4326, and lie well apart from the control and
// command numbers above.
inline constexpr int UM_DELETE_BOOKMARK = 4326;

}  // namespace lks::reader
