#include "platform/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/GuiBridge.h"
#include "platform/ShortHash.h"

namespace lks::platform {

namespace {

std::mutex g_handlerMutex;
MessageBoxHandler g_handler;
std::atomic<bool> g_bClosing{false};
std::vector<QPointer<QMessageBox>> g_openBoxes;  // GUI thread only

constexpr unsigned kButtonMask = 0xF;
constexpr unsigned kDefMask = 0xF00;
constexpr unsigned kDefButton3 = 0x200;

std::vector<int> Buttons(unsigned type)
{
    switch (type & kButtonMask) {
        case MB_OKCANCEL:
            return {IDOK, IDCANCEL};
        case MB_YESNOCANCEL:
            return {IDYES, IDNO, IDCANCEL};
        case MB_YESNO:
            return {IDYES, IDNO};
        default:
            return {IDOK};
    }
}

int DefaultAnswer(unsigned type)
{
    const std::vector<int> buttons = Buttons(type);
    size_t index = 0;
    if ((type & kDefMask) == MB_DEFBUTTON2)
        index = 1;
    else if ((type & kDefMask) == kDefButton3)
        index = 2;
    return buttons.at(index < buttons.size() ? index : 0);
}

// What Esc answers: Cancel where the box has it, else its default button.
int EscapeAnswer(unsigned type)
{
    for (int b : Buttons(type))
        if (b == IDCANCEL)
            return IDCANCEL;
    return DefaultAnswer(type);
}

// The scripted answer when it is one of the box's buttons, else the default button.
int ScriptedAnswer(unsigned type)
{
    const QString word =
        QString::fromLocal8Bit(qgetenv("LARKSPIRE_MSGBOX_ANSWER")).trimmed().toLower();
    int wanted = 0;
    if (word == QLatin1String("ok"))
        wanted = IDOK;
    else if (word == QLatin1String("cancel"))
        wanted = IDCANCEL;
    else if (word == QLatin1String("yes"))
        wanted = IDYES;
    else if (word == QLatin1String("no"))
        wanted = IDNO;
    for (int b : Buttons(type))
        if (b == wanted)
            return b;
    return DefaultAnswer(type);
}

QString OneLine(QString s)
{
    s.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    s.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return s;
}

struct SButtonMap {
    int id;
    QMessageBox::StandardButton button;
};
const SButtonMap kButtonMap[] = {{IDOK, QMessageBox::Ok},
                                 {IDCANCEL, QMessageBox::Cancel},
                                 {IDYES, QMessageBox::Yes},
                                 {IDNO, QMessageBox::No}};

// A message box takes its final size in its own show handling: it is centred after that,
// before the window system maps it.
class CCentredMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* e) override
    {
        QMessageBox::showEvent(e);
        move(CentreOnOwner(parentWidget(), frameGeometry().size()));
    }
};

}  // namespace

void SetUpMessageBox(QMessageBox& box, const QString& caption, const QString& text, unsigned type)
{
    box.setWindowTitle(caption);
    box.setText(text);
    switch (type & 0xF0) {
        case MB_ICONERROR:
            box.setIcon(QMessageBox::Critical);
            break;
        case MB_ICONQUESTION:
            box.setIcon(QMessageBox::Question);
            break;
        case MB_ICONWARNING:
            box.setIcon(QMessageBox::Warning);
            break;
        case MB_ICONINFORMATION:
            box.setIcon(QMessageBox::Information);
            break;
        default:
            break;
    }
    auto toButton = [&](int id) {
        for (const SButtonMap& m : kButtonMap)
            if (m.id == id)
                return m.button;
        return QMessageBox::Ok;
    };
    QMessageBox::StandardButtons set;
    const std::vector<int> buttons = Buttons(type);
    for (int id : buttons) set |= toButton(id);
    box.setStandardButtons(set);
    box.setDefaultButton(toButton(DefaultAnswer(type)));
    // Esc and the close box mean Cancel where there is one, OK on a lone OK box.
    if (buttons.size() == 1)
        box.setEscapeButton(QMessageBox::Ok);
    else if (set & QMessageBox::Cancel)
        box.setEscapeButton(QMessageBox::Cancel);
    if (type & MB_ENGLISH) {
        // Qt's own texts would come from the installed Korean translation.
        const std::pair<QMessageBox::StandardButton, const char*> english[] = {
            {QMessageBox::Ok, "OK"},
            {QMessageBox::Cancel, "Cancel"},
            {QMessageBox::Yes, "&Yes"},
            {QMessageBox::No, "&No"}};
        for (const auto& [button, label] : english)
            if (QAbstractButton* b = box.button(button))
                b->setText(QString::fromLatin1(label));
    }
    // After the icon and the buttons: setting them lays the box out anew.
    MakeRoomForCaption(box);
}

