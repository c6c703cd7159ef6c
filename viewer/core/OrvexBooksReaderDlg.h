#pragma once

#include <QByteArray>
#include <QDialog>
#include <QRect>
#include <QString>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>

#include "common/controls/DlgResizeWnd.h"
#include "common/store/LocalFiles.h"
#include "viewer/core/DownloadInfo.h"

class QCloseEvent;
class QEventLoop;
class QKeyEvent;

class CThumbnailView;
class QMenu;
namespace lks::kit {
class CHoverButton;
class CThemeStatic;
class CKitHooks;
class CMyDlgResizeWnd;
class CSkinEdit;
class CSystemMenu;
class CThemeStatic;
}  // namespace lks::kit
namespace lks::net {
class CHttpForm;
}
namespace lks::viewer {
struct SContentsReply;
class CBookActions;
class CNoticeBoard;
class CShelfListView;
class CShelves;
class CMainDlgBookshelfHost;
class CMainDlgLibraryHost;
}  // namespace lks::viewer
namespace lks::platform {
class CWindowEndpoint;
}

namespace lks::viewer {
// Where the waiting window goes: centred on the owner's client area (ownerWindow: the owner's
// window rectangle on screen, client: its client size).
QRect SpinWindowRect(const QRect& ownerWindow, const QSize& client);
}  // namespace lks::viewer

// The library manager's main window, and the owner of the program's state: local settings,
// options, interface and result-code tables, data folders, device id and sign-in flags.
// Worker threads read and write these members; they reach the window itself through the bridge.
class COrvexBooksReaderDlg : public QDialog {
    Q_OBJECT
public:
    enum { IDD = 102 };

    explicit COrvexBooksReaderDlg(QWidget* parent = nullptr);
    ~COrvexBooksReaderDlg() override;

    // Runs the window: start-up, then until it ends. Returns its end code (IDOK/IDCANCEL).
    int DoModal();
    // Start-up; false when the program cannot run (the window has then ended itself).
    bool OnInitDialog();
    // Ends the run of the window with code.
    void EndDialog(int nResult);
    bool IsEnded() const { return m_bEnded; }

    // Normal close path (exit command, window-directory close, SIGTERM).
    void OnClose();

    // The library is on screen for the first time: the window leaves its hidden state.
    void ShowMainWindowFirstTime();

    // One step line of the daily log.
    void WriteLog(const QString& strStep) const;

    // Registry, data folders, local settings and options (files of the data folder).
    void ReadInstallDir();
    // False when a folder of the data folder cannot be made or written: *pUnusable names it.
    bool CreateDataFolder(QString* pUnusable = nullptr);
    bool ReadWriteLog();
    void InitLocalXmlList();
    int GetLocalInfoXML(const QString& strPath);
    void SetLocalInfoXML();
    int GetUserOptionParseXML(const QString& strPath);
    // The text logo and the sort order: a file that cannot be written is said (false).
    bool SetUserOptionXML();
    bool DeleteFolder(const QString& strPath, bool bRemoveSelf);
    // Per-user folders and paths of the signed-in user; false for a user id that cannot name
    // a folder (nothing is made then), or a folder that cannot be made or written (*pUnusable
    // names it then).
    bool CreateUserFolder(QString* pUnusable = nullptr);

    // Interface table, result codes and the account's replies.
    void InitInterfaceXmlList();
    void GetInterfaceParseXML(const QString& strPath);
    void InitErrorCode();
    bool GetDeviceInfoParseXML(const QByteArray& reply, bool* pbUnregistered);
    bool GetUnRegisterParseXML(QWidget* pOwner, const QByteArray& reply, bool* pbUnregistered);
    QString GetErrorText(const QString& strCode) const;

    // Sign-in, purchase list and sign-out.
    // The local settings, interface and option maps are read and written by the GUI thread and
    // by workers: these accessors take m_csMaps.
    QString LocalInfo(const QString& strKey) const;
    void SetLocalInfo(const QString& strKey, const QString& strValue);
    QString InterfaceAddress(const QString& strCode) const;
    QString UserOption(const QString& strKey) const;
    void SetUserOption(const QString& strKey, const QString& strValue);
    // The table's address for strCode with "&puid=...&memberNo=...", values encoded.
    QString MemberRequestUrl(const QString& strCode) const;
    QString ContentsXmlPath() const;
    bool LoadMyContents(const QString& strUrl);
    bool RefreshMyContents(const QString& strUrl);
    bool GetContentsParseXML(const QString& strPath, bool bRefresh);
    bool UseContents(lks::viewer::SContentsReply& reply, bool bRefresh);
    // The purchase list that the sign-in fetched replaces contents.xml here, once the library
    // is on screen (the sign-in thread calls it last). Nothing when none is waiting.
    void SavePendingContents();
    void OnRefresh();           // UM_MESSAGE_REFRESH
    void OnRegister();          // UM_MESSAGE_REGISTER
    void OnMenuMybookLogout();  // the sign-out command

