#include "viewer/windows/MsgBox.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTextOption>
#include <map>

#include "common/controls/KitResources.h"
#include "common/controls/MsgBoxCard.h"
#include "common/controls/ThemeButton.h"
#include "common/controls/ThemeDraw.h"
#include "common/controls/ThemeFace.h"
#include "platform/MessageBox.h"
#include "viewer/windows/ShapedWindow.h"

using namespace lks::kit;

namespace {

struct SButtonFace {
    int id;
    int bitmap;
    int role;
};
const SButtonFace kFaces[] = {
    {CMsgBox::IDC_OK, 219, MSGBOX_OK},
    {CMsgBox::IDC_CANCEL, 217, MSGBOX_CANCEL},
    {CMsgBox::IDC_YES, 216, MSGBOX_YES},
    {CMsgBox::IDC_NO, 218, MSGBOX_NO},
};

// The box's module-level values, made before start-up: the program's caption and no message.
unsigned g_nMsgBoxType = 0;
QString g_strMsgBoxTitle = QStringLiteral("Larkspire PC 뷰어");
QString g_strMsgBoxMessage;

}  // namespace

CMsgBox::CMsgBox(QWidget* parent) : CThemeDialog(IDD, parent)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    m_nBackKind = 2;
    m_nBitmapMode = BMP_ALIGNED;
    m_nAlignFlags = 0;
    m_bDragAnywhere = 1;  // no caption: the box moves from any point off its buttons
    // The template's push buttons become theme buttons ("Btn0" to "Btn3"); the box type
    // decides which are shown, and where.
    std::vector<ST_TEMPLATE_CTRL> controls;
    for (const SButtonFace& f : kFaces)
        controls.push_back({f.id, QStringLiteral("Button"), WS_CHILD_VISIBLE_TABSTOP,
                            WinRect{0, 0, 97, 22}, QStringLiteral(" "), {}});
    BuildFromTemplate(controls);
    for (const SButtonFace& f : kFaces) {
        auto* b = static_cast<CThemeButton*>(CreateThemeControl(f.id, {}, nullptr));
        b->m_nFaceKind = FACE_BITMAP;
        b->m_nBitmapMode = BMP_ALIGNED;
        b->SetBitmap(f.bitmap);
        b->hide();
        m_card.SetButton(f.role, f.id, b);
        const int result = MsgBoxButtonAnswer(f.role);
        connect(b, &QAbstractButton::clicked, this, [this, result] { Answer(result); });
    }
}

CMsgBox::~CMsgBox() = default;

void CMsgBox::SetMsgBoxValues(unsigned type, const QString& title, const QString& message)
{
    g_nMsgBoxType = type;
    g_strMsgBoxTitle = title;
    g_strMsgBoxMessage = message;
}

CThemeButton* CMsgBox::Button(int id) const
{
    return static_cast<CThemeButton*>(m_card.Button(id));
}

void CMsgBox::OnInitDialog()
{
    m_bClosing = false;
    m_bmp = lks::viewer::ShapeWindowFromResource(this, 215);
    m_bmpBack = m_bmp;
    // The card reads the kit's values, which the reader's box shares: this program's go first.
    lks::kit::SetMsgBoxValues(g_nMsgBoxType, g_strMsgBoxTitle, g_strMsgBoxMessage);
    m_card.Start(this);
}

int CMsgBox::DoModal()
{
    OnInitDialog();
    exec();
    return m_card.Answer();
}

void CMsgBox::Answer(int result)
{
    m_card.m_nResult = result;
    m_bClosing = true;
    accept();
}

void CMsgBox::paintEvent(QPaintEvent* e)
{
    CThemeDialog::paintEvent(e);
    QPainter p(this);
    DrawMsgBoxTexts(p, m_card.m_strTitle, m_card.m_strMessage);
}

void CMsgBox::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            // Enter closes through the OK path with the first answer the box offers.
            Answer(MsgBoxEnterAnswer(m_card.m_nType));
            return;
        }
        case Qt::Key_Escape:
            e->accept();  // not handed to the dialog: the box stays
            return;
        case Qt::Key_F4:
            if (e->modifiers() & Qt::AltModifier) {
                e->accept();
                return;
            }
            break;
        default:
            break;
    }
    CThemeDialog::keyPressEvent(e);
}

void CMsgBox::closeEvent(QCloseEvent* e)
{
    // Only the buttons and Enter close the box.
    if (!m_bClosing)
        e->ignore();
}
