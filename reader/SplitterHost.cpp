#include "reader/SplitterHost.h"

#include <QPainter>
#include <QResizeEvent>

namespace lks::reader {

CTabCtrlDlg::CTabCtrlDlg(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(false);
}

void CTabCtrlDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(246, 246, 246));
    p.fillRect(width() - 1, 0, 1, height(), QColor(210, 210, 210));
}

void CFillFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (QObject* o : children())
        if (auto* w = qobject_cast<QWidget*>(o); w && w->isWindow() == false)
            w->setGeometry(rect());
}

CSplitterHost::CSplitterHost(QWidget* parent) : QWidget(parent)
{
    m_pLeft = new CFillFrame(this);
    m_pRight = new CFillFrame(this);
    m_pPanel = new CTabCtrlDlg();
    AttachPane(m_pPanel, true);
}

void CSplitterHost::AttachPane(QWidget* w, bool bLeft)
{
    QWidget* frame = bLeft ? m_pLeft : m_pRight;
    w->setParent(frame);
    w->setGeometry(frame->rect());
    w->show();
}

void CSplitterHost::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int left = std::min(kLeftWidth, width() / 2);
    m_pLeft->setGeometry(0, 0, left, height());
    m_pRight->setGeometry(left + kBarWidth, 0, std::max(0, width() - left - kBarWidth), height());
}

void CSplitterHost::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(m_pLeft->geometry().right() + 1, 0, kBarWidth, height(), QColor(210, 210, 210));
}

}  // namespace lks::reader
