#pragma once

#include <QDialog>
#include <QFontMetrics>
#include <QFuture>
#include <QFutureWatcher>
#include <QMenu>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>

#include "common/controls/DlgResizeWnd.h"
#include "reader/LastPage.h"
#include "reader/ReaderFiles.h"

namespace lks::kit {
class CHoverButton;
class CMyDlgResizeWnd;
class CSkinEdit;
class CSystemMenu;
class CThemeStatic;
}  // namespace lks::kit
namespace lks::pdf {
class COrvexPDFSDK;
}
namespace lks::platform {
class CNamedMutex;
class CWindowEndpoint;
}  // namespace lks::platform

namespace lks::reader {

class CViewCtrlDlg;
class CSplitterHost;
class CTabCtrlDlg;

// The reader's main window: its own caption strip with the title, caption buttons and main
// menu, a tool bar, a search box, a status line and the frame box with the side panel and the
// book view. It runs the launch checks, the commands and the one close path.
class CLarkspireTessalyManagerDlg : public QDialog {
    Q_OBJECT
public:
    explicit CLarkspireTessalyManagerDlg(QWidget* parent = nullptr);
    ~CLarkspireTessalyManagerDlg() override;

    // The launch sequence; false when a check failed (its message was shown).
    bool OnInitDialog();

    // Commands by menu or tool bar id.
    void OnCommand(int id);
    // The window menu (Alt+Space, a right click on the caption strip): 16-31 show the about box.
    lks::kit::CSystemMenu* SystemMenu() const { return m_pSysMenu; }
    void OnSysCommand(int id);
    void HideSidePanel(bool bHide);
    // The side panel, with the open book's contents read in.
    CTabCtrlDlg* SidePanel();
    void SetStatusText(const QString& text);
    QString StatusText() const;
    void LoadContentsList();
    void LoadBookmarkList();
    void LoadMemoList();
    void LoadSearchResults();
    // Go to page: the dialog with the page count and the current page; a hook lets tests
    // answer it (returns the dialog's result after filling it).
    void OnGotoPage();
    std::function<int(class CGotoPageDlg&)> m_fnRunGotoPage;
    void ApplyLayout(bool bPdf, bool bLibraryBook);
    void UpdateMenuState(bool bPdf, bool bLibraryBook);
    void WriteUserSettings();

    // "내 파일 열기" once the file is chosen; false when another reader shows it.
    bool OpenMyFilePath(const QString& path);

    // Last-read page with the store.
    bool SaveLastPage();
    // Asks the store for the position on a worker (the window goes on meanwhile); the offer
    // follows once the answer is in and the window shows the book.
    void OfferLastPage();
    // The store's answer to OfferLastPage: what was asked for, or none when offline.
    struct SLastPageAnswer {
        bool bOnline = false;
        int nResult = 0;  // BoundedGet's
        QByteArray reply;
    };
    void OnLastPageAnswer(const SLastPageAnswer& answer);
    // A notice of the view was read: the store's answer held back meanwhile is taken now.
    void OnNoticeClosed();
    // The book's first page is on screen: what waited for it runs (the store is asked).
    void OnFirstPagePainted();
    // The offer, when one waits and what it compares is known (the EPUB control's ready event
    // and the window's first showing call it).
    void RunPendingOffer();
    // An offer waits, or the store's answer for one is still to come.
    bool OfferPending() const
    {
        return m_nOfferPending != kOfferNone || m_bLastPageQueryDue || m_bLastPageAsked;
    }

    // Pieces for tests and the other windows.
    lks::kit::CHoverButton* Button(int id) const;
    QAction* MenuAction(int id) const;
    QMenu* MainMenu() { return &m_menu; }
    QMenu* SubMenu(const QString& title) const;
    lks::kit::CSkinEdit* SearchBox() const { return m_pSearchEdit; }
    CViewCtrlDlg* View() const;
    QWidget* FrameBox() const { return m_pFrameBox; }
    CSplitterHost* Splitter() const { return m_pSplitter; }
    QString WindowTitleText() const { return m_strWindowTitle; }
    // The close path has started (a close during the launch ends the program before it runs).
    bool IsClosing() const { return m_bClosing; }
    // The title as painted for the current width.
    QString PaintedTitle() const;

