// The reader's window during a whole-book search, in a generated PDF of many pages and a
// generated long EPUB, both with a common word everywhere ("the", tens of thousands of hits):
// 1. searched the way the user does (the search box and its button in the reader's window),
//    from the click until the last row is listed: the longest stall of the window thread (the
//    longest gap between two turns of its event loop, which a 1 ms timer marks), the time to
//    the first row and to the last, and one paint of the full result list; the same for an
//    EPUB search asked for at once after opening, while the book is still being paged;
// 2. floors: the engine's own search alone (the engine control without the reader, started
//    and waited for on this thread) and, for the PDF, `mutool draw -F txt` of the whole file
//    (all its text taken out, no search).
// Usage: search-bench [rounds] [pdf pages] [epub chapters] (default 5 rounds, 1,120 pages,
// 130 chapters of 120 paragraphs). Runs offscreen with its own system root. Medians over the
// rounds; the goal is no stall over 50 ms.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

#include "bench/BenchRoot.h"
#include "common/controls/HoverButton.h"
#include "common/controls/SkinEdit.h"
#include "common/store/LocalFiles.h"
#include "engines/epub/EpubCtrl.h"
#include "engines/epub/harness/TestBook.h"
#include "engines/pdf/OrvexPDFSDK.h"
#include "engines/pdf/fixtures/PdfFixtures.h"
#include "platform/AppInit.h"
#include "platform/Registry.h"
#include "reader/MainDlg.h"
#include "reader/ReaderIds.h"
#include "reader/SidePanel.h"
#include "reader/ViewCtrlDlg.h"
#include "tools/store-sim/StoreSim.h"

using namespace lks::reader;

namespace {

double NowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct SRun {
    double stall = 0;      // longest gap between two turns of the event loop
    double firstRow = -1;  // from the click
    double lastRow = 0;
    double listPaint = 0;  // one paint of the list with every row in it
    int rows = 0;
};

// Runs start() from the event loop and turns the loop until done() holds, marking each turn
// with a 1 ms timer; the longest gap between two marks is the longest stall.
SRun Measure(const std::function<void()>& start, const std::function<int()>& rows,
             const std::function<bool()>& done, int timeoutMs)
{
    SRun run;
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(1);
    double t0 = 0, last = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double now = NowMs();
        run.stall = std::max(run.stall, now - last);
        last = now;
        if (run.firstRow < 0 && rows() > 0)
            run.firstRow = now - t0;
        if (done()) {
            run.lastRow = now - t0;
            loop.quit();
        } else if (now - t0 > timeoutMs) {
            run.lastRow = -1;
            loop.quit();
        }
    });
    QTimer::singleShot(0, [&] {
        t0 = last = NowMs();
        tick.start();
        start();
    });
    loop.exec();
    tick.stop();
    run.rows = rows();
    return run;
}

CLarkspireTessalyManagerDlg* OpenReader(std::unique_ptr<CLarkspireTessalyManagerDlg>& dlg,
                                        const QString& path, int type)
{
    dlg = std::make_unique<CLarkspireTessalyManagerDlg>();
    dlg->m_nContentType = type;
    dlg->m_strBookPath = path;
    dlg->m_strEbName = type ? "PDF" : "EPUB";
    if (!dlg->OnInitDialog())
        return nullptr;
    dlg->resize(1166, 936);
    dlg->show();
    return dlg.get();
}

void CloseReader(std::unique_ptr<CLarkspireTessalyManagerDlg>& dlg)
{
    if (!dlg)
        return;
    dlg->hide();
    dlg.reset();
    CViewCtrlDlg::ReleaseInstance();
}

void Settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The search box and its button, as the user searches.
SRun SearchInReader(CLarkspireTessalyManagerDlg* dlg, const QString& text,
                    const std::function<bool()>& engineDone)
{
    CTransparentListBox* list = dlg->SidePanel()->Search()->List();
    SRun run = Measure(
        [&] {
            dlg->SearchBox()->InnerEdit()->setText(text);
            dlg->Button(IDC_SEARCH_BUTTON)->click();
        },
        [&] { return list->GetCount(); }, engineDone, 120000);
    const double t0 = NowMs();
    list->repaint();
    run.listPaint = NowMs() - t0;
    return run;
}