namespace {

int ShowQMessageBox(const QString& caption, const QString& text, unsigned type, QWidget* owner)
{
    CCentredMessageBox box(owner);
    SetUpMessageBox(box, caption, text, type);
    // Centred on its owner when that is on screen, else on the screen (again once shown).
    box.adjustSize();
    box.move(CentreOnOwner(owner, box.size()));
    g_openBoxes.push_back(&box);
    // A box comes to the front when it opens, also over another program's window.
    QTimer::singleShot(0, &box, [&box] {
        box.raise();
        box.activateWindow();
    });
    box.exec();
    g_openBoxes.erase(std::remove(g_openBoxes.begin(), g_openBoxes.end(), &box), g_openBoxes.end());
    const QMessageBox::StandardButton clicked =
        g_bClosing ? QMessageBox::NoButton : box.standardButton(box.clickedButton());
    for (const SButtonMap& m : kButtonMap)
        if (m.button == clicked)
            return m.id;
    // Dismissed without a button (closed from outside): as Esc would answer.
    if (box.standardButtons() & QMessageBox::Cancel)
        return IDCANCEL;
    return DefaultAnswer(type);
}

int ProductHandler(const QString& caption, const QString& text, unsigned type, QWidget* owner)
{
    const QByteArray log = qgetenv("LARKSPIRE_MSGBOX_LOG");
    if (!log.isEmpty()) {
        lks::text::AppendToFile(
            QString::fromLocal8Bit(log),
            (OneLine(caption) + QLatin1Char('\t') + OneLine(text) + QLatin1Char('\n')).toUtf8());
        return ScriptedAnswer(type);
    }
    // Without a screen nobody could answer: say it on stderr and take the default.
    const QString platform = QGuiApplication::platformName();
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) ||
        platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) {
        std::fprintf(stderr, "%s: %s\n", caption.toLocal8Bit().constData(),
                     OneLine(text).toLocal8Bit().constData());
        return DefaultAnswer(type);
    }
    return ShowQMessageBox(caption, text, type, owner);
}

}  // namespace

int ShowMessageBox(const QString& text, const QString& caption, unsigned type, QWidget* owner)
{
    MessageBoxHandler handler;
    {
        std::lock_guard<std::mutex> lock(g_handlerMutex);
        handler = g_handler;
    }
    if (!handler)
        handler = ProductHandler;
    int answer = DefaultAnswer(type);
    if (g_bClosing)
        return EscapeAnswer(type);
    // A window of another thread may not be touched here, so the box is always made on the GUI
    // thread.
    QPointer<QWidget> guardedOwner(owner);
    GuiSend([&] { answer = handler(caption, text, type, owner ? guardedOwner.data() : nullptr); });
    // Closed from outside while it was open: whatever was clicked, the answer is the Esc one.
    if (g_bClosing)
        return EscapeAnswer(type);
    return answer;
}

void SetMessageBoxesClosing(bool bClosing)
{
    g_bClosing = bClosing;
    if (!bClosing)
        return;
    GuiPost([] {
        const auto boxes = g_openBoxes;
        for (const QPointer<QMessageBox>& box : boxes)
            if (box)
                box->done(0);
    });
}

void EndEverythingOpen(const QWidget* keep)
{
    SetMessageBoxesClosing(true);
    while (QWidget* popup = QApplication::activePopupWidget()) {
        if (!popup->close())
            break;
    }
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog && dialog != keep && dialog->isVisible() && dialog->isModal() &&
            !qobject_cast<QMessageBox*>(dialog))
            dialog->done(QDialog::Rejected);
    }
}

void MakeRoomForCaption(QMessageBox& box)
{
    // Room for the frame's icon and its three buttons beside the caption; Qt leaves only 50
    // pixels there, so the window system cut the caption of a short message ("tes...PC").
    constexpr int kFrameRoom = 110;
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const int want = QFontMetrics(font).horizontalAdvance(box.windowTitle()) + kFrameRoom;
    const QMargins m = grid->contentsMargins();
    grid->addItem(new QSpacerItem(std::max(0, want - m.left() - m.right()), 0), grid->rowCount(), 0,
                  1, grid->columnCount());
}

QPoint CentreOnOwner(const QWidget* owner, const QSize& size)
{
    QRect area;
    const QWidget* top = owner ? owner->window() : nullptr;
    if (top && top->isVisible() && !top->isMinimized()) {
        area = top->frameGeometry();
        if (top->isMaximized() && top->screen())
            area = top->screen()->availableGeometry();
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    if (area.isEmpty())
        return {0, 0};
    return {area.x() + (area.width() - size.width()) / 2,
            area.y() + (area.height() - size.height()) / 2};
}

void SetMessageBoxHandler(MessageBoxHandler handler)
{
    std::lock_guard<std::mutex> lock(g_handlerMutex);
    g_handler = std::move(handler);
}

}  // namespace lks::platform