    // Arithmetic of the window, as free of widgets as it can be.
    static QSize DefaultWindowSize(const QRect& workArea);
    static QSize StoredWindowSize(int width, int height, const QRect& workArea);
    // Top left of a window of that size centred in the work area.
    static QPoint CentredWindowPos(const QSize& size, const QRect& workArea);
    // The title as painted: whole when it fits the rule's room in pixels, else cut to fit it.
    static QString FitTitle(const QString& title, int cx, bool bPdf, const QFontMetrics& fm);
    static QFont TitleFont();
    static int ZoomIn(int zoom);
    static int ZoomOut(int zoom);
    // The zoom the steps start from: the percentage, or in a fit mode the scale shown.
    static int ShownZoom(const lks::pdf::COrvexPDFSDK* ctrl);

    // Book (from the command line).
    int m_nContentType = 0;
    QString m_strStackNo, m_strEbFileNo, m_strFileVer, m_strBookPath, m_strEbName;
    bool m_bLibraryBook = true;
    lks::platform::CNamedMutex* m_pBookMutex = nullptr;        // owned by the application object
    std::unique_ptr<lks::platform::CNamedMutex> m_pFileMutex;  // a file opened here

    // Account and folders.
    QString m_strUserID, m_strMemberNo, m_strPuid, m_strCountry;
    SReaderFolders m_folders;
    QString m_strSettingsPath;
    SInterfaceInfo m_interface;

    // Last-read page reply.
    SPosition m_position;
    bool m_bLastPageFound = false;

    // Window state.
    bool m_bSidePanelHidden = true;
    bool m_bMaximized = false;
    int m_nWidth = -1, m_nHeight = -1;
    // The virtual screen (all displays together) when last seen; a change of it (a display
    // added, removed or resized) shows the window maximised and then minimised.
    int m_cxVirtualScreen = 0, m_cyVirtualScreen = 0;
    void OnDisplayChange(const QSize& virtualSize);
    bool m_bLoadingContents = false;

    // EPUB view values handed over when a book opens.
    unsigned m_crEpubBackground = 0xFFFFFF;
    int m_nEpubViewArg2 = 0xFFFF;
    int m_nEpubViewArg3 = 100;

signals:
    // The close path ran to its end (tests).
    void closePathDone();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    void CreateControls();
    void BuildMenu();
    void LayoutControls();
    void PlaceToolbar(bool bPdf);
    void ShowMainMenu();
    bool HandleKey(QKeyEvent* event);
    void RunSearch(const QString& text, bool bCheckCue);
    void ShowLibrary();
    void OpenMyFile();
    void SetLayout(int n);
    void RunClosePath();
    void ExitWithoutClosePath();
    void ApplyWindowSize();
    int BorderZone(const QPoint& pt) const;
    void RegisterTitle(const QString& ebName);
    void BringToFront();

    std::map<int, lks::kit::CHoverButton*> m_mapButtons;
    lks::kit::CMyDlgResizeWnd* m_pResizeTracker = nullptr;  // border resizes the system refuses
    lks::kit::CDeferredMove m_captionMove;  // a caption press moves the window once it drags
    lks::kit::CSystemMenu* m_pSysMenu = nullptr;
    std::map<int, QAction*> m_mapActions;
    std::map<QString, QMenu*> m_mapSubMenus;
    QMenu m_menu;
    lks::kit::CSkinEdit* m_pSearchEdit = nullptr;
    lks::kit::CThemeStatic* m_pStatus = nullptr;
    QWidget* m_pFrameBox = nullptr;
    CSplitterHost* m_pSplitter = nullptr;
    int m_nPanelWidth = -1;  // the splitter's place from settings.xml
    // A new window size is written once the resizing has stopped (and at the latest when the
    // window closes): a drag sends a resize for every step, and each write syncs the disk.
    QTimer m_timerSettings;
    lks::platform::CWindowEndpoint* m_pEndpoint = nullptr;
    QString m_strWindowTitle;
    bool m_bClosing = false;
    bool m_bClosePathDone = false;
    bool m_bInitialised = false;
    int m_nWheelRest = 0;  // wheel turns not yet a whole step
    enum { kOfferNone, kOfferPdf, kOfferEpub } m_nOfferPending = kOfferNone;
    bool m_bLastPageQueryDue = false;    // the store is asked once the first page is painted
    bool m_bLastPageAsked = false;       // its answer is still to come
    bool m_bLastPageAnswerHeld = false;  // it came while a notice was open
    QFuture<SLastPageAnswer> m_lastPageQuery;
    QFutureWatcher<SLastPageAnswer> m_lastPageWatcher;
};

}  // namespace lks::reader
