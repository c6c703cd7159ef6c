#include "viewer/windows/MsgBox.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTextOption>
#include <map>

#include "common/controls/KitResources.h"
#include "common/controls/ThemeButton.h"
#include "common/controls/ThemeDraw.h"
#include "common/controls/ThemeFace.h"
#include "platform/MessageBox.h"
#include "viewer/windows/ShapedWindow.h"

using namespace lks::kit;

namespace {

unsigned g_nMsgBoxType = 0;
QString g_strMsgBoxTitle;
QString g_strMsgBoxMessage;

constexpr COLORREF kTextColor = 0x5A5A5A;

struct SButtonFace {
    int id;
    int bitmap;
    int result;
};
const SButtonFace kFaces[] = {
    {CMsgBox::IDC_OK, 219, lks::platform::IDOK},
    {CMsgBox::IDC_CANCEL, 217, lks::platform::IDCANCEL},
    {CMsgBox::IDC_YES, 216, lks::platform::IDYES},
    {CMsgBox::IDC_NO, 218, lks::platform::IDNO},
};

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
        const int result = f.result;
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
    for (CThemeButton* b : findChildren<CThemeButton*>())
        if (CtrlId(b) == id)
            return b;
    return nullptr;
}

void CMsgBox::OnInitDialog()
{
    m_nType = g_nMsgBoxType & 0xF;
    m_strTitle = g_strMsgBoxTitle;
    m_strMessage = g_strMsgBoxMessage;
    m_nResult = 0;
    m_bClosing = false;
    m_fontTitle = MakeKitFont(QStringLiteral("맑은 고딕"), 16, false);
    m_fontTitle.setWeight(QFont::DemiBold);
    m_fontBody = MakeKitFont(QStringLiteral("맑은 고딕"), 14, false);
    m_bmp = lks::viewer::ShapeWindowFromResource(this, 215);
    m_bmpBack = m_bmp;
    setWindowTitle(m_strTitle);

    // x of each shown button; every button is 97 x 22 at y 125.
    std::map<int, int> shown;
    switch (m_nType) {
        case lks::platform::MB_YESNOCANCEL:
            shown = {{IDC_YES, 12}, {IDC_NO, 112}, {IDC_CANCEL, 212}};
            break;
        case lks::platform::MB_OKCANCEL:
            shown = {{IDC_OK, 112}, {IDC_CANCEL, 212}};
            break;
        case lks::platform::MB_YESNO:
            // A yes/no question needs both answers; an OK alone could not say no.
            shown = {{IDC_YES, 112}, {IDC_NO, 212}};
            break;
        default:
            shown = {{IDC_OK, 212}};
            break;
    }
    for (const SButtonFace& f : kFaces) {
        CThemeButton* b = Button(f.id);
        auto it = shown.find(f.id);
        b->setVisible(it != shown.end());
        if (it != shown.end())
            b->setGeometry(it->second, 125, 97, 22);
    }

    // Top-most, in the middle of the work area of its monitor.
    const QScreen* screen = parentWidget() && parentWidget()->screen()
                                ? parentWidget()->screen()
                                : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect work = screen->availableGeometry();
        move(work.x() + work.width() / 2 - 160, work.y() + work.height() / 2 - 80);
    }
}

int CMsgBox::DoModal()
{
    OnInitDialog();
    exec();
    return m_nResult ? m_nResult : lks::platform::IDCANCEL;
}

void CMsgBox::Answer(int result)
{
    m_nResult = result;
    m_bClosing = true;
    accept();
}

void CMsgBox::paintEvent(QPaintEvent* e)
{
    CThemeDialog::paintEvent(e);
    QPainter p(this);
    p.setPen(ColorFromRef(kTextColor));
    p.setFont(m_fontTitle);
    p.drawText(QRect(12, 13, 258, 20), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               m_strTitle);
    p.setFont(m_fontBody);
    // Long Hangul lines break between words, or inside one that is wider than the box.
    QTextOption opt(Qt::AlignLeft | Qt::AlignTop);
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    p.drawText(QRectF(BodyRect()), m_strMessage, opt);
}

void CMsgBox::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            // Enter closes through the OK path with the first answer the box offers.
            int answer = lks::platform::IDOK;
            if (m_nType == lks::platform::MB_YESNOCANCEL || m_nType == lks::platform::MB_YESNO)
                answer = lks::platform::IDYES;
            Answer(answer);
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
