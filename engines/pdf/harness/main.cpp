// pdf-harness [--out DIR] [file.pdf]
// Opens a PDF (or a made-up three-page one) in the engine, in the two-column layout, adds a
// highlight and a note with the tools and a bookmark picture through the page calls, and saves
// screenshots of the window: grab() pictures, plus the whole screen when run under xvfb-run.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include "engines/pdf/OrvexPDFSDK.h"
#include "engines/pdf/fixtures/PdfFixtures.h"

using namespace lks::pdf;

namespace {

QString MakeBookmarkPicture(const QString& dir)
{
    // 49 x 77 pixels, like the bookmark picture the reader installs: a red ribbon on white.
    QImage img(49, 77, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPolygonF ribbon{{6, 0}, {43, 0}, {43, 76}, {24.5, 58}, {6, 76}};
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(210, 40, 55));
    p.drawPolygon(ribbon);
    p.end();
    const QString path = dir + "/bookmark.bmp";
    img.save(path, "BMP");
    return path;
}

void Settle(COrvexPDFSDK& view)
{
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        view.WaitForRendering();
    }
    QApplication::processEvents();
}

void Save(QWidget& window, COrvexPDFSDK& view, const QString& dir, const QString& name)
{
    Settle(view);
    window.grab().save(dir + "/" + name + ".png");
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        QProcess::execute("import", {"-window", "root", dir + "/" + name + "-screen.png"});
    QTextStream(stdout) << dir << "/" << name << ".png  page " << view.GetCurrentPage() + 1 << "/"
                        << view.GetPageCount() << " zoom " << view.GetZoom() << " rotation "
                        << view.GetRotation() << "\n";
}

// Drags across a line of text with the current tool, in view coordinates of a PDF-space line.
void DragOverText(COrvexPDFSDK& view, int page, QPointF pdfFrom, QPointF pdfTo)
{
    const QPoint a = view.PdfPointToView(page, pdfFrom).toPoint();
    const QPoint b = view.PdfPointToView(page, pdfTo).toPoint();
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, a);
    QTest::mouseMove(view.viewport(), (a + b) / 2);
    QTest::mouseMove(view.viewport(), b);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, b);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QString outDir = QDir::currentPath() + "/pdf-harness-shots";
    QString file;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--out" && i + 1 < args.size())
            outDir = args[++i];
        else
            file = args[i];
    }
    QDir().mkpath(outDir);
    QTemporaryDir tmp;
    const bool bOwnFixture = file.isEmpty();
    if (bOwnFixture) {
        file = tmp.path() + "/fixture.pdf";
        if (!fixtures::WriteStandardFixture(file)) {
            QTextStream(stderr) << "cannot write the fixture\n";
            return 2;
        }
    }

    QWidget window;
    window.setWindowTitle("pdf-harness");
    window.resize(1200, 800);
    auto* view = new COrvexPDFSDK(&window);
    view->setGeometry(0, 0, 1200, 800);
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);

    if (!view->OpenFile(file, QString())) {
        QTextStream(stderr) << "cannot open " << file << "\n";
        return 1;
    }
    view->SetLayoutMode(1, 2);
    view->SetZoom(kZoomFitWidth);
    Settle(*view);

    // Highlight: drag over the second line of page 0 with the highlight tool.
    const float h0 = view->GetPageHeight(0);
    view->SetTool("Highlight Tool");
    if (bOwnFixture)
        DragOverText(*view, 0, QPointF(70, h0 - 306), QPointF(300, h0 - 306));
    else
        DragOverText(*view, 0, QPointF(60, h0 - 120), QPointF(400, h0 - 130));

    // Note: click with the note tool, type, then click elsewhere to finish.
    view->SetTool("Note Tool");
    const QPoint notePt = view->PdfPointToView(0, QPointF(450, h0 - 300)).toPoint();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, notePt);
    if (QPlainTextEdit* editor = view->NoteEditor())
        QTest::keyClicks(editor, "A note about the needle");
    Save(window, *view, outDir, "1-note-editing");
    view->SetTool("Hand Tool");
    view->setFocus();
    QApplication::processEvents();

    // Bookmark on page 1 the way the reader makes it: top right, 36.75 x 57.75 in PDF space.
    const float w1 = view->GetPageWidth(1), h1 = view->GetPageHeight(1);
    auto page = view->GetPage(1);
    auto mark =
        page->AddAnnotation(nullptr, "Image", w1 - 36.75f - 1, h1 - 1, w1 - 1, h1 - 57.75f - 1);
    mark->SetColor(0xFFFFFF);
    mark->SetAuthor("Larkspire");
    mark->SetContents(view->GetPageText(1).left(50));
    mark->SetLocked(true);
    mark->SetPopupOpen(false);
    mark->SetImage(MakeBookmarkPicture(tmp.path()));

    Save(window, *view, outDir, "2-two-columns");
    view->SetRotation(1);
    Save(window, *view, outDir, "3-rotated");
    view->SetRotation(0);
    view->SetLayoutMode(0, 2);
    view->SetZoom(kZoomFitPage);
    Save(window, *view, outDir, "4-two-pages-fit-page");
    view->SetLayoutMode(1, 1);
    view->SetZoom(150);
    Save(window, *view, outDir, "5-one-column-150");
    return 0;
}
