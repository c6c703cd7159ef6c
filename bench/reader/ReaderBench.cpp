// The reader against the demo catalogue's long EPUB and 520-page PDF:
// 1. from the library manager's open command (its StartReader with the library argument list)
//    to the book's first page painted in the reader process, warm, beside the floor of the
//    same program starting and ending at its first launch check (no book);
// 2. a page key held down (auto-repeat, one key every 33 ms): each turn from the key event to
//    the turned page painted, beside the floor of painting the page without turning;
// 3. peak memory (VmHWM) with the long EPUB open and paginated, beside the process before it.
// Usage: reader-bench [rounds] (default 7). Runs offscreen with its own system root.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

#include "bench/ProcessMemory.h"
#include "common/store/LocalFiles.h"
#include "engines/epub/EpubCtrl.h"
#include "engines/pdf/OrvexPDFSDK.h"
#include "platform/AppInit.h"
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

// Waits for a new line in a log file; its value, or -1 after timeoutMs.
double WaitLine(const QString& path, int lines, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> all = f.readAll().split('\n');
            if (all.size() > lines && !all[lines].isEmpty())
                return all[lines].toDouble();
        }
        Pump(2);
    }
    return -1;
}

struct SBook {
    const char* label;
    QString key, name, type, path;
};

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir root(QDir::tempPath() + "/lks-reader-bench-XXXXXX");
    qputenv("LARKSPIRE_SYSTEM_ROOT", root.path().toLocal8Bit());
    QDir().mkpath(root.path() + "/run");
    QFile::setPermissions(root.path() + "/run",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", (root.path() + "/run").toLocal8Bit());
    QApplication app(argc, argv);
    lks::platform::InitGuiProcess();
    const int rounds = argc > 1 ? std::max(2, atoi(argv[1])) : 7;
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
    std::vector<SBook> books = {{"long EPUB", "10001_50001", "긴 책", "epub", {}},
                                {"520-page PDF", "10011_50031", "큰 PDF", "pdf", {}}};
    for (SBook& b : books) {
        b.path = contents + "/" + b.key + ".lkb";
        const QString from = catalogue + (b.type == "epub" ? "/long.epub" : "/large.pdf");
        if (!QFile::copy(from, b.path)) {
            std::printf("missing %s (build the store-sim catalogue first)\n", qPrintable(from));
            return 1;
        }
    }

    // --- 1. open command to first page painted, in the reader process -------------------
    const QString reader = lks::viewer::ReaderProgramPath(bin);
    const QString paintLog = root.path() + "/paint.log", boxLog = root.path() + "/boxes.log";
    qputenv("LARKSPIRE_FIRST_PAINT_LOG", paintLog.toLocal8Bit());
    qputenv("LARKSPIRE_MSGBOX_LOG", boxLog.toLocal8Bit());
    qputenv("LARKSPIRE_MSGBOX_ANSWER", "no");
    std::printf("1. open command to first page painted (%d rounds, the first is cold)\n", rounds);
    // Starts the reader as the manager does and times until pred gives the moment (ms).
    auto measure = [&](const QStringList& args, const std::function<double(double)>& until,
                       const QString& title) {
        std::vector<double> warm;
        double cold = -1;
        for (int r = 0; r < rounds; ++r) {
            QFile::remove(paintLog);
            QFile::remove(boxLog);
            const double t0 = NowMs();
            if (!lks::viewer::StartReader(reader, args, QString(), 0))
                break;
            const double at = until(t0);
            const double ms = at > 0 ? at - t0 : -1;
            if (r == 0)
                cold = ms;
            else
                warm.push_back(ms);
            if (!title.isEmpty()) {
                Pump(100);
                lks::platform::PostCloseByTitle(title);
                QElapsedTimer t;
                t.start();
                while (lks::platform::FindWindowByTitle(title) && t.elapsed() < 20000) Pump(20);
            }
            Pump(300);  // the process ends
        }
        return std::make_pair(cold, Stats(warm));
    };
    // Floor: the same program started the same way, up to its first launch check's message.
    const auto [floorCold, floorWarm] = measure(
        {},
        [&](double) {
            QElapsedTimer t;
            t.start();
            while (!QFile::exists(boxLog) && t.elapsed() < 20000) QThread::usleep(200);
            return NowMs();
        },
        QString());
    std::printf(
        "   floor (no book: start to the first check's message): cold %.1f ms; warm median "
        "%.1f ms, worst %.1f ms\n",
        floorCold, floorWarm.median, floorWarm.worst);
    for (const SBook& b : books) {
        const QStringList args =
            lks::viewer::LibraryReaderArguments(b.path, b.name, b.key.section('_', 1).toInt(),
                                                b.key.section('_', 0, 0).toInt(), b.type, "1.0");
        const auto [cold, s] = measure(
            args, [&](double) { return WaitLine(paintLog, 0, 20000) / 1e6; },
            b.name + " - LARKSPIRE");
        std::printf(
            "   %-13s cold %.1f ms; warm median %.1f ms, worst %.1f ms (goal < 400); "
            "ratio to the floor %.1f\n",
            b.label, cold, s.median, s.worst,
            floorWarm.median > 0 ? s.median / floorWarm.median : 0);
    }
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
            std::printf("   could not open %s\n", b.label);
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
            b.label, t.median, t.p95, t.worst, f.median, f.worst,
            f.median > 0 ? t.median / f.median : 0, view->GetCurrentPage() + 1,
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