    // Reached by the sign-in in the update check, covers, notices, shelves and panes.
    // The update check; bUser: asked by the user (messages shown). Runs on a worker.
    void IsUpdateSoftware(bool bUser);
    // Command 32822: the check, asked, on a worker; updateChecked() follows.
    void OnMenuUpdate();
    QString m_strNewVersion;
    QString m_strUpdateUrl;
    QString m_strNewInterfaceVersion;
    // An update is being installed: the manager is closing.
    std::atomic<bool> m_bUpdateEnding{false};
    bool LoadThumbnails();
    // Notices (the board draws the footer line, the recommendation and event lists).
    lks::viewer::CNoticeBoard* NoticeBoard() const { return m_pNoticeBoard; }
    lks::kit::CThemeStatic* NoticeLine() const { return m_pNoticeStatic; }
    lks::kit::CThemeStatic* TextLogoLine() const { return m_pTextLogoStatic; }
    // The screens' combined size changed (a display change): the window is maximised and then
    // minimised, once per new size. False when the size is the one last seen.
    bool OnDisplayChange(const QSize& virtualSize);
    void OnMenuNotice();  // 32814
    void OnMenuStore();   // 32815, store button 1027
    void RestartNoticeTimers();
    void StopNoticeTicker();
    void ResetEventBanner();
    void GetMyFolderXML();
    void UpdateUserFolder();
    void UpdateNewFolder();
    void ApplySortOption(const QString& strSort);
    void StartLeftPaneAnimation();
    // At once, or after delayMs (the end of a refresh).
    void StopLeftPaneAnimation(int delayMs = 0);
    void SetViewReady(bool bReady);
    void OnUpdateLibrary();
    // The whole library in the left pane and the view (the sign-in's and refresh's choice
    // when no other list was shown at the last refresh).
    void SelectWholeLibrary();
    // The list shown when the last refresh began (m_nRestoreLibrary: 1 downloaded, 2 not
    // downloaded, 3 + row a shelf) again, its search and selection cleared, laid out from its
    // top; the whole library when that shelf is gone. logStep names each step in the daily log
    // as the caller's thread calls it.
    enum class ERestoreStep { Relayout, SizeMessage, RememberList };
    void RestoreLibrarySelection(const std::function<void(ERestoreStep)>& logStep = {});

    // Shelves (myfolder.xml). The left pane draws Shelves() and calls these; each shows its own
    // message when the change is refused and returns whether it was made.
    lks::viewer::CShelves* Shelves() const { return m_pShelves; }
    bool CreateShelf(const QString& name, int* pRow = nullptr);
    bool RenameShelf(int row, const QString& name);
    // bAsk: "삭제 하시겠습니까?" first.
    bool DeleteShelf(int row, bool bAsk);
    // Commands 20000 + row ("내 책장에 추가", drops on the shelf list): the selected book onto
    // shelf row.
    void OnMenuAddToFolder(int id);
    void AddSelectedToShelf(int row);
    // A shelf change was written to myfolder.xml: the steps that follow it (bMenu: the
    // add-to-shelf menu is made again, after a shelf was made, renamed or deleted).
    void ShelvesWritten(bool bMenu);
    // The left pane's shelf list as a drop target (nullptr: none).
    void SetShelfListView(lks::viewer::CShelfListView* view) { m_pShelfListView = view; }
    lks::viewer::CShelfListView* ShelfListView() const { return m_pShelfListView; }
    // The left pane chose a list: kind 0 whole library, 1 download list (row 0 downloaded, 1 not
    // downloaded), 2 shelf list (row = shelf). Does the main window's part of the selection and
    // rebuilds the view.
    void SelectLibraryList(int kind, int row);
    // SelectLibraryList without its rebuild: the choice, the search and the selection.
    bool SetLibrarySelection(int kind, int row);
    int DownloadListRow() const { return m_nDownloadListRow; }
    int ShelfListRow() const { return m_nShelfListRow; }

    // Refresh (the left pane's refresh button and command 32880 end here): starts
    // THREAD::OnRefreshContents when the library is ready and no download runs; false when it
    // did not start. refreshEnded() follows on every way out.
    bool OnStartRefresh();
    // UM_MESSAGE_REFRESH_CONTENTS: the new books into list 0 (info: download.xml), the shown
    // list again.
    void OnRefreshItem(const DownloadInfoMap& info);
    // Covers of the books of list 0 (with a refresh's new books) that have no file, in the
    // background; with bAfterLibrary, once the library is laid out.
    void StartCoverFetch(bool bAfterLibrary = false);
    int CoverFetchesRunning() const { return m_nCoverRuns; }
    // Rebuilds of the shown list so far (OnRefreshLibrary).
    int RebuildCount() const { return m_nRebuilds; }

