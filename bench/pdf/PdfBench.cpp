// pdf-bench [file.pdf]
// 1. Renders every page at 100 dpi through the engine's renderer, then has mutool draw the
//    same pages at 100 dpi (-r 100, to /dev/null), and compares the time per page.
// 2. Time from OpenFile to the first page painted, in a 1000 x 800 view, fit width.
// 3. One page turn (NextPage and the repaint) once the neighbours have been prepared, and a
//    turn made at once after the previous one.
// Without a file, the demo catalogue's large.pdf is used; when that is missing too, a
// 500-page book is generated first and the report says so.
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <vector>

#include "engines/pdf/OrvexPDFSDK.h"
#include "engines/pdf/PdfRenderCache.h"
#include "engines/pdf/fixtures/PdfFixtures.h"

using namespace lks::pdf;

namespace {

QTextStream out(stdout);

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double Ms(const QElapsedTimer& t)
{
    return t.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QString file = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    QTemporaryDir tmp;
    if (file.isEmpty()) {
        file = QStringLiteral(LKS_CATALOGUE_FIXTURES) + "/large.pdf";
        if (!QFileInfo(file).isFile()) {
            file = tmp.path() + "/generated-500.pdf";
            out << "large.pdf not found: generating a 500-page book at " << file << "\n";
            if (!fixtures::WriteBookPdf(file, 500)) {
                out << "cannot generate the book\n";
                return 2;
            }
        }
    }
    out << "file: " << file << "\n";
    out.flush();

    // --- 1. Every page at 100 dpi.
    COrvexPDFSDK view;
    view.resize(1000, 800);
    view.show();
    QApplication::processEvents();
    if (!view.OpenFile(file, QString())) {
        out << "cannot open\n";
        return 1;
    }
    const int pages = view.GetPageCount();
    QElapsedTimer t;
    // One untimed pass first, so that both timed passes find the PDF library's caches warm
    // (mutool starts cold, which only favours it).
    for (int i = 0; i < pages; ++i)
        (void)view.Document()->render(i, QSize(qRound(view.GetPageWidth(short(i)) * 100 / 72.0),
                                               qRound(view.GetPageHeight(short(i)) * 100 / 72.0)));
    t.start();
    qint64 pixels = 0;
    for (int i = 0; i < pages; ++i) {
        const QSize size(qRound(view.GetPageWidth(short(i)) * 100 / 72.0),
                         qRound(view.GetPageHeight(short(i)) * 100 / 72.0));
        const QImage img = RenderPageOnWhite(view.Document(), i, size, 0);
        pixels += qint64(img.width()) * img.height();
    }
    const double engineMs = Ms(t);
    // The same through QtPdf alone, to show what the renderer itself costs.
    t.restart();
    for (int i = 0; i < pages; ++i) {
        const QSize size(qRound(view.GetPageWidth(short(i)) * 100 / 72.0),
                         qRound(view.GetPageHeight(short(i)) * 100 / 72.0));
        (void)view.Document()->render(i, size);
    }
    const double qtPdfMs = Ms(t);
    view.CloseFile();

    double mutoolMs = -1;
    const QString mutool = QStandardPaths::findExecutable("mutool");
    if (!mutool.isEmpty()) {
        QProcess p;
        t.restart();
        p.start(mutool,
                {"draw", "-q", "-r", "100", "-c", "rgb", "-F", "pnm", "-o", "/dev/null", file});
        p.waitForFinished(-1);
        mutoolMs = Ms(t);
        if (p.exitCode() != 0)
            mutoolMs = -1;
    }
    out << "render " << pages << " pages at 100 dpi (" << pixels / pages << " px/page)\n";
    out << QString("  engine: %1 ms total, %2 ms/page\n")
               .arg(engineMs, 0, 'f', 1)
               .arg(engineMs / pages, 0, 'f', 2);
    out << QString("  QtPdf render alone: %1 ms/page (the engine adds the white background)\n")
               .arg(qtPdfMs / pages, 0, 'f', 2);
    if (mutoolMs >= 0)
        out << QString("  mutool: %1 ms total, %2 ms/page  -> engine/mutool %3x\n")
                   .arg(mutoolMs, 0, 'f', 1)
                   .arg(mutoolMs / pages, 0, 'f', 2)
                   .arg(engineMs / mutoolMs, 0, 'f', 2);
    else
        out << "  mutool: not available\n";

    // --- 2. Open to first page shown, and 3. page turns.
    std::vector<double> firstMs, turnMs, rapidMs;
    for (int run = 0; run < 5; ++run) {
        COrvexPDFSDK v;
        v.resize(1000, 800);
        v.show();
        QApplication::processEvents();
        t.restart();
        if (!v.OpenFile(file, QString()))
            return 1;
        v.SetLayoutMode(1, 1);
        v.SetZoom(kZoomFitWidth);
        v.viewport()->repaint();  // paints now: the first page is rendered if not ready
        firstMs.push_back(Ms(t));

        for (int turn = 0; turn < 10; ++turn) {
            v.WaitForRendering();  // the reader looks at the page a while
            QApplication::processEvents();
            t.restart();
            v.NextPage();
            v.viewport()->repaint();
            turnMs.push_back(Ms(t));
        }
        v.WaitForRendering();
        for (int turn = 0; turn < 10; ++turn) {
            t.restart();
            v.NextPage();
            v.viewport()->repaint();
            rapidMs.push_back(Ms(t));
        }
        v.CloseFile();
    }
    out << QString("open to first page shown: first run %1 ms, median %2 ms (goal < 150)\n")
               .arg(firstMs.front(), 0, 'f', 1)
               .arg(Median(firstMs), 0, 'f', 1);
    out << QString("page turn, neighbours ready: median %1 ms, max %2 ms (goal < 30)\n")
               .arg(Median(turnMs), 0, 'f', 2)
               .arg(*std::max_element(turnMs.begin(), turnMs.end()), 0, 'f', 2);
    out << QString("page turn, back to back: median %1 ms, max %2 ms\n")
               .arg(Median(rapidMs), 0, 'f', 2)
               .arg(*std::max_element(rapidMs.begin(), rapidMs.end()), 0, 'f', 2);
    return 0;
}
