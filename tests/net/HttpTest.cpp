// The HTTP transport and forms against a local server on 127.0.0.1.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "LocalServer.h"
#include "TestSupport.h"
#include "common/net/Connectivity.h"
#include "common/net/CookieStore.h"
#include "common/net/DownloadSink.h"
#include "common/net/HttpForm.h"
#include "common/net/WebRequest.h"
#include "common/store/BookFile.h"
#include "common/text/Cp949.h"
#include "platform/Registry.h"

using lks::net::CHttpForm;
using lks::net::WebRequest;
using nettest::LocalServer;

namespace {

// Sleeps in 20 ms steps and returns early once the server is stopping, so stalled handlers do not
// hold up the server's shutdown at the end of a test. For example, 6000 ms is at most 300 steps.
void Pause(LocalServer& server, int ms)
{
    for (int waited = 0; waited < ms && !server.Stopping(); waited += 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// Answers one connection with raw bytes, whatever was asked: for replies a server library
// would not write (interim replies before the real one, a body without a length).
class RawReplyServer {
public:
    // The parts go out one by one, each intervalMs after the one before.
    explicit RawReplyServer(QList<QByteArray> parts, int intervalMs = 300)
        : m_parts(std::move(parts))
    {
        // The address is bound with port 0, so the system picks a free port, which getsockname
        // reads back. On any failure m_port stays 0 and no thread starts, which callers check with
        // Port() > 0.
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(m_fd, 1) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        m_port = ntohs(addr.sin_port);
        // Serves exactly one connection. It reads up to the end of the request headers, sends the
        // parts with pauses between them, and then closes its writing side so a body without a
        // length ends for the client.
        m_thread = std::thread([this, intervalMs] {
            const int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0)
                return;
            QByteArray request;
            char buf[4096];
            // Only the request headers are awaited; a body after them is not read.
            while (!request.contains("\r\n\r\n")) {
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                request.append(buf, n);
            }
            for (const QByteArray& part : m_parts) {
                // MSG_NOSIGNAL stops a client that has closed from raising SIGPIPE in the test
                // process.
                if (::send(c, part.constData(), size_t(part.size()), MSG_NOSIGNAL) < 0)
                    break;  // the client has gone
                std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
            }
            ::shutdown(c, SHUT_WR);
            // Draining until the client closes keeps the socket open, so the client can read every
            // byte sent before the connection goes away.
            while (::recv(c, buf, sizeof buf, 0) > 0) {
            }
            ::close(c);
        });
    }
    // Shutting the listening socket wakes an accept that never got a client, so the join returns.
    ~RawReplyServer()
    {
        ::shutdown(m_fd, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_fd);
    }
    int Port() const { return m_port; }

private:
    QList<QByteArray> m_parts;
    int m_fd = -1;
    int m_port = 0;
    std::thread m_thread;
};

// A missing file reads as "<missing>", so it never equals expected content, not even an empty one.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void WriteFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// What the echo handler saw last. Handlers run on server threads, so tests lock before reading it.
struct Seen {
    std::mutex lock;
    std::string target, body, contentType, contentLength, cookie;
    httplib::Headers headers;
    httplib::MultipartFormDataMap files;
};

// Comma-separated counting numbers up to at least 1200 KiB. The content is the same on every call,
// so a downloaded book can be compared byte for byte.
QByteArray BookPayload()
{
    QByteArray payload;
    for (int i = 0; payload.size() < 1200 * 1024; ++i) payload += QByteArray::number(i) + ',';
    return payload;
}

// Built once: about 21 copies of the book payload, since 24 MiB divided by 1200 KiB is about 20.5.
const QByteArray& LargeBody()
{
    static const QByteArray body = [] {
        QByteArray b;
        while (b.size() < 24 * 1024 * 1024) b += BookPayload();
        return b;
    }();
    return body;
}

class HttpTest : public ::testing::Test {
protected:
    // The cookie store is shared by every form, so it is cleared first. All handlers are
    // registered before Start. "other" serves only /cookie, on a second port that counts as
    // another address.
    void SetUp() override
    {
        lks::net::CookieStore::Clear();
        auto& s = server.Server();
        s.Get("/ok", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("\r\n hello\t\n", "text/plain");
        });
        s.Get("/404", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("missing", "text/plain");
        });
        s.Get("/ten", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("0123456789", "application/octet-stream");
        });
        // Ten bytes of a hundred, then silence.
        s.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
            // The reply announces 100 bytes and writes 10. The next call pauses 6 s and returns
            // false, which drops the connection.
            res.set_content_provider(100, "application/octet-stream",
                                     [this](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset == 0) {
                                             sink.write("0123456789", 10);
                                             return true;
                                         }
                                         Pause(server, 6000);
                                         return false;
                                     });
        });
        // One byte a second, four in all.
        s.Get("/trickle", [this](const httplib::Request&, httplib::Response& res) {
            // "abcd" + offset picks the byte at that offset. The first byte goes out at once and
            // the others after 1 s pauses, so four bytes take about 3 s.
            res.set_content_provider(4, "application/octet-stream",
                                     [this](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset > 0)
                                             Pause(server, 1000);
                                         sink.write("abcd" + offset, 1);
                                         return true;
                                     });
        });
        // More than the transport keeps in memory for a reader that lags (2 MB), and more than
        // the sockets buffer: a reader that holds back makes the transfer pause.
        s.Get("/large", [](const httplib::Request&, httplib::Response& res) {
            // The server may ask for any length, so each slice is clamped at the end of the body.
            const QByteArray& body = LargeBody();
            res.set_content_provider(
                size_t(body.size()), "application/octet-stream",
                [&body](size_t offset, size_t length, httplib::DataSink& sink) {
                    return sink.write(body.constData() + offset,
                                      std::min(length, size_t(body.size()) - offset));
                });
        });
        // Four bytes a second for ten seconds: never silent, never fast.
        s.Get("/drip", [this](const httplib::Request&, httplib::Response& res) {
            // 40 bytes at one per 250 ms is about 10 s. Returning false once the server is
            // stopping ends the reply at teardown.
            res.set_content_provider(40, "application/octet-stream",
                                     [this](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset > 0)
                                             Pause(server, 250);
                                         sink.write("x", 1);
                                         return !server.Stopping();
                                     });
        });
        // A text reply that does not end (cut off at 80 MB so the test always ends).
        s.Get("/endless", [](const httplib::Request&, httplib::Response& res) {
            // A chunked reply has no length. It is 1 MiB pieces until 80 MiB, and then done.
            res.set_chunked_content_provider("text/xml",
                                             [](size_t offset, httplib::DataSink& sink) {
                                                 static const std::string piece(1024 * 1024, 'x');
                                                 if (offset >= 80u * 1024 * 1024) {
                                                     sink.done();
                                                     return true;
                                                 }
                                                 return sink.write(piece.data(), piece.size());
                                             });
        });
        // Takes the whole body, then keeps silent for longer than the time-outs.
        s.Post("/slow-post", [this](const httplib::Request&, httplib::Response& res) {
            // Holds the reply for 6 s, past the 2 s time-out used against it.
            Pause(server, 6000);
            res.set_content("late", "text/plain");
        });
        // Records the request under the lock and answers "ok". It serves GET and POST on the
        // interface path as well as /echo.
        auto echo = [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> guard(seen.lock);
            seen.target = req.target;
            seen.body = req.body;
            seen.contentType = req.get_header_value("Content-Type");
            seen.cookie = req.get_header_value("Cookie");
            seen.contentLength = req.get_header_value("Content-Length");
            seen.files = req.files;
            seen.headers = req.headers;
            res.set_content("ok", "text/plain");
        };
        s.Get("/echo", echo);
        s.Post("/ebook/PCViewerInterface.do", echo);
        s.Get("/ebook/PCViewerInterface.do", echo);
        // Returns the Cookie header in brackets, so "[]" means no cookie was sent.
        s.Get("/cookie", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("[" + req.get_header_value("Cookie") + "]", "text/plain");
        });
        s.Get("/setcookie", [](const httplib::Request&, httplib::Response& res) {
            // A cookie with a path of /sub and a bare attribute without a value, which the store
            // later keeps as "bare=".
            res.set_header("Set-Cookie", "name=val; path=/sub; bare");
            res.set_content("ok", "text/plain");
        });
        // The first redirect stays on this server; the next two go to a file: URL and to the other
        // server.
        s.Get("/redirect-ok",
              [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/ten"); });
        s.Get("/redirect-file", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("file:///etc/passwd");
        });
        s.Get("/redirect-other", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect((other.Base() + "/cookie").toStdString());
        });
        s.Get("/cp949", [](const httplib::Request&, httplib::Response& res) {
            // "한" straddles the reader's 4095-byte pieces.
            const QByteArray body =
                QByteArray(4094, 'a') + lks::text::ToCp949(QStringLiteral("한글 끝"));
            res.set_content(body.toStdString(), "text/xml");
        });
        s.Get("/xml", [](const httplib::Request& req, httplib::Response& res) {
            // The code sits far beyond the first 100 bytes.
            const std::string code = req.get_param_value("code");
            // The 200 'x' in a comment push the code far into the reply. The code is inserted
            // verbatim from the query, so "%20200%20" arrives as " 200 ".
            res.set_content(
                "<?xml version=\"1.0\" encoding=\"euc-kr\"?>\n<ebook-response>"
                "<!-- " +
                    std::string(200, '-').replace(0, 200, 200, 'x') +
                    " -->"
                    "<result><resultMsg>m</resultMsg><resultCode>" +
                    code + "</resultCode></result><list/></ebook-response>",
                "text/xml");
        });
        // A 200 code in the wrong place: nested one level too deep, directly under the root, or
        // under another root. GetXml refuses all three.
        s.Get("/xml-nested", [](const httplib::Request& req, httplib::Response& res) {
            const std::string at = req.get_param_value("at");
            const std::string code = "<resultCode>200</resultCode>";
            std::string body;
            if (at == "inner")
                body = "<ebook-response><result><x>" + code + "</x></result></ebook-response>";
            else if (at == "root")
                body = "<ebook-response>" + code + "</ebook-response>";
            else
                body = "<other><result>" + code + "</result></other>";
            res.set_content(body, "text/xml");
        });
        // The closing tags are missing, so the reply is not well-formed XML.
        s.Get("/xml-broken", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<result><resultCode>200</resultCode>", "text/xml");
        });
        // "kind" picks the reply. "404" is a bare status. "cut" is the 20-byte header
        // "<RESULT>000</RESULT>" and 500 bytes of a declared 100000, then a dropped connection.
        // "headerOnly" is the header alone. "none" is the payload without a header. Anything else
        // is that kind inside the header, followed by the payload.
        s.Get("/book", [this](const httplib::Request& req, httplib::Response& res) {
            const std::string kind = req.get_param_value("kind");
            if (kind == "404") {
                res.status = 404;
                return;
            }
            if (kind == "cut") {
                const std::string body = "<RESULT>000</RESULT>" + std::string(500, 'x');
                res.set_content_provider(100000, "application/octet-stream",
                                         [body](size_t offset, size_t, httplib::DataSink& sink) {
                                             if (offset == 0) {
                                                 sink.write(body.data(), body.size());
                                                 return true;
                                             }
                                             return false;  // drops the connection mid-body
                                         });
                return;
            }
            std::string header = "<RESULT>" + kind + "</RESULT>";
            if (kind == "headerOnly") {
                res.set_content("<RESULT>000</RESULT>", "application/octet-stream");
                return;
            }
            if (kind == "none")
                header.clear();
            res.set_content(header + BookPayload().toStdString(), "application/octet-stream");
        });
        ASSERT_TRUE(server.Start());
        other.Server().Get("/cookie", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("[" + req.get_header_value("Cookie") + "]", "text/plain");
        });
        ASSERT_TRUE(other.Start());
    }

    QString Url(const char* path) const { return server.Base() + path; }

    LocalServer server;
    LocalServer other;
    Seen seen;
};

