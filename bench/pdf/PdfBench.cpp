// pdf-bench [file.pdf ...]
// 1. For each file: renders every page at 100 dpi in this process on one thread through the
//    engine's renderer, and has `mutool draw -r 100` draw the same pages, in alternating rounds;
//    reports the medians and the median of the rounds' ratios (wall time; CPU time beside it,
//    which the machine's load disturbs less). Also the same pages through the engine's thread pool
//    (three workers, asked for six pages at a time as paging asks), beside the engine's one
//    thread in the same round: wall time and CPU time per page and their ratios.
// 2. On the first file: time from OpenFile to the first page painted (1000 x 800 view, fit
//    width), a page turn once the neighbours have been prepared, and turns made back to back.
// 3. Each in a child process, the peak memory of paging through the whole book: the first file,
//    a generated 2,000-page book, and a real long book with many embedded fonts: a public paper
//    (--paper FILE, or the file LKS_BENCH_PAPER names) merged with `mutool merge` to about
//    1,000 pages at run time. Beside each, the floor: `mutool draw` alone drawing the same book
//    1,000 pixels wide, its peak memory as GNU time reports it.
// Without files: the demo catalogue's large.pdf, sample.pdf and every PDF book of the catalogue.
// Options before the files: --rounds N (rounds of part 1, default 3), --render (part 1 only),
// --paper FILE. pdf-bench [--paper FILE] --memory [FILE]: part 3 alone.
// pdf-bench --single|--pool FILE [ROUNDS]: only the engine's one thread (or its pool) drawing
// every page, ROUNDS times, for a profiler. pdf-bench --page-through FILE: one book of part 3.
// pdf-bench --generate PAGES FILE: writes a generated book of that many pages.
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <ctime>
#include <thread>
#include <vector>

#include "bench/ProcessMemory.h"
#include "engines/pdf/OrvexPDFSDK.h"
#include "engines/pdf/PdfRenderCache.h"
#include "engines/pdf/fixtures/PdfFixtures.h"

using namespace lks::pdf;

namespace {

QTextStream out(stdout);

// Paging through a whole book, however long, stays under this peak.
constexpr double kMemoryGoalMb = 80;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double Ms(const QElapsedTimer& t)
{
    return t.nsecsElapsed() / 1e6;
}

QSize Px100(CPdfDocument& doc, int page)
{
    const QSizeF s = doc.PageSize(page);
    return QSize(qRound(s.width() * 100 / 72.0), qRound(s.height() * 100 / 72.0));
}

// CPU time of the whole process (every thread), ms.
double CpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct SRun {
    double wallMs = -1;
    double cpuMs = -1;
};

SRun EngineSequential(const QString& file)
{
    auto doc = CPdfDocument::Open(file, QString());
    if (!doc)
        return {};
    doc->ReadPageSizes(nullptr);
    QElapsedTimer t;
    const double cpu0 = CpuMs();
    t.start();
    for (int i = 0; i < doc->PageCount(); ++i) (void)doc->Render(i, Px100(*doc, i), 0, nullptr);
    return {Ms(t), CpuMs() - cpu0};
}

double EngineSequentialMs(const QString& file)
{
    return EngineSequential(file).wallMs;
}

SRun EnginePool(const QString& file)
{
    auto doc = CPdfDocument::Open(file, QString());
    if (!doc)
        return {};
    doc->ReadPageSizes(nullptr);
    CPdfRenderCache cache;
    cache.SetDocument(doc);
    std::vector<CPdfRenderCache::Request> req;
    QElapsedTimer t;
    const double cpu0 = CpuMs();
    t.start();
    // In batches that fit the cache, as paging through the book would ask for them.
    for (int first = 0; first < doc->PageCount(); first += 6) {
        req.clear();
        for (int i = first; i < std::min(doc->PageCount(), first + 6); ++i)
            req.push_back({i, Px100(*doc, i), 0});
        cache.Prefetch(req, first, first + 5);
        cache.WaitIdle();
    }
    return {Ms(t), CpuMs() - cpu0};
}

// The machine's own floor for three threads: the same fixed arithmetic split over three
// threads against one thread, wall time ratio (1/3 when three cores are free for this process).
double ParallelFloor()
{
    auto burn = [](long n) {
        volatile double x = 0;
        for (long k = 0; k < n; ++k) x = x + double(k) * 0.5;
    };
    constexpr long kWork = 60'000'000;
    QElapsedTimer t;
    t.start();
    burn(kWork);
    const double one = Ms(t);
    t.restart();
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) threads.emplace_back([&] { burn(kWork / 3); });
    for (auto& th : threads) th.join();
    return Ms(t) / one;
}

