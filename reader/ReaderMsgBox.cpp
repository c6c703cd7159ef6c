/*
 * Skinned modal message box. The constructor makes four hidden bitmap buttons, hands each to the
 * card by role, and makes each click store that role's answer in the card and accept. DoModal
 * loads the outline bitmap, sizes and masks the box to it, starts the card, runs exec and returns
 * the card's answer, not exec's result. Painting draws the bitmap and the card's texts, and a
 * left-button drag moves the frameless window.
 */
#include "reader/ReaderMsgBox.h"

#include <QBitmap>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "common/controls/KitIds.h"
#include "common/controls/KitResources.h"
#include "common/controls/MsgBoxCard.h"
#include "common/controls/ThemeButton.h"
#include "common/controls/ThemeFace.h"
#include "platform/MessageBox.h"

namespace lks::reader {

using namespace lks::kit;

namespace {

struct SButtonFace {
    int id;
    int bitmap;
    int role;
};
// Each entry holds a button id, the bitmap resource of its face and the role the card knows it by.
const SButtonFace kFaces[] = {
    {CReaderMsgBox::IDC_OK, 219, MSGBOX_OK},
    {CReaderMsgBox::IDC_CANCEL, 217, MSGBOX_CANCEL},
    {CReaderMsgBox::IDC_YES, 216, MSGBOX_YES},
    {CReaderMsgBox::IDC_NO, 218, MSGBOX_NO},
};

}  // namespace

CReaderMsgBox::CReaderMsgBox(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    for (const SButtonFace& f : kFaces) {
        auto* b = new CThemeButton(this);
        b->Create(0, WinRect{0, 0, 97, 22}, this, f.id);
        b->m_nFaceKind = FACE_BITMAP;
        b->m_nBitmapMode = BMP_ALIGNED;
        b->SetBitmap(f.bitmap);
        b->SetText(QStringLiteral(" "));
        b->hide();
        m_card.SetButton(f.role, f.id, b);
        // The answer is looked up once per button and captured by value in the click handler.
        const int result = MsgBoxButtonAnswer(f.role);
        connect(b, &QAbstractButton::clicked, this, [this, result] {
            m_card.m_nResult = result;
            accept();
        });
    }
}

CReaderMsgBox::~CReaderMsgBox() = default;

void CReaderMsgBox::SetMsgBoxValues(unsigned type, const QString& title, const QString& message)
{
    lks::kit::SetMsgBoxValues(type, title, message);
}

CThemeButton* CReaderMsgBox::Button(int id) const
{
    return static_cast<CThemeButton*>(m_card.Button(id));
}

void CReaderMsgBox::OnInitDialog()
{
    m_bDragging = false;
    // The card's outline: everything but its pure red corners.
    m_bmp = LoadBitmapResource(215);
    // With no bitmap, the box keeps its default size and gets no mask.
    if (!m_bmp.isNull()) {
        setFixedSize(m_bmp.size());
        setMask(QBitmap::fromImage(m_bmp.createMaskFromColor(qRgb(255, 0, 0), Qt::MaskOutColor)));
    }
    m_card.Start(this);
}

int CReaderMsgBox::DoModal()
{
    OnInitDialog();
    exec();
    return m_card.Answer();
}

void CReaderMsgBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, m_bmp);
    DrawMsgBoxTexts(p, m_card.m_strTitle, m_card.m_strMessage);
}

void CReaderMsgBox::keyPressEvent(QKeyEvent* e)
{
    // Enter and Esc go on to the window without closing the box; only a button answers it.
    switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            QWidget::keyPressEvent(e);
            return;
        default:
            QDialog::keyPressEvent(e);
    }
}

void CReaderMsgBox::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return QDialog::mousePressEvent(e);
    m_bDragging = true;
    // The press point is kept in box coordinates, and each move shifts the box by the cursor's
    // offset from it. For example, a press at (10,5) with the cursor now at (14,8) moves the box
    // by (4,3), which brings the cursor back to (10,5) in the box.
    m_ptPress = e->position().toPoint();
    // Grabbing the mouse keeps move events coming when the cursor leaves the box during a fast
    // drag.
    grabMouse();
}

void CReaderMsgBox::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_bDragging)
        return QDialog::mouseMoveEvent(e);
    move(pos() + e->position().toPoint() - m_ptPress);
}

void CReaderMsgBox::mouseReleaseEvent(QMouseEvent* e)
{
    if (!m_bDragging || e->button() != Qt::LeftButton)
        return QDialog::mouseReleaseEvent(e);
    m_bDragging = false;
    releaseMouse();
}

}  // namespace lks::reader
