#pragma once

#include <QString>

class QPainter;
class QRect;
class QWidget;

namespace lks::kit {

// What the skinned message boxes of both programs share: the card's texts and where the box
// type puts its buttons.
enum EMsgBoxButton { MSGBOX_OK, MSGBOX_CANCEL, MSGBOX_YES, MSGBOX_NO };

// The type, title and message of the next box, module-level values the box reads when it starts.
void SetMsgBoxValues(unsigned type, const QString& title, const QString& message);

// The answer a button gives (IDOK, IDCANCEL, IDYES, IDNO).
int MsgBoxButtonAnswer(int button);
// The answer Enter gives where the box closes on it: the first one the box offers.
int MsgBoxEnterAnswer(unsigned type);
// Where the body text goes: (15, 65)-(290, 120).
QRect MsgBoxBodyRect();
// The title, single line, in (12, 13)-(270, 33), and the message in the body, both 0x5A5A5A.
void DrawMsgBoxTexts(QPainter& p, const QString& title, const QString& message);

// What a box keeps: its four buttons by role, the values it read when it started, its answer.
class CMsgBoxCard {
public:
    void SetButton(int role, int id, QWidget* button);
    QWidget* Button(int id) const;
    // Reads the module-level values and clears the answer; then titles the box, shows the
    // buttons its type offers in their places and puts the box where it stands.
    void Start(QWidget* box);
    // The button's answer; IDCANCEL when the box was closed without one.
    int Answer() const;

    unsigned m_nType = 0;
    QString m_strTitle;
    QString m_strMessage;
    int m_nResult = 0;

private:
    QWidget* m_pButtons[4] = {};
    int m_nIds[4] = {};
};

}  // namespace lks::kit
