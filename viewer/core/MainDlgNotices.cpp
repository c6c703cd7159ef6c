// Notices, recommendations and event banners of the main window: the notice board, the footer's
// notice line (control 1045), the notice and store commands.
#include "common/controls/ThemeStatic.h"
#include "platform/ShellOpen.h"
#include "viewer/core/Notices.h"
#include "viewer/core/OrvexBooksReaderDlg.h"
#include "viewer/core/ViewerIds.h"

using namespace lks::viewer;

void COrvexBooksReaderDlg::CreateNoticeLine()
{
    // The board reads the interface table and the thumbnail folder through callbacks, so it sees
    // the values current at each call, not copies taken here.
    m_pNoticeBoard =
        new CNoticeBoard([this](const QString& code) { return InterfaceAddress(code); },
                         [this] { return m_strThumbDir; }, this);
    m_pNoticeBoard->SetLog([this](const QString& step) { WriteLog(step); });
    // A centred strip on its own picture; a press opens the notice shown (the link flag).
    m_pNoticeStatic = new lks::kit::CThemeStatic(this);
    m_pNoticeStatic->Create(lks::kit::WS_CHILD_VISIBLE_TABSTOP, {0, 0, 400, 16}, this,
                            IDC_STATIC_NOTICE);
    m_pNoticeStatic->m_nBackKind = 2;
    m_pNoticeStatic->SetBitmap(253);
    m_pNoticeStatic->m_nFormat = lks::kit::DT_CENTER | lks::kit::DT_VCENTER;
    m_pNoticeStatic->m_nFontHeight = 16;
    m_pNoticeStatic->m_crText = 0x3C3C3C;
    m_pNoticeStatic->m_bLink = 1;
    // Each new notice updates the strip's text and the stored index, then repaints only the footer
    // band. For a height of 600 that band covers rows 576 to 598.
    connect(m_pNoticeBoard, &CNoticeBoard::noticeChanged, this, [this](const QString& text) {
        m_pNoticeStatic->SetText(text);
        m_nNoticeIndex = m_pNoticeBoard->NoticeIndex();
        update(1, height() - 24, width() - 2, 23);
    });
    // The geometry is fixed at this point, so a later size change needs PlaceNoticeLine again to
    // keep the strip centred.
    PlaceNoticeLine();
}

void COrvexBooksReaderDlg::PlaceNoticeLine()
{
    // This centres the 400-pixel strip; for a width of 800 it spans x 200 to 600, with its top 20
    // pixels above the bottom edge.
    if (m_pNoticeStatic)
        m_pNoticeStatic->setGeometry(width() / 2 - 200, height() - 20, 400, 16);
}

void COrvexBooksReaderDlg::RestartNoticeTimers()
{
    // This and the next three methods do nothing before CreateNoticeLine has made the board.
    if (m_pNoticeBoard)
        m_pNoticeBoard->Restart();
}

void COrvexBooksReaderDlg::StopNoticeTicker()
{
    if (m_pNoticeBoard)
        m_pNoticeBoard->Stop();
}

void COrvexBooksReaderDlg::ResetEventBanner()
{
    if (m_pNoticeBoard)
        m_pNoticeBoard->Reset();
}

void COrvexBooksReaderDlg::OnMenuNotice()
{
    if (m_pNoticeBoard)
        m_pNoticeBoard->OpenNoticeLink();
}

void COrvexBooksReaderDlg::OnMenuStore()
{
    // An address missing from the interface table opens nothing.
    OpenWebPage(InterfaceAddress(QStringLiteral("PCVIEWER_0035")));
}
