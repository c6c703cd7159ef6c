// Run under the sync-recording shim: one atomic save and one book download into <folder>.
// Usage: <folder>. Exit 0 when both succeeded.
#include <httplib.h>

#include <QCoreApplication>
#include <QString>
#include <string>
#include <thread>

#include "common/net/DownloadSink.h"
#include "common/net/HttpForm.h"
#include "platform/AtomicFile.h"

namespace {

// Every sink callback is a no-op, so the download runs with no display and only the return value
// of DownloadBook decides the helper's exit code.
class QuietSink : public lks::net::CDownloadSink {
public:
    void SetDownloadError(const QString&, const QString&) override {}
    void SetRowStatus(const QString&, const QString&) override {}
    void MarkNotDownloaded(const QString&) override {}
    void AdvanceWaitingStep(const QString&) override {}
    void SetDownloadComplete(const QString&) override {}
    void SetDownloadDates(const QString&, const QString&) override {}
    void EndWaitingDisplay(const QString&) override {}
    void EndSelectedTileWaiting() override {}
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Each failing step exits with its own code: 2 for a missing folder, 3 for a failed save, 4
    // for no port, 5 for a failed download.
    if (argc < 2)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!lks::text::WriteFileAtomic(folder + "/saved.xml", "<saved/>"))
        return 3;

    httplib::Server server;
    server.Get("/book", [](const httplib::Request&, httplib::Response& res) {
        // The reply is a RESULT element followed by 100000 bytes, so the download writes a real
        // file that gets its own sync and rename.
        res.set_content("<RESULT>000</RESULT>" + std::string(100000, 'b'),
                        "application/octet-stream");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0)
        return 4;
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();
    const QString url = QStringLiteral("http://127.0.0.1:%1/book").arg(port);
    // The form's port is 0, and the ":port" in the address supplies the port that is used.
    lks::net::CHttpForm form(url, 0);
    QuietSink sink;
    const int r = form.DownloadBook(url, folder + "/1_1.lkb", "1_1", sink);
    // The server is stopped and its thread joined before returning, because destroying a joinable
    // std::thread calls std::terminate.
    server.stop();
    serving.join();
    return r > 0 ? 0 : 5;
}
