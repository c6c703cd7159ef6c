#include "common/controls/MsgBoxCard.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTextOption>
#include <QWidget>
#include <map>

#include "common/controls/KitIds.h"
#include "common/controls/ThemeDraw.h"
#include "platform/MessageBox.h"

namespace lks::kit {

namespace {

struct SMsgBoxValues {
    unsigned type = 0;
    QString title;
    QString message;
};
SMsgBoxValues g_values;

// The buttons a box type shows, each with its x; every button is 97 x 22 at y 125.
std::map<int, int> MsgBoxButtonPlaces(unsigned type)
{
    switch (type & 0xF) {
        case lks::platform::MB_YESNOCANCEL:
            return {{MSGBOX_YES, 12}, {MSGBOX_NO, 112}, {MSGBOX_CANCEL, 212}};
        case lks::platform::MB_OKCANCEL:
            return {{MSGBOX_OK, 112}, {MSGBOX_CANCEL, 212}};
        case lks::platform::MB_YESNO:
            // A yes/no question needs both answers; an OK alone could not say no.
            return {{MSGBOX_YES, 112}, {MSGBOX_NO, 212}};
        default:
            return {{MSGBOX_OK, 212}};
    }
}

// Where a box stands: (work-area width / 2 - 160, work-area height / 2 - 80) of the monitor
// of its owner, or of the primary screen.
QPoint MsgBoxPlace(const QWidget* owner)
{
    const QScreen* screen =
        owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const QRect work = screen->availableGeometry();
    return {work.x() + work.width() / 2 - 160, work.y() + work.height() / 2 - 80};
}

}  // namespace

void SetMsgBoxValues(unsigned type, const QString& title, const QString& message)
{
    g_values = {type, title, message};
}

int MsgBoxButtonAnswer(int button)
{
    switch (button) {
        case MSGBOX_CANCEL:
            return lks::platform::IDCANCEL;
        case MSGBOX_YES:
            return lks::platform::IDYES;
        case MSGBOX_NO:
            return lks::platform::IDNO;
        default:
            return lks::platform::IDOK;
    }
}

int MsgBoxEnterAnswer(unsigned type)
{
    const unsigned t = type & 0xF;
    return t == lks::platform::MB_YESNOCANCEL || t == lks::platform::MB_YESNO
               ? lks::platform::IDYES
               : lks::platform::IDOK;
}

QRect MsgBoxBodyRect()
{
    return QRect(15, 65, 275, 55);
}

void DrawMsgBoxTexts(QPainter& p, const QString& title, const QString& message)
{
    QFont titleFont = MakeKitFont(QString::fromUtf8(kFontMalgun), 16, false);
    titleFont.setWeight(QFont::DemiBold);
    p.save();
    p.setPen(ColorFromRef(0x5A5A5A));
    p.setFont(titleFont);
    p.drawText(QRect(12, 13, 258, 20), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               title);
    p.setFont(MakeKitFont(QString::fromUtf8(kFontMalgun), 14, false));
    // Long Hangul lines break between words, or inside one that is wider than the box.
    QTextOption opt(Qt::AlignLeft | Qt::AlignTop);
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    p.drawText(QRectF(MsgBoxBodyRect()), message, opt);
    p.restore();
}

void CMsgBoxCard::SetButton(int role, int id, QWidget* button)
{
    m_pButtons[role] = button;
    m_nIds[role] = id;
}

QWidget* CMsgBoxCard::Button(int id) const
{
    for (int role = 0; role < 4; ++role)
        if (m_nIds[role] == id)
            return m_pButtons[role];
    return nullptr;
}

int CMsgBoxCard::Answer() const
{
    return m_nResult ? m_nResult : lks::platform::IDCANCEL;  // closed without a button
}

void CMsgBoxCard::Start(QWidget* box)
{
    m_nType = g_values.type & 0xF;
    m_strTitle = g_values.title;
    m_strMessage = g_values.message;
    m_nResult = 0;
    box->setWindowTitle(m_strTitle);
    const std::map<int, int> shown = MsgBoxButtonPlaces(m_nType);
    for (int role = 0; role < 4; ++role) {
        QWidget* b = m_pButtons[role];
        if (!b)
            continue;
        const auto it = shown.find(role);
        b->setVisible(it != shown.end());
        if (it != shown.end())
            b->setGeometry(it->second, 125, 97, 22);
    }
    // Top-most, in the middle of the work area of its monitor.
    box->move(MsgBoxPlace(box->parentWidget()));
}

}  // namespace lks::kit
