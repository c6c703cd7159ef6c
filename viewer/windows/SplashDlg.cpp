/*
 * A frameless tool window sized and outlined from a bitmap resource, painted with that bitmap and
 * a fixed caption, centred on the primary screen's work area when shown, and kept open against
 * keys and close requests.
 */
#include "viewer/windows/SplashDlg.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

#include "common/controls/ThemeDraw.h"
#include "viewer/windows/ShapedWindow.h"

CSplashDlg::CSplashDlg(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    // The program's name: the main window alone carries the title other programs look for.
    setWindowTitle(QStringLiteral("Larkspire PC Viewer"));
    // A null bitmap leaves the size unchanged and makes paintEvent fill the window white instead.
    m_bmp = lks::viewer::ShapeWindowFromResource(this, 254);
    hide();
}

CSplashDlg::~CSplashDlg() = default;

void CSplashDlg::ShowSplashWindow(bool bShow)
{
    if (bShow) {
        if (const QScreen* s = QGuiApplication::primaryScreen()) {
            const QRect work = s->availableGeometry();
            // With a 1920x1040 work area at the origin, QRect's centre is (959, 519), so a 400x300
            // window moves to (759, 369).
            move(work.center() - QPoint(width() / 2, height() / 2));
        }
    }
    setVisible(bShow);
}

void CSplashDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_bmp.isNull())
        p.fillRect(rect(), Qt::white);
    else
        p.drawImage(0, 0, m_bmp);
    p.setPen(Qt::white);
    p.setFont(lks::kit::MakeKitFont(QStringLiteral("맑은 고딕"), 16, false));
    // The caption sits at a fixed spot in the artwork; TextDontClip lets longer text spill past
    // its 60x20 box.
    p.drawText(QRect(217, 185, 60, 20), Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip,
               QStringLiteral("Loading..."));
}

void CSplashDlg::keyPressEvent(QKeyEvent* e)
{
    // Alt+F4, Enter and Escape are swallowed.
    e->accept();
}

void CSplashDlg::closeEvent(QCloseEvent* e)
{
    e->ignore();
}
