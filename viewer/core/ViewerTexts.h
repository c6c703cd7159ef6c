#pragma once

// Fixed texts of the library manager that more than one place uses.

namespace lks::viewer {

inline constexpr const char* kMainTitle = "tessaly PC";
inline constexpr const char* kTextAlreadyRunning = "프로그램이 이미 실행 중 입니다.";
inline constexpr const char* kTextFirstRun =
    "국내 최다 eBook 신간/베스트셀러! TessalyPC뷰어 설치를 감사드립니다.";
// A data folder that cannot be made or written, with its path after the line break.
inline constexpr const char* kTextDataFolderUnusable = "데이터 폴더를 사용할 수 없습니다.\n%1";
inline constexpr const char* kTextNoNetwork =
    "네트워크에 연결되어 있지 않습니다.\n인터넷 환경을 확인하시고 다시 실행하여 주십시오.\n"
    "최초 실행하는 경우에는 네트워크에 연결되어 있어야만 합니다.";

// Name of the single-instance mutex: "[%s_%s_%s]" of program, maker and version, then a fixed
// suffix that keeps it apart from other programs' names.
inline constexpr const char* kInstanceMutexName =
    "[Larkspire PC Viewer_OrvexSoftware_v1.0.0]7kQ#rV2m!xT9wL4p@Zc8N$bF3hJ6dS&y";

// Data folder below the common application-data folder, and its sub-folders and files.
inline constexpr const char* kDataFolderName = "Larkspire Tessaly PC Viewer";
inline constexpr const char* kLocalSettingsName = "Localsettings.xml";
inline constexpr const char* kOptionName = "Option.xml";
inline constexpr const char* kInterfaceName = "Interface.xml";

}  // namespace lks::viewer
