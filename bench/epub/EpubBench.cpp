// Timings of the EPUB engine on a long book, against the floor of unzipping and parsing the
// book's largest chapter alone (the first spine item is often a cover page of a few hundred
// bytes, which would make any open look slow). The search looks for a word the book contains.
// Usage: epub-bench [book.epub | --hard [name [rounds]]] (--hard: only the hard chapters, or
// those whose name holds name, each the median of rounds rounds (5); default book: the demo
// catalogue's long.epub, else a generated book of similar length).
#include <zip.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engines/epub/EpubCtrl.h"
#include "engines/epub/EpubPackage.h"
#include "engines/epub/harness/TestBook.h"

using lks::epub::CEpubCtrl;

namespace {

double Ms(const QElapsedTimer& t)
{
    return t.nsecsElapsed() / 1e6;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void WaitPaginated(CEpubCtrl& view)
{
    while (!view.IsPaginated()) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The spine item with the most bytes, and a word of it that a search should find: its most
// frequent word of four letters or more.
void LargestChapter(const QString& book, const lks::epub::CEpubPackage& package, QString* pPath,
                    QString* pWord)
{
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(book).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return;
    zip_uint64_t largest = 0;
    for (int i = 0; i < package.SpineCount(); ++i) {
        zip_stat_t st;
        if (zip_stat(archive, package.SpinePath(i).toUtf8().constData(), 0, &st) == 0 &&
            st.size > largest) {
            largest = st.size;
            *pPath = package.SpinePath(i);
        }
    }
    QByteArray data(qsizetype(largest), Qt::Uninitialized);
    if (zip_file_t* file = zip_fopen(archive, pPath->toUtf8().constData(), 0)) {
        zip_fread(file, data.data(), largest);
        zip_fclose(file);
    }
    zip_discard(archive);
    QTextDocument doc;
    doc.setHtml(QString::fromUtf8(data));
    QHash<QString, int> counts;
    const QRegularExpression separators("\\W+", QRegularExpression::UseUnicodePropertiesOption);
    for (const QString& w : doc.toPlainText().split(separators, Qt::SkipEmptyParts))
        if (w.size() >= 4)
            ++counts[w];
    int best = 0;
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it.value() > best || (it.value() == best && it.key() < *pWord)) {
            best = it.value();
            *pWord = it.key();
        }
}

// Unzip and parse one chapter alone: the least an open showing it has to do. Its name is
// looked up beforehand and not counted.
double Floor(const QString& book, const QString& chapter)
{
    QElapsedTimer t;
    t.start();
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(book).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return -1;
    zip_stat_t st;
    zip_stat(archive, chapter.toUtf8().constData(), 0, &st);
    QByteArray data(qsizetype(st.size), Qt::Uninitialized);
    zip_file_t* file = zip_fopen(archive, chapter.toUtf8().constData(), 0);
    zip_fread(file, data.data(), st.size);
    zip_fclose(file);
    zip_discard(archive);
    QTextDocument doc;
    doc.setHtml(QString::fromUtf8(data));
    return Ms(t);
}

// A book of the chapters around bodies, in order.
QString WriteChapterBook(const QString& dir, const QString& name, const QStringList& bodies)
{
    QVector<QByteArray> chapters;
    for (const QString& body : bodies)
        chapters.append(("<?xml version=\"1.0\" encoding=\"UTF-8\"?><html "
                         "xmlns=\"http://www.w3.org/1999/xhtml\" "
                         "xmlns:epub=\"http://www.idpf.org/2007/ops\"><head><title>T</title>"
                         "</head><body>" +
                         body + "</body></html>")
                            .toUtf8());
    const QString path = dir + "/" + name;
    lks::epub::testbook::WriteZip(
        path, lks::epub::testbook::SmallBookEntries(
                  chapters,
                  "<html xmlns=\"http://www.w3.org/1999/xhtml\" "
                  "xmlns:epub=\"http://www.idpf.org/2007/ops\"><body><nav "
                  "epub:type=\"toc\"><ol><li><a href=\"c1.xhtml\">x</a></li></ol>"
                  "</nav></body></html>"));
    return path;
}

// The times a chapter takes to show in the reader, each the median of several rounds: opened
// cold (the book's only chapter), its first page reached by a jump in a book already paged, and
// its last page reached by End there.
struct ShowTimes {
    double dOpen = 0, dTurn = 0, dEnd = 0, dWhole = 0;
};

void WaitShown(CEpubCtrl& view)
{
    view.repaint();  // asks for the page (its chapter, or the chapter's start, off this thread)
    view.WaitForPage();
    view.repaint();  // the page is on screen
}

ShowTimes TimeChapter(const QString& dir, const QString& body, int rounds)
{
    const QString alone = WriteChapterBook(dir, "alone.epub", {body});
    // Two one-page chapters before it: the reader prepares the chapter after the one shown,
    // never this one, which is reached by a jump (a contents entry, a page number).
    const QString after = WriteChapterBook(
        dir, "after.epub",
        {"<h1>Title</h1>", "<p>" + lks::epub::testbook::Paragraph(0, 0) + "</p>", body});
    std::vector<double> opens, turns, ends, wholes;
    for (int round = 0; round < rounds; ++round) {
        CEpubCtrl view;
        view.resize(1000, 720);
        view.show();
        QApplication::processEvents();
        QElapsedTimer t;
        t.start();
        view.Open(alone, QString(), 0, 0);
        WaitShown(view);
        opens.push_back(Ms(t));
        // A long chapter is shown from its start first: the whole chapter follows.
        while (!view.IsChapterReady(0)) QApplication::processEvents(QEventLoop::AllEvents, 5);
        wholes.push_back(Ms(t));
        view.Close();
        for (const bool end : {false, true}) {
            view.Open(after, QString(), 0, 0);
            WaitShown(view);
            WaitPaginated(view);
            while (view.WorkersOut() > 0) QApplication::processEvents(QEventLoop::AllEvents, 5);
            t.start();
            view.GoToPage(end ? view.GetPageCount() - 1 : 2);
            WaitShown(view);
            (end ? ends : turns).push_back(Ms(t));
            view.Close();
        }
    }
    return {Median(opens), Median(turns), Median(ends), Median(wholes)};
}

// Chapters that froze the window or took a second to show: a book's endnotes (one list of
// thousands of items with a paragraph and a back link each, or asides with ids), thousands of
// paragraphs or sections with ids, thousands of style elements left open, one large table,
// rows of spanning cells standing in no table (a mangled table tag), many tables each just under
// a table's bound on cells. Each is set against the same text as plain paragraphs, shown the
// same way: like with like.
void HardChapters(const QString& dir, const QString& only, int rounds = 5)
{
    struct Case {
        const char* name;
        QString body;
        QString plain;  // the same text in plain paragraphs: the floor
    };
    QString list = "<ol class=\"notes\">", listPlain, asides, asidesPlain, paragraphs,
            paragraphsPlain, sections, sectionsPlain, styles, stylesPlain,
            table = "<table><tbody>", tablePlain;
    for (int i = 0; i < 4000; ++i) {
        // About 560 KB of endnotes as a book's producer writes them.
        const QString text = lks::epub::testbook::Paragraph(7, i).left(24);
        list += QStringLiteral(
                    "<li id=\"note-%1\" epub:type=\"endnote\"><p>%2 <a href=\"c1.xhtml#ref-%1\" "
                    "class=\"backlink\" epub:type=\"backlink\">\u21a9</a></p></li>")
                    .arg(i + 1)
                    .arg(text);
        listPlain += QStringLiteral("<p>%1 \u21a9</p>").arg(text);
    }
    list += "</ol>";
    for (int i = 0; i < 4544; ++i) {
        const QString text =
            lks::epub::testbook::Paragraph(7, i) + " " + lks::epub::testbook::Paragraph(8, i);
        asides += QStringLiteral(
                      "<aside id=\"fn%1\" epub:type=\"endnote\"><p><a "
                      "href=\"c0.xhtml#r%1\">%1</a> %2</p></aside>")
                      .arg(i)
                      .arg(text);
        asidesPlain += QStringLiteral("<p>%1 %2</p>").arg(i).arg(text);
    }
    for (int i = 0; i < 10000; ++i) {
        paragraphs += QStringLiteral("<p id=\"p%1\">Paragraph %1 of the chapter.</p>").arg(i);
        paragraphsPlain += QStringLiteral("<p>Paragraph %1 of the chapter.</p>").arg(i);
        sections += QStringLiteral("<section id=\"s%1\"><h2>Section %1</h2></section>").arg(i);
        sectionsPlain += QStringLiteral("<p>Section %1</p>").arg(i);
    }
    for (int i = 0; i < 20000; ++i) {
        styles += QStringLiteral("<style>p{margin:0}<p>Line %1</p>").arg(i);
        stylesPlain += QStringLiteral("<p>Line %1</p>").arg(i);
    }
    for (int i = 0; i < 3000; ++i) {
        const QString words = lks::epub::testbook::Paragraph(5, i).left(60);
        table += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td></tr>")
                     .arg(i)
                     .arg(words)
                     .arg(i * 7);
        tablePlain += QStringLiteral("<p>%1 %2 %3</p>").arg(i).arg(words).arg(i * 7);
    }
    table += "</tbody></table>";
    QString stray, strayPlain, grids, gridsPlain;
    for (int i = 0; i < 500; ++i) {
        stray += QStringLiteral("<tr><td colspan=\"40\" rowspan=\"40\">cell %1</td></tr>").arg(i);
        strayPlain += QStringLiteral("<p>cell %1</p>").arg(i);
    }
    // 200 columns by 199 rows: 39,800 places, the rows past the first filled up.
    for (int i = 0; i < 20; ++i) {
        grids += "<table><tr>" + QStringLiteral("<td>%1</td>").arg(i).repeated(200) + "</tr>" +
                 QStringLiteral("<tr></tr>").repeated(198) + "</table>";
        gridsPlain += QStringLiteral("<p>%1</p>").arg(i).repeated(200);
    }
    const Case cases[] = {
        {"endnotes: <ol>, 4,000 <li><p>", list, listPlain},
        {"endnotes: 4,544 <aside id>", asides, asidesPlain},
        {"10,000 <p id>", paragraphs, paragraphsPlain},
        {"10,000 <section id><h2>", sections, sectionsPlain},
        {"20,000 unclosed <style>", styles, stylesPlain},
        {"a table of 3,000 rows", table, tablePlain},
        {"500 spanning rows, no <table>", stray, strayPlain},
        {"20 tables of 39,800 cells", grids, gridsPlain},
    };
    std::printf(
        "\nhard chapters, first page shown, median of %d rounds (goal: within 2x the same text "
        "in plain paragraphs, and < 300 ms):\n",
        rounds);
    std::printf("  %-30s %7s | %-17s | %-17s | %-17s | %s\n", "chapter", "size", "cold open",
                "jump to its start", "End in it", "whole chapter there");
    for (const Case& c : cases) {
        if (!QString::fromLatin1(c.name).contains(only))
            continue;
        const double kb = c.body.toUtf8().size() / 1e3;
        const ShowTimes hard = TimeChapter(dir, c.body, rounds);
        const ShowTimes plain = TimeChapter(dir, c.plain, rounds);
        std::printf(
            "  %-30s %5.0f KB | %6.1f ms (%4.1fx) | %6.1f ms (%4.1fx) | %6.1f ms (%4.1fx) | "
            "%6.1f ms (%4.1fx)\n",
            c.name, kb, hard.dOpen, hard.dOpen / plain.dOpen, hard.dTurn, hard.dTurn / plain.dTurn,
            hard.dEnd, hard.dEnd / plain.dEnd, hard.dWhole, hard.dWhole / plain.dWhole);
        std::printf("  %-30s %8s | %6.1f ms        | %6.1f ms        | %6.1f ms        | "
                    "%6.1f ms\n",
                    "  the same in plain <p>", "", plain.dOpen, plain.dTurn, plain.dEnd,
                    plain.dWhole);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (argc > 1 && qstrcmp(argv[1], "--hard") == 0) {
        HardChapters(dir.path(), argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString(),
                     argc > 3 ? qMax(1, std::atoi(argv[3])) : 5);
        return 0;
    }
    QString book = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (book.isEmpty()) {
        const QString demo =
            QApplication::applicationDirPath() + "/../catalogue/fixtures/long.epub";
        if (QFileInfo::exists(demo)) {
            book = demo;
        } else {
            book = dir.filePath("long.epub");
            lks::epub::testbook::MakeLongBook(book, 210, 60);
            std::printf("demo long.epub not found: generated %s (210 chapters)\n",
                        qPrintable(book));
        }
    }
    std::printf("book: %s\n", qPrintable(QFileInfo(book).absoluteFilePath()));

    QString largestChapter, word;
    {
        lks::epub::CEpubPackage package;
        package.Open(book);
        LargestChapter(book, package, &largestChapter, &word);
    }
    std::printf("floor chapter: %s; search word: %s\n", qPrintable(largestChapter),
                qPrintable(word));
    std::vector<double> floors, openRatios;

    CEpubCtrl view;
    view.resize(1000, 720);
    view.show();
    QApplication::processEvents();

    std::vector<double> opens;
    for (int i = 0; i < 5; ++i) {
        // The floor in the same round as the open, so the machine's load weighs on both.
        floors.push_back(Floor(book, largestChapter));
        view.Close();
        QApplication::processEvents();
        QElapsedTimer t;
        t.start();
        if (view.Open(book, QString(), 0, 0) != 0) {
            std::fprintf(stderr, "cannot open %s\n", qPrintable(book));
            return 1;
        }
        view.WaitForPage();  // laid out on a worker
        view.repaint();      // the first page is on screen
        opens.push_back(Ms(t));
        openRatios.push_back(opens.back() / floors.back());
        QElapsedTimer whole;
        whole.start();
        WaitPaginated(view);
        if (i == 0)
            std::printf("first open: whole book paginated %.0f ms after the first page\n",
                        Ms(whole));
    }
    const int pages = view.GetPageCount();
    const double floor = Median(floors);

    std::vector<double> turns;
    double worst = 0;
    int worstAt = 0;
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer t;
        t.start();
        view.NextPage();
        view.repaint();
        turns.push_back(Ms(t));
        if (turns.back() > worst) {
            worst = turns.back();
            worstAt = view.GetCurrentPage();
        }
        QApplication::processEvents();  // the idle work between turns (prefetch, file write)
    }

    std::vector<double> relayouts, blocked;
    for (int scale : {120, 100, 150, 100}) {
        QElapsedTimer t;
        t.start();
        view.SetViewValues(0xFFFFFF, 65535, scale);
        view.repaint();
        blocked.push_back(Ms(t));
        WaitPaginated(view);
        relayouts.push_back(Ms(t));
    }

    // Search returns once its worker starts: the time runs until the last hits are in.
    std::vector<double> searches;
    int hits = 0;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        if (view.Search(word) != 0) {
            std::fprintf(stderr, "search for \"%s\" did not start\n", qPrintable(word));
            return 1;
        }
        while (view.IsSearching()) QApplication::processEvents(QEventLoop::AllEvents, 5);
        searches.push_back(Ms(t));
        hits = view.GetSearchResultCount();
    }

    std::printf("pages: %d (one-page layout, 1000x720 window)\n", pages);
    std::printf("floor (unzip + parse the largest chapter): %.1f ms median\n", floor);
    std::printf(
        "open to first page shown: %.1f ms median (median of per-round ratios to the "
        "floor %.2f; goal <= 3x and < 300 ms)\n",
        Median(opens), Median(openRatios));
    std::printf("page turn: %.2f ms median, %.1f ms worst (to page %d) of %zu (goal < 30 ms)\n",
                Median(turns), worst, worstAt, turns.size());
    std::printf(
        "font-size change, whole-book re-pagination: %.0f ms median "
        "(GUI thread busy %.1f ms; goal < 1500 ms)\n",
        Median(relayouts), Median(blocked));
    std::printf("search over the whole book for \"%s\": %.1f ms median, %d hits (goal < 1000 ms)\n",
                qPrintable(word), Median(searches), hits);
    if (hits == 0)
        std::fprintf(stderr, "the search found none of a word the book holds\n");
    HardChapters(dir.path(), QString());
    return hits > 0 ? 0 : 1;
}
