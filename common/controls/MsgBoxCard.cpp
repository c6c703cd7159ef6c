#include "common/controls/MsgBoxCard.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <QTextOption>

#include "common/controls/KitIds.h"
#include "common/controls/ThemeDraw.h"
#include "platform/MessageBox.h"

namespace lks::kit {

namespace {
SMsgBoxValues g_values;
}

void SetMsgBoxValues(unsigned type, const QString& title, const QString& message)
{
    g_values = {type, title, message};
}

const SMsgBoxValues& MsgBoxValues()
{
    return g_values;
}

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

void PlaceMsgBoxButtons(unsigned type, QWidget* const (&buttons)[4])
{
    const std::map<int, int> shown = MsgBoxButtonPlaces(type);
    for (int role = 0; role < 4; ++role) {
        QWidget* b = buttons[role];
        if (!b)
            continue;
        const auto it = shown.find(role);
        b->setVisible(it != shown.end());
        if (it != shown.end())
            b->setGeometry(it->second, 125, 97, 22);
    }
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

QPoint MsgBoxPlace(const QWidget* owner)
{
    const QScreen* screen =
        owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const QRect work = screen->availableGeometry();
    return {work.x() + work.width() / 2 - 160, work.y() + work.height() / 2 - 80};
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

}  // namespace lks::kit