    // Synchronisation (commands 32820, 32821): probe, ask, then one run at a time on a worker;
    // syncEnded() follows. False when none started.
    bool StartSync(bool bToPC);
    void OnMenuSyncToPC();
    void OnMenuSyncToServer();
    // The last run's message; written by the sync worker, read by anyone.
    QString LastSyncResult() const;
    void ClearLastSyncResult();

    // The library on screen: bookshelf, pager, book commands, sorting, covers.
    CThumbnailView* ThumbnailView() const;
    lks::viewer::CBookActions* BookActions() const { return m_pBookActions; }
    // The list the left pane shows: 0 all, 1 downloaded, 2 not downloaded, 3+ a shelf.
    int GetCurSelLibrary() const;
    // Rebuilds the shown list; bReset also returns the view to its top.
    void OnRefreshLibrary(bool bReset);
    // The bookshelf's relayout of the shown list, without the rebuild's own steps (a one-book
    // download, the list of the last refresh).
    void RelayoutView();
    void OnBookStateChanged(const QString& key);
    // A book of a download of all books ended: the waiting list shown loses its tile (the
    // others keep their places until the run's rebuild), the downloaded list shows it.
    void OnDownloadAllBookEnded(const QString& key);
    // Book menu, open, download, delete, review, add-to-shelf and sort commands.
    void OnLibraryCommand(int id);
    void OnSortCommand(int id);
    void OnOpenSelectedBook();
    void ShowDownloadResult(const std::map<QString, QString>& errors);
    void RemoveSelectedFromShelf(const QString& key);
    // The sign-in is done and the library is ready: the pager takes its place.
    void OnLibraryReady();
    // The reader closed a book: reading progress again.
    void OnCopyDataSignal();

    // The frame: header and footer, buttons, search box, page label, view switch.
    void SetPageLabel(const QString& text, bool bShown);
    void SetSortButtonText(int mode);
    void HideWnd(bool bCollapse, bool bListView);
    void OnBnClickedButtonSwitchReport();
    void OnBnClickedButtonSwitchView();
    void OnSearchTextChanged(const QString& text);
    void OnBnClickedButtonSearchClear();
    lks::kit::CHoverButton* FrameButton(int id) const;
    lks::kit::CSkinEdit* SearchBox() const { return m_pSearchEdit; }
    // The header's text logo (1051).
    lks::kit::CThemeStatic* m_pTextLogoStatic = nullptr;
    // Shows the options' text logo, or hides it for the picture logo.
    void UpdateTextLogo();

    // Main menu and commands (every command id of the window, its menus and its keys).
    void OnMainCommand(int id);
    void TrackMainMenu();
    // The menu the menu button shows, built once at start-up.
    QMenu* MainMenu() const { return m_pMainMenu; }
    void OnMenuExit();
    void OnMenuAbout();
    // The window menu (Alt+Space, a right click on the header): 16-31 show the about box, close
    // asks as the exit command does.
    lks::kit::CSystemMenu* SystemMenu() const { return m_pSysMenu; }
    void OnSysCommand(int id);
    // The machine is going to sleep or woke up: the left pane is shown anew.
    void OnPowerBroadcast(int event);
    void OnMenuOption();
    void OnMenuMybookRefresh();
    // The "내 책장에 추가" sub-menu, one item per shelf (20000 + row).
    void FillAddToShelfMenu(const QStringList& shelves);
    // SIGTERM and the window directory's close: open questions are answered as Cancel and
    // the window takes its close path.
    void CloseFromOutside();
    void OnBnClickedButtonSearch();
    void OnSearchFocus();
    void OnSearchKillFocus();
    // Opens a page of the store in the browser; says so when no browser starts. An empty
    // address does nothing.
    bool OpenWebPage(const QString& url);
    // The waiting window over the main window.
    void ShowBusy(bool bShow);
    // The waiting window with strText, 216 by 49, centred on pOwner (the main window when
    // null) and above it; or hidden. GUI thread.
    void ShowSpinWindow(QWidget* pOwner, bool bShow, const QString& strText);
    // A book command that may wait on the network runs on a worker, never on this thread.
    void RunBookCommand(const char* name, std::function<void()> fn);

    // Device id.
    void InitMacAddress();
    QString ReadPuid();
    void GetPhysicalAddress();
    void WritePuid(const QString& strPuid);

