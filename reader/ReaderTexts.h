/*
 * Narrow string constants for the reader's window captions and the Korean messages its dialogs
 * show, covering launch checks, last-page sync with the server and book-opening errors. They are
 * plain char literals, so turning one into a QString needs a conversion that matches the encoding
 * the source file is saved in.
 */
#pragma once

// The reader's own texts.

namespace lks::reader {

// Caption and manager title hold the same text but are separate constants; changing one leaves the
// other as it is.
inline constexpr const char* kCaption = "tessaly PC";
inline constexpr const char* kManagerTitle = "tessaly PC";
inline constexpr const char* kManagerProgram = "Larkspire PC Viewer";
inline constexpr const char* kTextOnlyFromLibrary = "내서재 프로그램을 통해서만 실행이 가능합니다.";
inline constexpr const char* kTextRegisterFirst =
    "내서재 프로그램을 실행하여 단말기 등록을 한 후 다시 실행하십시오.";
inline constexpr const char* kTextFilesMissing =
    "프로그램 실행에 필요한 파일이 파일이 없습니다.\n다시 프로그램을 설치해 주십시오.";
// The five-second figure in this text and in the save timeout below is part of the wording only;
// nothing here ties it to a timer.
inline constexpr const char* kTextLastPageTimeout =
    "서버로부터 마지막으로 읽은 페이지 정보를 가져올 수 없습니다.(시간초과:5초)";
inline constexpr const char* kTextLastPageFailed =
    "서버로부터 마지막으로 읽은 페이지 정보를 불러올 수 없습니다.";
inline constexpr const char* kTextGoToLastPage =
    "다른 기기에서 마지막으로 읽은 페이지로 이동하시겠습니까?";
inline constexpr const char* kTextCannotCompute =
    "서버로부터 받은 데이터를 분석할 수 없습니다.\n마지막으로 읽은 페이지를 계산할 수 없습니다.";
inline constexpr const char* kTextSaveTimeout =
    "서버로 마지막으로 읽은 페이지 정보를 보내는 시간을 초과하였습니다.(시간초과:5초)";
inline constexpr const char* kTextSaveFailed =
    "서버로 마지막으로 읽은 페이지 정보를 저장할 수 없습니다.";
inline constexpr const char* kTextNoSelection = "선택된 텍스트가 없습니다.";
inline constexpr const char* kTextNoFontInFour = "4페이지 보기에서는 폰트 설정을 할 수 없습니다.";
inline constexpr const char* kTextFileInUse = "이미 다른 창에서 보고 있는 파일입니다.";
inline constexpr const char* kSearchCue = "본문 검색";
inline constexpr const char* kTextNoBrowser =
    "웹 브라우저를 실행할 수 없습니다.\n기본 웹 브라우저 설정을 확인해 주세요.";
inline constexpr const char* kTextCannotOpenBook =
    "책을 열 수 없습니다.\n파일이 손상되었거나 끝까지 받아지지 않았습니다.";
// The same message as above plus a line telling the reader to download the book again from the
// library; the damaged-part pair below is split the same way.
inline constexpr const char* kTextCannotOpenLibraryBook =
    "책을 열 수 없습니다.\n파일이 손상되었거나 끝까지 받아지지 않았습니다.\n내서재에서 책을 "
    "다시 다운로드하면 열 수 있습니다.";
inline constexpr const char* kTextCannotOpenLocked =
    "책을 열 수 없습니다.\n암호로 보호된 파일입니다.";
inline constexpr const char* kTextBookPartDamaged =
    "책의 일부가 손상되어 보이지 않는 페이지가 있습니다.";
inline constexpr const char* kTextBookPartDamagedLibrary =
    "책의 일부가 손상되어 보이지 않는 페이지가 있습니다.\n내서재에서 책을 다시 다운로드해 "
    "주십시오.";

}  // namespace lks::reader
