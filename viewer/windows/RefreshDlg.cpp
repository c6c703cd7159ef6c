/*
 * Drives the pager's row of numbered page buttons. SetPages and ResetPages store the page count,
 * the shown page and the first page the buttons stand for. UpdateButtons then relabels, shows and
 * marks every button from those three values. A click reaches OnPageButton, which turns the
 * button's index into a page and asks the view given by SetView to show it.
 */
#include "viewer/windows/RefreshDlg.h"

#include <QPainter>

#include "common/controls/KitResources.h"
#include "viewer/windows/ThumbnailView.h"

using namespace lks::viewer;

CRefreshDlg::CRefreshDlg(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground, false);
    for (int i = 0; i < kPagerButtonCount; ++i) {
        auto* b = new lks::kit::CHoverButton(this);
        b->LoadFrameBitmap(294);
        b->m_bTextMode = 1;
        b->m_bCenterCaption = 1;
        b->SetText(QString::number(i + 1));
        b->setGeometry(lks::kit::ToQRect(PagerButtonRect(i)));
        lks::kit::SetCtrlId(b, kPagerFirstId + i);
        b->hide();
        connect(b, &QAbstractButton::clicked, this, [this, i] { OnPageButton(kPagerFirstId + i); });
        m_btnPage[i] = b;
    }
    m_btnPage[0]->setDown(true);
    hide();
}

void CRefreshDlg::ResetPages()
{
    m_nShownPage = 0;
    m_nFirstPage = 0;
    UpdateButtons();
}

void CRefreshDlg::SetPages(int nPageCount, int nShownPage)
{
    m_nPageCount = nPageCount;
    // The page is clamped into range: with 3 pages a shown page of 7 becomes 2, and with no pages
    // any value becomes 0.
    m_nShownPage = std::clamp(nShownPage, 0, std::max(nPageCount - 1, 0));
    m_nFirstPage = PagerFirstPage(m_nShownPage, nPageCount);
    UpdateButtons();
}

void CRefreshDlg::UpdateButtons()
{
    // Buttons past the page count stay hidden: with 3 pages only the first three show.
    const int shown = std::min(m_nPageCount, kPagerButtonCount);
    for (int i = 0; i < kPagerButtonCount; ++i) {
        lks::kit::CHoverButton* b = m_btnPage[i];
        b->SetText(QString::number(m_nFirstPage + i + 1));
        const bool current = m_nFirstPage + i == m_nShownPage;
        b->setDown(current);
        // The shown page's number in white on its crimson face, the others in dark grey.
        QPalette pal = b->palette();
        pal.setColor(QPalette::ButtonText, current ? QColor(Qt::white) : QColor(0x3C, 0x3C, 0x3C));
        b->setPalette(pal);
        b->setVisible(i < shown);
        b->update();
    }
}

void CRefreshDlg::OnPageButton(int id)
{
    const int n = id - kPagerFirstId;
    if (n < 0 || n >= kPagerButtonCount || id > kPagerLastId)
        return;
    const int page = m_nFirstPage + n;
    // m_bBusy stays set across ShowPage, so a click that arrives while the view changes page is
    // dropped; a click on the shown page or past the last page does nothing.
    if (m_bBusy || page == m_nShownPage || page >= m_nPageCount)
        return;
    m_bBusy = true;
    m_nShownPage = page;
    UpdateButtons();
    if (m_pView)
        m_pView->ShowPage(page);
    m_bBusy = false;
}

void CRefreshDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // See-through like the layered pop-up it stands for.
    p.fillRect(rect(), QColor(255, 255, 255, 180));
}