// Drives one transport through Connect, OpenRequest, SendRequest.
int Send(WebRequest& req, int port, const char* path, int timeoutMs = 5000)
{
    // Each step returns 1 to go on. The first result that is not positive stops the chain and is
    // returned.
    req.m_nTimeout = timeoutMs;
    int r = req.Connect("127.0.0.1", port);
    if (r > 0)
        r = req.OpenRequest(path, false, false);
    if (r > 0)
        r = req.SendRequest({}, {});
    return r;
}

}  // namespace

// 1 means a reply came, 0 an HTTP error status (with the code and text set from the status), and
// -1 a transport failure with a curl code. A path without a handler is a plain 404 from the
// server.
TEST_F(HttpTest, SendRequestResults)
{
    struct Case {
        const char* path;
        bool reachable;
        int result, code;
        QString text;
    } cases[] = {
        {"/ok", true, 1, 0, ""},
        {"/404", true, 0, 404, "Not Found"},
        {"/missing-handler", true, 0, 404, "Not Found"},
        {"/ok", false, -1, CURLE_COULDNT_CONNECT, "*"},
    };
    for (const Case& c : cases) {
        WebRequest req;
        // Nothing listens on the unused port, so the connection is refused.
        const int port = c.reachable ? server.Port() : nettest::UnusedPort();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Send(req, port, c.path), c.result) << c.path;
        EXPECT_EQ(req.m_nErrorCode, c.code) << c.path;
        if (c.text == "*") {
            EXPECT_FALSE(req.m_strErrorText.isEmpty());
        } else {
            EXPECT_EQ(req.m_strErrorText, c.text) << c.path;
        }
        // Refused at once, and never later than the connect time-out.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
}

