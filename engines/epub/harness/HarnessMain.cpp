// Opens an EPUB in a real window and saves screenshots of the main views.
// Usage: epub-harness [--out DIR] [--chapter N] [book.epub]
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QTextStream>
#include <cstdio>

#include "engines/epub/EpubCtrl.h"
#include "engines/epub/harness/TestBook.h"

using lks::epub::CEpubCtrl;

namespace {

// Keeps the event loop running, in slices of up to 20 ms, until at least ms milliseconds have
// passed, so that queued layout and paint work gets done.
void Pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Polls the condition between event slices until it holds or ms runs out. It returns a final
// check, so a condition met just at the deadline still counts.
bool WaitFor(const std::function<bool()>& done, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Delivers a synthetic mouse event synchronously. The button is always the left one; `buttons`
// says which are held, so a release passes NoButton.
void SendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// grabWindow(0) captures the whole primary screen, which is why the view is moved to (0, 0) below.
void SaveScreen(const QString& path)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    screen->grabWindow(0).save(path);
    std::printf("saved %s\n", qPrintable(path));
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QString out = QDir::currentPath() + "/epub-harness-out";
    QString book;
    int imageChapter = 1;
    const QStringList args = app.arguments();
    // "--out" and "--chapter" take the next argument. Any other argument is taken as the book, and
    // the last one wins.
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--out" && i + 1 < args.size())
            out = args[++i];
        else if (args[i] == "--chapter" && i + 1 < args.size())
            imageChapter = args[++i].toInt();
        else
            book = args[i];
    }
    QDir().mkpath(out);
    // Without a book argument, the built-in EPUB 3 sample is written into the output folder and
    // opened.
    if (book.isEmpty()) {
        book = out + "/sample.epub";
        if (!lks::epub::testbook::MakeEpub3(book)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(book));
            return 1;
        }
    }

    CEpubCtrl view;
    view.setWindowTitle("epub-harness");
    view.resize(1000, 720);
    view.move(0, 0);
    view.show();
    Pump(300);
    // Any file left at this path by an earlier run is removed before Open is given the path.
    QFile::remove(out + "/book.ipd");
    const int opened = view.Open(book, out + "/book.ipd", 0, 0);
    if (opened != 0) {
        std::fprintf(stderr, "open failed: %d\n", opened);
        return 2;
    }
    // Each layout change or open triggers pagination again, so every screenshot waits for
    // IsPaginated first and then pumps a little more for painting.
    WaitFor([&] { return view.IsPaginated(); });
    Pump(200);
    std::printf("title=%s pages=%d\n", qPrintable(view.BookTitle()), view.GetPageCount());
    view.NextPage();
    Pump(200);
    SaveScreen(out + "/1-page.png");

    view.SetLayout(1);
    WaitFor([&] { return view.IsPaginated(); });
    Pump(200);
    SaveScreen(out + "/2-spread.png");

    view.SetLayout(0);
    WaitFor([&] { return view.IsPaginated(); });
    view.GoToPage(1);
    Pump(200);
    // Select some words of the page with the mouse, as a reader would.
    int fileSeq = 0, total = 0, page = 0;
    view.GetCurrentPosition(&fileSeq, &total, &page, 1);
    const QString text = view.VisibleText();
    // Looks for "the " at or after the 40th character of the visible text. If it is absent,
    // qMax(0, from) starts the drag at the first offset that has a point.
    const int from = text.indexOf("the ", 40);
    int pageStart = 0;
    while (view.PointOfOffset(fileSeq, pageStart).isNull() && pageStart < 200000) ++pageStart;
    QPoint a = view.PointOfOffset(fileSeq, pageStart + qMax(0, from)), b;
    // The drag runs 260 px to the right with one move in between, as a real drag sends several
    // moves.
    b = a + QPoint(260, 0);
    SendMouse(&view, QEvent::MouseButtonPress, a, Qt::LeftButton);
    SendMouse(&view, QEvent::MouseMove, a + QPoint(100, 0), Qt::LeftButton);
    SendMouse(&view, QEvent::MouseMove, b, Qt::LeftButton);
    SendMouse(&view, QEvent::MouseButtonRelease, b, Qt::NoButton);
    Pump(400);
    std::printf("selected: %s\n", qPrintable(view.SelectedText()));
    // Put one highlight on the page first so that the picture shows both.
    SaveScreen(out + "/3-selection-menu.png");
    // The menu's first action is triggered only when the menu is actually shown after the release.
    if (view.SelectionMenu()->isVisible())
        view.SelectionMenu()->actions().first()->trigger();
    view.SelectionMenu()->hide();
    Pump(200);
    SaveScreen(out + "/3-highlight.png");

    int fs = 0, tot = 0, pg = 0;
    view.GetCurrentPosition(&fs, &tot, &pg, 1);
    int target = 0;
    // The view changes page only when PositionToPage returns 0. Otherwise it stays on the current
    // page for the shot.
    if (view.PositionToPage(imageChapter, 1000000, 0, &target) == 0)
        view.GoToPage(target);
    Pump(300);
    SaveScreen(out + "/4-image-korean.png");
    view.SetLayout(1);
    WaitFor([&] { return view.IsPaginated(); });
    Pump(300);
    SaveScreen(out + "/5-image-korean-spread.png");
    view.Close();
    return 0;
}
