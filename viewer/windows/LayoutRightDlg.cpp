#include "viewer/windows/LayoutRightDlg.h"

#include <QKeyEvent>
#include <QPainter>

#include "common/controls/KitResources.h"
#include "viewer/windows/BookshelfHost.h"
#include "viewer/windows/RefreshDlg.h"
#include "viewer/windows/ThumbnailView.h"

CLayoutRightDlg::CLayoutRightDlg(QWidget* parent) : QDialog(parent)
{
    m_pThumbnailView = new CThumbnailView(this);
    m_pThumbnailView->setGeometry(22, 0, 200, 200);

    m_btnHideLeft.setParent(this);
    m_btnHideLeft.LoadFrameBitmap(158);
    lks::kit::SetCtrlId(&m_btnHideLeft, IDC_HIDE_LEFT);
    m_btnShowLeft.setParent(this);
    m_btnShowLeft.LoadFrameBitmap(159);
    lks::kit::SetCtrlId(&m_btnShowLeft, IDC_SHOW_LEFT);
    m_btnShowLeft.hide();
    connect(&m_btnHideLeft, &QAbstractButton::clicked, this, [this] { OnHideLeft(); });
    connect(&m_btnShowLeft, &QAbstractButton::clicked, this, [this] { OnShowLeft(); });

    m_pRefreshDlg = new CRefreshDlg(this);
    m_pThumbnailView->SetPager(m_pRefreshDlg);
    hide();
}

CLayoutRightDlg::~CLayoutRightDlg() = default;

void CLayoutRightDlg::SetLeftPaneButtons(bool bCollapsed)
{
    m_btnShowLeft.setVisible(bCollapsed);
    m_btnHideLeft.setVisible(!bCollapsed);
}

void CLayoutRightDlg::OnHideLeft()
{
    if (lks::viewer::CBookshelfHost* host = m_pThumbnailView->Host())
        host->HideLeftPane(true);
    SetLeftPaneButtons(true);
    m_pThumbnailView->ScrollToTop();
    m_pThumbnailView->RecalButtonPos(false);
    // The pressed button is hidden now; without this the focus would move on to the search
    // box and the next letters typed would start a search.
    m_pThumbnailView->setFocus(Qt::OtherFocusReason);
}

void CLayoutRightDlg::OnShowLeft()
{
    if (lks::viewer::CBookshelfHost* host = m_pThumbnailView->Host())
        host->HideLeftPane(false);
    SetLeftPaneButtons(false);
    m_pThumbnailView->ScrollToTop();
    m_pThumbnailView->RecalButtonPos(false);
    // The pressed button is hidden now; without this the focus would move on to the search
    // box and the next letters typed would start a search.
    m_pThumbnailView->setFocus(Qt::OtherFocusReason);
}

void CLayoutRightDlg::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    m_pThumbnailView->setGeometry(22, 0, std::max(width() - 22, 0), height());
    const int y = int(height() * 0.43);
    m_btnHideLeft.setGeometry(0, y, 22, 75);
    m_btnShowLeft.setGeometry(0, y, 22, 75);
}

void CLayoutRightDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(0, 0, 22, height(), Qt::white);
    p.fillRect(0, 0, 1, height(), QColor(0xC0, 0xC0, 0xC0));
}

void CLayoutRightDlg::keyPressEvent(QKeyEvent* e)
{
    if (m_pThumbnailView->HandleKey(e->key()) || e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}
