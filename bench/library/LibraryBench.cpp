// library-bench [books]: times the bookshelf's rebuild of the shown page for a large library
// with covers already cached, and the longest the GUI thread goes without running its event
// loop while the covers of a page load.
//
// Run offscreen: QT_QPA_PLATFORM=offscreen build/bin/library-bench
#include <QApplication>
#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/viewer/ShelfPane.h"
#include "viewer/core/ViewerIds.h"
#include "viewer/windows/BookshelfHost.h"
#include "viewer/windows/CoverCache.h"
#include "viewer/windows/LayoutRightDlg.h"
#include "viewer/windows/LibraryLayout.h"
#include "viewer/windows/ThumbnailView.h"
#include "viewer/windows/TransparentBook.h"
#include "viewer/windows/TransparentStatic.h"

using namespace lks::viewer;

namespace {

class CBenchHost : public CBookshelfHost {
public:
    LibraryMap& Library() override { return m_library; }
    // Thumb and Contents sit under m_strRoot, so main must set m_strRoot before any path is asked
    // for; main also creates both folders.
    QString ThumbDir() const override { return m_strRoot + QStringLiteral("/Thumb"); }
    QString ContentsDir() const override { return m_strRoot + QStringLiteral("/Contents"); }
    // The download XML is parsed again on every call; main writes that file once, after the
    // library loop, with every entry in it.
    DownloadInfoMap ReadDownloadInfo() override
    {
        DownloadInfoMap map;
        ReadDownloadInfoXml(DownloadXmlPath(m_strRoot + QStringLiteral("/Myebook")), &map);
        return map;
    }
    // The stamp comes from the same Myebook XML path that ReadDownloadInfo reads.
    QByteArray DownloadInfoStamp() const override
    {
        return FileStamp(DownloadXmlPath(m_strRoot + QStringLiteral("/Myebook")));
    }
    LibraryMap m_library;
    QString m_strRoot;
};

struct SStats {
    double median = 0, p95 = 0, max = 0;
};
// Takes the vector by value, so sorting leaves the caller's samples in order. The median is the
// upper middle, v[size/2]. The p95 index is floor(size*0.95), clamped to the last element: 40 runs
// give index 38, and 3 runs give min(2, 2) = 2, the maximum. An empty vector returns all zeros.
SStats Stats(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    SStats s;
    if (v.empty())
        return s;
    s.median = v[v.size() / 2];
    s.p95 = v[std::min(v.size() - 1, size_t(v.size() * 0.95))];
    s.max = v.back();
    return s;
}

// Paints horizontal bands 8 pixels high with hue (seed*37 + y) % 360, so seed 1 starts at hue 37.
// The seed number is drawn in the centre, and the painter is ended before the JPEG is saved at
// quality 90.
void WriteCover(const QString& path, int w, int h, int seed)
{
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    for (int y = 0; y < h; y += 8)
        p.fillRect(0, y, w, 8, QColor::fromHsv((seed * 37 + y) % 360, 160, 200));
    p.drawText(img.rect(), Qt::AlignCenter, QString::number(seed));
    p.end();
    img.save(path, "JPG", 90);
}

}  // namespace

