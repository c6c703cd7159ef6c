#pragma once

#include <QPoint>
#include <QSize>
#include <QString>
#include <functional>

class QMessageBox;
class QWidget;

namespace lks::platform {

// Windows' button sets and answers, so callers keep their meaning.
enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_DEFBUTTON2 = 0x100,
    // Not a Windows style: the buttons in English whatever the program's language, as a box
    // asked for in language 9 shows them.
    MB_ENGLISH = 0x10000000,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

using MessageBoxHandler =
    std::function<int(const QString& caption, const QString& text, unsigned type, QWidget* owner)>;

// Shows a message box (on the GUI thread: callers on workers go through GuiSend) and returns
// the answer. With LARKSPIRE_MSGBOX_LOG=<file> every box is appended there as
// "caption<TAB>text" (line feeds as \n) and answered at once with LARKSPIRE_MSGBOX_ANSWER
// (ok, cancel, yes, no; default: the default button).
int ShowMessageBox(const QString& text, const QString& caption, unsigned type = MB_OK,
                   QWidget* owner = nullptr);

// The program is closing from outside (SIGTERM, another program): every open box is answered
// as Esc would answer it (Cancel where there is one) and every later box at once, whatever is
// clicked afterwards. false lifts it again (tests).
void SetMessageBoxesClosing(bool bClosing);

// The program is closing from outside: every box is answered as SetMessageBoxesClosing(true)
// answers it, and every open popup menu and every other dialog running in a loop of its own (an
// about box, a result list) except keep is ended as Esc would end it. Otherwise the program would
// stay in that loop with the dialog on screen after its window had gone.
void EndEverythingOpen(const QWidget* keep);

// Gives a box its caption, text, icon and buttons as ShowMessageBox shows them.
void SetUpMessageBox(QMessageBox& box, const QString& caption, const QString& text, unsigned type);

// Replaces the handler (tests); an empty function restores the product one.
void SetMessageBoxHandler(MessageBoxHandler handler);

// Makes a box at least as wide as its caption needs in a window frame with an icon and three
// buttons, as a Windows message box is. Call it last: a new icon or text lays the box out anew.
void MakeRoomForCaption(QMessageBox& box);

// Where a dialog of size `size` stands centred on its owner: the owner's frame, or the work
// area of its screen while it is maximised (the window system may not have grown it yet), or
// the primary screen's work area without a shown owner.
QPoint CentreOnOwner(const QWidget* owner, const QSize& size);

}  // namespace lks::platform