// A single Read with room for 409599 bytes returns all 10 at once; the next returns 0 at the end
// of the body.
TEST_F(HttpTest, ReadGathersALargeBlockThenEnds)
{
    WebRequest req;
    ASSERT_EQ(Send(req, server.Port(), "/ten"), 1);
    EXPECT_EQ(req.m_nContentLength, 10);
    std::vector<char> buffer(409600);
    EXPECT_EQ(req.Read(buffer.data(), 409599), 10);
    EXPECT_EQ(QByteArray(buffer.data(), 10), "0123456789");
    EXPECT_EQ(req.Read(buffer.data(), 409599), 0);
}

// With a 2 s gap time-out, /stall gives its 10 bytes and then -1 after 2 s of silence. /trickle
// takes about 3 s in total but never goes silent for 2 s, so all 4 bytes arrive and Read ends with
// 0.
TEST_F(HttpTest, TimeOutIsTheLongestGapBetweenBytes)
{
    struct Case {
        const char* path;
        int lastRead;
        qint64 bytes;
    } cases[] = {
        {"/stall", -1, 10},  // silent for longer than the time-out: fails
        {"/trickle", 0, 4},  // slower in total than the time-out, but never silent that long
    };
    for (const Case& c : cases) {
        WebRequest req;
        ASSERT_EQ(Send(req, server.Port(), c.path, 2000), 1) << c.path;
        char buffer[64];
        qint64 total = 0;
        int n = 0;
        while ((n = req.Read(buffer, sizeof buffer)) > 0) total += n;
        EXPECT_EQ(n, c.lastRead) << c.path;
        EXPECT_EQ(total, c.bytes) << c.path;
        if (c.lastRead < 0) {
            EXPECT_EQ(req.m_nErrorCode, CURLE_OPERATION_TIMEDOUT);
        }
    }
}

// A peer that keeps every gap short but never ends is cut by the deadline or the lowest speed,
// as a time-out; a reply that keeps within them is read whole.
TEST_F(HttpTest, ADeadlineOrALowestSpeedEndsAReplyThatKeepsDripping)
{
    // The drip sends 4 bytes a second for 10 s. A 1500 ms deadline cuts it. A lowest speed of 20
    // bytes per 1000 ms window is more than it gives. Ten bytes from /ten come in well within both
    // limits.
    struct Case {
        const char* name;
        int deadlineMs;
        qint64 lowSpeedBytes;
        int windowMs;
        const char* path;
        int lastRead;
    } cases[] = {
        {"past the deadline", 1500, 0, 0, "/drip", -1},
        {"below the lowest speed", 0, 20, 1000, "/drip", -1},  // 4 bytes a second
        {"within the deadline", 1500, 0, 0, "/ten", 0},
        {"above the lowest speed", 0, 5, 1000, "/ten", 0},
    };
    for (const Case& c : cases) {
        WebRequest req;
        req.m_nDeadlineMs = c.deadlineMs;
        req.m_nLowSpeedBytes = c.lowSpeedBytes;
        req.m_nLowSpeedWindowMs = c.windowMs;
        QElapsedTimer timer;
        timer.start();
        ASSERT_EQ(Send(req, server.Port(), c.path, 2000), 1) << c.name;
        char buffer[64];
        int n = 0;
        while ((n = req.Read(buffer, sizeof buffer)) > 0) {
        }
        EXPECT_EQ(n, c.lastRead) << c.name;
        if (c.lastRead < 0) {
            EXPECT_EQ(req.m_nErrorCode, CURLE_OPERATION_TIMEDOUT) << c.name;
            EXPECT_TRUE(req.m_strErrorText.contains("timed out")) << c.name;
            EXPECT_LT(timer.elapsed(), 6000) << c.name;  // the drip lasts ten seconds
        }
    }
}

