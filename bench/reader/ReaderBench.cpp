// The reader against the demo catalogue's long EPUB and 520-page PDF:
// 1. from the library manager's open command (its StartReader with the library argument list)
//    to the book's first page painted in the reader process (the page drawn in that paint),
//    beside floors started in the same round, each timed the same way from its start, in an
//    order that turns from round to round. For a PDF the goal's floor is the plain one: a fresh
//    process with a bare Qt window that opens the file with MuPDF alone and draws page 1
//    (mupdf-first-page); the goal is the reader within 1.10x of it. Beside it, for both kinds
//    of book, a fresh process that does the engine's part of the work cold (engine-first-page:
//    a bare Qt window holding the engine's own view, the book opened and page 1 painted; the
//    EPUB's goal floor), a bare Qt window alone (start to its first paint) and, for a PDF,
//    `mutool draw` of page 1 at the size the reader drew it (start to exit);
// 2. a page key held down (auto-repeat, one key every 33 ms): each turn from the key event to
//    the turned page painted, beside the floor of painting the page without turning;
// 3. peak memory (VmHWM) with the long EPUB open and paginated, beside the process before it.
// Usage: reader-bench [rounds] [more.pdf ...] [--compare PROGRAM] (default 7 rounds). Runs
// offscreen with its own system root. --compare adds another build of the reader (an earlier
// commit, say) opening the same books in the same rounds, taking its turn with the others.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

#include "bench/BenchRoot.h"
#include "bench/ProcessMemory.h"
#include "common/store/LocalFiles.h"
#include "engines/epub/EpubCtrl.h"
#include "engines/pdf/OrvexPDFSDK.h"
#include "platform/AppInit.h"
#include "platform/Processes.h"
#include "platform/Registry.h"
#include "platform/WindowDirectory.h"
#include "reader/MainDlg.h"
#include "reader/ViewCtrlDlg.h"
#include "tools/store-sim/StoreSim.h"
#include "viewer/core/ReaderCommandLine.h"

using namespace lks::reader;

namespace {

double NowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct SStats {
    double median = 0, p95 = 0, worst = 0;
};
SStats Stats(std::vector<double> v)
{
    SStats s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    s.median = v[v.size() / 2];
    s.p95 = v[std::min(v.size() - 1, v.size() * 95 / 100)];
    s.worst = v.back();
    return s;
}

void Pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
}

// Waits for line `lines` of a log file; its fields, or none after timeoutMs.
QList<QByteArray> WaitLine(const QString& path, int lines, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> all = f.readAll().split('\n');
            if (all.size() > lines + 1 && !all[lines].isEmpty())
                return all[lines].split(' ');
        }
        Pump(1);  // the store simulator answers through this thread's event loop
    }
    return {};
}

double Median(std::vector<double> v)
{
    return Stats(std::move(v)).median;
}

// Waits until a contender's process has ended by itself (up to 20 s), so that what it does
// while ending is never counted to the next one.
void WaitEnded(const std::function<bool()>& running)
{
    QElapsedTimer t;
    t.start();
    while (running() && t.elapsed() < 20000) Pump(5);
}

QString LoadAverage()
{
    QFile f("/proc/loadavg");
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(' ', 0, 2)
                                       : QString("?");
}

