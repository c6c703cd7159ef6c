// The reader's launch sequence and its menu and tool bar commands.
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <cmath>

#include "common/controls/AboutBoxEx.h"
#include "common/controls/HoverButton.h"
#include "common/controls/SkinEdit.h"
#include "engines/epub/EpubCtrl.h"
#include "engines/pdf/OrvexPDFSDK.h"
#include "platform/MessageBox.h"
#include "platform/NamedMutex.h"
#include "platform/ShellOpen.h"
#include "platform/WindowDirectory.h"
#include "reader/CommandLine.h"
#include "reader/GotoPageDlg.h"
#include "reader/MainDlg.h"
#include "reader/ReaderIds.h"
#include "reader/ReaderTexts.h"
#include "reader/SidePanel.h"
#include "reader/SplitterHost.h"
#include "reader/ViewCtrlDlg.h"

namespace lks::reader {

namespace {

// Shows a message box with the reader's caption over owner and returns the button pressed, which
// callers compare with IDYES for yes/no questions; OnInitDialog passes a null owner for its
// failures.
int Box(const char* text, unsigned type, QWidget* owner)
{
    return lks::platform::ShowMessageBox(QString::fromUtf8(text), QString::fromUtf8(kCaption), type,
                                         owner);
}

// The zoom steps in percent, kept in ascending order: ZoomIn takes the first step above a zoom and
// ZoomOut the last step below it, so an unsorted table would skip steps.
const int kZoomSteps[] = {25, 50, 100, 150, 200, 300, 400, 500, 600, 700, 800, 1200, 1600};

}  // namespace

// Returns the smallest step above zoom, or zoom itself past the top step: 100 gives 150, 130 gives
// 150, and 1600 stays 1600.
int CLarkspireTessalyManagerDlg::ZoomIn(int zoom)
{
    // The fit modes (1, 2) count as smaller than every step.
    for (int step : kZoomSteps)
        if (step > zoom)
            return step;
    return zoom;
}

int CLarkspireTessalyManagerDlg::ZoomOut(int zoom)
{
    // The fit modes 1 and 2 come back unchanged, so zooming out from a fit mode does nothing.
    if (zoom == 1 || zoom == 2)
        return zoom;
    // Searches from the top step down: 130 gives 100, 150 gives 100, and 25, the bottom step,
    // stays 25.
    for (int i = int(std::size(kZoomSteps)) - 1; i >= 0; --i)
        if (kZoomSteps[i] < zoom)
            return kZoomSteps[i];
    return zoom;
}

int CLarkspireTessalyManagerDlg::ShownZoom(const lks::pdf::COrvexPDFSDK* ctrl)
{
    // In a fit mode the steps go on from the scale on screen, not from below the smallest
    // step: one step in from a page fitted to the width makes it larger.
    const int zoom = ctrl->GetZoom();
    if (zoom != 1 && zoom != 2)
        return zoom;
    // A control that reports no logical DPI is taken to be at 96.
    const double dpi = ctrl->logicalDpiX() > 0 ? ctrl->logicalDpiX() : 96.0;
    // Converts the control's scale to a percentage of a 72-point page at the screen DPI: a scale
    // of 1.5 at 96 DPI gives 1.5 × 72 / 96 × 100 = 112.5, rounded to 113, and ZoomIn then picks
    // 150. The floor of 3 keeps a tiny result from reading as fit mode 1 or 2.
    return std::max(3, int(std::lround(ctrl->Scale() * 72.0 / dpi * 100.0)));
}

// The title set here is also registered with the endpoint, which closeEvent and
// ExitWithoutClosePath unregister; OpenMyFilePath looks reader windows up by this same title.
void CLarkspireTessalyManagerDlg::RegisterTitle(const QString& ebName)
{
    m_strWindowTitle = ReaderWindowTitle(ebName);
    setWindowTitle(m_strWindowTitle);
    m_pEndpoint->Register(m_strWindowTitle);
}

// Runs the launch checks in order, each ending the dialog as rejected with a box on failure, then
// loads the settings and opens the book. m_bInitialised is set only at the end, so a close before
// that point skips RunClosePath.
bool CLarkspireTessalyManagerDlg::OnInitDialog()
{
    CViewCtrlDlg* view = CViewCtrlDlg::GetInstance();
    view->SetMainDlg(this);
    HideSidePanel(true);

    m_folders = MakeDataFolders();
    // Each failed check shows its text with no owner, ends the dialog as rejected and makes
    // OnInitDialog return false.
    auto fail = [this](const char* text) {
        Box(text, lks::platform::MB_OK, nullptr);
        done(QDialog::Rejected);
        return false;
    };
    // Check 1: started by the library with a book and its name (and sound book numbers).
    CMyCommandLineInfo cmd;
    cmd.m_strFileName = m_strBookPath;
    cmd.ebName = m_strEbName;
    cmd.stackNo = m_strStackNo;
    cmd.ebFileNo = m_strEbFileNo;
    if (!IsLaunchableCommandLine(cmd))
        return fail(kTextOnlyFromLibrary);
    // Check 2: a registered device and a signed-in user.
    SLocalInfo info;
    const bool local = GetLocalInfoXML(m_folders.strDataDir, &info);
    m_strMemberNo = info.strMemberNo;
    m_strPuid = info.strPuid;
    m_strUserID = info.strUserID;
    m_strCountry = info.strCountry;
    // A missing local info file and an empty user ID fail the same way.
    if (!local || m_strUserID.isEmpty())
        return fail(kTextRegisterFirst);

    // The settings file is per country and user, so each account keeps its own layouts, window
    // size and panel width.
    m_strSettingsPath = UserSettingsPath(m_folders.strEbookDir, m_strCountry, m_strUserID);
    const SUserSettings settings = GetUserSettingsXML(m_strSettingsPath);
    view->m_nPdfLayout = settings.nPdfLayout;
    view->m_nEpubLayout = settings.nEpubLayout;
    m_nWidth = settings.nWidth;
    m_nHeight = settings.nHeight;
    m_nPanelWidth = settings.nPanelWidth;
    // A negative panel width leaves the splitter bar where it is.
    if (m_nPanelWidth >= 0)
        m_pSplitter->SetBarX(m_nPanelWidth);
    ApplyWindowSize();

    // Check 3: the interface table.
    if (!ReadInterfaceXml(m_folders.strInstallDir, m_strCountry, &m_interface))
        return fail(kTextFilesMissing);

    RegisterTitle(m_strEbName);

    lks::epub::CEpubCtrl* epub = view->EpubCtrl();
    epub->SetFolders(m_folders.strDataDir, m_strCountry, m_folders.strInstallDir);
    epub->SetAccount(m_strUserID, m_strMemberNo, m_strPuid, 1);
    if (m_folders.bWriteLog)
        epub->SetLogFolder(m_folders.strLogDir);
    epub->SetFontFile(m_folders.strInstallDir + QStringLiteral("/fonts/LARKSPIRE_MJ43.ttf"));

    // A book counts as a library book only when it came with a stack number; that flag decides
    // whether the store and library are told the page on close.
    m_bLibraryBook = !m_strStackNo.isEmpty();
    view->OpenDocument(m_nContentType, m_strBookPath, m_bLibraryBook);
    // When the open fails the window still stays up with nothing open, and no last-page question
    // is scheduled.
    if (view->m_bDocumentOpen) {
        if (view->m_bPdfActive) {
            view->LoadPdfReadingData();
            view->m_bOutlineInTree = true;
            view->PdfCtrl()->viewport()->update();
        } else {
            LoadContentsList();
        }
        // The store is asked for the last-read page once the first page is on screen.
        m_bLastPageQueryDue = m_bLibraryBook;
        ApplyLayout(view->m_bPdfActive, m_bLibraryBook);
    }
    m_bInitialised = true;
    return true;
}

void CLarkspireTessalyManagerDlg::WriteUserSettings()
{
    // The timer is stopped first, so a save pending on it does not run again; closeEvent and
    // ExitWithoutClosePath write the settings only while it is still active.
    m_timerSettings.stop();
    const CViewCtrlDlg* view = View();
    // Before OnInitDialog has found the settings path there is nowhere to write.
    if (!view || m_strSettingsPath.isEmpty())
        return;
    SUserSettings s;
    s.nPdfLayout = view->m_nPdfLayout;
    s.nEpubLayout = view->m_nEpubLayout;
    s.nWidth = m_nWidth;
    s.nHeight = m_nHeight;
    s.nPanelWidth = m_nPanelWidth;
    SetUserSettingsXML(m_strSettingsPath, s);  // a folder the manager never made: skipped
}

// Applies layout n to whichever engine is active, remembers it in the view and writes the settings
// at once; the commands pass 0, 1 and 2 for one, two and four pages.
void CLarkspireTessalyManagerDlg::SetLayout(int n)
{
    CViewCtrlDlg* view = View();
    if (!view || !view->m_bDocumentOpen)
        return;
    if (view->m_bPdfActive) {
        lks::pdf::COrvexPDFSDK* pdf = view->PdfCtrl();
        view->m_nPdfLayout = n;
        // Traced through the arguments: n = 0 passes (1, 1), n = 1 passes (0, 2) and n = 2 passes
        // (1, 2).
        pdf->SetLayoutMode(n != 1 ? 1 : 0, short(n == 0 ? 1 : 2));
        // After a layout change the PDF is set to 2, the same value ID_FIT_WIDTH uses.
        pdf->SetZoom(2);
    } else {
        if (n == 2)
            return;  // no four-page layout for EPUB books
        view->m_nEpubLayout = n;
        view->m_bRestorePending = false;
        view->EpubCtrl()->SetLayout(n);
        view->update();
    }
    m_pSplitter->update();
    WriteUserSettings();
}

void CLarkspireTessalyManagerDlg::RunSearch(const QString& raw, bool bCheckCue)
{
    CViewCtrlDlg* view = View();
    if (!view || !view->m_bDocumentOpen)
        return;
    // With bCheckCue set, a text equal to kSearchCue is ignored, as is any text that is blank
    // after trimming.
    if (bCheckCue && raw == QString::fromUtf8(kSearchCue))
        return;
    const QString text = raw.trimmed();
    if (text.isEmpty())
        return;
    // The panel is opened and switched to its search tab before the search runs, so the results
    // fill a list that is on screen.
    if (m_bSidePanelHidden)
        HideSidePanel(false);
    CTabCtrlDlg* panel = SidePanel();
    if (panel)
        panel->OnSearchTab();
    view->SearchText(text);
    if (panel)
        panel->Search()->ShowResultState(text);
}

void CLarkspireTessalyManagerDlg::OnGotoPage()
{
    CViewCtrlDlg* view = View();
    if (!view || !view->m_bDocumentOpen)
        return;
    CGotoPageDlg dlg(this);
    // The dialog gets at least one page and shows the current page 1-based; GoToPage takes it back
    // 0-based, so entering 5 goes to index 4.
    dlg.m_nPageCount = std::max(1, view->GetPageCount());
    dlg.m_nPage = view->GetCurrentPage() + 1;
    dlg.OnInitDialog();
    // m_fnRunGotoPage, when set, runs the dialog in place of exec and supplies the result.
    const int result = m_fnRunGotoPage ? m_fnRunGotoPage(dlg) : dlg.exec();
    // The document is checked again because it can close while the dialog is up.
    if (result == QDialog::Accepted && view->m_bDocumentOpen)
        view->GoToPage(dlg.m_nPage - 1);
}

void CLarkspireTessalyManagerDlg::ShowLibrary()
{
    // The manager's window carries one title for every account.
    const QString title = QString::fromUtf8(kManagerTitle);
    // An existing manager window is brought forward; only when none is found is the program
    // started from the install folder, detached so it outlives the reader.
    if (lks::platform::ActivateWindowByTitle(title))
        return;
    const QString program =
        QDir(m_folders.strInstallDir).filePath(QString::fromUtf8(kManagerProgram));
    QProcess::startDetached(program, {}, m_folders.strInstallDir);
}

void CLarkspireTessalyManagerDlg::OpenMyFile()
{
    // The filter reads "eBook Files (*.epub;*.pdf)"; the hidden second list is the one Qt
    // matches with (it splits patterns at blanks, not at semicolons).
    const QString path = QFileDialog::getOpenFileName(
        this, QString(), QString(), QStringLiteral("eBook Files (*.epub;*.pdf) (*.epub *.pdf)"),
        nullptr, QFileDialog::ReadOnly | QFileDialog::HideNameFilterDetails);
    if (!path.isEmpty())
        OpenMyFilePath(path);
}

// Opens a file of this PC in place of the current book, returning false when another window
// already shows it, another reader holds its mutex, or the open fails.
bool CLarkspireTessalyManagerDlg::OpenMyFilePath(const QString& path)
{
    CViewCtrlDlg* view = View();
    if (!view)
        return false;
    // The same names as a start from the library: the file name for the title, the path for
    // the per-book mutex.
    const QString name = QFileInfo(path).fileName();
    const QString title = ReaderWindowTitle(name);
    // A reader window with the new file's title is brought forward instead; this window's own
    // title is skipped, so reopening the current file here still goes ahead.
    if (title.compare(m_strWindowTitle, Qt::CaseInsensitive) != 0 &&
        lks::platform::ActivateWindowByTitle(title))
        return false;
    auto mutex = std::make_unique<lks::platform::CNamedMutex>();
    const QString mutexName = BookMutexName(QString(), QString(), path);
    // same is true only when the current book is itself a local file (no stack number) with the
    // same mutex name; then no new mutex is made and the held one stays.
    const bool same =
        m_strStackNo.isEmpty() && BookMutexName(QString(), QString(), m_strBookPath) == mutexName;
    if (!same && !mutex->Create(mutexName)) {
        // Another reader has this file open and writes its per-book file.
        Box(kTextFileInUse, lks::platform::MB_OK, this);
        return false;
    }
    // A library book being replaced has its position sent to the store first, as on close: a PDF
    // page goes 1-based, an EPUB position only when GetCurrentPosition succeeds.
    if (view->m_bDocumentOpen && m_bLibraryBook) {
        if (view->m_bPdfActive) {
            m_position = {0, view->GetPageCount(), view->GetCurrentPage() + 1};
            if (!SaveLastPage())
                Box(kTextSaveFailed, lks::platform::MB_OK, this);
        } else {
            int a = 0, b = 0, c = 0;
            if (view->EpubCtrl()->GetCurrentPosition(&a, &b, &c, 0) == 0) {
                m_position = {a, b, c + 1};
                if (!SaveLastPage())
                    Box(kTextSaveFailed, lks::platform::MB_OK, this);
            }
        }
    }
    m_nOfferPending = kOfferNone;  // the store's page was for the book now closed
    view->OpenLocalFile(path);
    // The path and name are taken over even when the open fails below.
    m_strBookPath = path;
    m_strEbName = name;
    if (!same) {
        // From now on this reader holds the new file's mutex instead of the old book's.
        if (m_pBookMutex)
            m_pBookMutex->Release();
        m_pFileMutex = std::move(mutex);
    }
    if (!view->m_bDocumentOpen) {
        update();
        return false;
    }
    // From here the book is a local file: the stack and file numbers are cleared and
    // m_bLibraryBook goes false, so RunPendingOffer drops any offer and the close path sends
    // nothing to the store or the library.
    RegisterTitle(m_strEbName);
    m_strStackNo.clear();
    m_strEbFileNo.clear();
    if (view->m_bPdfActive) {
        view->LoadPdfReadingData();
        view->PdfCtrl()->viewport()->update();
    } else {
        LoadContentsList();
    }
    m_bLibraryBook = false;
    ApplyLayout(view->m_bPdfActive, false);
    return true;
}

// Dispatches one menu or tool bar command; page commands need an open document, and the zoom, fit,
// rotation, tool and sharing commands act only on an open PDF.
void CLarkspireTessalyManagerDlg::OnCommand(int id)
{
    CViewCtrlDlg* view = View();
    const bool open = view && view->m_bDocumentOpen;
    const bool pdf = open && view->m_bPdfActive;
    // ctrl can be non-null with no PDF open; each use below is guarded by pdf.
    lks::pdf::COrvexPDFSDK* ctrl = view ? view->PdfCtrl() : nullptr;
    auto showPanel = [this] {
        if (m_bSidePanelHidden)
            HideSidePanel(false);
    };
    switch (id) {
        case ID_OPEN_MY_FILE:
            OpenMyFile();
            break;
        case ID_SHOW_LIBRARY:
            ShowLibrary();
            break;
        case ID_WRITE_REVIEW:
            // Only a library book, and only when a review address is configured, opens the review
            // page, with its file number appended.
            if (open && m_bLibraryBook && !m_interface.strReviewUrl.isEmpty())
                lks::platform::ShellOpenUrl(m_interface.strReviewUrl +
                                            QStringLiteral("&ebFileNo=") + m_strEbFileNo);
            break;
        case ID_LIST_CONTENTS:
        case ID_LIST_MEMO:
        case ID_LIST_BOOKMARK:
        case ID_BOOKMARK_LIST:
            showPanel();
            if (CTabCtrlDlg* panel = SidePanel()) {
                // ID_LIST_BOOKMARK and ID_BOOKMARK_LIST both land on the bookmarks page.
                panel->ShowPage(id == ID_LIST_CONTENTS ? CTabCtrlDlg::kContents
                                : id == ID_LIST_MEMO   ? CTabCtrlDlg::kMemos
                                                       : CTabCtrlDlg::kBookmarks);
                panel->update();
            }
            break;
        case ID_FIRST_PAGE:
            if (open)
                view->FirstPage();
            break;
        case ID_PREV_PAGE:
            if (open)
                view->PrevPage();
            break;
        case ID_NEXT_PAGE:
            if (open)
                view->NextPage();
            break;
        case ID_LAST_PAGE:
            if (open)
                view->LastPage();
            break;
        case ID_GOTO_PAGE:
            OnGotoPage();
            break;
        case ID_ZOOM_IN:
            if (pdf)
                ctrl->SetZoom(ZoomIn(ShownZoom(ctrl)));
            break;
        case ID_ZOOM_OUT:
            // From a fit mode nothing changes; only zoom-in goes on from the scale shown.
            if (pdf && ZoomOut(ctrl->GetZoom()) != ctrl->GetZoom())
                ctrl->SetZoom(ZoomOut(ctrl->GetZoom()));
            break;
        case ID_FIT_WIDTH:
            if (pdf)
                ctrl->SetZoom(2);
            break;
        case ID_FIT_PAGE:
            if (pdf)
                ctrl->SetZoom(1);
            break;
        case ID_ROTATE_CW:
            if (pdf)
                ctrl->SetRotation(short((ctrl->GetRotation() + 1) % 4));
            break;
        case ID_ROTATE_CCW:
            if (pdf)
                ctrl->SetRotation(short((ctrl->GetRotation() + 3) % 4));
            break;
        case ID_LAYOUT_ONE:
            SetLayout(0);
            break;
        case ID_LAYOUT_TWO:
            SetLayout(1);
            break;
        case ID_LAYOUT_FOUR:
            // The four-page layout is offered for PDF only; SetLayout also refuses it for EPUB.
            if (pdf)
                SetLayout(2);
            break;
        case ID_TOOL_HAND:
            if (pdf)
                ctrl->SetTool(QStringLiteral("Hand Tool"));
            break;
        case ID_TOOL_SELECT:
            if (pdf)
                ctrl->SetTool(QStringLiteral("Select Text Tool"));
            break;
        case ID_TOOL_NOTE:
            if (pdf)
                ctrl->SetTool(QStringLiteral("Note Tool"));
            break;
        case ID_TOOL_HIGHLIGHT:
            if (pdf)
                ctrl->SetTool(QStringLiteral("Highlight Tool"));
            break;
        case ID_TOOL_UNDERLINE:
            if (pdf)
                ctrl->SetTool(QStringLiteral("Underline Tool"));
            break;
        case ID_SEND_SNS:
            if (pdf) {
                const QString text = ctrl->GetSelectedText();
                // With no text selected a box is shown and nothing is sent.
                if (text.isEmpty())
                    Box(kTextNoSelection, lks::platform::MB_OK, this);
                else
                    view->SendTextToSns(text);
            }
            break;
        case ID_BOOKMARK_TOGGLE:
            if (view)
                view->ToggleBookmark();
            break;
        case ID_SEARCH_FOCUS:
            m_pSearchEdit->InnerEdit()->setFocus();
            break;
        case ID_FONT_BACKGROUND:
            if (open && !pdf) {
                // In EPUB layout 2 the font and background dialog is refused with a box.
                if (view->m_nEpubLayout == 2) {
                    Box(kTextNoFontInFour, lks::platform::MB_OK, this);
                } else {
                    view->m_bRestorePending = false;
                    view->EpubCtrl()->ShowSettingsDialog();
                }
            }
            break;
        case ID_USER_GUIDE:
            if (!m_interface.strGuideUrl.isEmpty())
                lks::platform::ShellOpenUrl(m_interface.strGuideUrl);
            break;
        case ID_ABOUT: {
            CAboutBoxEx about(this, true);
            about.exec();
            break;
        }
        case ID_EXIT:
            // Ends the reader without RunClosePath, so the store and the library are not told the
            // page.
            ExitWithoutClosePath();
            break;
        default:
            break;
    }
}

}  // namespace lks::reader