// An interim reply ("100 Continue", with or without headers of its own) is no answer: the
// status, headers and body are those of the reply after it.
TEST_F(HttpTest, AnInterimReplyIsSkippedForTheRealOne)
{
    // Each part reaches the client 300 ms after the one before. The "Content-Length: 99" of the
    // interim reply must not be taken for the real reply's 3.
    struct Case {
        const char* name;
        QList<QByteArray> reply;
        int result, status;
        QString statusText;
        qint64 length;
        QByteArray body;
    } cases[] = {
        {"100 then 200",
         {"HTTP/1.1 100 Continue\r\n\r\n", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"},
         1,
         200,
         "OK",
         5,
         "hello"},
        {"100 with a header then 200",
         {"HTTP/1.1 100 Continue\r\nContent-Length: 99\r\n\r\n",
          "HTTP/1.1 200 OK\r\n"
          "Content-Type: text/xml\r\nContent-Length: 3\r\n\r\nabc"},
         1,
         200,
         "OK",
         3,
         "abc"},
        {"100 then 404",
         {"HTTP/1.1 100 Continue\r\n\r\n", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"},
         0,
         404,
         "Not Found",
         0,
         ""},
    };
    for (const Case& c : cases) {
        RawReplyServer raw(c.reply);
        ASSERT_GT(raw.Port(), 0);
        WebRequest req;
        EXPECT_EQ(Send(req, raw.Port(), "/"), c.result) << c.name;
        EXPECT_EQ(req.m_nStatusCode, c.status) << c.name;
        EXPECT_EQ(req.m_strStatusText, c.statusText) << c.name;
        EXPECT_EQ(req.m_nContentLength, c.length) << c.name;
        if (c.result > 0) {
            char buffer[64];
            const int n = req.Read(buffer, sizeof buffer);
            EXPECT_EQ(QByteArray(buffer, std::max(n, 0)), c.body) << c.name;
        } else {
            // On failure m_nErrorCode carries the HTTP status of the real reply.
            EXPECT_EQ(req.m_nErrorCode, c.status) << c.name;
        }
    }
}

// Text replies are held whole in memory: one without an end is refused, not gathered.
TEST_F(HttpTest, AnEndlessTextReplyFailsInsteadOfFillingMemory)
{
    QTemporaryDir dir;
    // Get and GetXml both refuse the 80 MiB reply with -13. GetXml never creates the contents
    // file.
    for (bool xml : {false, true}) {
        CHttpForm form(server.Base(), 80);
        const int r =
            xml ? form.GetXml("/endless", dir.filePath("contents.xml")) : form.Get("/endless");
        EXPECT_EQ(r, -1) << xml;
        EXPECT_EQ(form.GetErrorCode(), -13) << xml;
        EXPECT_EQ(form.GetErrorText(), "ERROR: Reply Too Large");
        EXPECT_TRUE(form.GetResponse().isEmpty());
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("contents.xml")));
}

// The long send time-out covers sending the body only; waiting for the reply is receiving.
TEST_F(HttpTest, AReplyToAPostThatNeverComesFailsAfterTheReceiveTimeOut)
{
    // The 100000-byte body goes out quickly and the server then stays silent for 6 s. The 2 s
    // time-out applies to that wait, so the call fails as a time-out.
    WebRequest req;
    req.m_nTimeout = 2000;
    ASSERT_EQ(req.Connect("127.0.0.1", server.Port()), 1);
    ASSERT_EQ(req.OpenRequest("/slow-post", true, false), 1);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(req.SendRequest("Content-Type: text/plain\r\n", QByteArray(100000, 'a')), -1);
    EXPECT_EQ(req.m_nErrorCode, CURLE_OPERATION_TIMEDOUT);
    EXPECT_LT(timer.elapsed(), 5500);  // the server answers after 6 s
}

// A worker asked to stop at exit must not sit out a book's 300 s idle limit.
TEST_F(HttpTest, StopFlagEndsAStalledTransferAtOnce)
{
    // Another thread raises the flag after 300 ms, while /stall sits in its 6 s silence. The
    // transfer is then aborted by its callback.
    std::atomic<bool> stop{false};
    CHttpForm form(server.Base(), 80);
    form.SetStopFlag(&stop);
    std::thread stopper([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop = true;
    });
    QElapsedTimer timer;
    timer.start();
    EXPECT_LE(form.GetToFile("/stall", lkstest::SystemRoot() + "/stalled.bin"), 0);
    stopper.join();
    EXPECT_LT(timer.elapsed(), 4000);  // the stall lasts 6 s
    EXPECT_EQ(form.GetErrorCode(), CURLE_ABORTED_BY_CALLBACK);
}

// The redirect within the server is followed, and the 10 bytes of /ten are read. The file:
// redirect fails with CURLE_UNSUPPORTED_PROTOCOL.
TEST_F(HttpTest, RedirectsAreFollowedOnlyToHttp)
{
    {
        WebRequest req;
        EXPECT_EQ(Send(req, server.Port(), "/redirect-ok"), 1);
        char buffer[32];
        EXPECT_EQ(req.Read(buffer, sizeof buffer), 10);
    }
    {
        WebRequest req;
        EXPECT_EQ(Send(req, server.Port(), "/redirect-file"), -1);
        EXPECT_EQ(req.m_nErrorCode, CURLE_UNSUPPORTED_PROTOCOL);
    }
}

// After the 404 the reply text is empty. The following success clears the error code and text left
// by the 404.
TEST_F(HttpTest, EachCallStartsWithoutTheLastReplyOrError)
{
    CHttpForm form(server.Base(), 80);
    ASSERT_EQ(form.Get("/ok"), 1);
    EXPECT_EQ(form.GetResponse(), "hello");  // trimmed of "\r\n\t "
    EXPECT_EQ(form.Get("/404"), 0);
    EXPECT_TRUE(form.GetResponse().isEmpty());
    EXPECT_EQ(form.GetErrorCode(), 404);
    EXPECT_EQ(form.GetErrorText(), "Not Found");
    ASSERT_EQ(form.Get("/ten"), 1);
    EXPECT_EQ(form.GetResponse(), "0123456789");
    EXPECT_EQ(form.GetErrorCode(), 0);
    EXPECT_TRUE(form.GetErrorText().isEmpty());
}

// For a GET, variables are added after "?x=1" in the order they were set, each form-encoded: "%20"
// becomes "%2520". For a POST, an empty "?CONTENT_FILE?" leaves a url-encoded body without that
// name. "?POST_DATA?" is sent as the raw body, with "한" as the CP949 bytes C7 D1, and
// "?POST_TYPE?" sets its Content-Type. When only the type is set, there is nothing to send.
TEST_F(HttpTest, QueryStringsAndBodiesByteForByte)
{
    struct Case {
        std::map<QString, QString> vars;
        QStringList order;
        bool post;
        std::string target, body, contentType;
    } cases[] = {
        {{{"b", "a b"}, {"a", "%20"}}, {"b", "a"}, false, "/echo?x=1&b=a%20b&a=%2520", "", ""},
        {{}, {}, false, "/echo?x=1", "", ""},
        {{{"b", "a b"}, {"a", "%20"}, {"?CONTENT_FILE?", ""}},
         {"b", "a", "?CONTENT_FILE?"},
         true,
         "/ebook/PCViewerInterface.do",
         "b=a%20b&a=%2520",
         "application/x-www-form-urlencoded"},
        // A raw body: the form fields go to the query string, "?POST_DATA?" never does.
        {{{"memberNo", "12"}, {"?POST_DATA?", "<x>한 a</x>"}, {"?POST_TYPE?", "text/xml"}},
         {"memberNo", "?POST_DATA?", "?POST_TYPE?"},
         true,
         "/ebook/PCViewerInterface.do?memberNo=12",
         std::string("<x>\xC7\xD1 a</x>"),
         "text/xml"},
        // Nothing to send: the POST becomes a GET.
        {{{"?POST_TYPE?", "text/xml"}},
         {"?POST_TYPE?"},
         true,
         "/ebook/PCViewerInterface.do",
         "",
         ""},
    };
    for (const Case& c : cases) {
        CHttpForm form(server.Base(), 80);
        for (const QString& name : c.order) form.SetVariable(name, c.vars.at(name));
        // Post() takes no path; the expected targets show where it arrives.
        const int r = c.post ? form.Post() : form.Get("/echo?x=1");
        ASSERT_EQ(r, 1) << c.target;
        std::lock_guard<std::mutex> guard(seen.lock);
        EXPECT_EQ(seen.target, c.target);
        EXPECT_EQ(seen.body, c.body) << c.target;
        EXPECT_EQ(seen.contentType, c.contentType) << c.target;
        EXPECT_EQ(form.GetResponse(), "ok");
    }
}

// A name starting with "&" marks a file field. It goes out as "upload", with the file's base name
// and the type application/vnd.ipd.
TEST_F(HttpTest, MultipartPostStreamsFileFields)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("12_3.ipd");
    QByteArray data;
    for (int i = 0; i < 3000; ++i) data += char('A' + i % 26);
    WriteFile(path, data);

    CHttpForm form(server.Base(), 80);
    form.SetVariable("_method", "PV0031");
    form.SetVariable("&upload", path);
    ASSERT_EQ(form.Post(), 1) << qPrintable(form.GetErrorText());
    std::unique_lock<std::mutex> guard(seen.lock);
    EXPECT_EQ(seen.target, "/ebook/PCViewerInterface.do");
    ASSERT_EQ(
        seen.contentType.rfind("multipart/form-data; boundary=---------------------------", 0), 0u);
    const std::string boundary = "--" + seen.contentType.substr(seen.contentType.find('=') + 1);
    // The leading "--" and the 27 dashes of the prefix make 29 characters, plus the two
    // 8-character hex parts: 45 in all.
    ASSERT_EQ(boundary.size(), 29u + 8u + 8u);  // dashes, id, time in hex
    // The parts as the server parsed them, and the announced length of the exact layout.
    const std::string expected =
        boundary + "\r\nContent-Disposition: form-data; name=\"_method\"\r\n\r\nPV0031\r\n" +
        boundary +
        "\r\nContent-Disposition: form-data; name=\"upload\"; filename=\"12_3.ipd\"\r\n"
        "Content-Type: application/vnd.ipd\r\n\r\n" +
        data.toStdString() + "\r\n" + boundary + "--\r\n";
    // The announced length matches the exact layout, so it is worked out before the body is sent
    // rather than after.
    EXPECT_EQ(seen.contentLength, std::to_string(expected.size()));
    ASSERT_EQ(seen.files.count("_method"), 1u);
    EXPECT_EQ(seen.files.find("_method")->second.content, "PV0031");
    ASSERT_EQ(seen.files.count("upload"), 1u);
    const auto& upload = seen.files.find("upload")->second;
    EXPECT_EQ(upload.filename, "12_3.ipd");
    EXPECT_EQ(upload.content_type, "application/vnd.ipd");
    EXPECT_EQ(upload.content, data.toStdString());
    guard.unlock();

    // A file that is gone by the time of sending.
    CHttpForm missing(server.Base(), 80);
    // The file is looked for only when sending, so Post fails with -10 and an error text naming
    // the path.
    missing.SetVariable("&upload", dir.filePath("gone.ipd"));
    EXPECT_EQ(missing.Post(), -1);
    EXPECT_EQ(missing.GetErrorCode(), -10);
    EXPECT_EQ(missing.GetErrorText(), "ERROR: Cannot Open File(" + dir.filePath("gone.ipd") + ")");
}

