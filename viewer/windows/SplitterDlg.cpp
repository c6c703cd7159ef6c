#include "viewer/windows/SplitterDlg.h"

#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>

#include "common/controls/KitResources.h"
#include "viewer/core/ViewerIds.h"

namespace {

// A frame control: it only hands its size on to the panes in it. The left frame places its
// pane one pixel wider on each side (clipped); the right frame fills with every pane.
class CLayoutBox : public QWidget {
public:
    CLayoutBox(QWidget* parent, bool bLeft) : QWidget(parent), m_bLeft(bLeft) {}

    void PlacePane(QWidget* pane) const
    {
        if (m_bLeft)
            pane->setGeometry(-1, 0, 210, height());
        else
            pane->setGeometry(0, 0, width(), height());
    }

    // Esc and Enter pressed anywhere in a pane close nothing (a pane is a dialog).
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Escape || (m_bLeft && (key == Qt::Key_Return || key == Qt::Key_Enter)))
                return true;
        }
        return QWidget::eventFilter(o, e);
    }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        for (QObject* o : children()) {
            if (auto* w = qobject_cast<QWidget*>(o); w && w->isWindow() == false)
                PlacePane(w);
        }
    }
    void paintEvent(QPaintEvent*) override
    {
        if (m_bLeft) {
            QPainter p(this);
            p.fillRect(rect(), QColor(0xF5, 0xF5, 0xF5));
        }
    }

private:
    bool m_bLeft;
};

}  // namespace

CSplitterDlg::CSplitterDlg(QWidget* parent) : QDialog(parent)
{
    m_pLeftFrame = new CLayoutBox(this, true);
    m_pLeftFrame->setObjectName(
        QStringLiteral("frame%1").arg(lks::viewer::IDC_SPLITTER_LEFT_FRAME));
    lks::kit::SetCtrlId(m_pLeftFrame, lks::viewer::IDC_SPLITTER_LEFT_FRAME);
    m_pRightFrame = new CLayoutBox(this, false);
    m_pRightFrame->setObjectName(
        QStringLiteral("frame%1").arg(lks::viewer::IDC_SPLITTER_RIGHT_FRAME));
    lks::kit::SetCtrlId(m_pRightFrame, lks::viewer::IDC_SPLITTER_RIGHT_FRAME);
    hide();
}

CSplitterDlg::~CSplitterDlg() = default;

void CSplitterDlg::AttachPane(QWidget* pane, int frameId)
{
    auto* frame = static_cast<CLayoutBox*>(
        frameId == lks::viewer::IDC_SPLITTER_LEFT_FRAME ? m_pLeftFrame : m_pRightFrame);
    const bool visible = !pane->isHidden();
    pane->setParent(frame, Qt::Widget);
    pane->removeEventFilter(frame);
    pane->installEventFilter(frame);
    frame->PlacePane(pane);
    pane->setVisible(visible);
}

void CSplitterDlg::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    // The bar stays put: the left pane keeps its width, the right one takes every change.
    m_pLeftFrame->setGeometry(0, 0, kLeftWidth, height());
    m_pRightFrame->setGeometry(kBarRight, 0, std::max(width() - kBarRight, 0), height());
}

void CSplitterDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0xF5, 0xF5, 0xF4));
}

void CSplitterDlg::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}
