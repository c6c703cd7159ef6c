#pragma once

#include <QString>
#include <map>

class QPainter;
class QPoint;
class QRect;
class QWidget;

namespace lks::kit {

// What the skinned message boxes of both programs share: the card's texts and where the box
// type puts its buttons.
enum EMsgBoxButton { MSGBOX_OK, MSGBOX_CANCEL, MSGBOX_YES, MSGBOX_NO };

// The type, title and message of the next box, module-level values the box reads when it starts.
struct SMsgBoxValues {
    unsigned type = 0;
    QString title;
    QString message;
};
void SetMsgBoxValues(unsigned type, const QString& title, const QString& message);
const SMsgBoxValues& MsgBoxValues();

// The buttons a box type shows, each with its x; every button is 97 x 22 at y 125.
std::map<int, int> MsgBoxButtonPlaces(unsigned type);
// Shows the buttons the box type offers in their places and hides the others; buttons[role].
void PlaceMsgBoxButtons(unsigned type, QWidget* const (&buttons)[4]);
// The answer a button gives (IDOK, IDCANCEL, IDYES, IDNO).
int MsgBoxButtonAnswer(int button);
// The answer Enter gives where the box closes on it: the first one the box offers.
int MsgBoxEnterAnswer(unsigned type);
// Where a box stands: (work-area width / 2 - 160, work-area height / 2 - 80) of the monitor
// of its owner, or of the primary screen.
QPoint MsgBoxPlace(const QWidget* owner);
// Where the body text goes: (15, 65)-(290, 120).
QRect MsgBoxBodyRect();
// The title, single line, in (12, 13)-(270, 33), and the message in the body, both 0x5A5A5A.
void DrawMsgBoxTexts(QPainter& p, const QString& title, const QString& message);

}  // namespace lks::kit
