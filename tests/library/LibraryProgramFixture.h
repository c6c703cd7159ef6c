#pragma once

// The program with its panes, signed in against the store simulator, as the application object
// starts it. Shared by the library and manager tests.
#include <QDir>

#include "../signin/SignInTestSupport.h"
#include <QFileInfo>
#include "common/controls/HoverButton.h"
#include "viewer/core/BookActions.h"
#include "viewer/core/ViewerIds.h"
#include "viewer/windows/DragDropPictureDlg.h"
#include "viewer/windows/LayoutLeftDlg.h"
#include "viewer/windows/LayoutRightDlg.h"
#include "viewer/windows/LayoutTopDlg.h"
#include "viewer/windows/ReportDlg.h"
#include "viewer/windows/SpinDlg.h"
#include "viewer/windows/SplashDlg.h"
#include "viewer/windows/SplitterDlg.h"
#include "viewer/windows/ThumbnailView.h"
#include "viewer/windows/TransparentStatic.h"

using namespace lks::viewer;

namespace signintest {

class LibraryProgram : public SignInFixture {
protected:
    void TearDown() override
    {
        StopWorkers(kWaitMs);
        m_pDlg.reset();
        // The panes and tiles, as the application object ends them.
        if (m_pApp && m_pApp->m_pTransparentStatic) {
            for (int i = 0; i < kTilePoolSize; ++i)
                m_pApp->m_pTransparentStatic[i].setParent(nullptr);
        }
        CLayoutRightDlg::ReleaseInstance();
        CReportDlg::ReleaseInstance();
        CLayoutLeftDlg::ReleaseInstance();
        CSplitterDlg::ReleaseInstance();
        CDragDropPictureDlg::ReleaseInstance();
        CSplashDlg::ReleaseInstance();
        CSpinDlg::ReleaseInstance();
        CLayoutTopDlg::ReleaseInstance();
        lks::platform::SetMessageBoxesClosing(false);
        if (m_pApp) {
            delete[] m_pApp->m_pTransparentStatic;
            m_pApp->m_pTransparentStatic = nullptr;
        }
        SignInFixture::TearDown();
    }

    // Start-up as the application object runs it: tile pool, panes in the splitter, then the
    // main window.
    void StartWithPanes()
    {
        m_pApp = std::make_unique<COrvexBooksReaderApp>();
        m_pApp->m_pTransparentStatic = new CTransparentStatic[kTilePoolSize];
        m_pApp->m_pLayoutLeftDlg = CLayoutLeftDlg::GetInstance();
        m_pApp->m_pLayoutRightDlg = CLayoutRightDlg::GetInstance();
        m_pApp->m_pReportDlg = CReportDlg::GetInstance();
        m_pApp->m_pSplitterDlg = CSplitterDlg::GetInstance();
        m_pApp->m_pDragDropPictureDlg = CDragDropPictureDlg::GetInstance();
        m_pApp->m_pSplashDlg = CSplashDlg::GetInstance();
        m_pApp->m_pSpinDlg = CSpinDlg::GetInstance();
        m_pApp->m_pLayoutTopDlg = CLayoutTopDlg::GetInstance();
        m_pApp->m_pSplitterDlg->AttachPane(m_pApp->m_pLayoutLeftDlg, IDC_SPLITTER_LEFT_FRAME);
        m_pApp->m_pSplitterDlg->AttachPane(m_pApp->m_pLayoutRightDlg, IDC_SPLITTER_RIGHT_FRAME);
        m_pApp->m_pSplitterDlg->AttachPane(m_pApp->m_pReportDlg, IDC_SPLITTER_RIGHT_FRAME);
        m_pApp->m_pReportDlg->hide();
        m_pDlg = std::make_unique<COrvexBooksReaderDlg>();
        m_pApp->m_pMainDlg = m_pDlg.get();
        ASSERT_TRUE(m_pDlg->OnInitDialog());
    }

    // A registered device and a signed-in demo user whose stored order is "title".
    void StartSignedIn(const QString& sort)
    {
        ASSERT_TRUE(RegisterDevice(kPuid));
        WriteSignedInSettings();
        const QString user = DataRoot() + QStringLiteral("/ebook/USER/demo");
        ASSERT_TRUE(QDir().mkpath(user));
        ASSERT_TRUE(WriteUserOptions(user + QStringLiteral("/Option.xml"),
                                     {{QStringLiteral("sort"), sort}}));
        StartWithPanes();
        WAIT_TRUE(LibraryShown(m_pDlg.get()));
    }
    CThumbnailView* View() { return m_pDlg->ThumbnailView(); }
};


}  // namespace signintest
