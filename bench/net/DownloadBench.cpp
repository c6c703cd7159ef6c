// Downloads a book body streamed by a local server through CHttpForm::DownloadBook and, as the
// floor, through libcurl alone in this process (the same library and receive buffer size,
// each piece written straight to the file), and reports throughput and resident memory.
// DownloadBook puts the book on the disk (fsync) before it reports it complete, so the floor
// syncs its file too before its time is taken. The two take turns going first.
//   bench_net_download [megabytes=300] [rounds=4] [folder=temporary]
#include <fcntl.h>
#include <httplib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/net/CurlLoader.h"
#include "common/net/DownloadSink.h"
#include "common/net/HttpForm.h"
#include "common/net/WebRequest.h"

namespace {

// Keeps only the last error text. Every other callback of the download is dropped, so no progress
// is shown.
class NullSink : public lks::net::CDownloadSink {
public:
    void SetDownloadError(const QString&, const QString& t) override { error = t; }
    void SetRowStatus(const QString&, const QString&) override {}
    void MarkNotDownloaded(const QString&) override {}
    void AdvanceWaitingStep(const QString&) override {}
    void SetDownloadComplete(const QString&) override {}
    void SetDownloadDates(const QString&, const QString&) override {}
    void EndWaitingDisplay(const QString&) override {}
    void EndSelectedTileWaiting() override {}
    QString error;
};

// Scans /proc/self/status for the line that starts with field and a colon. stol skips the padding
// and stops at " kB", so "VmRSS:   51200 kB" gives 51200. Returns -1 when no such line exists.
long StatusKb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(key.size()));
    }
    return -1;
}