QString LoadAverage()
{
    QFile f("/proc/loadavg");
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(' ', 0, 2)
                                       : QString("?");
}

// CPU time of the finished child processes, ms.
double ChildCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

SRun Mutool(const QString& mutool, const QString& file)
{
    QProcess p;
    QElapsedTimer t;
    const double cpu0 = ChildCpuMs();
    t.start();
    p.start(mutool, {"draw", "-q", "-r", "100", "-c", "rgb", "-F", "pnm", "-o", "/dev/null", file});
    p.waitForFinished(-1);
    const double ms = Ms(t);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return {ms, ChildCpuMs() - cpu0};
}

int MemoryRun(const QString& file)
{
    const long before = lksbench::PeakRssKb();
    COrvexPDFSDK v;
    v.resize(1000, 800);
    v.show();
    QApplication::processEvents();
    const long shown = lksbench::PeakRssKb();
    if (!v.OpenFile(file, QString()))
        return 1;
    v.SetLayoutMode(1, 1);
    v.SetZoom(kZoomFitWidth);
    for (int i = 0; i < v.GetPageCount(); ++i) {
        v.viewport()->repaint();
        v.WaitForRendering();
        QApplication::processEvents();
        v.NextPage();
    }
    for (int i = 0; i < v.GetPageCount(); i += 7) (void)v.GetPageText(i);
    const double peak = lksbench::PeakRssKb() / 1024.0;
    out << "peak " << peak << " MB (process start " << before / 1024.0 << " MB, empty view shown "
        << shown / 1024.0 << " MB) -> " << (peak < kMemoryGoalMb ? "met" : "missed") << "\n";
    return 0;
}

