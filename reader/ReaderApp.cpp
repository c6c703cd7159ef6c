/*
 * Starts and ends the background opening of the book named on the command line, and runs the
 * reader. Run parses the arguments, makes the view control singleton and the message box, and
 * calls the before-text hook. For a launchable command line it then takes a named mutex built from
 * the stack number, file number and path, so a second reader of the same book only raises the
 * first one's window. The main dialog gets the command-line values and the mutex, runs modally,
 * and the mutex is released once it ends. The destructor releases the view control singleton.
 */
#include "reader/ReaderApp.h"

#include "engines/epub/EpubOpenAhead.h"
#include "engines/pdf/PdfOpenAhead.h"
#include "platform/NamedMutex.h"
#include "platform/WindowDirectory.h"
#include "reader/CommandLine.h"
#include "reader/MainDlg.h"
#include "reader/ReaderFiles.h"
#include "reader/ReaderMsgBox.h"
#include "reader/ViewCtrlDlg.h"

namespace lks::reader {

void StartOpeningBookAhead(const QStringList& arguments)
{
    CMyCommandLineInfo cmd;
    cmd.Parse(arguments);
    if (!IsLaunchableCommandLine(cmd))
        return;
    // Content type 0 goes to the EPUB opener; every other value is treated as a PDF.
    if (cmd.contentType == 0) {
        lks::epub::CEpubOpenAhead::Start(cmd.m_strFileName);
        return;
    }
    // The view gives the control the same font file; a different one drops the work.
    lks::pdf::CPdfDocument::SetCjkFontFile(PdfCjkFontFile(ReaderInstallDir()));
    lks::pdf::CPdfOpenAhead::Start(cmd.m_strFileName);
}

void EndOpeningBookAhead()
{
    lks::epub::CEpubOpenAhead::Drop();
    lks::pdf::CPdfOpenAhead::Drop();
}

CLarkspireTessalyManagerApp::CLarkspireTessalyManagerApp() = default;

CLarkspireTessalyManagerApp::~CLarkspireTessalyManagerApp()
{
    CViewCtrlDlg::ReleaseInstance();
}

int CLarkspireTessalyManagerApp::Run(const QStringList& arguments)
{
    CMyCommandLineInfo cmd;
    cmd.Parse(arguments);
    m_pViewCtrlDlg = CViewCtrlDlg::GetInstance();
    m_pMsgBox = std::make_unique<CReaderMsgBox>();
    if (m_fnBeforeText)
        m_fnBeforeText();

    if (IsLaunchableCommandLine(cmd)) {
        // Only a launchable command line takes the mutex; otherwise m_pBookMutex stays null and
        // the dialog gets nullptr.
        m_pBookMutex = std::make_unique<lks::platform::CNamedMutex>();
        if (!m_pBookMutex->Create(BookMutexName(cmd.stackNo, cmd.ebFileNo, cmd.m_strFileName))) {
            // Another reader shows this book: bring it forward and end without a window.
            lks::platform::ActivateWindowByTitle(ReaderWindowTitle(cmd.ebName));
            return 0;
        }
    }

    CLarkspireTessalyManagerDlg dlg;
    dlg.m_nContentType = cmd.contentType;
    dlg.m_strStackNo = cmd.stackNo;
    dlg.m_strEbFileNo = cmd.ebFileNo;
    dlg.m_strFileVer = cmd.fileVer;
    dlg.m_strBookPath = cmd.m_strFileName;
    dlg.m_strEbName = cmd.ebName;
    dlg.m_pBookMutex = m_pBookMutex.get();
    // Points at a stack object, so it is valid only until Run returns; it is cleared again right
    // after the dialog ends.
    m_pMainDlg = &dlg;
    // exec is skipped when initialisation fails or the dialog already began closing during it.
    if (dlg.OnInitDialog() && !dlg.IsClosing())
        dlg.exec();
    m_pMainDlg = nullptr;
    // Released only after the window has ended, so another reader can then take this book.
    if (m_pBookMutex)
        m_pBookMutex->Release();
    return 0;
}

}  // namespace lks::reader
