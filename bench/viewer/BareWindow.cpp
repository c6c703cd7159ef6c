// bench_bare_window [URL ...]: the floor of the library manager's start. A plain Qt window of
// the same Qt, shown maximised like the manager, that appends the moment its first paint with
// the library has reached the screen (monotonic clock, ns) to LARKSPIRE_FIRST_PAINT_LOG and
// ends. With URLs it first does the manager's own work in the manager's order: a worker started
// with the process loads libcurl, waits until 300 ms after the process start (as the manager's
// first sign-in does) and fetches each address in turn, one connection each, with the manager's
// receive buffer size; a purchase list among the replies is read by pugixml into plain records;
// then the window paints the first page's numbers. Without URLs: the bare window's first paint.
#include <time.h>

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <thread>

#include "bench/PaintStamp.h"
#include "bench/viewer/PlainContents.h"
#include "common/net/CurlLoader.h"
#include "common/net/WebRequest.h"
#include "platform/Processes.h"

namespace {

size_t AppendBody(char* data, size_t size, size_t count, void* out)
{
    static_cast<QByteArray*>(out)->append(data, qsizetype(size * count));
    return size * count;
}

bool Fetch(const QString& url, QByteArray* body)
{
    CURL* h = curl_easy_init();
    if (!h)
        return false;
    const QByteArray u = url.toUtf8();
    curl_easy_setopt(h, CURLOPT_URL, u.constData());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, lks::net::kCurlBufferSize);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, AppendBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, body);
    const CURLcode rc = curl_easy_perform(h);
    curl_easy_cleanup(h);
    return rc == CURLE_OK;
}

class CBareWindow : public QWidget {
public:
    // The first page's numbers, once the library is read.
    void SetBooks(std::vector<int> numbers)
    {
        m_arrNumbers = std::move(numbers);
        m_bReady = true;
        update();
    }
    void SetReady()
    {
        m_bReady = true;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        for (size_t i = 0; i < m_arrNumbers.size(); ++i) {
            const QRect tile(14 + int(i % 8) * 201, 24 + int(i / 8) * 271, 197, 267);
            if (tile.top() > height())
                break;
            p.drawRect(tile);
            p.drawText(tile, Qt::AlignCenter, QString::number(m_arrNumbers[i]));
        }
        if (!m_bReady || m_bLogged)
            return;
        m_bLogged = true;
        // After this paint has been flushed.
        QTimer::singleShot(0, [] {
            lksbench::AppendStamp(QString::fromLocal8Bit(qgetenv("LARKSPIRE_FIRST_PAINT_LOG")));
            QCoreApplication::quit();
        });
    }

private:
    std::vector<int> m_arrNumbers;
    bool m_bReady = false;
    bool m_bLogged = false;
};

}  // namespace

int main(int argc, char** argv)
{
    QStringList urls;
    for (int i = 1; i < argc; ++i) urls << QString::fromLocal8Bit(argv[i]);
    QApplication app(argc, argv);
    CBareWindow w;
    QPointer<CBareWindow> window(&w);
    std::thread worker;
    if (!urls.isEmpty()) {
        worker = std::thread([urls, window] {
            lks::net::LoadCurl();
            const qint64 wait = 300 - lks::platform::MsSinceProcessStart();
            if (wait > 0)
                QThread::msleep(static_cast<unsigned long>(wait));
            std::vector<int> numbers;
            for (const QString& url : urls) {
                QByteArray body;
                if (!Fetch(url, &body))
                    std::exit(1);
                if (!body.contains("<myContents"))
                    continue;
                std::vector<lksbench::SPlainRecord> records;
                if (!lksbench::ParsePlain(body, &records))
                    std::exit(1);
                for (size_t i = 0; i < records.size() && i < 200; ++i)
                    numbers.push_back(records[i].ebFileNo);
            }
            QMetaObject::invokeMethod(
                qApp,
                [window, numbers = std::move(numbers)]() mutable {
                    if (window)
                        window->SetBooks(std::move(numbers));
                },
                Qt::QueuedConnection);
        });
    } else {
        w.SetReady();
    }
    w.setWindowTitle(QStringLiteral("bare"));
    w.showMaximized();
    const int rc = app.exec();
    if (worker.joinable())
        worker.join();
    return rc;
}
