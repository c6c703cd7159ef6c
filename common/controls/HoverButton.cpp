/*
 * Draws a button from one frame of a horizontal strip, with an optional caption on top. The strip
 * is split into three equal frames, or four in the reader build, where the fourth shows the
 * disabled state. CurrentFrame picks the frame from the hover flag, the pressed state and the
 * enabled state. Enter, leave and the first mouse move keep the hover flag. Some releases and keys
 * go to the host through KitHooks.
 */
#include "common/controls/HoverButton.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "common/controls/KitHooks.h"
#include "common/controls/KitResources.h"
#include "common/controls/ThemeDraw.h"

namespace lks::kit {

CHoverButton::CHoverButton(QWidget* parent, bool readerBuild)
    : QAbstractButton(parent), m_bReaderBuild(readerBuild)
{
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    // A click gives the button the focus, so Esc and Enter reach it as they would a push button.
    setFocusPolicy(Qt::ClickFocus);
}

bool CHoverButton::LoadFrameBitmap(int resourceId)
{
    const QImage img = LoadBitmapResource(resourceId);
    if (img.isNull())
        return false;
    LoadFrameImage(img);
    return true;
}

void CHoverButton::LoadFrameImage(const QImage& strip)
{
    m_bmpStrip = strip;
    // A 300-pixel-wide strip gives frames 100 wide, or 75 in the reader. The button is resized to
    // one frame.
    m_nFrameWidth = strip.width() / (m_bReaderBuild ? 4 : 3);
    m_nFrameHeight = strip.height();
    resize(m_nFrameWidth, m_nFrameHeight);
    update();
}

void CHoverButton::SetText(const QString& text)
{
    m_bTextMode = 1;
    m_strCaption = text;
    setText(text);
    update();
}

void CHoverButton::SetTipText(const QString& text)
{
    if (!text.isEmpty())
        setToolTip(text);
}

int CHoverButton::CurrentFrame() const
{
    if (m_bReaderBuild && !isEnabled())
        return 3;
    // A single-image button in the viewer ignores hover and press, and shows frame 1 only while
    // m_bAlternate is set.
    if (!m_bReaderBuild && m_bSingleImage)
        return m_bAlternate ? 1 : 0;
    if (isDown())
        return 1;
    if (m_bHover)
        return 2;
    return 0;
}

void CHoverButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const WinRect frame{0, 0, m_nFrameWidth, m_nFrameHeight};
    // A plain frame ignores the strip: the whole frame is filled, then the area one pixel inside
    // it, which leaves a one-pixel border.
    if (!m_bReaderBuild && m_bPlainFrame) {
        FillSolid(p, frame, 0x5A5A5A);
        FillSolid(p, frame.Inflate(-1, -1), 0xE6E6E6);
    } else if (!m_bmpStrip.isNull()) {
        const int f = CurrentFrame();
        p.drawImage(QPoint(0, 0), m_bmpStrip,
                    QRect(f * m_nFrameWidth, 0, m_nFrameWidth, m_nFrameHeight));
    }
    if (m_bTextMode) {
        const QFont font = MakeKitFont(QString::fromUtf8(kFontMalgun), 16, m_bReaderBuild);
        p.setFont(font);
        p.setPen(palette().color(QPalette::ButtonText));
        WinRect r;
        // The caption box depends on the build and the centring flag: the reader's starts at
        // (5,6), the centred one spans the full width, and the default ends 10 pixels short of the
        // right edge.
        if (m_bReaderBuild)
            r = {5, 6, width() - 5, height()};
        else if (m_bCenterCaption)
            r = {0, 5, width(), height()};
        else
            r = {0, 4, width() - 10, height()};
        // Centred, vertically centred, without single line: the text starts at the top.
        p.drawText(ToQRect(r), Qt::AlignHCenter | Qt::AlignTop, m_strCaption);
    }
}

void CHoverButton::enterEvent(QEnterEvent*)
{
    setCursor(m_bHandCursor ? Qt::PointingHandCursor : Qt::ArrowCursor);
    m_bHover = 1;
    update();
}

void CHoverButton::leaveEvent(QEvent*)
{
    m_bTracking = 0;
    m_bHover = 0;
    update();
}

void CHoverButton::mouseMoveEvent(QMouseEvent* e)
{
    // m_bTracking is cleared on leave. The first move afterwards turns hover on if the pointer is
    // inside and enterEvent has not already done so.
    if (!m_bTracking) {
        m_bTracking = 1;
        if (!m_bHover && rect().contains(e->position().toPoint())) {
            m_bHover = 1;
            update();
        }
    }
    QAbstractButton::mouseMoveEvent(e);
}

void CHoverButton::mouseReleaseEvent(QMouseEvent* e)
{
    // A left release on the refresh button is used up: the button is raised and the hook runs, but
    // the base release never runs, so no clicked signal is sent.
    if (!m_bReaderBuild && m_bRefreshButton && e->button() == Qt::LeftButton) {
        setDown(false);
        KitHooks().LeftPaneRefresh();
        e->accept();
        return;
    }
    QAbstractButton::mouseReleaseEvent(e);
}

void CHoverButton::keyPressEvent(QKeyEvent* e)
{
    // Esc is accepted here, so it goes no further up the parent chain.
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // The reader uses Enter up. The viewer calls the hook and then still hands the key to the
        // base class.
        if (m_bReaderBuild) {
            e->accept();
            return;
        }
        KitHooks().RightPaneEnterKey();
    }
    QAbstractButton::keyPressEvent(e);
}

}  // namespace lks::kit
