// bench_viewer_startup [--rounds N] [books ...]: the library manager's start, from the process
// start to the first painted bookshelf, for a signed-in user whose covers are on disk, against
// the store simulator with a library of that many books (default 1,000, 10,000 and 50,000).
//
// The floor, measured in the same round, is one program that does the manager's work in the
// manager's order (bench_bare_window with the addresses the manager asked for before its first
// paint): a bare Qt window of the same Qt shown maximised while a worker waits until 300 ms
// after the process start, fetches each address in turn and reads the purchase list with
// pugixml, then the first page painted. The store's own time to make each reply (the simulator
// notes it) is set apart for both: the ratio is the manager's time over the floor's with the
// floor served exactly as the manager was in that round, so the simulator's swing from one
// request to the next (a few hundred milliseconds for a long list on a busy machine) moves
// neither side. Contenders run in turn in every round; figures are medians over rounds, and
// the ratio is taken per round. Peak memory is the manager's high-water mark at its first
// paint and two seconds later (what the start does after its first paint included); the cost
// per book is the difference between two library sizes divided by the difference in books.
//
// --compare PROGRAM adds another build of the manager (an earlier commit, say) as a further
// contender in every round, and prints this build's time over that one's, also as it would have
// been had the store served this build exactly as it served that one.
//
// Run offscreen: QT_QPA_PLATFORM=offscreen build/bench/bench_viewer_startup
#include <signal.h>
#include <time.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <vector>

#include "bench/viewer/BenchSupport.h"
#include "common/store/LocalFiles.h"
#include "common/text/Cp949.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "tools/store-sim/StoreSim.h"

namespace {

const QString kPuid = QStringLiteral("0011AABBCCDD");
const QString kMemberNo = QStringLiteral("100001");
constexpr int kSettleMs = 2000;

qint64 NowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

QString LoadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(f.readAll().split(' ').mid(0, 3).join(' '));
}

long StatusKb(qint64 pid, const char* field)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    return -1;
}

bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A catalogue of n books owned by one account, every book with its cover address.
bool WriteCatalogue(const QString& dir, int n, const QByteArray& jpeg)
{
    QJsonArray books;
    for (int i = 0; i < n; ++i) {
        const QString file = QString::number(100000 + i), stack = QString::number(i % 7 + 1);
        books.append(QJsonObject{
            {"prdNo", i},
            {"ebFileNo", 100000 + i},
            {"stackNo", i % 7 + 1},
            {"ebPrdTp", i % 12},
            {"pblctTp", 1},
            {"ebSaleTp", 1 + i % 2},
            {"prdNm", QStringLiteral("봄날의 이야기 제%1권 - 긴 제목의 한국어 책").arg(i)},
            {"ebFileName", QStringLiteral("봄날의 이야기 %1").arg(i)},
            {"writer", QStringLiteral("김작가 %1").arg(i % 500)},
            {"readEndDts", "20301231235959"},
            {"buyDts", QStringLiteral("2026%1120000").arg(1000 + i % 300)},
            {"downEndDts", "20301231235959"},
            {"usePeriodStr", QStringLiteral("무제한")},
            {"fileVer", QStringLiteral("1.0.%1").arg(i % 10)},
            {"publisher", QStringLiteral("라크스파이어 출판")},
            {"category", QStringLiteral("소설")},
            {"fileType", i % 5 ? "epub" : "pdf"},
            {"file", "books/" + file + "_" + stack + ".epub"},
            {"cover", "covers/cover.jpg"}});
    }
    const QJsonArray accounts{QJsonObject{{"id", "demo"},
                                          {"password", "demo1234"},
                                          {"memberNo", kMemberNo},
                                          {"country", "LKS"},
                                          {"userNo", "U100001"},
                                          {"shelves", ""}}};
    const QJsonObject root{
        {"books", books}, {"accounts", accounts}, {"noimage", "covers/cover.jpg"}};
    return QDir(dir).mkpath(QStringLiteral("covers")) &&
           WriteBytes(dir + QStringLiteral("/covers/cover.jpg"), jpeg) &&
           WriteBytes(dir + QStringLiteral("/catalogue.json"),
                      QJsonDocument(root).toJson(QJsonDocument::Compact));
}

