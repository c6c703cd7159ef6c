// bench_viewer_signin [books]: sign-in with a large library, from the purchase list's last byte
// to the first tiles painted: the list fetched over HTTP as sign-in fetches it (read by the list
// reader), put into the book lists, the shown page laid out and painted; contents.xml is then
// replaced, as sign-in replaces it after its first paint (timed on its own).
// Each round runs in a fresh process; peak RSS is that process's. Covers are not part of it: at
// sign-in they arrive later, on their own thread.
//
// Run offscreen: QT_QPA_PLATFORM=offscreen build/bench/bench_viewer_signin
#include <httplib.h>
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <thread>

#include "bench/viewer/BenchSupport.h"
#include "bench/viewer/ShelfPane.h"
#include "common/net/HttpForm.h"
#include "platform/AtomicFile.h"
#include "viewer/core/PurchaseList.h"
#include "viewer/core/ViewerIds.h"
#include "viewer/windows/BookshelfHost.h"
#include "viewer/windows/LayoutRightDlg.h"
#include "viewer/windows/ThumbnailView.h"
#include "viewer/windows/TransparentStatic.h"

using namespace lks::viewer;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRounds = 5;

class CBenchHost : public CBookshelfHost {
public:
    LibraryMap& Library() override { return m_library; }
    QString ThumbDir() const override { return m_strRoot + QStringLiteral("/Thumb"); }
    QString ContentsDir() const override { return m_strRoot + QStringLiteral("/Contents"); }
    LibraryMap m_library;
    QString m_strRoot;
};

double Ms(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

long CurrentRssKb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// One sign-in in this process; prints: total ms, fetch-to-parsed ms, parsed-to-painted ms,
// peak RSS MB, RSS before the reply MB.
int RunRound(const QString& replyFile)
{
    QByteArray reply;
    if (!lks::text::ReadWholeFile(replyFile, &reply))
        return 1;

    // The store: the list in 64 KB pieces; the time its last byte left is the start.
    httplib::Server server;
    std::atomic<Clock::rep> lastByte{0};
    server.Get("/list", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(size_t(reply.size()), "text/xml",
                                 [&](size_t offset, size_t length, httplib::DataSink& sink) {
                                     const size_t n = std::min<size_t>(length, 64 * 1024);
                                     sink.write(reply.constData() + offset, n);
                                     if (offset + n == size_t(reply.size()))
                                         lastByte = Clock::now().time_since_epoch().count();
                                     return true;
                                 });
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    // The main window as it waits behind the sign-in: the shelf with its tile pool, empty.
    QTemporaryDir dir;
    CBenchHost host;
    host.m_strRoot = dir.path();
    for (const char* sub : {"Thumb", "Contents", "Myebook"})
        QDir(dir.path()).mkpath(QString::fromLatin1(sub));
    lksbench::SShelfPane shelf(host);
    CLayoutRightDlg* pane = shelf.pane;
    CThumbnailView* view = shelf.view;
    pane->show();
    view->RecalButtonPos(false);
    pane->repaint();
    QApplication::processEvents();
    const long rssBefore = CurrentRssKb();

    // Sign-in: the list fetched and checked, contents.xml replaced, read into the lists, the
    // first page laid out and painted.
    const QString contents = dir.path() + QStringLiteral("/Myebook/contents.xml");
    const QString url = QStringLiteral("http://127.0.0.1:%1/list").arg(port);
    lks::net::CHttpForm form(url);
    // As sign-in does: the list reader decides whether the reply replaces contents.xml.
    // As sign-in does: the books are read while the list arrives, the rest at its end.
    SContentsReply parsed;
    CContentsStreamReader reader;
    Clock::time_point readFrom, readTo;
    const auto accept = [&](const QByteArray& bytes) {
        readFrom = Clock::now();
        const bool ok = reader.Finish(bytes, &parsed) && parsed.IsOk();
        readTo = Clock::now();
        return ok;
    };
    // As sign-in does: the reply replaces contents.xml after the first paint.
    QByteArray accepted;
    if (form.FetchXml(url, accept, &accepted,
                      [&reader](const QByteArray& soFar) { reader.Progress(soFar); }) <= 0)
        return 1;
    const Clock::time_point fetched = Clock::now();
    LibraryMap library;
    library[0] = std::move(parsed.contents);
    host.m_library.swap(library);
    const Clock::time_point listed = Clock::now();
    view->RecalButtonPos(false);
    pane->repaint();
    const Clock::time_point painted = Clock::now();
    if (!lks::text::WriteFileAtomic(contents, accepted))
        return 1;
    const Clock::time_point saved = Clock::now();

    const Clock::time_point start{Clock::duration(lastByte.load())};
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%.2f %.2f %.2f %.1f %.1f %.2f %.2f %.2f %.2f\n", Ms(start, painted),
                Ms(start, listed), Ms(listed, painted), usage.ru_maxrss / 1024.0,
                rssBefore / 1024.0, Ms(start, fetched), Ms(start, readFrom), Ms(readFrom, readTo),
                Ms(painted, saved));
    std::fflush(stdout);
    server.stop();
    serving.join();
    return host.m_library[0].size() > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == QLatin1String("--round"))
        return RunRound(args[2]);

    const int books = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    QTemporaryDir dir;
    const QString replyFile = dir.filePath(QStringLiteral("reply.xml"));
    const QByteArray reply = lksbench::MakeReply(books);
    if (!lks::text::WriteFileAtomic(replyFile, reply))
        return 1;
    std::vector<double> total, toList, toPaint, peak, before, toFetched, toRead, reading, saving;
    for (int r = 0; r < kRounds; ++r) {
        const std::vector<double> v = lksbench::RunRound({"--round", replyFile});
        total.push_back(v.at(0));
        toList.push_back(v.at(1));
        toPaint.push_back(v.at(2));
        peak.push_back(v.at(3));
        before.push_back(v.at(4));
        toFetched.push_back(v.at(5));
        toRead.push_back(v.at(6));
        reading.push_back(v.at(7));
        saving.push_back(v.at(8));
    }
    using lksbench::Median;
    std::printf("sign-in: %d books, %.1f MB purchase list; %d rounds in fresh processes, medians\n",
                books, reply.size() / 1048576.0, kRounds);
    std::printf("last byte -> reply handed to the list reader:  %7.1f ms\n", Median(toRead));
    std::printf("list reader after the last byte (the rest):   %7.1f ms\n", Median(reading));
    std::printf("last byte -> lists filled:                    %7.1f ms\n", Median(toList));
    std::printf("book lists -> first tiles painted:            %8.1f ms\n", Median(toPaint));
    std::printf(
        "last byte -> first tiles painted:             %8.1f ms (goal: under 100 ms -> %s)\n",
        Median(total), Median(total) < 100 ? "met" : "missed");
    std::printf("after the paint: contents.xml replaced (fsync) %6.1f ms\n", Median(saving));
    std::printf(
        "peak RSS: %.1f MB (%.1f MB before the reply; the in-process server holds the "
        "%.1f MB reply)\n",
        Median(peak), Median(before), reply.size() / 1048576.0);
    return 0;
}