struct SBook {
    QString label;
    QString key, name, type, path, source;
};

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir root(QDir::tempPath() + "/lks-reader-bench-XXXXXX");
    lksbench::UseSystemRoot(root);
    QApplication app(argc, argv);
    lks::platform::InitGuiProcess();
    QStringList positional;
    QString other;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == "--compare" && i + 1 < argc)
            other = QString::fromLocal8Bit(argv[++i]);
        else
            positional.push_back(arg);
    }
    const int rounds = !positional.isEmpty() ? std::max(2, positional.takeFirst().toInt()) : 7;
    const QString bin = QApplication::applicationDirPath();
    const QString catalogue = bin + "/../catalogue/fixtures";

    // The account, the store and the books, as the library leaves them.
    lks::storesim::CStoreSim sim;
    QString error;
    if (!sim.Start({}, &error)) {
        std::printf("store simulator: %s\n", qPrintable(error));
        return 1;
    }
    const QString puid = "0011AABBCCDD";
    sim.RegisterDevice("demo", puid);
    const QString install = root.path() + "/install";
    QDir().mkpath(install);
    sim.WriteInterfaceXml(install + "/Interface.xml", &error);
    // The book font of an installed reader: the reader, and the engine floors below, draw
    // EPUB pages with it.
    const QString bookFont = install + "/fonts/LARKSPIRE_MJ43.ttf";
    QDir().mkpath(install + "/fonts");
    QFile::copy(QApplication::applicationDirPath() + "/fonts/LARKSPIRE_MJ43.ttf", bookFont);
    const QString key = QString::fromLatin1(lks::platform::kProductKey);
    lks::platform::RegSetString(key, "InstallDir", install);
    lks::platform::RegSetString(key, "Puid", puid);
    const QString data = root.path() + "/ProgramData/Larkspire Tessaly PC Viewer";
    const QString contents = data + "/ebook/USER/demo/Contents";
    QDir().mkpath(contents);
    QDir().mkpath(data + "/ebook/USER/demo/Myebook");
    lks::viewer::WriteLocalSettings(
        data + "/Localsettings.xml",
        {{"memberNo", "100001"}, {"userID", "demo"}, {"country", "LKS"}, {"puid", puid}});
    qputenv("LARKSPIRE_PROBE_URL", (sim.BaseUrl() + "/").toUtf8());
    std::vector<SBook> books = {{"long EPUB", "10001_50001", "긴 책", "epub", {}, {}},
                                {"520-page PDF", "10011_50031", "큰 PDF", "pdf", {}, {}}};
    // More PDF books from the command line (real books: they stay outside the repository).
    for (int i = 0; i < positional.size(); ++i) {
        const QString file = positional[i];
        books.push_back({"",
                         QString("1002%1_5010%1").arg(i + 2),
                         QFileInfo(file).completeBaseName(),
                         "pdf",
                         {},
                         file});
    }
    for (SBook& b : books) {
        b.path = contents + "/" + b.key + ".lkb";
        const QString from = !b.source.isEmpty() ? b.source
                             : b.type == "epub"  ? catalogue + "/long.epub"
                                                 : catalogue + "/large.pdf";
        if (!QFile::copy(from, b.path)) {
            std::printf("missing %s (build the store-sim catalogue first)\n", qPrintable(from));
            return 1;
        }
    }

    // --- 1. open command to first page painted, in the reader process -------------------
    const QString reader = lks::viewer::ReaderProgramPath(bin);
    const QString bare = bin + "/bare-qt-window";
    const QString mutool = QStandardPaths::findExecutable("mutool");
    const QString paintLog = root.path() + "/paint.log", bareLog = root.path() + "/bare.log";
    qputenv("LARKSPIRE_FIRST_PAINT_LOG", paintLog.toLocal8Bit());
    qputenv("LARKSPIRE_MSGBOX_ANSWER", "no");
    std::printf(
        "1. open command to first page painted (%d rounds, the first is cold and left "
        "out; contenders in turn in each round; load %s)\n",
        rounds, qPrintable(LoadAverage()));
    // Reader start to its first page painted: ms, whether the page was drawn in that paint,
    // and the page's size.
    struct SOpen {
        double ms = -1;
        bool bDrawn = false;
        QSize size;
    };
    auto openBook = [&](const SBook& b, const QString& program) {
        SOpen o;
        QFile::remove(paintLog);
        const QStringList args =
            lks::viewer::LibraryReaderArguments(b.path, b.name, b.key.section('_', 1).toInt(),
                                                b.key.section('_', 0, 0).toInt(), b.type, "1.0");
        const double t0 = NowMs();
        if (!lks::viewer::StartReader(program, args, QString(), 0))
            return o;
        const QList<QByteArray> f = WaitLine(paintLog, 0, 20000);
        if (f.size() >= 3) {
            o.ms = f[0].toDouble() / 1e6 - t0;
            o.bDrawn = f[1] == "1";
            const QList<QByteArray> wh = f[2].split('x');
            if (wh.size() == 2)
                o.size = QSize(wh[0].toInt(), wh[1].toInt());
        }
        const QString title = b.name + " - LARKSPIRE";
        Pump(100);
        lks::platform::PostCloseByTitle(title);
        QElapsedTimer t;
        t.start();
        while (lks::platform::FindWindowByTitle(title) && t.elapsed() < 20000) Pump(20);
        WaitEnded([&] {
            return !lks::platform::FindProcesses({QFileInfo(program).fileName(), {}}).empty();
        });
        return o;
    };
    auto bareWindow = [&](QSize size) {
        QFile::remove(bareLog);
        const double t0 = NowMs();
        qint64 pid = 0;
        if (!QProcess::startDetached(
                bare, {bareLog, QString::number(size.width()), QString::number(size.height())},
                QDir::currentPath(), &pid))
            return -1.0;
        const QList<QByteArray> f = WaitLine(bareLog, 0, 20000);
        WaitEnded([pid] { return lks::platform::IsProcessAlive(pid_t(pid)); });
        return f.isEmpty() ? -1.0 : f[0].toDouble() / 1e6 - t0;
    };
    auto mutoolPage1 = [&](const QString& file, QSize size) {
        if (mutool.isEmpty())
            return -1.0;
        QProcess p;
        const double t0 = NowMs();
        p.start(mutool, {"draw", "-q", "-w", QString::number(size.width()), "-h",
                         QString::number(size.height()), "-c", "rgb", "-F", "pnm", "-o",
                         "/dev/null", file, "1"});
        p.waitForFinished(-1);
        return p.exitCode() == 0 ? NowMs() - t0 : -1.0;
    };
    // The engine's own open and page 1 in a fresh process, cold, with a bare window around it;
    // start to the painted page, as the reader is timed. In the layout the reader opens an EPUB
    // in when it has no settings of its own: two pages.
    const int epubLayout = 1;
    const QString engineFirstPage = bin + "/engine-first-page";
    const QString engineLog = root.path() + "/engine.log";
    auto engineFloor = [&](const SBook& b, QSize size) {
        QFile::remove(engineLog);
        QFile::remove(root.path() + "/engine-cold.ipd");
        const double t0 = NowMs();
        qint64 pid = 0;
        if (!QProcess::startDetached(
                engineFirstPage,
                {b.type, b.path, root.path() + "/engine-cold.ipd", QString::number(size.width()),
                 QString::number(size.height()), QString::number(epubLayout), bookFont, engineLog},
                QDir::currentPath(), &pid))
            return -1.0;
        const QList<QByteArray> f = WaitLine(engineLog, 0, 20000);
        WaitEnded([pid] { return lks::platform::IsProcessAlive(pid_t(pid)); });
        return f.isEmpty() ? -1.0 : f[0].toDouble() / 1e6 - t0;
    };
    // The plain floor of a PDF: a fresh process with a bare Qt window that opens the file with
    // MuPDF alone and draws page 1 at the reader's page width (no second copy, no pool).
    const QString mupdfFirstPage = bin + "/mupdf-first-page";
    const QString plainLog = root.path() + "/plain.log";
    auto plainFloor = [&](const SBook& b, QSize size) {
        QFile::remove(plainLog);
        const double t0 = NowMs();
        qint64 pid = 0;
        if (!QProcess::startDetached(mupdfFirstPage,
                                     {b.path, QString::number(size.width()), plainLog},
                                     QDir::currentPath(), &pid))
            return -1.0;
        const QList<QByteArray> f = WaitLine(plainLog, 0, 20000);
        WaitEnded([pid] { return lks::platform::IsProcessAlive(pid_t(pid)); });
        return f.isEmpty() ? -1.0 : f[0].toDouble() / 1e6 - t0;
    };
    const SBook& epubBook = books[0];
    std::vector<const SBook*> pdfBooks;
    for (const SBook& b : books)
        if (b.type == "pdf")
            pdfBooks.push_back(&b);
    struct SRow {
        std::vector<double> reader, plain, plainRatio, engine, over, ratio, tool, toolRatio, other,
            otherRatio;
        QSize size;
    };
    // The EPUB first, then every PDF.
    std::vector<const SBook*> timed{&epubBook};
    timed.insert(timed.end(), pdfBooks.begin(), pdfBooks.end());
    std::vector<SRow> rows(timed.size());
    std::vector<double> bareMs;
    int notDrawn = 0;
    for (int r = 0; r < rounds; ++r) {
        for (size_t i = 0; i < timed.size(); ++i) {
            const SBook& b = *timed[i];
            SRow& row = rows[i];
            // The floors are drawn at the size the reader drew the page in the round before
            // (the first round, cold and left out, starts with the reader).
            SOpen o, oOther;
            double bare = -1, engine = -1, plain = -1, tool = -1;
            std::vector<std::function<void()>> contenders;
            contenders.push_back([&] { o = openBook(b, reader); });
            if (!other.isEmpty())
                contenders.push_back([&] { oOther = openBook(b, other); });
            const auto size = [&] { return row.size.isValid() ? row.size : QSize(800, 600); };
            if (i == 0)
                contenders.push_back([&] { bare = bareWindow(size()); });
            contenders.push_back([&] { engine = engineFloor(b, size()); });
            if (b.type == "pdf") {
                contenders.push_back([&] { plain = plainFloor(b, size()); });
                contenders.push_back([&] { tool = mutoolPage1(b.path, size()); });
            }
            // Each contender goes first in turn, each after the one before it has ended.
            for (size_t k = 0; k < contenders.size(); ++k)
                contenders[(k + size_t(r)) % contenders.size()]();
            notDrawn += o.ms > 0 && !o.bDrawn;
            if (o.size.isValid())
                row.size = o.size;
            if (r == 0)
                continue;  // cold
            if (i == 0)
                bareMs.push_back(bare);
            row.reader.push_back(o.ms);
            row.engine.push_back(engine);
            if (o.ms <= 0)
                continue;
            if (engine > 0) {
                row.over.push_back(o.ms - engine);
                row.ratio.push_back(o.ms / engine);
            }
            if (plain > 0) {
                row.plain.push_back(plain);
                row.plainRatio.push_back(o.ms / plain);
            }
            if (tool > 0) {
                row.tool.push_back(tool);
                row.toolRatio.push_back(o.ms / tool);
            }
            if (oOther.ms > 0) {
                row.other.push_back(oOther.ms);
                row.otherRatio.push_back(o.ms / oOther.ms);
            }
        }
    }
    std::printf("   bare Qt window alone, start to first paint: median %.1f ms\n", Median(bareMs));
    bool bPdfGoalMet = true;
    for (size_t i = 0; i < timed.size(); ++i) {
        const SBook& b = *timed[i];
        const SRow& row = rows[i];
        const QString label = b.label.isEmpty() ? b.name : b.label;
        if (b.type == "epub") {
            std::printf(
                "   %-13s reader median %.1f ms; floor (a fresh process: bare window, the "
                "engine's open and page 1 at %dx%d) median %.1f ms; over it median %+.1f ms "
                "(goal <= +15), ratio %.2f\n",
                qPrintable(label), Median(row.reader), row.size.width(), row.size.height(),
                Median(row.engine), Median(row.over), Median(row.ratio));
            continue;
        }
        const double plainRatio = Median(row.plainRatio);
        const bool bMet = !row.plainRatio.empty() && plainRatio <= 1.10;
        bPdfGoalMet = bPdfGoalMet && bMet;
        std::printf("   %-13s reader median %.1f ms, page 1 at %dx%d\n", qPrintable(label),
                    Median(row.reader), row.size.width(), row.size.height());
        std::printf(
            "   %-13s plain floor (a fresh process: bare Qt window, MuPDF alone opens the file "
            "and draws page 1) median %.1f ms; reader / plain floor median %.2f (goal <= 1.10 "
            "-> %s)\n",
            "", Median(row.plain), plainRatio, bMet ? "met" : "missed");
        QStringList byRound;
        for (double v : row.plainRatio) byRound << QString::number(v, 'f', 2);
        std::printf("   %-13s reader / plain floor by round: %s\n", "",
                    qPrintable(byRound.join(' ')));
        std::printf(
            "   %-13s engine floor (a fresh process: bare window, the engine's own view opens "
            "the book and paints page 1) median %.1f ms; reader / engine floor median %.2f, "
            "over it %+.1f ms\n",
            "", Median(row.engine), Median(row.ratio), Median(row.over));
        if (!row.tool.empty())
            std::printf("   %-13s mutool draw page 1 median %.1f ms; reader / mutool median %.2f\n",
                        "", Median(row.tool), Median(row.toolRatio));
    }
    std::printf("   goal for a PDF: the reader within 1.10x the plain floor -> %s\n",
                bPdfGoalMet ? "met" : "missed");
    if (!other.isEmpty()) {
        std::printf("   against %s, in the same rounds:\n", qPrintable(other));
        for (size_t i = 0; i < timed.size(); ++i)
            std::printf("   %-13s that reader median %.1f ms; this / that median %.2f\n",
                        qPrintable(timed[i]->label.isEmpty() ? timed[i]->name : timed[i]->label),
                        Median(rows[i].other), Median(rows[i].otherRatio));
    }
    if (notDrawn > 0)
        std::printf("   WARNING: %d timed paints did not draw the page\n", notDrawn);
    std::printf("   (load now %s)\n", qPrintable(LoadAverage()));
    qunsetenv("LARKSPIRE_FIRST_PAINT_LOG");
    qunsetenv("LARKSPIRE_PROBE_URL");  // the in-process part asks no store

    // --- 2. and 3. in this process --------------------------------------------------------
    const long hwmBefore = lksbench::PeakRssKb();
    std::printf("2. page key held down (one key every 33 ms)\n");
    for (const SBook& b : books) {
        auto dlg = std::make_unique<CLarkspireTessalyManagerDlg>();
        dlg->m_nContentType = b.type == "epub" ? 0 : 1;
        dlg->m_strBookPath = b.path;
        dlg->m_strEbName = b.name;
        if (!dlg->OnInitDialog()) {
            std::printf("   could not open %s\n", qPrintable(b.label));
            continue;
        }
        dlg->show();
        dlg->resize(1166, 936);
        CViewCtrlDlg* view = CViewCtrlDlg::Instance();
        QWidget* page = view->m_bPdfActive ? view->PdfCtrl()->viewport()
                                           : static_cast<QWidget*>(view->EpubCtrl());
        if (!view->m_bPdfActive)
            view->EpubCtrl()->WaitForPagination();
        Pump(500);
        std::vector<double> turns, floorPaints;
        for (int i = 0; i < 300; ++i) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
            double t0 = NowMs();
            QApplication::sendEvent(page, &key);
            page->repaint();
            const double turn = NowMs() - t0;
            turns.push_back(turn);
            t0 = NowMs();
            page->repaint();
            floorPaints.push_back(NowMs() - t0);
            Pump(std::max(1, int(33 - turn)));
        }
        const SStats t = Stats(turns), f = Stats(floorPaints);
        std::printf(
            "   %-13s turn median %.2f ms, p95 %.2f, worst %.2f (goal median < 16, worst "
            "< 50); floor (paint only) median %.2f, worst %.2f; ratio %.1f; page %d of %d\n",
            qPrintable(b.label.isEmpty() ? b.name : b.label), t.median, t.p95, t.worst, f.median,
            f.worst, f.median > 0 ? t.median / f.median : 0, view->GetCurrentPage() + 1,
            view->GetPageCount());
        if (!view->m_bPdfActive)
            std::printf(
                "3. peak memory with the long EPUB open and paginated: %.1f MB (process "
                "before opening: %.1f MB; goal < 400 MB)\n",
                lksbench::PeakRssKb() / 1024.0, hwmBefore / 1024.0);
        dlg->hide();
        dlg.reset();
        CViewCtrlDlg::ReleaseInstance();
    }
    sim.Stop();
    return 0;
}
