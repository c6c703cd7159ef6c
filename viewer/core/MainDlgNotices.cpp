// Notices, recommendations and event banners of the main window: the notice board, the footer's
// notice line (control 1045), the notice and store commands.
#include <QEvent>
#include <QMouseEvent>

#include "common/controls/ThemeStatic.h"
#include "platform/ShellOpen.h"
#include "viewer/core/Notices.h"
#include "viewer/core/OrvexBooksReaderDlg.h"
#include "viewer/core/ViewerIds.h"

using namespace lks::viewer;

namespace {

// A click on the notice line opens the link of the notice shown.
class CNoticeClick : public QObject {
public:
    CNoticeClick(QObject* parent, CNoticeBoard* board) : QObject(parent), m_pBoard(board) {}
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            m_pBoard->OpenNoticeLink();
            return true;
        }
        return QObject::eventFilter(watched, e);
    }

private:
    CNoticeBoard* m_pBoard;
};

}  // namespace

void COrvexBooksReaderDlg::CreateNoticeLine()
{
    m_pNoticeBoard = new CNoticeBoard([this](const QString& code) { return InterfaceAddress(code); },
                                      [this] { return m_strThumbDir; }, this);
    m_pNoticeBoard->SetLog([this](const QString& step) { WriteLog(step); });
    m_pNoticeStatic = new lks::kit::CThemeStatic(this);
    m_pNoticeStatic->Create(lks::kit::WS_CHILD_VISIBLE_TABSTOP, {8, 0, 600, 20}, this,
                            IDC_STATIC_NOTICE);
    m_pNoticeStatic->m_nFontHeight = 12;
    m_pNoticeStatic->m_crText = 0x5C5C5C;
    m_pNoticeStatic->setCursor(Qt::PointingHandCursor);
    m_pNoticeStatic->installEventFilter(new CNoticeClick(m_pNoticeStatic, m_pNoticeBoard));
    connect(m_pNoticeBoard, &CNoticeBoard::noticeChanged, this, [this](const QString& text) {
        m_pNoticeStatic->SetText(text);
        m_nNoticeIndex = m_pNoticeBoard->NoticeIndex();
        update(1, height() - 24, width() - 2, 23);
    });
    PlaceNoticeLine();
}

void COrvexBooksReaderDlg::PlaceNoticeLine()
{
    if (m_pNoticeStatic)
        m_pNoticeStatic->setGeometry(8, height() - 22, std::max(0, width() - 240), 20);
}

void COrvexBooksReaderDlg::RestartNoticeTimers()
{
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
    OpenWebPage(InterfaceAddress(QStringLiteral("PCVIEWER_0035")));
}