// The paper copied end to end with `mutool merge` into out until it has about 1,000 pages; its
// page count, 0 when it cannot be made.
int MergeLongBook(const QString& mutool, const QString& paper, const QString& out)
{
    auto doc = CPdfDocument::Open(paper, QString());
    if (!doc || doc->PageCount() < 1 || mutool.isEmpty())
        return 0;
    const int pages = doc->PageCount();
    const int copies = std::max(1, (1000 + pages / 2) / pages);
    QStringList args{"merge", "-o", out};
    for (int i = 0; i < copies; ++i) args << paper;
    QProcess p;
    p.start(mutool, args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return 0;
    doc = CPdfDocument::Open(out, QString());
    return doc ? doc->PageCount() : 0;
}

// The floor beside each book: `mutool draw` alone drawing every page about as wide as the view
// draws it, its peak resident memory in MB as GNU time reports it; negative when unknown.
double MutoolPeakMb(const QString& mutool, const QString& book)
{
    const QString time = QStandardPaths::findExecutable("time");
    if (mutool.isEmpty() || time.isEmpty())
        return -1;
    QProcess p;
    p.start(time, {"-f", "%M", mutool, "draw", "-q", "-w", "1000", "-c", "rgb", "-F", "pnm", "-o",
                   "/dev/null", book});
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return -1;
    const QList<QByteArray> lines = p.readAllStandardError().trimmed().split('\n');
    bool ok = false;
    const double kb = lines.last().trimmed().toDouble(&ok);
    return ok ? kb / 1024.0 : -1;
}

// Part 3: each book paged through in a child process.
void MemoryPart(const QString& file, const QString& paper, const QString& mutool)
{
    QTemporaryDir tmp;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    const auto pageThrough = [&](const QString& label, const QString& book) {
        out << "memory, paging through " << label << " (goal peak < " << kMemoryGoalMb << " MB): ";
        out.flush();
        child.start(QCoreApplication::applicationFilePath(), {"--page-through", book});
        child.waitForFinished(-1);
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
            out << "failed\n";
        out.flush();
        const double floor = MutoolPeakMb(mutool, book);
        if (floor >= 0)
            out << "  floor, mutool draw -w 1000 of the same book: peak " << floor << " MB\n";
        out.flush();
    };
    if (!file.isEmpty())
        pageThrough(QFileInfo(file).fileName(), file);
    // What grows with the page count shows in a long book: a generated one, with one font...
    const QString generated = tmp.path() + "/generated-2000.pdf";
    if (fixtures::WriteBookPdf(generated, 2000))
        pageThrough("a generated 2,000-page book", generated);
    // ...and a real one, whose pages keep drawing with many embedded fonts.
    if (paper.isEmpty()) {
        out << "memory, a real long book: skipped (give a public paper with several embedded "
               "fonts: --paper FILE or LKS_BENCH_PAPER=FILE)\n";
        return;
    }
    const QString merged = tmp.path() + "/paper-merged.pdf";
    const int pages = MergeLongBook(mutool, paper, merged);
    if (pages == 0) {
        out << "memory, a real long book: could not merge " << paper
            << (mutool.isEmpty() ? " (mutool not found)" : "") << "\n";
        return;
    }
    pageThrough(QString("%1 merged to %2 pages").arg(QFileInfo(paper).fileName()).arg(pages),
                merged);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList files;
    for (int i = 1; i < argc; ++i) files << QString::fromLocal8Bit(argv[i]);
    if (files.size() == 2 && files[0] == "--page-through")
        return MemoryRun(files[1]);
    if (files.size() == 3 && files[0] == "--generate")
        return fixtures::WriteBookPdf(files[2], files[1].toInt()) ? 0 : 1;
    if (files.size() >= 2 && (files[0] == "--single" || files[0] == "--pool")) {
        const int rounds = files.size() > 2 ? std::max(1, files[2].toInt()) : 1;
        for (int round = 0; round < rounds; ++round) {
            const SRun run =
                files[0] == "--single" ? EngineSequential(files[1]) : EnginePool(files[1]);
            out << QString("%1 ms wall, %2 ms cpu\n")
                       .arg(run.wallMs, 0, 'f', 1)
                       .arg(run.cpuMs, 0, 'f', 1);
        }
        return 0;
    }
    int nRounds = 3;
    bool bRenderOnly = false, bMemoryOnly = false;
    QString paper = qEnvironmentVariable("LKS_BENCH_PAPER");
    while (!files.isEmpty() && files.front().startsWith("--")) {
        const QString option = files.takeFirst();
        if (option == "--render")
            bRenderOnly = true;
        else if (option == "--memory")
            bMemoryOnly = true;
        else if (option == "--rounds" && !files.isEmpty())
            nRounds = std::max(1, files.takeFirst().toInt());
        else if (option == "--paper" && !files.isEmpty())
            paper = files.takeFirst();
    }
    const QString mutool = QStandardPaths::findExecutable("mutool");
    if (bMemoryOnly) {
        const QString large = QStringLiteral(LKS_CATALOGUE_FIXTURES) + "/large.pdf";
        MemoryPart(!files.isEmpty()            ? files.front()
                   : QFileInfo(large).isFile() ? large
                                               : QString(),
                   paper, mutool);
        return 0;
    }

    QTemporaryDir tmp;
    if (files.isEmpty()) {
        const QString fixtures = QStringLiteral(LKS_CATALOGUE_FIXTURES);
        for (const char* name : {"large.pdf", "sample.pdf"})
            if (QFileInfo(fixtures + "/" + name).isFile())
                files << fixtures + "/" + name;
        const QDir books(fixtures + "/../books");
        for (const QString& name : books.entryList({"*.pdf"}, QDir::Files, QDir::Name))
            files << books.filePath(name);
        if (files.isEmpty()) {
            const QString file = tmp.path() + "/generated-500.pdf";
            out << "catalogue not found: generating a 500-page book at " << file << "\n";
            if (!fixtures::WriteBookPdf(file, 500))
                return 2;
            files << file;
        }
    }

    // --- 1. Every page at 100 dpi, engine and mutool side by side.
    out << "render every page at 100 dpi, medians of " << nRounds
        << " alternating rounds (mutool includes its start; load " << LoadAverage() << ")\n";
    out << QString("%1 %2 %3 %4 %5 | %6 %7 %8 | %9 %10 %11\n")
               .arg("file", -24)
               .arg("pages", 5)
               .arg("engine ms/p", 11)
               .arg("mutool ms/p", 11)
               .arg("ratio", 5)
               .arg("pool ms/p", 9)
               .arg("wall ratio", 10)
               .arg("(rounds)", 17)
               .arg("1-thr cpu/p", 11)
               .arg("pool cpu/p", 10)
               .arg("cpu ratio", 9);
    out.flush();
    for (const QString& file : files) {
        auto doc = CPdfDocument::Open(file, QString());
        if (!doc) {
            out << QFileInfo(file).fileName() << ": cannot open\n";
            continue;
        }
        const int pages = doc->PageCount();
        doc.reset();
        (void)EngineSequentialMs(file);  // warm the file cache for both
        std::vector<double> engine, tool, pool, engineCpu, poolCpu, wallRatio, cpuRatio, floors;
        std::vector<double> toolRatio, toolCpuRatio;
        for (int round = 0; round < nRounds; ++round) {
            const SRun one = EngineSequential(file);
            engine.push_back(one.wallMs);
            engineCpu.push_back(one.cpuMs);
            if (!mutool.isEmpty()) {
                const SRun m = Mutool(mutool, file);
                tool.push_back(m.wallMs);
                // The engine against mutool in the same round: wall time, and CPU time (which
                // the machine's load disturbs less).
                toolRatio.push_back(one.wallMs / m.wallMs);
                toolCpuRatio.push_back(one.cpuMs / m.cpuMs);
            }
            const SRun three = EnginePool(file);
            pool.push_back(three.wallMs);
            poolCpu.push_back(three.cpuMs);
            // Pool against the one thread of the same round, so the machine's load hits both.
            wallRatio.push_back(three.wallMs / one.wallMs);
            cpuRatio.push_back(three.cpuMs / one.cpuMs);
            floors.push_back(ParallelFloor());
        }
        const double e = Median(engine) / pages, m = tool.empty() ? -1 : Median(tool) / pages;
        const auto list = [](const std::vector<double>& v) {
            QStringList l;
            for (double r : v) l << QString::number(r, 'f', 2);
            return l.join(' ');
        };
        out << QString("%1 %2 %3 %4 %5 | %6 %7 %8 | %9 %10 %11\n")
                   .arg(QFileInfo(file).fileName().left(24), -24)
                   .arg(pages, 5)
                   .arg(e, 11, 'f', 3)
                   .arg(m, 11, 'f', 3)
                   .arg(m > 0 ? Median(toolRatio) : 0.0, 5, 'f', 2)
                   .arg(Median(pool) / pages, 9, 'f', 3)
                   .arg(Median(wallRatio), 10, 'f', 2)
                   .arg("(" + list(wallRatio) + ")", 17)
                   .arg(Median(engineCpu) / pages, 11, 'f', 3)
                   .arg(Median(poolCpu) / pages, 10, 'f', 3)
                   .arg(Median(cpuRatio), 9, 'f', 2);
        if (!toolRatio.empty())
            out << "  engine / mutool by round: wall " << list(toolRatio) << "; cpu "
                << list(toolCpuRatio) << " (median "
                << QString::number(Median(toolCpuRatio), 'f', 2) << ")\n";
        out << QString("  machine floor for three threads (fixed arithmetic, 3 threads / 1): %1\n")
                   .arg(Median(floors), 0, 'f', 2);
        out.flush();
    }
    out << "wall ratio: pool wall time per page / one thread's (goal <= 0.45; the machine floor "
           "above is the best any three threads reach here); cpu ratio: the pool's CPU per page / "
           "one thread's (goal <= 1.15)\n";
    if (bRenderOnly)
        return 0;

    // --- 2. Open to first page shown, and page turns.
    const QString file = files.front();
    std::vector<double> firstMs, turnMs, rapidMs;
    QElapsedTimer t;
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

        for (int turn = 0; turn < 20; ++turn) {
            v.WaitForRendering();  // the reader looks at the page a while
            QApplication::processEvents();
            t.restart();
            v.NextPage();
            v.viewport()->repaint();
            turnMs.push_back(Ms(t));
        }
        v.WaitForRendering();
        QApplication::processEvents();
        for (int turn = 0; turn < 20; ++turn) {
            t.restart();
            v.NextPage();
            v.viewport()->repaint();
            rapidMs.push_back(Ms(t));
        }
        v.CloseFile();
    }
    out << "file: " << file << "\n";
    out << QString("open to first page shown: first run %1 ms, median %2 ms (goal < 50)\n")
               .arg(firstMs.front(), 0, 'f', 1)
               .arg(Median(firstMs), 0, 'f', 1);
    out << QString("page turn, neighbours ready: median %1 ms, max %2 ms (goal median < 5)\n")
               .arg(Median(turnMs), 0, 'f', 2)
               .arg(*std::max_element(turnMs.begin(), turnMs.end()), 0, 'f', 2);
    out << QString("page turn, back to back: median %1 ms, max %2 ms (goal max < 30)\n")
               .arg(Median(rapidMs), 0, 'f', 2)
               .arg(*std::max_element(rapidMs.begin(), rapidMs.end()), 0, 'f', 2);
    out.flush();

    // --- 3. Peak memory, each book in a process of its own.
    MemoryPart(file, paper, mutool);
    return 0;
}