struct SProgramRun {
    double ms = -1;  // start -> first paint
    long hwmAtPaintKb = -1;
    long hwmSettledKb = -1;
};

// Starts program with the first-paint log at logPath and waits for its first line.
SProgramRun RunToFirstPaint(const QString& program, const QStringList& args, const QString& logPath,
                            bool bSettle)
{
    QFile::remove(logPath);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LARKSPIRE_FIRST_PAINT_LOG"), logPath);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    SProgramRun run;
    const qint64 start = NowNs();
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return run;
    const qint64 deadline = start + qint64(180) * 1000000000;
    QByteArray line;
    while (NowNs() < deadline && p.state() == QProcess::Running) {
        QFile f(logPath);
        if (f.open(QIODevice::ReadOnly)) {
            line = f.readLine().trimmed();
            if (!line.isEmpty())
                break;
        }
        QThread::usleep(500);
    }
    if (!line.isEmpty()) {
        run.ms = double(line.toLongLong() - start) / 1e6;
        run.hwmAtPaintKb = StatusKb(p.processId(), "VmHWM:");
        if (bSettle) {
            QThread::msleep(kSettleMs);
            run.hwmSettledKb = StatusKb(p.processId(), "VmHWM:");
        }
    }
    if (p.state() == QProcess::Running) {
        ::kill(pid_t(p.processId()), SIGTERM);
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished(5000);
        }
    }
    return run;
}

// The simulator's own time for the requests named in what (codes or paths, each matched to
// its first request not matched yet, in order); -1 when one is missing.
double ServeMs(const std::vector<lks::storesim::SSimRequest>& log, const QStringList& what)
{
    std::vector<bool> used(log.size(), false);
    double sum = 0;
    for (const QString& name : what) {
        bool found = false;
        for (size_t i = 0; i < log.size() && !found; ++i) {
            const auto& r = log[i];
            if (used[i] || (r.code.isEmpty() ? r.path : r.code) != name || r.serveMs < 0)
                continue;
            used[i] = found = true;
            sum += r.serveMs;
        }
        if (!found)
            return -1;
    }
    return sum;
}

struct SSizeResult {
    int books = 0;
    double other = 0, otherRatio = 0, otherSameRatio = 0, otherHwmMb = 0;
    double manager = 0, managerServe = 0, floor = 0, floorServe = 0, ratio = 0, ratioMin = 0,
           ratioMax = 0;
    double hwmPaintMb = 0, hwmSettledMb = 0;
    QString loadBefore, loadAfter;
    int requests = 0;
};

