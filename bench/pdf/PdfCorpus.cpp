// pdf-corpus FOLDER [--cjk-font FILE]
// Runs the PDF engine's document class over every PDF file in a folder (not recursive) and
// reports, per file and in total: opened or refused (and why), pages, blank pages (drawn at
// 36 dpi with no dark pixel), links inside the book that land on a real page and spot,
// outside links, outline entries with a page, and the time to open and draw.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTextStream>
#include <cmath>

#include "engines/pdf/PdfDocument.h"

using namespace lks::pdf;

namespace {

const char* ResultName(CPdfDocument::OpenResult r)
{
    switch (r) {
        case CPdfDocument::OpenResult::Ok:
            return "opened";
        case CPdfDocument::OpenResult::NotFound:
            return "refused: unreadable";
        case CPdfDocument::OpenResult::Damaged:
            return "refused: damaged";
        case CPdfDocument::OpenResult::Encrypted:
            return "refused: password";
        case CPdfDocument::OpenResult::NoPages:
            return "refused: no pages";
    }
    return "?";
}

// Scans every pixel and returns false at the first one whose gray value is below 200, so an image
// with no rows counts as blank. Each scan line is read as QRgb values, so the image must use a
// 32-bit pixel format.
bool IsBlank(const QImage& img)
{
    for (int y = 0; y < img.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if (qGray(line[x]) < 200)
                return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        QTextStream(stderr) << "usage: pdf-corpus FOLDER [--cjk-font FILE]\n";
        return 2;
    }
    // indexOf gives -1 when the flag is absent, and index 0 is the program itself, so only a later
    // flag followed by a file name sets the CJK font.
    const int cjk = int(args.indexOf("--cjk-font"));
    if (cjk > 0 && cjk + 1 < args.size())
        CPdfDocument::SetCjkFontFile(args[cjk + 1]);
    QTextStream out(stdout);
    const QDir dir(args[1]);
    int files = 0, opened = 0, pagesAll = 0, blankAll = 0, failedAll = 0;
    int linksIn = 0, linksRight = 0, linksOut = 0;
    // Lists only files directly in the folder, matching either case of the extension, sorted by
    // name; every listed file counts in the total, refused or not.
    for (const QString& name : dir.entryList({"*.pdf", "*.PDF"}, QDir::Files, QDir::Name)) {
        ++files;
        QElapsedTimer t;
        t.start();
        CPdfDocument::OpenResult result;
        const auto doc = CPdfDocument::Open(dir.filePath(name), QString(), &result);
        const double openMs = t.nsecsElapsed() / 1e6;
        if (!doc) {
            out << name << ": " << ResultName(result) << "\n";
            continue;
        }
        ++opened;
        doc->ReadPageSizes(nullptr);
        int blank = 0, failed = 0, in = 0, right = 0, outside = 0;
        t.restart();
        for (int i = 0; i < doc->PageCount(); ++i) {
            const QSizeF s = doc->PageSize(i);
            RenderStatus status;
            // Halving the page size gives 36 dpi, taking the size in units of 1/72 inch: a 612x792
            // page draws at 306x396 pixels. The max(1, …) keeps a tiny or zero-size page at least
            // one pixel wide and high.
            const QImage img = doc->Render(
                i, QSize(std::max(1, int(s.width() / 2)), std::max(1, int(s.height() / 2))), 0,
                nullptr, &status);
            // A page that failed to draw counts as failed only, and is never tested for blankness.
            if (status != RenderStatus::Ok)
                ++failed;
            else if (IsBlank(img))
                ++blank;
            for (const PdfLink& link : doc->Links(i)) {
                // A negative page number marks a link that leaves the book; it gets no target
                // check.
                if (link.nPage < 0) {
                    ++outside;
                    continue;
                }
                ++in;
                const QSizeF target = doc->PageSize(link.nPage);
                const QPointF p = link.ptTarget;
                // A non-finite coordinate means the link names no spot, so it passes. Otherwise
                // the point must lie within the target page grown by one unit on each side: for a
                // 612x792 page, x from -1 to 613.
                const bool spotOk = !std::isfinite(p.x()) || !std::isfinite(p.y()) ||
                                    QRectF(QPointF(-1, -1), target + QSizeF(2, 2)).contains(p);
                // The bool adds 1 only when the target page is below the page count and the spot
                // check passed.
                right += link.nPage < doc->PageCount() && spotOk;
            }
        }
        // This time covers drawing and link checks for every page. It is divided by the page count
        // for the per-page figure.
        const double drawMs = t.nsecsElapsed() / 1e6;
        int outlineWithPage = 0;
        const auto outline = doc->Outline();
        for (const auto& item : outline) outlineWithPage += item.nPage >= 0;
        out << QString("%1: opened in %2 ms, %3 pages (%4 ms/page), %5 blank, %6 failed, "
                       "links inside %7 (%8 land right), outside %9, outline %10/%11 with a page\n")
                   .arg(name)
                   .arg(openMs, 0, 'f', 1)
                   .arg(doc->PageCount())
                   .arg(drawMs / doc->PageCount(), 0, 'f', 2)
                   .arg(blank)
                   .arg(failed)
                   .arg(in)
                   .arg(right)
                   .arg(outside)
                   .arg(outlineWithPage)
                   .arg(outline.size());
        // Totals gather only from opened files; refused ones add to the file count alone.
        pagesAll += doc->PageCount();
        blankAll += blank;
        failedAll += failed;
        linksIn += in;
        linksRight += right;
        linksOut += outside;
    }
    out << QString("total: %1 files, %2 opened, %3 refused; %4 pages, %5 blank, %6 failed to draw; "
                   "links inside %7, landing right %8; outside %9\n")
               .arg(files)
               .arg(opened)
               .arg(files - opened)
               .arg(pagesAll)
               .arg(blankAll)
               .arg(failedAll)
               .arg(linksIn)
               .arg(linksRight)
               .arg(linksOut);
    // Exits with 0 even when files were refused or pages failed to draw; only a missing folder
    // argument gives 2.
    return 0;
}