int main(int argc, char** argv)
{
    // Must run before QApplication is constructed, because the platform plugin is chosen at
    // construction. An existing QT_QPA_PLATFORM value is kept.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // atoi gives 0 for an argument that is not a number, so max lifts it to 1.
    const int books = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;

    // Every file the bench writes lives under this folder, which is removed when main returns.
    QTemporaryDir dir;
    CBenchHost host;
    host.m_strRoot = dir.path();
    for (const char* sub : {"Thumb", "Contents", "Myebook"})
        QDir(dir.path()).mkpath(QString::fromLatin1(sub));

    // All books go into list 0 of the library.
    ContentMap& all = host.m_library[0];
    DownloadInfoMap downloads;
    for (int i = 0; i < books; ++i) {
        ST_CONTENT_INFO b;
        b.ebFileNo = 100000 + i;
        b.stackNo = 1 + i % 3;
        // The leading Hangul syllable comes from (i*7919) % 11172, so title order does not follow
        // i.
        b.ebFileName = QStringLiteral("%1 제목 %2").arg(QChar(0xAC00 + (i * 7919) % 11172)).arg(i);
        b.prdNm = b.ebFileName;
        // A book gets a Latin "Writer" name (13 of them) when i % 5 == 0, and otherwise one of 97
        // Korean names, so author sorting and the "writer" search see both scripts.
        b.writer =
            i % 5 ? QStringLiteral("저자 %1").arg(i % 97) : QStringLiteral("Writer %1").arg(i % 13);
        // The date is yyyymmdd, with years 2010 to 2024, months 1 to 12 and days 1 to 28.
        b.buyDts = QString::asprintf("20%02d%02d%02d", 10 + i % 15, 1 + i % 12, 1 + i % 28);
        b.ebPrdTp = i % 9;
        b.fileType = i % 4 ? QStringLiteral("EPUB") : QStringLiteral("PDF");
        all.emplace(b.Key(), b);
        // Every third book, by i, gets a download entry, so about a third of the library counts as
        // downloaded.
        if (i % 3 == 0)
            downloads[b.Key()] = {QString::asprintf("2024%02d%02d120000", 1 + i % 12, 1 + i % 28),
                                  QString::asprintf("2025%02d%02d120000", 1 + i % 12, 1 + i % 28),
                                  1, QStringLiteral("1.0")};
        // Every seventh book gets a .ipd file whose last page is i % 100 of 100; the paging floor
        // below reads it back as reading progress.
        if (i % 7 == 0) {
            QFile f(host.ContentsDir() + QLatin1Char('/') + b.Key() + QStringLiteral(".ipd"));
            f.open(QIODevice::WriteOnly);
            f.write(QString::asprintf("<ebookcontent><lastpage pageno=\"%d\" pagecount=\"100\"/>"
                                      "</ebookcontent>",
                                      i % 100)
                        .toUtf8());
        }
    }
    WriteDownloadInfoXml(DownloadXmlPath(dir.path() + QStringLiteral("/Myebook")), downloads);
    // Covers for every book: large ones, so that decoding is real work.
    std::printf("library-bench: %d books, writing covers...\n", books);
    std::fflush(stdout);
    int n = 0;
    // n counts map order, not i. Covers therefore alternate between 600x860 and 400x600 by their
    // position in the map.
    for (const auto& [key, b] : all) {
        WriteCover(host.ThumbDir() + QLatin1Char('/') + key + QStringLiteral(".jpg"),
                   n % 2 ? 400 : 600, n % 2 ? 600 : 860, n);
        ++n;
    }

    // Lists 1 and 2 made from list 0, as a start makes them (empty before) and as every later
    // layout makes them again.
    {
        KeyList downloaded, notDownloaded;
        QElapsedTimer t;
        t.start();
        // The first call fills empty lists; the second refills the lists that the first call left
        // filled.
        SplitDownloadedLists(all, downloads, &downloaded, &notDownloaded);
        const double first = t.nsecsElapsed() / 1e6;
        t.restart();
        SplitDownloadedLists(all, downloads, &downloaded, &notDownloaded);
        std::printf("lists 1 and 2 from list 0: %.1f ms into empty lists, %.1f ms again\n", first,
                    t.nsecsElapsed() / 1e6);
    }

    lksbench::SShelfPane shelf(host);
    CLayoutRightDlg* pane = shelf.pane;
    CThumbnailView* view = shelf.view;
    pane->show();
    QApplication::processEvents();

    // Warm up once (fonts, glyphs, first paint), then forget every cover.
    view->RecalButtonPos(false);
    pane->repaint();
    CCoverCache::Instance().WaitIdle(600000);

    // 1. The GUI thread while the covers of a page load (nothing cached yet).
    CCoverCache::Instance().Clear();
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.elapsed();
    qint64 worstGap = 0;
    // Timeouts fire only while the event loop runs. The largest gap between two ticks is therefore
    // the longest the GUI thread went without it, including the time spent in RecalButtonPos and
    // repaint.
    QTimer ticker;
    ticker.setInterval(2);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        worstGap = std::max(worstGap, now - last);
        last = now;
    });
    ticker.start();
    QElapsedTimer loadClock;
    loadClock.start();
    std::vector<double> coldRebuilds;
    // Each sort order shows a different first page, so each step starts loading new covers.
    for (int mode : {SORT_TITLE, SORT_RECENT_BUY, SORT_AUTHOR}) {
        view->SetSortMode(mode);
        QElapsedTimer t;
        t.start();
        view->RecalButtonPos(false);
        pane->repaint();
        coldRebuilds.push_back(t.nsecsElapsed() / 1e6);
        // Let the covers arrive while the loop runs.
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 200) QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    CCoverCache::Instance().WaitIdle(600000);
    // The load time includes the three 200 ms waits.
    const double loadMs = loadClock.elapsed();
    ticker.stop();
    const qint64 gapWhileLoading = worstGap;

    // 2. Rebuilds with covers cached: the three sort orders' first pages are in the cache.
    std::vector<double> rebuild, rebuildPaint;
    const QString searches[] = {QString(), QStringLiteral("writer"), QString(),
                                QStringLiteral("저자 1")};
    // The mode follows round % 3 and the search follows round % 4, so the pairs repeat every 12
    // rounds. Round 5, for example, uses SORT_AUTHOR with "writer".
    for (int round = 0; round < 40; ++round) {
        const int mode = round % 3 == 0   ? SORT_TITLE
                         : round % 3 == 1 ? SORT_RECENT_BUY
                                          : SORT_AUTHOR;
        view->SetSortMode(mode);
        const QString& s = searches[round % 4];
        view->SetSearch(!s.isEmpty(), s);
        QElapsedTimer t;
        t.start();
        view->RecalButtonPos(false);
        // This figure stops before the paint. rebuildPaint is taken after the paint and, in
        // verbose mode, after the printout as well.
        const double relayout = t.nsecsElapsed() / 1e6;
        pane->repaint();  // the page on screen: every tile painted once
        rebuild.push_back(relayout);
        if (qEnvironmentVariableIsSet("LKS_BENCH_VERBOSE"))
            std::printf("  run %2d mode %d search '%s': %.1f ms\n", round, mode, qPrintable(s),
                        relayout);
        rebuildPaint.push_back(t.nsecsElapsed() / 1e6);
    }
    // Paging through the library, cached covers or not, against the floor of a page change: the
    // tiles given the books of a page they did not show, with their covers, reading progress and
    // places, and nothing else done. The two take turns page by page, so that each changes
    // every tile's book.
    std::vector<double> paging, pageFloor;
    view->SetSearch(false, QString());
    view->SetSortMode(SORT_TITLE);
    view->RecalButtonPos(false);
    // Pages run from 1 to at most 12. Odd pages are timed through ShowPage and even pages by hand,
    // six of each when the book has 13 or more pages.
    const int lastPage = std::min(view->PageCount(), 13);
    for (int page = 1; page < lastPage; ++page) {
        if (page % 2) {
            QElapsedTimer t;
            t.start();
            view->ShowPage(page);
            paging.push_back(t.nsecsElapsed() / 1e6);
            continue;
        }
        // The keys are worked out before the timer starts, so the sorting is not counted in the
        // floor.
        const QStringList keys =
            SortAndCut(all, SORT_TITLE, false, QString(), page * kBooksPerPage).arrPageKeys;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < keys.size(); ++i) {
            CTransparentStatic* tile = view->Tile(i);
            // Tiles that are missing or have no window are skipped and do not add to the floor.
            if (!tile || !tile->HasWindow())
                continue;
            tile->SetBookInfo(all.at(keys[i]), i);
            tile->Book()->SetImage(host.ThumbDir() + QLatin1Char('/') + keys[i] +
                                   QStringLiteral(".jpg"));
            tile->SetReadingProgress(CapReadingProgress(ReadingProgressOfFile(
                host.ContentsDir() + QLatin1Char('/') + keys[i] + QStringLiteral(".ipd"))));
            tile->move(tile->pos());
            tile->show();
        }
        pageFloor.push_back(t.nsecsElapsed() / 1e6);
    }

    if (qEnvironmentVariableIsSet("LKS_BENCH_SHOT")) {
        // LKS_BENCH_SHOT names the image file. The pane is grabbed once the covers finish loading,
        // or after at most 60 s.
        CCoverCache::Instance().WaitIdle(60000);
        pane->grab().save(qEnvironmentVariable("LKS_BENCH_SHOT"));
    }
    const SStats r = Stats(rebuild), rp = Stats(rebuildPaint), c = Stats(coldRebuilds),
                 pg = Stats(paging), pf = Stats(pageFloor);
    std::printf(
        "rebuild (sort + search + 200 tiles), covers cached: median %.1f ms, p95 %.1f ms, "
        "max %.1f ms (%zu runs)\n",
        r.median, r.p95, r.max, rebuild.size());
    std::printf(
        "rebuild + paint of the page:                        median %.1f ms, p95 %.1f ms, "
        "max %.1f ms\n",
        rp.median, rp.p95, rp.max);
    std::printf("rebuild with covers not cached (load starts):       median %.1f ms, max %.1f ms\n",
                c.median, c.max);
    std::printf("page change (the next 200 tiles):                   median %.1f ms, max %.1f ms\n",
                pg.median, pg.max);
    std::printf(
        "floor: a page's books put on the tiles:             median %.1f ms, max %.1f ms; "
        "page change / floor %.2f (medians, %zu and %zu pages)\n",
        pf.median, pf.max, pg.median / std::max(0.001, pf.median), paging.size(), pageFloor.size());
    std::printf(
        "covers of three pages loaded in %.0f ms; longest GUI-thread gap meanwhile: %lld ms\n",
        loadMs, static_cast<long long>(gapWhileLoading));
    // The goals are only printed; main returns 0 whether they are met or not.
    std::printf("goal: rebuild < 50 ms with covers cached; GUI thread never blocked > 100 ms\n");

    return 0;
}