// Only names ending in ":" become header lines. A value or a name holding CR/LF is dropped
// entirely, not split into extra headers. "plain" goes to the query string; header-named variables
// never do.
TEST_F(HttpTest, OnlyHeaderNamedVariablesBecomeHeaderLines)
{
    CHttpForm form(server.Base(), 80);
    form.SetVariable("X-Token:", "abc");
    form.SetVariable("plain", "v");
    form.SetVariable("X-Bad:", "a\r\nX-Injected: 1");
    form.SetVariable("X-Evil\r\nX-Also:", "b");
    ASSERT_EQ(form.Get("/echo"), 1);
    std::lock_guard<std::mutex> guard(seen.lock);
    EXPECT_EQ(seen.headers.count("X-Token"), 1u);
    EXPECT_EQ(httplib::detail::get_header_value(seen.headers, "X-Token", 0, ""),
              std::string("abc"));
    EXPECT_EQ(seen.headers.count("plain"), 0u);
    EXPECT_EQ(seen.headers.count("X-Bad"), 0u);
    EXPECT_EQ(seen.headers.count("X-Injected"), 0u);
    EXPECT_EQ(seen.headers.count("X-Also"), 0u);
    EXPECT_EQ(seen.target, "/echo?plain=v");
}

// A "Cookie:" variable is sent as is and stored under the base address with "path=/" added. Later
// forms on the same base send it again. Another port, and a redirect to another server, get none.
TEST_F(HttpTest, CookiesGoOnlyToTheirBaseAddress)
{
    {
        CHttpForm form(server.Base(), 80);
        form.SetVariable("Cookie:", "sid=42; lang=ko");
        ASSERT_EQ(form.Get("/cookie"), 1);
        EXPECT_EQ(form.GetResponse(), "[sid=42; lang=ko]");
    }
    EXPECT_EQ(lks::net::CookieStore::Get(server.Base() + "/"), "sid=42; lang=ko; path=/");
    struct Case {
        QString base;
        const char* path;
        QByteArray reply;
    } cases[] = {
        {server.Base(), "/cookie", "[sid=42; lang=ko]"},  // stored for this address
        {other.Base(), "/cookie", "[]"},                  // another port: another address
        {server.Base(), "/redirect-other", "[]"},         // not carried along a redirect
    };
    for (const Case& c : cases) {
        CHttpForm form(c.base, 80);
        ASSERT_EQ(form.Get(c.path), 1);
        EXPECT_EQ(form.GetResponse(), c.reply) << c.path;
    }
}

// With keep-cookies on, the reply's cookie is stored under /sub and not under "/". Cookies from a
// form with keep-cookies off are not stored.
TEST_F(HttpTest, KeptCookiesAreStoredUnderTheirPath)
{
    CHttpForm form(server.Base(), 80);
    form.SetKeepCookies(true);
    ASSERT_EQ(form.Get("/setcookie"), 1);
    EXPECT_EQ(lks::net::CookieStore::Get(server.Base() + "/sub"), "name=val; bare=; path=/");
    EXPECT_TRUE(lks::net::CookieStore::Get(server.Base() + "/").isEmpty());

    CHttpForm plain(server.Base(), 80);
    lks::net::CookieStore::Clear();
    ASSERT_EQ(plain.Get("/setcookie"), 1);  // keep-cookies off: nothing stored
    EXPECT_TRUE(lks::net::CookieStore::Get(server.Base() + "/sub").isEmpty());
}

// The CP949 character split across two pieces still decodes whole, because the reply is decoded in
// one piece.
TEST_F(HttpTest, ReaderTextIsDecodedInOnePiece)
{
    CHttpForm form(server.Base(), 80);
    ASSERT_EQ(form.Get("/cp949"), 1);
    EXPECT_EQ(form.GetResponseW(), QString(4094, 'a') + QStringLiteral("한글 끝"));
}