    // Selected book.
    QString m_strSelectedFileNo;
    QString m_strSelectedKey;
    QString m_strSelectedUrl;
    QString m_strSearch;

    // Tables (through the accessors above while workers run).
    mutable std::recursive_mutex m_csMaps;
    lks::viewer::TextMap m_mapInterface;
    QString m_strVersion;
    QString m_strInterfaceVersion;
    lks::viewer::TextMap m_mapLocalInfo;
    lks::viewer::TextMap m_mapErrorCode;
    lks::viewer::TextMap m_mapUserOption;

    // Sign-in flags and paths.
    std::atomic<bool> m_bRegistered{false};
    QString m_strDataDir;
    QString m_strEbookDir;
    QString m_strTempDir;
    QString m_strInstallDir;
    QString m_strLocalSettingsPath;
    QString m_strThumbDir;
    QString m_strContentsDir;
    QString m_strMyebookDir;
    QString m_strOptionPath;
    QString m_strLogDir;
    bool m_bWriteLog = false;
    QString m_strPuid;
    int m_nNoticeIndex = 0;
    bool m_bSearching = false;
    std::atomic<bool> m_bOffline{false};
    QString m_strUnregisterPwd;

    // View state.
    bool m_bMaximized = false;
    bool m_bPaneHidden = false;
    bool m_bShelfView = true;
    int m_nScrollPos = 0;
    int m_nScrollPosMaximized = 0;
    std::atomic<bool> m_bFirstShow{true};
    std::atomic<bool> m_bLibraryReady{false};
    bool m_bReportFilled = false;
    int m_nRestoreLibrary = 0;
    bool m_bUseRestoreLibrary = false;
    int m_nCurPage = 0;
    bool m_bShelfRenaming = false;
    QWidget* m_hLoginDlg = nullptr;
    int m_nListCount = 0;

signals:
    // A menu of the window opened (tests pick its items).
    void menuShown(QMenu* menu);
    // The download-error list is about to run (tests answer it).
    void resultShown(QDialog* dlg);
    void refreshEnded();
    void syncEnded();
    void updateChecked();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The end of a border drag: its log line, once.
    void EndBorderResize();
    void CreateLibraryParts();
    void DestroyLibraryParts();
    void CreateFrameControls();
    void LayoutFrameControls();
    void ShowSortMenu();
    int BorderZone(const QPoint& p) const;

    void OnShelvesChanged();
    void CreateNoticeLine();
    void PlaceNoticeLine();
    void WatchDisplayChanges();
    QSize m_szVirtualScreen;

    lks::viewer::CNoticeBoard* m_pNoticeBoard = nullptr;
    lks::kit::CThemeStatic* m_pNoticeStatic = nullptr;

    mutable std::mutex m_csLastSyncResult;
    QString m_strLastSyncResult;

    lks::viewer::CShelves* m_pShelves = nullptr;
    lks::viewer::CShelfListView* m_pShelfListView = nullptr;
    int m_nDownloadListRow = -1;
    int m_nRebuilds = 0;
    std::atomic<int> m_nCoverRuns{0};
    int m_nShelfListRow = -1;
    lks::viewer::CMainDlgLibraryHost* m_pLibraryHost = nullptr;
    lks::viewer::CBookActions* m_pBookActions = nullptr;
    lks::viewer::CMainDlgBookshelfHost* m_pBookshelfHost = nullptr;
    std::map<int, lks::kit::CHoverButton*> m_mapFrameButtons;
    lks::kit::CSkinEdit* m_pSearchEdit = nullptr;
    lks::kit::CMyDlgResizeWnd* m_pResizeTracker = nullptr;  // control 1012
    lks::kit::CSystemMenu* m_pSysMenu = nullptr;

    bool LoadContents(const QString& strUrl, bool bRefresh);
    // contents.xml is written by one thread at a time, and never an older list after a newer.
    std::mutex m_csContentsFile;
    QByteArray m_pendingContents;
    QString m_strPendingContentsPath;
    void CreateThemeControl();
    void CreateMenuControl();
    void ModifyControl();

    QMenu* m_pMainMenu = nullptr;
    lks::kit::CKitHooks* m_pKitHooks = nullptr;
    bool m_bExitConfirmed = false;
    bool m_bBorderResizing = false;  // a border drag runs (ours or the window system's)
    lks::kit::CDeferredMove m_captionMove;

    lks::platform::CWindowEndpoint* m_pEndpoint = nullptr;
    QWidget* m_pSplitterFrame = nullptr;  // control 1003, hosts the splitter
    QEventLoop* m_pModalLoop = nullptr;
    bool m_bEnded = false;
    int m_nResult = 0;
};
