// Downloads a book body streamed by a local server through CHttpForm::DownloadBook and through
// `curl -s -o` of the same address, in one run, and reports throughput and resident memory.
// DownloadBook puts the book on the disk (fsync) before it reports it complete; curl does not,
// so curl's time includes an fsync of its file made at once after it ends: both are timed to
// the data on the disk.
//   bench_net_download [megabytes=300] [rounds=3] [folder=temporary]
#include <fcntl.h>
#include <httplib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/net/DownloadSink.h"
#include "common/net/HttpForm.h"

namespace {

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

double Mbps(qint64 bytes, qint64 ms)
{
    return ms > 0 ? bytes / 1048576.0 / (ms / 1000.0) : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? std::atoll(argv[1]) : 300;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    QTemporaryDir temp;
    const QString folder = argc > 3 ? QString::fromLocal8Bit(argv[3]) : temp.path();

    const std::string header = "<RESULT>000</RESULT>";
    const qint64 total = static_cast<qint64>(header.size()) + megabytes * 1048576;
    std::vector<char> pattern(256 * 1024);
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<char>('A' + i % 61);

    httplib::Server server;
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
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const QString url = QStringLiteral("http://127.0.0.1:%1/book").arg(port);

    std::printf("body %lld bytes (%lld MB + 20-byte header), %d rounds, folder %s\n",
                static_cast<long long>(total), static_cast<long long>(megabytes), rounds,
                qPrintable(folder));
    std::vector<double> oursRates, curlRates;
    long worstGrowthKb = 0;
    bool ok = true;
    for (int round = 1; round <= rounds && ok; ++round) {
        // curl(1)
        const QString curlFile = folder + "/curl.bin";
        QElapsedTimer timer;
        timer.start();
        const int rc = QProcess::execute(QStringLiteral("curl"), {"-s", "-o", curlFile, url});
        if (const int fd = ::open(QFile::encodeName(curlFile).constData(), O_RDONLY); fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
        const qint64 curlMs = timer.elapsed();
        const qint64 curlBytes = QFileInfo(curlFile).size();
        QFile::remove(curlFile);
        if (rc != 0 || curlBytes != total) {
            std::printf("curl failed: rc %d, %lld bytes\n", rc, static_cast<long long>(curlBytes));
            ok = false;
            break;
        }

        // DownloadBook
        const QString bookFile = folder + "/1_1.epub";
        NullSink sink;
        lks::net::CHttpForm form(url, 80);
        const long rssBefore = StatusKb("VmRSS");
        ResetPeak();
        timer.restart();
        const int r = form.DownloadBook(url, bookFile, "1_1", sink);
        const qint64 oursMs = timer.elapsed();
        const long peak = StatusKb("VmHWM");
        const qint64 bookBytes = QFileInfo(bookFile).size();
        QFile::remove(bookFile);
        if (r != 1 || bookBytes != total - 20) {
            std::printf("DownloadBook failed: %d %s %s, %lld bytes\n", r,
                        qPrintable(form.GetErrorText()), qPrintable(sink.error),
                        static_cast<long long>(bookBytes));
            ok = false;
            break;
        }
        const long growth = peak - rssBefore;
        worstGrowthKb = std::max(worstGrowthKb, growth);
        const double ours = Mbps(total, oursMs), theirs = Mbps(total, curlMs);
        oursRates.push_back(ours);
        curlRates.push_back(theirs);
        std::printf(
            "round %d: DownloadBook %lld ms (%.0f MB/s), curl + fsync %lld ms (%.0f MB/s), "
            "ratio %.2f; RSS before %ld kB, peak %ld kB, growth %ld kB\n",
            round, static_cast<long long>(oursMs), ours, static_cast<long long>(curlMs), theirs,
            ours / theirs, rssBefore, peak, growth);
    }
    server.stop();
    thread.join();
    if (!ok)
        return 1;
    std::sort(oursRates.begin(), oursRates.end());
    std::sort(curlRates.begin(), curlRates.end());
    const double ours = oursRates[oursRates.size() / 2], theirs = curlRates[curlRates.size() / 2];
    std::printf(
        "median: DownloadBook %.0f MB/s, curl + fsync %.0f MB/s, ratio %.2f (goal >= 0.90; both "
        "synced); "
        "largest resident growth %.1f MB (goal < 32 MB)\n",
        ours, theirs, ours / theirs, worstGrowthKb / 1024.0);
    return 0;
}