// The contents file is replaced only for a code of exactly 200, blanks around it allowed, inside
// result under the ebook-response root. The entryList check shows no temporary file is left beside
// it. The reply text keeps its blanks.
TEST_F(HttpTest, GetXmlWritesContentsOnlyFor200)
{
    QTemporaryDir dir;
    const QString contents = dir.filePath("contents.xml");
    struct Case {
        const char* path;
        int result;
        bool written;
    } cases[] = {
        {"/xml?code=512", 0, false},
        {"/xml-broken", 0, false},
        {"/404", 0, false},
        {"/xml?code=%20200%20", 1, true},
        // Codes the list reader refuses never replace the cached list.
        {"/xml?code=0200", 0, false},
        {"/xml?code=200%20OK", 0, false},
        {"/xml-nested?at=inner", 0, false},
        {"/xml-nested?at=root", 0, false},
        {"/xml-nested?at=other", 0, false},
    };
    for (const Case& c : cases) {
        WriteFile(contents, "old");
        CHttpForm form(server.Base(), 80);
        EXPECT_EQ(form.GetXml(c.path, contents), c.result) << c.path;
        if (c.written) {
            EXPECT_EQ(ReadFile(contents), form.GetResponse()) << c.path;
            EXPECT_TRUE(form.GetResponse().contains("<resultCode> 200 </resultCode>"));
        } else {
            EXPECT_EQ(ReadFile(contents), "old") << c.path;
        }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"contents.xml"});
    }
    // A caller that reads the list itself decides; its verdict alone counts.
    for (const bool verdict : {false, true}) {
        WriteFile(contents, "old");
        CHttpForm form(server.Base(), 80);
        QByteArray seen;
        const auto accept = [&](const QByteArray& reply) {
            seen = reply;
            return verdict;
        };
        EXPECT_EQ(form.GetXml("/xml?code=512", contents, accept), verdict ? 1 : 0);
        EXPECT_TRUE(seen.contains("<resultCode>512</resultCode>"));
        EXPECT_EQ(ReadFile(contents), verdict ? seen : QByteArray("old"));
    }
    // The caller reads a failing code from the reply.
    CHttpForm form(server.Base(), 80);
    // A failing code is a 0 with the reply kept and no error text: the failure is read from the
    // reply, not reported by the transport.
    EXPECT_EQ(form.GetXml("/xml?code=512", contents), 0);
    EXPECT_TRUE(form.GetResponse().contains("<resultCode>512</resultCode>"));
    EXPECT_TRUE(form.GetErrorText().isEmpty());
}

namespace {

// The permission bits of the file, or 0 when stat fails.
unsigned FileMode(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777u : 0u;
}

// Logs each sink call as "what(key)" or "what(key,arg)". An empty argument drops the comma, so the
// call with no key shows as "endSelected()".
class RecordingSink : public lks::net::CDownloadSink {
public:
    void SetDownloadError(const QString& k, const QString& t) override { Add("error", k, t); }
    void SetRowStatus(const QString& k, const QString& t) override { Add("row", k, t); }
    void MarkNotDownloaded(const QString& k) override { Add("notDownloaded", k); }
    void AdvanceWaitingStep(const QString& k) override { Add("step", k); }
    void SetDownloadComplete(const QString& k) override { Add("complete", k); }
    // The date is kept aside and checked for 14 characters, but left out of the log since it
    // differs on each run.
    void SetDownloadDates(const QString& k, const QString& d) override
    {
        date = d;
        Add("dates", k);
    }
    void EndWaitingDisplay(const QString& k) override { Add("endWaiting", k); }
    void EndSelectedTileWaiting() override { Add("endSelected", {}); }

    QStringList calls;
    QString date;

private:
    void Add(const QString& what, const QString& key, const QString& arg = {})
    {
        calls << (arg.isEmpty() ? what + "(" + key + ")" : what + "(" + key + "," + arg + ")");
    }
};

}  // namespace

// Only the 20-byte header "<RESULT>000</RESULT>" followed by the book counts. Any other code
// fails, and for "550" the error text is the header itself. A 404 gets a shorter failure sequence.
// Only a success replaces the old file, with mode 0600, and no ".part" file is left either way.
TEST_F(HttpTest, DownloadBookWritesOnlyAWholeCheckedBook)
{
    QTemporaryDir dir;
    const QString book = dir.filePath("7_9.epub");
    const QStringList failed = {"error(7_9,다운로드 요청 실패)",
                                "row(7_9,실패)",
                                "notDownloaded(7_9)",
                                "endWaiting(7_9)",
                                "endSelected()",
                                "endWaiting(7_9)"};
    struct Case {
        const char* path;
        int result;
        QStringList calls;
    } cases[] = {
        {"/book?kind=550",
         0,
         {"error(7_9,<RESULT>550</RESULT>)", "row(7_9,실패)", "notDownloaded(7_9)",
          "endWaiting(7_9)", "endSelected()", "endWaiting(7_9)"}},
        {"/book?kind=none", 0, failed},
        {"/book?kind=0", 0, failed},  // "<RESULT>0</RESULT>": not a 20-byte header
        {"/book?kind=00a", 0, failed},
        {"/book?kind=cut", -1, QStringList{"step(7_9)"} + failed},        // dropped mid-body
        {"/book?kind=headerOnly", 0, QStringList{"step(7_9)"} + failed},  // header, no book
        {"/book?kind=404",
         0,
         {"error(7_9,다운로드 요청 실패)", "row(7_9,실패)", "endWaiting(7_9)"}},
        {"/book?kind=000",
         1,
         {"step(7_9)", "complete(7_9)", "dates(7_9)", "row(7_9,완료)", "endSelected()",
          "endWaiting(7_9)"}},
    };
    for (const Case& c : cases) {
        WriteFile(book, "previous good copy");
        RecordingSink sink;
        CHttpForm form(server.Base(), 80);
        const int r = form.DownloadBook(c.path, book, "7_9", sink);
        EXPECT_EQ(r, c.result) << c.path;
        EXPECT_EQ(sink.calls, c.calls) << c.path;
        if (c.result > 0) {
            EXPECT_EQ(ReadFile(book), BookPayload());
            EXPECT_EQ(FileMode(book), 0600u);
            EXPECT_EQ(sink.date.size(), 14);
        } else {
            EXPECT_EQ(ReadFile(book), "previous good copy") << c.path;
            EXPECT_FALSE(form.GetErrorText().isEmpty()) << c.path;
        }
        EXPECT_FALSE(QFile::exists(book + ".part")) << c.path;
    }
}

