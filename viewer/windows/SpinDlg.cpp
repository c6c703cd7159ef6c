/*
 * A frameless, always-on-top waiting card whose size and outline come from a bitmap resource, with
 * a disabled, borderless line edit showing its text. ShowSpinWindow centres it on the active
 * window or the primary screen's work area before showing. Keys are swallowed and close requests
 * refused, so the card stays up until code hides it.
 */
#include "viewer/windows/SpinDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>

#include "common/controls/KitResources.h"
#include "common/controls/ThemeDraw.h"
#include "common/controls/ThemeFace.h"
#include "viewer/windows/ShapedWindow.h"

using namespace lks::kit;

CSpinDlg::CSpinDlg(QWidget* parent) : CThemeDialog(IDD, parent)
{
    // A tool window: no taskbar button.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    m_nBackKind = 2;
    m_nBitmapMode = BMP_ALIGNED;
    m_nAlignFlags = 0;
    // Sizes and outlines the card from a bitmap resource and keeps the bitmap as its background; a
    // missing bitmap leaves size and outline as they were.
    m_bmpBack = lks::viewer::ShapeWindowFromResource(this, 186);
    m_pEdit = new QLineEdit(this);
    SetCtrlId(m_pEdit, IDC_TEXT);
    m_pEdit->setFont(MakeKitFont(QStringLiteral("맑은 고딕"), 17, false));
    m_pEdit->setFrame(false);
    // Disabled, the edit takes no focus or typing, so its text is for display only.
    m_pEdit->setEnabled(false);
    m_pEdit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_pEdit->setTextMargins(14, 0, 40, 0);
    // Dark grey text on a see-through background.
    m_pEdit->setStyleSheet(QStringLiteral(
        "QLineEdit { background: transparent; color: #5A5A5A; border: none; }"));
    m_pEdit->clear();
    hide();
}

CSpinDlg::~CSpinDlg() = default;

void CSpinDlg::SetText(const QString& text)
{
    m_strText = text;
    m_pEdit->setText(text);
    // The window's title is its text: a task list names the wait the window shows.
    setWindowTitle(text);
}

void CSpinDlg::resizeEvent(QResizeEvent* e)
{
    CThemeDialog::resizeEvent(e);
    // The edit covers everything below the top 17 pixels; a 300x60 card gives an edit of 300x43 at
    // y 17.
    m_pEdit->setGeometry(0, 17, width(), height() - 17);
}

void CSpinDlg::ShowSpinWindow(bool bShow)
{
    if (!bShow) {
        hide();
        return;
    }
    QRect area;
    const QWidget* main = QApplication::activeWindow();
    // The active window is the anchor only if it is another, visible window; otherwise the primary
    // screen's available area, without reserved strips, is used.
    if (main && main != this && main->isVisible())
        area = main->frameGeometry();
    else if (const QScreen* s = QGuiApplication::primaryScreen())
        area = s->availableGeometry();
    // With neither anchor, the card shows wherever it last was.
    if (!area.isEmpty())
        move(area.center() - QPoint(width() / 2, height() / 2));
    show();
    // raise also lifts a card that was already shown above its sibling windows.
    raise();
}

void CSpinDlg::keyPressEvent(QKeyEvent* e)
{
    // Nothing closes the waiting window but the work it waits for.
    e->accept();
}

void CSpinDlg::closeEvent(QCloseEvent* e)
{
    // Refusing the close request keeps the card open on Alt+F4 or a close from the window manager.
    e->ignore();
}
