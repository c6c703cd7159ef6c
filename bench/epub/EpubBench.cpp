// Timings of the EPUB engine on a long book, against the floor of unzipping and parsing the
// first chapter alone. Usage: epub-bench [book.epub] (default: the demo catalogue's long.epub,
// else a generated book of similar length).
#include <zip.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextDocument>
#include <algorithm>
#include <cstdio>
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

// Unzip and parse the first spine item alone: the least any open has to do. Its name is
// looked up beforehand and not counted.
double Floor(const QString& book, const QString& firstChapter)
{
    QElapsedTimer t;
    t.start();
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(book).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return -1;
    zip_stat_t st;
    zip_stat(archive, firstChapter.toUtf8().constData(), 0, &st);
    QByteArray data(qsizetype(st.size), Qt::Uninitialized);
    zip_file_t* file = zip_fopen(archive, firstChapter.toUtf8().constData(), 0);
    zip_fread(file, data.data(), st.size);
    zip_fclose(file);
    zip_discard(archive);
    QTextDocument doc;
    doc.setHtml(QString::fromUtf8(data));
    return Ms(t);
}

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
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

    QString firstChapter;
    {
        lks::epub::CEpubPackage package;
        package.Open(book);
        firstChapter = package.SpinePath(0);
    }
    std::vector<double> floors;
    for (int i = 0; i < 7; ++i) floors.push_back(Floor(book, firstChapter));
    const double floor = Median(floors);

    CEpubCtrl view;
    view.resize(1000, 720);
    view.show();
    QApplication::processEvents();

    std::vector<double> opens;
    for (int i = 0; i < 5; ++i) {
        view.Close();
        QApplication::processEvents();
        QElapsedTimer t;
        t.start();
        if (view.Open(book, QString(), 0, 0) != 0) {
            std::fprintf(stderr, "cannot open %s\n", qPrintable(book));
            return 1;
        }
        view.repaint();  // the first page is on screen
        opens.push_back(Ms(t));
        QElapsedTimer whole;
        whole.start();
        WaitPaginated(view);
        if (i == 0)
            std::printf("first open: whole book paginated %.0f ms after the first page\n",
                        Ms(whole));
    }
    const int pages = view.GetPageCount();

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

    std::vector<double> searches;
    int hits = 0;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        view.Search(QString::fromUtf8("바람"));
        searches.push_back(Ms(t));
        hits = view.GetSearchResultCount();
    }

    std::printf("pages: %d (one-page layout, 1000x720 window)\n", pages);
    std::printf("floor (unzip + parse first chapter): %.1f ms\n", floor);
    std::printf("open to first page shown: %.1f ms median (%.1fx floor; goal <= 3x and < 300 ms)\n",
                Median(opens), Median(opens) / floor);
    std::printf("page turn: %.2f ms median, %.1f ms worst (to page %d) of %zu (goal < 30 ms)\n",
                Median(turns), worst, worstAt, turns.size());
    std::printf(
        "font-size change, whole-book re-pagination: %.0f ms median "
        "(GUI thread busy %.1f ms; goal < 1500 ms)\n",
        Median(relayouts), Median(blocked));
    std::printf("search over the whole book: %.1f ms median, %d hits (goal < 1000 ms)\n",
                Median(searches), hits);
    return 0;
}