// The transport cannot tell a body that ended early without a length, or one whose length
// header was smaller than the book, from a whole one: the sink's whole-book check can, and a
// book that fails it never replaces the good copy.
TEST_F(HttpTest, DownloadBookAsksTheSinkWhetherTheBookIsWhole)
{
    // Checks the part file handed to it with IsWholeBookFile as an epub, and records its content
    // to show the check was made.
    class CheckingSink : public RecordingSink {
    public:
        bool IsWholeBook(const QString&, const QString& part) override
        {
            checked = ReadFile(part);
            return lks::store::IsWholeBookFile(part, "epub");
        }
        QByteArray checked;
    };
    // A zip with one entry and its central directory.
    auto le = [](quint32 v, int n) {
        QByteArray out;
        for (int i = 0; i < n; ++i) out += char((v >> (8 * i)) & 0xFF);
        return out;
    };
    // A 4-byte local header signature, 26 zero bytes and 3000 bytes of data: the central directory
    // starts at 3030.
    QByteArray zip = QByteArray("PK\x03\x04", 4) + QByteArray(26, '\0') + QByteArray(3000, 'z');
    const quint32 cd = quint32(zip.size());
    // The central entry is 4 + 42 = 46 bytes, the directory size given in the end record. That
    // record also gives zero disk numbers, one entry on this disk and in all, offset 3030, and no
    // comment.
    zip += QByteArray("PK\x01\x02", 4) + QByteArray(42, '\0') + QByteArray("PK\x05\x06", 4) +
           le(0, 4) + le(1, 2) + le(1, 2) + le(46, 4) + le(cd, 4) + le(0, 2);
    const QByteArray header = "<RESULT>000</RESULT>";
    struct Case {
        const char* name;
        QList<QByteArray> reply;
        int result;
        QByteArray stored;
    } cases[] = {
        {"whole, without a length",
         {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + header + zip},
         1,
         zip},
        {"cut short, without a length",
         {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + header + zip.left(2000)},
         0,
         "previous good copy"},
        {"a length smaller than the book",
         {"HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(header.size() + 2000) +
          "\r\n\r\n" + header + zip},
         0,
         "previous good copy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString book = dir.filePath("7_9.lkb");
        WriteFile(book, "previous good copy");
        RawReplyServer raw(c.reply);
        CheckingSink sink;
        // DownloadBook is given a full address on the raw server; the form's base is that server
        // too.
        CHttpForm form(QStringLiteral("http://127.0.0.1:%1/").arg(raw.Port()), 0);
        EXPECT_EQ(form.DownloadBook(QStringLiteral("http://127.0.0.1:%1/book").arg(raw.Port()),
                                    book, "7_9", sink),
                  c.result);
        EXPECT_FALSE(sink.checked.isEmpty());
        EXPECT_EQ(ReadFile(book), c.stored);
        EXPECT_FALSE(QFile::exists(book + ".part"));
        if (c.result <= 0) {
            EXPECT_TRUE(sink.calls.contains("row(7_9,실패)")) << sink.calls.join('|').toStdString();
        }
    }
}

// A reply text gets a total deadline of four gap time-outs, never less than a minute; a file
// gets a lowest speed instead, however long its gap time-out.
TEST_F(HttpTest, TheFormBoundsTextsByADeadlineAndFilesByALowestSpeed)
{
    // A text's deadline is four times the gap time-out but at least 60000 ms: 5000 and 15000 both
    // give 60000, 15001 gives 60004, and 30000 gives 120000. A file has no deadline, only 60 KiB
    // per 60 s window.
    struct Case {
        int timeoutMs;
        bool file;
        int deadlineMs;
        qint64 lowSpeedBytes;
        int windowMs;
    } cases[] = {
        {5000, false, 60000, 0, 0},        {15000, false, 60000, 0, 0},
        {15001, false, 60004, 0, 0},       {30000, false, 120000, 0, 0},
        {5000, true, 0, 60 * 1024, 60000}, {300000, true, 0, 60 * 1024, 60000},
    };
    CHttpForm form(server.Base(), 80);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.timeoutMs << (c.file ? " file" : " text"));
        WebRequest req;
        form.Prepare(req, c.timeoutMs, c.file);
        EXPECT_EQ(req.m_nTimeout, c.timeoutMs);
        EXPECT_EQ(req.m_nDeadlineMs, c.deadlineMs);
        EXPECT_EQ(req.m_nLowSpeedBytes, c.lowSpeedBytes);
        EXPECT_EQ(req.m_nLowSpeedWindowMs, c.windowMs);
    }
}

// A server that keeps every gap short but drips its reply, body or headers, ends each call of
// the form as a time-out; a good copy on disk stays. The limits are scaled down to a second.
TEST_F(HttpTest, EveryCallOfTheFormEndsWhenItsReplyDrips)
{
    // A 500 ms gap is twice the drip's 250 ms, so no gap alone times out. A text's deadline is
    // max(4 × 500, 1500) = 2000 ms, and files need 100 bytes per 500 ms.
    lks::net::SFormLimits limits;
    limits.nTimeoutMs = limits.nXmlTimeoutMs = limits.nBookTimeoutMs = 500;  // twice a drip's gap
    limits.nMinTextDeadlineMs = 1500;  // four gaps are more: a text has 2 s
    limits.nLowSpeedBytes = 100;       // in half a second: the drips bring 2 and 40 bytes
    limits.nLowSpeedWindowMs = 500;
    // One part every 250 ms: a byte of the body, or a header line.
    QList<QByteArray> bodyDrip{"HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n"};
    QList<QByteArray> headerDrip{"HTTP/1.1 200 OK\r\n"};
    for (int i = 0; i < 40; ++i) {
        bodyDrip << "x";
        headerDrip << "X-Drip: 0123456789\r\n";
    }
    // Each header line is 20 bytes, so the header drip brings 40 bytes per half second and the
    // body drip 2. The reply would end with a 20-byte book header if it ever finished.
    headerDrip << "Content-Length: 20\r\n\r\n<RESULT>000</RESULT>";

    enum class Call { Text, File, PurchaseList, Book, Post, PostToFile };
    const struct {
        const char* name;
        Call call;
    } calls[] = {
        {"text", Call::Text}, {"file", Call::File}, {"purchase list", Call::PurchaseList},
        {"book", Call::Book}, {"post", Call::Post}, {"post into a file", Call::PostToFile}};
    QTemporaryDir dir;
    const QString file = dir.filePath("7_9.epub");
    // Each of the six calls runs against both drips. A full drip lasts 40 × 250 ms = 10 s, so each
    // call must end on a limit well before that.
    for (const bool dripHeaders : {false, true}) {
        for (const auto& c : calls) {
            SCOPED_TRACE(testing::Message() << c.name << (dripHeaders ? ", headers" : ", body"));
            RawReplyServer raw(dripHeaders ? headerDrip : bodyDrip, 250);
            const QString url = QStringLiteral("http://127.0.0.1:%1/drip").arg(raw.Port());
            WriteFile(file, "previous good copy");
            CHttpForm form(url, 80);
            form.SetLimits(limits);
            form.SetVariable("key", "7_9");
            RecordingSink sink;
            int r = 0;
            switch (c.call) {
                case Call::Text:
                    r = form.Get(url);
                    break;
                case Call::File:
                    r = form.GetToFile(url, file);
                    break;
                case Call::PurchaseList:
                    r = form.GetXml(url, file);
                    break;
                case Call::Book:
                    r = form.DownloadBook(url, file, "7_9", sink);
                    break;
                case Call::Post:
                    r = form.Post();
                    break;
                case Call::PostToFile:
                    form.SetVariable("?CONTENT_FILE?", file);
                    r = form.Post();
                    break;
            }
            EXPECT_LE(r, 0);
            EXPECT_TRUE(form.GetErrorText().contains("timed out"))
                << form.GetErrorText().toStdString();
            // The calls that replace a file on success, the list and the book, leave the earlier
            // copy untouched.
            if (c.call == Call::PurchaseList || c.call == Call::Book) {
                EXPECT_EQ(ReadFile(file), "previous good copy");
            }
        }
    }
}

