// bench_viewer_contents_parse [books]: the purchase list parsed into the book lists, against
// pugixml filling plain records from the same bytes, their text fields decoded from CP949 with
// iconv. The manager reads the list's pieces
// on a few threads; that parse is timed as it runs and on the calling thread alone, and each
// side reports wall time and CPU time (of every thread of the process). The floor runs on one
// thread, so the like-for-like figure is the one-thread parse against it; the threaded parse's
// wall time says what the user waits for on this machine, its CPU time what it costs.
// Each round runs the three sides in fresh processes, in an order that turns from round to
// round; each process times several parses and reports their medians.
// Not a test; prints its figures.
#include <time.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdlib>
#include <cstring>

#include "bench/viewer/BenchSupport.h"
#include "bench/viewer/PlainContents.h"
#include "viewer/core/PurchaseList.h"

namespace {

constexpr int kParsesPerProcess = 5;
constexpr int kRounds = 7;
const char* const kSides[] = {"threads", "one", "floor"};
constexpr int kSideCount = 3;

double CpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// One process: several parses of one side; prints the medians of wall and CPU time, the
// reply's size and the first parse's wall time.
int RunSide(const QString& side, int books)
{
    const QByteArray reply = lksbench::MakeReply(books);
    std::vector<double> wall, cpu;
    std::size_t count = 0;
    for (int i = 0; i < kParsesPerProcess; ++i) {
        QElapsedTimer t;
        const double cpu0 = CpuMs();
        t.start();
        if (side == QLatin1String("floor")) {
            std::vector<lksbench::SPlainRecord> records;
            // The text fields must come out decoded, as the manager's do.
            if (!lksbench::ParsePlain(reply, &records) || records.empty() ||
                records.front().writer != "김작가")
                return 1;
            wall.push_back(t.nsecsElapsed() / 1e6);
            cpu.push_back(CpuMs() - cpu0);
            count = records.size();
        } else {
            lks::viewer::SContentsReply parsed;
            const bool ok = side == QLatin1String("one")
                                ? lks::viewer::ParseContentsReplyOnThisThread(reply, &parsed)
                                : lks::viewer::ParseContentsReply(reply, &parsed);
            if (!ok || !parsed.IsOk())
                return 1;
            LibraryMap library;
            library[0] = std::move(parsed.contents);
            wall.push_back(t.nsecsElapsed() / 1e6);
            cpu.push_back(CpuMs() - cpu0);
            count = library[0].size();
        }
    }
    if (count != std::size_t(books))
        return 1;
    std::printf("%.3f %.3f %.1f %.3f\n", lksbench::Median(wall), lksbench::Median(cpu),
                reply.size() / 1048576.0, wall[0]);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args[1] == QLatin1String("--side"))
        return RunSide(args[2], args[3].toInt());

    const int books = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    std::vector<double> wall[kSideCount], cpu[kSideCount], first[kSideCount];
    std::vector<double> oneOverFloor, oneCpuOverFloor, cpuOverFloor;
    double megabytes = 0;
    for (int r = 0; r < kRounds; ++r) {
        double roundWall[kSideCount] = {}, roundCpu[kSideCount] = {};
        for (int k = 0; k < kSideCount; ++k) {
            const int s = (r + k) % kSideCount;  // each side goes first in turn
            const std::vector<double> v =
                lksbench::RunRound({"--side", kSides[s], QString::number(books)});
            roundWall[s] = v.at(0);
            roundCpu[s] = v.at(1);
            megabytes = v.at(2);
            wall[s].push_back(v.at(0));
            cpu[s].push_back(v.at(1));
            first[s].push_back(v.at(3));
        }
        oneOverFloor.push_back(roundWall[1] / roundWall[2]);
        oneCpuOverFloor.push_back(roundCpu[1] / roundCpu[2]);
        cpuOverFloor.push_back(roundCpu[0] / roundCpu[2]);
    }
    using lksbench::Median;
    std::printf(
        "purchase list: %d books, %.1f MB reply; %d rounds in fresh processes, each the "
        "median of %d parses\n",
        books, megabytes, kRounds, kParsesPerProcess);
    const char* const labels[] = {
        "parsed into the book lists, threads:   ", "parsed into the book lists, one thread:",
        "pugixml + iconv, plain records (floor):"};
    for (int s = 0; s < kSideCount; ++s)
        std::printf("%s wall %7.1f ms, CPU %7.1f ms (medians); first parse of a process %.1f ms\n",
                    labels[s], Median(wall[s]), Median(cpu[s]), Median(first[s]));
    std::printf("one thread / floor, wall: %.2f (medians of the rounds' ratios)\n",
                Median(oneOverFloor));
    std::printf("one thread / floor, CPU:  %.2f (the like-for-like cost)\n",
                Median(oneCpuOverFloor));
    std::printf("threads / floor, CPU:     %.2f (what the threads add)\n", Median(cpuOverFloor));
    std::printf("goal: under 60 ms with threads (wall) -> %s\n",
                Median(wall[0]) < 60 ? "met" : "missed");
    return 0;
}
