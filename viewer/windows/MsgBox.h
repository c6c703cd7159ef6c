#pragma once

#include <QFont>
#include <QImage>
#include <QString>

#include "common/controls/MsgBoxCard.h"
#include "common/controls/ThemeDialog.h"

namespace lks::kit {
class CThemeButton;
}

// The skinned message box: a bitmap-shaped card with a title, a message and up to three of its
// four buttons, laid out by the box type. Its type, title and message are module-level values
// the box reads when it starts (SetMsgBoxValues).
class CMsgBox : public lks::kit::CThemeDialog {
    Q_OBJECT
public:
    enum { IDD = 214 };
    enum { IDC_CANCEL = 1045, IDC_OK = 1046, IDC_YES = 1047, IDC_NO = 1048 };

    explicit CMsgBox(QWidget* parent = nullptr);
    ~CMsgBox() override;

    // The values the next box shows: MB_OK, MB_OKCANCEL, MB_YESNOCANCEL or MB_YESNO.
    static void SetMsgBoxValues(unsigned type, const QString& title, const QString& message);
    // Runs the box modally; the answer is IDOK, IDCANCEL, IDYES or IDNO.
    int DoModal();
    // Builds the box from the module-level values (DoModal calls it).
    void OnInitDialog();
    int Result() const { return m_card.m_nResult; }
    lks::kit::CThemeButton* Button(int id) const;
    // Where the body text goes: (15, 65)-(290, 120).
    static QRect BodyRect() { return lks::kit::MsgBoxBodyRect(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void Answer(int result);

    QImage m_bmp;
    lks::kit::CMsgBoxCard m_card;
    bool m_bClosing = false;
};