// A reader that holds the transfer back (busy writing, or paused) for longer than the low-speed
// window and the gap time-out makes the peer wait, which is no slowness of the peer: the
// transfer pauses while more than it may keep waits, and the download goes on.
TEST_F(HttpTest, AFileHeldBackLongerThanTheLowSpeedWindowIsNotTooSlow)
{
    // Building the 24 MiB body up front keeps that time out of the transfer.
    LargeBody();  // made before the clock runs
    lks::net::SFormLimits limits;
    limits.nTimeoutMs = 1000;
    limits.nLowSpeedBytes = 64 * 1024;
    limits.nLowSpeedWindowMs = 1000;
    QTemporaryDir dir;
    const QString book = dir.filePath("7_9.epub");
    CHttpForm form(server.Base(), 80);
    form.SetLimits(limits);
    int held = 0;
    // The progress callback sleeps 1.5 s on each of its first three calls, longer than both the
    // 1000 ms gap time-out and the low-speed window, and returns 1 to go on. The user pointer
    // counts the calls in "held".
    form.SetCallbacks(
        [](void* user, qint64, qint64) {
            int& n = *static_cast<int*>(user);
            if (n++ < 3)
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            return 1;
        },
        nullptr, &held);
    EXPECT_EQ(form.GetToFile("/large", book), 1) << form.GetErrorText().toStdString();
    EXPECT_GE(held, 3);
    EXPECT_TRUE(ReadFile(book) == LargeBody());
}

// The first download succeeds with mode 0600. A transfer cut mid-body then leaves neither the
// cover nor its ".part" file. A folder that does not exist gives -6.
TEST_F(HttpTest, GetToFileKeepsNoPartialFile)
{
    QTemporaryDir dir;
    const QString cover = dir.filePath("1_2.jpg");
    CHttpForm form(server.Base(), 80);
    ASSERT_EQ(form.GetToFile("/ten", cover), 1);
    EXPECT_EQ(ReadFile(cover), "0123456789");
    EXPECT_EQ(FileMode(cover), 0600u);  // the owner's alone, like every other file
    EXPECT_EQ(form.GetToFile("/book?kind=cut", cover), -1);
    EXPECT_FALSE(QFile::exists(cover));
    EXPECT_FALSE(QFile::exists(cover + ".part"));
    EXPECT_EQ(form.GetToFile("/ten", dir.filePath("no/such/folder/x.jpg")), -1);
    EXPECT_EQ(form.GetErrorCode(), -6);

    // A body over the cap never reaches the disk, announced or not.
    EXPECT_EQ(form.GetToFile("/ten", dir.filePath("capped.jpg"), 10), 1);
    for (const char* path : {"/ten", "/endless"}) {
        EXPECT_EQ(form.GetToFile(path, dir.filePath("capped.jpg"), 9), -1) << path;
        EXPECT_EQ(form.GetErrorCode(), -13) << path;
        EXPECT_FALSE(QFile::exists(dir.filePath("capped.jpg"))) << path;
        EXPECT_FALSE(QFile::exists(dir.filePath("capped.jpg.part"))) << path;
    }

    // A progress callback that answers 0 cancels; the status callback hears each step.
    QStringList statuses;
    // A progress callback returning 0 cancels with -5. The statuses show a request line per call,
    // ending in the cancel text for the first and "Completed." for the second.
    form.SetCallbacks(
        [](void*, qint64, qint64) { return 0; },
        [](void* user, const QString& text) { static_cast<QStringList*>(user)->append(text); },
        &statuses);
    EXPECT_EQ(form.GetToFile("/ten", cover), -1);
    EXPECT_EQ(form.GetErrorCode(), -5);
    EXPECT_EQ(form.GetErrorText(), "ERROR: HTTP Request Canceled");
    EXPECT_FALSE(QFile::exists(cover));
    form.SetCallbacks(
        nullptr,
        [](void* user, const QString& text) { static_cast<QStringList*>(user)->append(text); },
        &statuses);
    EXPECT_EQ(form.Get("/ten"), 1);
    EXPECT_EQ(statuses, (QStringList{"Sending Request (GET)...", "ERROR: HTTP Request Canceled",
                                     "Sending Request (GET)...", "Completed."}));
}

// The probe address comes from the environment first, then the registry value, then the default.
// CheckInternetConnection is non-zero when the address answers and 0 when its port is closed.
TEST_F(HttpTest, ProbeConnectsToTheConfiguredAddress)
{
    // The registry value is used when the environment names none; the environment wins.
    unsetenv("LARKSPIRE_PROBE_URL");
    EXPECT_EQ(lks::net::ProbeUrl(), QString::fromLatin1(lks::net::kDefaultProbeUrl));
    ASSERT_TRUE(
        lks::platform::RegSetString(lks::platform::kProductKey, "ProbeUrl", server.Base() + "/"));
    EXPECT_EQ(lks::net::ProbeUrl(), server.Base() + "/");
    EXPECT_NE(lks::net::CheckInternetConnection(), 0);

    const QString closed = QStringLiteral("http://127.0.0.1:%1/").arg(nettest::UnusedPort());
    setenv("LARKSPIRE_PROBE_URL", closed.toUtf8().constData(), 1);
    EXPECT_EQ(lks::net::ProbeUrl(), closed);
    EXPECT_EQ(lks::net::CheckInternetConnection(), 0);
    unsetenv("LARKSPIRE_PROBE_URL");
}

// Eight threads each run ten forms with a cookie of their own. All 80 get that cookie back, and
// the shared store ends up holding each thread's last value, "t…=9".
TEST_F(HttpTest, FormsOnManyThreadsShareOnlyTheLockedCookieStore)
{
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                CHttpForm form(server.Base(), 80);
                form.SetVariable("Cookie:", QStringLiteral("t%1=%2").arg(t).arg(i));
                form.SetVariable("n", QString::number(i));
                if (form.Get("/cookie") == 1 &&
                    form.GetResponse().contains(QStringLiteral("t%1=%2").arg(t).arg(i).toLatin1()))
                    ++good;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(good, 80);
    const QString stored = lks::net::CookieStore::Get(server.Base() + "/");
    for (int t = 0; t < 8; ++t)
        EXPECT_TRUE(stored.contains(QStringLiteral("t%1=9").arg(t))) << qPrintable(stored);
}
