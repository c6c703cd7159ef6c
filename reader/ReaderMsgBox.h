#pragma once

#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QString>

#include "common/controls/MsgBoxCard.h"

namespace lks::kit {
class CThemeButton;
}

namespace lks::reader {

// The reader's skinned message box: the library manager's card and buttons, laid out by the box
// type. Enter and Esc do not close it; a press anywhere off its buttons drags it. Its type,
// title and message are module-level values the box reads when it starts (SetMsgBoxValues).
class CReaderMsgBox : public QDialog {
    Q_OBJECT
public:
    enum { IDD = 182 };
    enum { IDC_OK = 1205, IDC_CANCEL = 1206, IDC_YES = 1139, IDC_NO = 1140 };

    explicit CReaderMsgBox(QWidget* parent = nullptr);
    ~CReaderMsgBox() override;

    // The values the next box shows: MB_OK, MB_OKCANCEL, MB_YESNOCANCEL or MB_YESNO.
    static void SetMsgBoxValues(unsigned type, const QString& title, const QString& message);
    // Builds the box from the module-level values and runs it modally: IDOK, IDCANCEL, IDYES
    // or IDNO.
    int DoModal();
    void OnInitDialog();
    lks::kit::CThemeButton* Button(int id) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QImage m_bmp;
    lks::kit::CMsgBoxCard m_card;
    bool m_bDragging = false;
    QPoint m_ptPress;  // where the drag began, in the box
};

}  // namespace lks::reader
