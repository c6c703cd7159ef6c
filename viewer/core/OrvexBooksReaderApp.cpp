#include "viewer/core/OrvexBooksReaderApp.h"

#include <atomic>
#include <new>

#include "platform/GuiBridge.h"
#include "platform/MessageBox.h"
#include "viewer/core/OrvexBooksReaderDlg.h"
#include "viewer/core/ViewerIds.h"
#include "viewer/core/ViewerTexts.h"
#include "viewer/windows/DragDropPictureDlg.h"
#include "viewer/windows/LayoutLeftDlg.h"
#include "viewer/windows/LayoutRightDlg.h"
#include "viewer/windows/LayoutTopDlg.h"
#include "viewer/windows/MsgBox.h"
#include "viewer/windows/ReportDlg.h"
#include "viewer/windows/SpinDlg.h"
#include "viewer/windows/SplashDlg.h"
#include "viewer/windows/SplitterDlg.h"
#include "viewer/windows/TransparentStatic.h"

using namespace lks::viewer;

namespace {

std::atomic<COrvexBooksReaderApp*> g_pTheApp{nullptr};

// Workers get this long to end at exit before the windows they use are destroyed.
constexpr int kWorkerJoinMs = 10000;

}  // namespace

COrvexBooksReaderApp* GetTheApp()
{
    return g_pTheApp.load();
}

COrvexBooksReaderApp::COrvexBooksReaderApp()
{
    g_pTheApp.store(this);
}

COrvexBooksReaderApp::~COrvexBooksReaderApp()
{
    COrvexBooksReaderApp* self = this;
    g_pTheApp.compare_exchange_strong(self, nullptr);
}

int COrvexBooksReaderApp::Run()
{
    InitInstance();
    if (m_bEndedAtOnce)
        return m_nExitCode;
    return ExitInstance();
}

CTransparentStatic* COrvexBooksReaderApp::AllocateTilePool()
{
    return new (std::nothrow) CTransparentStatic[kTilePoolSize];
}

bool COrvexBooksReaderApp::InitInstance()
{
    // Only one library manager per user: the lock dies with the process that holds it.
    if (!m_instanceMutex.Create(QString::fromUtf8(kInstanceMutexName)) &&
        m_instanceMutex.AlreadyExists()) {
        lks::platform::ShowMessageBox(QString::fromUtf8(kTextAlreadyRunning),
                                      QString::fromUtf8(kMainTitle), lks::platform::MB_OK);
        m_bEndedAtOnce = true;
        m_nExitCode = 0;
        return false;
    }

    m_mapLibrary.clear();

    // Later code indexes the pool without checks: without it the program cannot run.
    m_pTransparentStatic = AllocateTilePool();
    if (!m_pTransparentStatic) {
        m_nExitCode = 1;
        return false;
    }

    m_pSpinDlg = CSpinDlg::GetInstance();
    m_pLayoutTopDlg = CLayoutTopDlg::GetInstance();
    m_pLayoutLeftDlg = CLayoutLeftDlg::GetInstance();
    m_pLayoutRightDlg = CLayoutRightDlg::GetInstance();
    m_pReportDlg = CReportDlg::GetInstance();
    m_pSplitterDlg = CSplitterDlg::GetInstance();
    m_pDragDropPictureDlg = CDragDropPictureDlg::GetInstance();
    m_pSplashDlg = CSplashDlg::GetInstance();
    m_pMsgBox = new CMsgBox();

    m_pSplitterDlg->hide();
    m_pLayoutLeftDlg->hide();
    m_pLayoutRightDlg->hide();
    m_pReportDlg->hide();

    // The right pane and the list view share the right frame; one of them is shown at a time.
    m_pSplitterDlg->AttachPane(m_pLayoutLeftDlg, IDC_SPLITTER_LEFT_FRAME);
    m_pSplitterDlg->AttachPane(m_pLayoutRightDlg, IDC_SPLITTER_RIGHT_FRAME);
    m_pSplitterDlg->AttachPane(m_pReportDlg, IDC_SPLITTER_RIGHT_FRAME);

    RunMainWindow();
    return false;
}

void COrvexBooksReaderApp::RunMainWindow()
{
    auto* dlg = new COrvexBooksReaderDlg(nullptr);
    m_pMainDlg = dlg;
    dlg->DoModal();
    // No worker may outlive the window it was given.
    StopWorkers();
    delete dlg;
    m_pMainDlg = nullptr;
}

void COrvexBooksReaderApp::StopWorkers()
{
    auto& workers = lks::platform::CWorkerRegistry::Instance();
    workers.RequestStopAll();
    workers.JoinAll(kWorkerJoinMs);
}

int COrvexBooksReaderApp::ExitInstance()
{
    StopWorkers();

    // Tiles live in one array: no window may delete one as its child.
    if (m_pTransparentStatic) {
        for (int i = 0; i < kTilePoolSize; ++i) {
            m_pTransparentStatic[i].hide();
            m_pTransparentStatic[i].setParent(nullptr);
        }
    }

    CSpinDlg::ReleaseInstance();
    CLayoutTopDlg::ReleaseInstance();
    CLayoutLeftDlg::ReleaseInstance();
    CLayoutRightDlg::ReleaseInstance();
    CReportDlg::ReleaseInstance();
    CSplitterDlg::ReleaseInstance();
    CDragDropPictureDlg::ReleaseInstance();
    CSplashDlg::ReleaseInstance();
    m_pSpinDlg = nullptr;
    m_pLayoutTopDlg = nullptr;
    m_pLayoutLeftDlg = nullptr;
    m_pLayoutRightDlg = nullptr;
    m_pReportDlg = nullptr;
    m_pSplitterDlg = nullptr;
    m_pDragDropPictureDlg = nullptr;
    m_pSplashDlg = nullptr;
    delete m_pMsgBox;
    m_pMsgBox = nullptr;

    delete[] m_pTransparentStatic;
    m_pTransparentStatic = nullptr;
    return m_nExitCode;
}