void ResetPeak()
{
    // Writing 5 resets VmHWM to the current resident size.
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Counts in MiB: 314572820 bytes in 1500 ms give 200. A zero time gives 0 instead of dividing by
// zero.
double Mbps(qint64 bytes, qint64 ms)
{
    return ms > 0 ? bytes / 1048576.0 / (ms / 1000.0) : 0;
}

// write may accept only part of the data, so the loop repeats until all n bytes are written.
// Returning 0 tells libcurl the write failed; the transfer then ends with an error, and
// FetchWithCurl returns -1.
size_t WriteToFd(char* data, size_t size, size_t count, void* fd)
{
    const size_t n = size * count;
    size_t done = 0;
    while (done < n) {
        const ssize_t w = ::write(*static_cast<int*>(fd), data + done, n - done);
        if (w <= 0)
            return 0;
        done += size_t(w);
    }
    return n;
}

// The floor: url to path through libcurl with the manager's receive buffer size, synced.
// The file's size, or -1.
qint64 FetchWithCurl(const QString& url, const QString& path)
{
    int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return -1;
    CURL* h = curl_easy_init();
    const QByteArray u = url.toUtf8();
    curl_easy_setopt(h, CURLOPT_URL, u.constData());
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, lks::net::kCurlBufferSize);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, WriteToFd);
    // libcurl hands this pointer to WriteToFd, which casts it back to the descriptor; fd stays in
    // scope until the transfer has finished.
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &fd);
    const CURLcode rc = curl_easy_perform(h);
    curl_easy_cleanup(h);
    // fsync runs only after a successful transfer, because && stops at a failed rc. Its time falls
    // inside the caller's timer.
    const bool ok = rc == CURLE_OK && ::fsync(fd) == 0;
    ::close(fd);
    // The size is read after close, and only when both the transfer and the sync succeeded.
    return ok ? QFileInfo(path).size() : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? std::atoll(argv[1]) : 300;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 4;
    QTemporaryDir temp;
    // The temporary folder is created even when a folder is given, but then goes unused.
    const QString folder = argc > 3 ? QString::fromLocal8Bit(argv[3]) : temp.path();

    const std::string header = "<RESULT>000</RESULT>";
    // With the default 300 MB, the total is 20 + 314572800 = 314572820 bytes.
    const qint64 total = static_cast<qint64>(header.size()) + megabytes * 1048576;
    std::vector<char> pattern(256 * 1024);
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<char>('A' + i % 61);

    httplib::Server server;
    // The provider's first call, at offset 0, sends the whole header, so the next call starts at
    // offset 20. Later calls send the pattern from its start, cut to length so the body ends
    // exactly at total. The body therefore repeats the pattern, and only its byte count matters.
    server.Get("/book", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(static_cast<size_t>(total), "application/octet-stream",
                                 [&](size_t offset, size_t length, httplib::DataSink& sink) {
                                     if (offset < header.size()) {
                                         sink.write(header.data() + offset, header.size() - offset);
                                         return true;
                                     }
                                     sink.write(pattern.data(), std::min(length, pattern.size()));
                                     return true;
                                 });
    });
    // The port is picked by the system. Listening runs on its own thread, and the loop polls every
    // 10 ms until the server is running, so no request goes out before that.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const QString url = QStringLiteral("http://127.0.0.1:%1/book").arg(port);

    std::printf("body %lld bytes (%lld MB + 20-byte header), %d rounds, folder %s\n",
                static_cast<long long>(total), static_cast<long long>(megabytes), rounds,
                qPrintable(folder));
    std::vector<double> oursRates, curlRates, ratios;
    long worstGrowthKb = 0;
    bool ok = true;
    // libcurl must be loaded before the first FetchWithCurl or DownloadBook.
    if (!lks::net::LoadCurl()) {
        std::printf("libcurl is missing\n");
        return 1;
    }
    for (int round = 1; round <= rounds && ok; ++round) {
        qint64 curlMs = 0, oursMs = 0;
        long rssBefore = 0, peak = 0;
        auto runFloor = [&] {
            const QString curlFile = folder + "/curl.bin";
            QElapsedTimer timer;
            timer.start();
            const qint64 curlBytes = FetchWithCurl(url, curlFile);
            curlMs = timer.elapsed();
            QFile::remove(curlFile);
            if (curlBytes != total) {
                std::printf("libcurl failed: %lld bytes\n", static_cast<long long>(curlBytes));
                ok = false;
            }
        };
        auto runOurs = [&] {
            const QString bookFile = folder + "/1_1.epub";
            NullSink sink;
            lks::net::CHttpForm form(url, 80);
            // The resident size is read and the peak reset just before DownloadBook, so peak minus
            // rssBefore is the most memory the download adds.
            rssBefore = StatusKb("VmRSS");
            ResetPeak();
            QElapsedTimer timer;
            timer.start();
            const int r = form.DownloadBook(url, bookFile, "1_1", sink);
            oursMs = timer.elapsed();
            peak = StatusKb("VmHWM");
            const qint64 bookBytes = QFileInfo(bookFile).size();
            QFile::remove(bookFile);
            // r of 1 counts as success. The book must come out 20 bytes shorter than the body,
            // without the header, while curl's file keeps all total bytes.
            if (r != 1 || bookBytes != total - 20) {
                std::printf("DownloadBook failed: %d %s %s, %lld bytes\n", r,
                            qPrintable(form.GetErrorText()), qPrintable(sink.error),
                            static_cast<long long>(bookBytes));
                ok = false;
            }
        };
        const bool floorFirst = round % 2 == 1;
        if (floorFirst) {
            runFloor();
            if (ok)
                runOurs();
        } else {
            runOurs();
            if (ok)
                runFloor();
        }
        if (!ok)
            break;
        const long growth = peak - rssBefore;
        worstGrowthKb = std::max(worstGrowthKb, growth);
        // Both rates use total, the bytes sent over the wire, even though DownloadBook's file is
        // 20 bytes shorter.
        const double ours = Mbps(total, oursMs), theirs = Mbps(total, curlMs);
        oursRates.push_back(ours);
        curlRates.push_back(theirs);
        ratios.push_back(ours / theirs);
        std::printf(
            "round %d (%s first): DownloadBook %lld ms (%.0f MB/s), libcurl + fsync %lld ms "
            "(%.0f MB/s), ratio %.2f; RSS before %ld kB, peak %ld kB, growth %ld kB\n",
            round, floorFirst ? "libcurl" : "DownloadBook", static_cast<long long>(oursMs), ours,
            static_cast<long long>(curlMs), theirs, ours / theirs, rssBefore, peak, growth);
    }
    // The server is stopped and its thread joined on every path past this point, failure included,
    // before main returns.
    server.stop();
    thread.join();
    if (!ok)
        return 1;
    // Returns the upper middle value: with 4 rounds, the third smallest.
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf(
        "median: DownloadBook %.0f MB/s, libcurl + fsync %.0f MB/s, ratio %.2f (median of the "
        "rounds' ratios; goal >= 0.90); largest resident growth %.1f MB (goal < 32 MB)\n",
        median(oursRates), median(curlRates), median(ratios), worstGrowthKb / 1024.0);
    return 0;
}