bool RunSize(int books, int rounds, const QString& viewer, const QString& other,
             const QString& bare, SSizeResult* out)
{
    QTemporaryDir tmp;
    const QString root = tmp.path() + QStringLiteral("/root");
    QDir().mkpath(root);
    qputenv("LARKSPIRE_SYSTEM_ROOT", root.toUtf8());

    QImage cover(120, 170, QImage::Format_RGB32);
    cover.fill(QColor(90, 120, 160));
    QByteArray jpeg;
    {
        QFile f(tmp.path() + QStringLiteral("/c.jpg"));
        cover.save(f.fileName(), "JPG");
        f.open(QIODevice::ReadOnly);
        jpeg = f.readAll();
    }
    const QString catalogue = tmp.path() + QStringLiteral("/catalogue");
    if (!WriteCatalogue(catalogue, books, jpeg))
        return false;

    lks::storesim::CStoreSim sim;
    lks::storesim::SSimOptions options;
    options.catalogueDir = catalogue;
    QString error;
    if (!sim.Start(options, &error)) {
        std::fprintf(stderr, "store: %s\n", qPrintable(error));
        return false;
    }
    const QString install = root + QStringLiteral("/install");
    QDir().mkpath(install);
    if (!sim.WriteInterfaceXml(install + QStringLiteral("/Interface.xml"), &error))
        return false;
    const QString product = QString::fromLatin1(lks::platform::kProductKey);
    lks::platform::RegSetString(product, QStringLiteral("InstallDir"), install);
    lks::platform::RegSetString(product, QStringLiteral("Puid"), kPuid);
    qputenv("LARKSPIRE_PROBE_URL", (sim.BaseUrl() + QStringLiteral("/")).toUtf8());
    if (!sim.RegisterDevice(QStringLiteral("demo"), kPuid))
        return false;

    // A returning user: settings, a cached purchase list and every cover on disk.
    const QString data =
        lks::platform::CommonAppDataFolder() + QStringLiteral("/Larkspire Tessaly PC Viewer");
    const QString user = data + QStringLiteral("/ebook/USER/demo");
    for (const char* sub : {"Thumb", "Contents", "Myebook"})
        QDir().mkpath(user + QLatin1Char('/') + QLatin1String(sub));
    lks::viewer::TextMap settings{{QStringLiteral("memberNo"), kMemberNo},
                                  {QStringLiteral("puid"), kPuid},
                                  {QStringLiteral("userID"), QStringLiteral("demo")},
                                  {QStringLiteral("country"), QStringLiteral("LKS")}};
    if (!lks::viewer::WriteLocalSettings(data + QStringLiteral("/Localsettings.xml"), settings))
        return false;
    for (int i = 0; i < books; ++i)
        WriteBytes(QStringLiteral("%1/Thumb/%2_%3.jpg").arg(user).arg(100000 + i).arg(i % 7 + 1),
                   jpeg);

    // A first start (not counted) leaves contents.xml as every later start finds it, and shows
    // which requests the start waits for before its first paint.
    const QString log = tmp.path() + QStringLiteral("/paint.log");
    // Runs the manager once, uncounted: the requests made before its first paint; with bTimes,
    // the wall-clock moments of its start and first paint, to set beside its daily log.
    auto runUncounted = [&](bool bTimes) {
        sim.ClearRequests();
        std::vector<lks::storesim::SSimRequest> requests;
        QFile::remove(log);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LARKSPIRE_FIRST_PAINT_LOG"), log);
        p.setProcessEnvironment(env);
        const QDateTime startWall = QDateTime::currentDateTime();
        const qint64 startNs = NowNs();
        p.start(viewer, {});
        p.waitForStarted(10000);
        for (int i = 0; i < 360000 && p.state() == QProcess::Running; ++i) {
            QFile f(log);
            if (f.open(QIODevice::ReadOnly)) {
                const QByteArray line = f.readLine().trimmed();
                if (!line.isEmpty()) {
                    if (bTimes)
                        std::printf(
                            "started %s, first paint %s\n",
                            qPrintable(startWall.toString(QStringLiteral("HH:mm:ss.zzz"))),
                            qPrintable(startWall.addMSecs((line.toLongLong() - startNs) / 1000000)
                                           .toString(QStringLiteral("HH:mm:ss.zzz"))));
                    break;
                }
            }
            QThread::usleep(500);
        }
        requests = sim.Requests();
        QThread::msleep(kSettleMs);
        ::kill(pid_t(p.processId()), SIGTERM);
        if (!p.waitForFinished(30000))
            p.kill();
        p.waitForFinished(5000);
        return requests;
    };
    // The requests made before the first paint; the notices and covers run beside the start.
    const std::vector<lks::storesim::SSimRequest> before = runUncounted(false);

    // LKS_BENCH_DAILY_LOG=1: one more uncounted start, which finds what the counted ones find,
    // writes the daily log (millisecond stamps), printed after it, to see where a start spends
    // its time. The log is removed again: the counted starts write none.
    if (qEnvironmentVariableIntValue("LKS_BENCH_DAILY_LOG") == 1) {
        lks::platform::RegSetString(product, QStringLiteral("WriteLog"), QStringLiteral("true"));
        runUncounted(true);
        lks::platform::RegSetString(product, QStringLiteral("WriteLog"), QStringLiteral("false"));
        const QString logDir = data + QStringLiteral("/log");
        for (const QString& f : QDir(logDir).entryList(QDir::Files)) {
            QFile logFile(logDir + QLatin1Char('/') + f);
            if (logFile.open(QIODevice::ReadOnly))
                std::printf("%s\n", lks::text::FromCp949(logFile.readAll()).toUtf8().constData());
            logFile.remove();
        }
    }
    QStringList urls;
    QStringList what;
    for (const auto& r : before) {
        if (r.code == QLatin1String("PCVIEWER_0034") || r.path.startsWith(QLatin1String("/img")))
            continue;
        what << (r.code.isEmpty() ? r.path : r.code);
        urls << sim.BaseUrl() + r.path + (r.query.isEmpty() ? QString() : QStringLiteral("?")) +
                    QString::fromLatin1(r.query);
    }
    if (urls.isEmpty()) {
        std::fprintf(stderr, "the manager made no request before its first paint\n");
        return false;
    }

    std::printf("  %d books: the start waits for %s\n", books, qPrintable(what.join(", ")));
    out->books = books;
    out->requests = int(urls.size());
    out->loadBefore = LoadAverage();
    std::vector<double> manager, managerServe, floor, floorServe, ratio, hwmPaint, hwmSettled,
        otherMs, otherRatio, otherSameRatio, otherHwm;
    for (int r = 0; r < rounds; ++r) {
        // The contenders in turn; which goes first alternates between rounds.
        double floorServeMs = -1, managerServeMs = -1, otherServeMs = -1;
        SProgramRun b, m, o;
        auto runFloor = [&] {
            sim.ClearRequests();
            b = RunToFirstPaint(bare, urls, log, false);
            floorServeMs = ServeMs(sim.Requests(), what);
        };
        auto runManager = [&] {
            sim.ClearRequests();
            m = RunToFirstPaint(viewer, {}, log, true);
            managerServeMs = ServeMs(sim.Requests(), what);
            if (!other.isEmpty()) {
                sim.ClearRequests();
                o = RunToFirstPaint(other, {}, log, true);
                otherServeMs = ServeMs(sim.Requests(), what);
            }
        };
        if (r % 2) {
            runManager();
            runFloor();
        } else {
            runFloor();
            runManager();
        }
        if (floorServeMs < 0 || managerServeMs < 0 || (!other.isEmpty() && otherServeMs < 0)) {
            std::fprintf(stderr, "round %d: the store's serving time is missing\n", r);
            return false;
        }
        if (!other.isEmpty()) {
            if (o.ms < 0) {
                std::fprintf(stderr, "round %d: no first paint of %s\n", r, qPrintable(other));
                return false;
            }
            otherMs.push_back(o.ms);
            otherRatio.push_back(m.ms / o.ms);
            // This build's time had the store served it as it served the compared build.
            const double sameServed = m.ms - managerServeMs + otherServeMs;
            otherSameRatio.push_back(sameServed / o.ms);
            otherHwm.push_back(o.hwmSettledKb / 1024.0);
            std::printf(
                "  %6d books, round %d: compared build %8.1f ms, peak %.1f MB settled; "
                "this build / compared %.3f, with the same serving %.3f\n",
                books, r + 1, o.ms, o.hwmSettledKb / 1024.0, m.ms / o.ms, sameServed / o.ms);
        }
        if (b.ms < 0 || m.ms < 0) {
            std::fprintf(stderr, "round %d: no first paint\n", r);
            return false;
        }
        // The floor as it would have been had the store served it as it served the manager.
        const double served = b.ms - floorServeMs + managerServeMs;
        manager.push_back(m.ms);
        managerServe.push_back(managerServeMs);
        floor.push_back(b.ms);
        floorServe.push_back(floorServeMs);
        ratio.push_back(m.ms / served);
        hwmPaint.push_back(m.hwmAtPaintKb / 1024.0);
        hwmSettled.push_back(m.hwmSettledKb / 1024.0);
        std::printf(
            "  %6d books, round %d: manager %8.1f ms (store %.1f), floor %8.1f ms (store %.1f); "
            "without the store's time: manager %.1f, floor %.1f; ratio %.3f; peak %.1f MB at "
            "paint, %.1f MB settled\n",
            books, r + 1, m.ms, managerServeMs, b.ms, floorServeMs, m.ms - managerServeMs,
            b.ms - floorServeMs, m.ms / served, m.hwmAtPaintKb / 1024.0, m.hwmSettledKb / 1024.0);
        std::fflush(stdout);
    }
    out->loadAfter = LoadAverage();
    using lksbench::Median;
    out->manager = Median(manager);
    out->managerServe = Median(managerServe);
    out->floor = Median(floor);
    out->floorServe = Median(floorServe);
    out->ratio = Median(ratio);
    out->ratioMin = *std::min_element(ratio.begin(), ratio.end());
    out->ratioMax = *std::max_element(ratio.begin(), ratio.end());
    out->hwmPaintMb = Median(hwmPaint);
    out->hwmSettledMb = Median(hwmSettled);
    out->other = Median(otherMs);
    out->otherRatio = Median(otherRatio);
    out->otherSameRatio = Median(otherSameRatio);
    out->otherHwmMb = Median(otherHwm);
    sim.Stop();
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int rounds = 7;
    QString other;
    while (args.size() >= 2 && args[0].startsWith(QLatin1String("--"))) {
        if (args[0] == QLatin1String("--rounds"))
            rounds = std::max(1, args[1].toInt());
        else if (args[0] == QLatin1String("--compare"))
            other = args[1];
        args = args.mid(2);
    }
    std::vector<int> sizes;
    for (const QString& a : args) sizes.push_back(std::max(1, a.toInt()));
    if (sizes.empty())
        sizes = {1000, 10000, 50000};

    const QString viewer = QStringLiteral(LKS_VIEWER_PROGRAM);
    const QString bare = QStringLiteral(LKS_BARE_WINDOW_PROGRAM);
    std::vector<SSizeResult> results;
    for (int books : sizes) {
        SSizeResult r;
        if (!RunSize(books, rounds, viewer, other, bare, &r))
            return 1;
        results.push_back(r);
    }

    std::printf(
        "\nmanager start -> first painted bookshelf, %d rounds, medians (ratio = manager / floor "
        "per round, the floor served as the manager was; goal <= 1.15)\n",
        rounds);
    std::printf("%7s %10s %9s %10s %9s %7s %13s %10s %10s  %s\n", "books", "manager", "store",
                "floor", "store", "ratio", "ratio range", "peak@paint", "peak+2s", "load avg");
    for (const SSizeResult& r : results)
        std::printf(
            "%7d %8.1fms %7.1fms %8.1fms %7.1fms %7.3f %6.3f-%6.3f %8.1fMB %8.1fMB  %s -> "
            "%s\n",
            r.books, r.manager, r.managerServe, r.floor, r.floorServe, r.ratio, r.ratioMin,
            r.ratioMax, r.hwmPaintMb, r.hwmSettledMb, qPrintable(r.loadBefore),
            qPrintable(r.loadAfter));
    if (!other.isEmpty()) {
        std::printf("\ncompared build (%s), medians:\n", qPrintable(other));
        for (const SSizeResult& r : results)
            std::printf(
                "%7d books: %8.1f ms, %.3f of the floor; this build / compared %.3f, with "
                "the same serving %.3f; peak+2s %.1f MB\n",
                r.books, r.other, r.other / r.floor, r.otherRatio, r.otherSameRatio, r.otherHwmMb);
    }
    for (size_t i = 1; i < results.size(); ++i) {
        const SSizeResult& a = results[i - 1];
        const SSizeResult& b = results[i];
        const double n = b.books - a.books;
        if (n <= 0)
            continue;
        std::printf("memory per book %d -> %d: %.2f KB at first paint, %.2f KB settled\n", a.books,
                    b.books, (b.hwmPaintMb - a.hwmPaintMb) * 1024.0 / n,
                    (b.hwmSettledMb - a.hwmSettledMb) * 1024.0 / n);
    }
    return 0;
}