void Print(const char* label, const std::vector<SRun>& runs)
{
    std::vector<double> stall, first, last, paint;
    for (const SRun& r : runs) {
        stall.push_back(r.stall);
        first.push_back(r.firstRow);
        last.push_back(r.lastRow);
        paint.push_back(r.listPaint);
    }
    std::printf(
        "   %-22s longest stall median %.1f ms, worst %.1f (goal < 50); first row %.0f ms, "
        "last row %.0f ms; %d rows, list paint %.2f ms\n",
        label, Median(stall), *std::max_element(stall.begin(), stall.end()), Median(first),
        Median(last), runs.empty() ? 0 : runs.back().rows, Median(paint));
}

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir root(QDir::tempPath() + "/lks-search-bench-XXXXXX");
    lksbench::UseSystemRoot(root);
    QApplication app(argc, argv);
    lks::platform::InitGuiProcess();
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int pdfPages = argc > 2 ? std::max(1, atoi(argv[2])) : 1120;
    const int epubChapters = argc > 3 ? std::max(1, atoi(argv[3])) : 130;

    // An account on this system root; the store is never asked (no last-page offer).
    lks::storesim::CStoreSim sim;
    QString error;
    if (!sim.Start({}, &error)) {
        std::printf("store simulator: %s\n", qPrintable(error));
        return 1;
    }
    const QString puid = "0011AABBCCDD";
    const QString install = root.path() + "/install";
    QDir().mkpath(install + "/fonts");
    sim.WriteInterfaceXml(install + "/Interface.xml", &error);
    QFile::copy(QApplication::applicationDirPath() + "/fonts/LARKSPIRE_MJ43.ttf",
                install + "/fonts/LARKSPIRE_MJ43.ttf");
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
    qputenv("LARKSPIRE_PROBE_URL", "http://127.0.0.1:9/");

    const QString pdfPath = contents + "/20001_60001.lkb";
    const QString epubPath = contents + "/20002_60002.lkb";
    std::printf("making a %d-page PDF and a %d-chapter EPUB...\n", pdfPages, epubChapters);
    if (!lks::pdf::fixtures::WriteBookPdf(pdfPath, pdfPages) ||
        !lks::epub::testbook::MakeLongBook(epubPath, epubChapters, 120)) {
        std::printf("could not write the books\n");
        return 1;
    }
    const QString word = QStringLiteral("the");

    // --- 1. the reader --------------------------------------------------------------------
    std::printf("1. \"%s\" searched in the reader's window (%d rounds)\n", qPrintable(word),
                rounds);
    std::vector<SRun> pdfRuns, epubRuns, earlyRuns;
    int epubPages = 0;
    for (int round = 0; round < rounds; ++round) {
        std::unique_ptr<CLarkspireTessalyManagerDlg> dlg;
        if (CLarkspireTessalyManagerDlg* d = OpenReader(dlg, pdfPath, 1)) {
            lks::pdf::COrvexPDFSDK* pdf = CViewCtrlDlg::Instance()->PdfCtrl();
            Settle(300);
            int total = -1;
            QMetaObject::Connection c = QObject::connect(
                pdf, &lks::pdf::COrvexPDFSDK::SearchFinished, [&](int n) { total = n; });
            CTransparentListBox* list = d->SidePanel()->Search()->List();
            pdfRuns.push_back(
                SearchInReader(d, word, [&] { return total >= 0 && list->GetCount() == total; }));
            QObject::disconnect(c);
        }
        CloseReader(dlg);
        for (bool early : {false, true}) {
            if (CLarkspireTessalyManagerDlg* d = OpenReader(dlg, epubPath, 0)) {
                lks::epub::CEpubCtrl* epub = CViewCtrlDlg::Instance()->EpubCtrl();
                if (!early) {
                    epub->WaitForPagination();
                    Settle(300);
                    epubPages = epub->GetPageCount();
                } else {
                    Settle(100);  // the window's first paint is the open's, not the search's
                    if (epub->IsPaginated())
                        std::printf("   (the EPUB was paged before the search started)\n");
                }
                bool finished = false;
                QMetaObject::Connection c = QObject::connect(
                    epub, &lks::epub::CEpubCtrl::SearchFinished, [&] { finished = true; });
                CTransparentListBox* list = d->SidePanel()->Search()->List();
                (early ? earlyRuns : epubRuns).push_back(SearchInReader(d, word, [&] {
                    return finished && list->GetCount() == epub->GetSearchResultCount();
                }));
                QObject::disconnect(c);
            }
            CloseReader(dlg);
        }
    }
    const QString pdfLabel = QString("%1-page PDF").arg(pdfPages);
    const QString epubLabel = QString("%1-page EPUB").arg(epubPages);
    Print(qPrintable(pdfLabel), pdfRuns);
    Print(qPrintable(epubLabel), epubRuns);
    Print("EPUB, while paging", earlyRuns);

    // --- 2. floors -------------------------------------------------------------------------
    std::printf("2. floors: the engine's own search, alone (%d rounds)\n", rounds);
    std::vector<double> pdfEngine, epubEngine, tool;
    for (int round = 0; round < rounds; ++round) {
        {
            lks::pdf::COrvexPDFSDK pdf;
            pdf.resize(900, 900);
            if (pdf.OpenFile(pdfPath, QString())) {
                bool done = false;
                QObject::connect(&pdf, &lks::pdf::COrvexPDFSDK::SearchFinished,
                                 [&] { done = true; });
                const double t0 = NowMs();
                pdf.StartSearch(word, false, false);
                while (!done) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
                pdfEngine.push_back(NowMs() - t0);
            }
        }
        {
            lks::epub::CEpubCtrl epub;
            epub.resize(1000, 860);
            epub.show();
            if (epub.Open(epubPath, root.path() + "/floor.ipd", 0, 0) == 0) {
                epub.WaitForPagination();
                bool done = false;
                QObject::connect(&epub, &lks::epub::CEpubCtrl::SearchFinished,
                                 [&] { done = true; });
                const double t0 = NowMs();
                epub.Search(word);
                while (!done) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
                epubEngine.push_back(NowMs() - t0);
                epub.Close();
            }
        }
        const QString mutool = QStandardPaths::findExecutable("mutool");
        if (!mutool.isEmpty()) {
            QProcess p;
            const double t0 = NowMs();
            p.start(mutool, {"draw", "-q", "-F", "txt", "-o", "/dev/null", pdfPath});
            if (p.waitForFinished(300000) && p.exitCode() == 0)
                tool.push_back(NowMs() - t0);
        }
    }
    std::printf(
        "   %-22s engine search %.0f ms (median); mutool draw -F txt %s\n", qPrintable(pdfLabel),
        Median(pdfEngine),
        tool.empty() ? "not run" : qPrintable(QString("%1 ms").arg(Median(tool), 0, 'f', 0)));
    std::printf("   %-22s engine search %.0f ms (median)\n", qPrintable(epubLabel),
                Median(epubEngine));
    sim.Stop();
    return 0;
}
