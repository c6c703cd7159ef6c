/*
 * Test helpers that talk to the store simulator on the loopback address. Get and PostForm send
 * requests through httplib and ToReply turns each result into an SReply. GetUrl splits a loopback
 * URL into port and target before calling Get, and RawGet writes a request by hand on a plain
 * socket. Iface builds interface paths, and SignIn combines Iface, Get and ResultCode into one
 * sign-in call. FormEncode and UrlEncode produce query values in the clients' encodings, and
 * StartSim starts an in-process simulator.
 */
#include "SimTestUtil.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace simtest {

namespace {

// A failed result, such as a refused connection or a timeout, leaves status 0 and an empty body,
// so callers can tell it from any HTTP status.
SReply ToReply(const httplib::Result& result)
{
    SReply reply;
    if (!result)
        return reply;
    reply.status = result->status;
    reply.body = QByteArray::fromStdString(result->body);
    reply.contentType = QString::fromStdString(result->get_header_value("Content-Type"));
    return reply;
}

}  // namespace

// One timeoutMs bounds both the connect and each read, 10 s by default.
SReply Get(int port, const QByteArray& target, int timeoutMs)
{
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(std::chrono::milliseconds(timeoutMs));
    client.set_read_timeout(std::chrono::milliseconds(timeoutMs));
    return ToReply(client.Get(target.toStdString(), {{"User-Agent", "simtest"}}));
}

// Only the read is bounded here, at 10 s; the connect keeps httplib's own timeout.
SReply PostForm(int port, const QByteArray& path, const QByteArray& body)
{
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(std::chrono::seconds(10));
    return ToReply(client.Post(path.toStdString(), {{"User-Agent", "simtest"}}, body.toStdString(),
                               "application/x-www-form-urlencoded"));
}

SReply GetUrl(const QString& url)
{
    const QString prefix = "http://127.0.0.1:";
    if (!url.startsWith(prefix))
        return {};
    const QString rest = url.mid(prefix.size());
    const int slash = rest.indexOf('/');
    return Get(rest.left(slash).toInt(), rest.mid(slash).toLatin1());
}

// The target goes out byte for byte with no client-side processing. Because of "Connection: close"
// the server ends the reply by closing, and recv then returns 0. The 20 s receive timeout ends a
// stalled read.
QByteArray RawGet(int port, const QByteArray& target)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(quint16(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval tv{20, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    QByteArray out;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
        const QByteArray request = "GET " + target +
                                   " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                   "Connection: close\r\n\r\n";
        // MSG_NOSIGNAL keeps a peer that has already closed from raising SIGPIPE in the test
        // process.
        if (::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) > 0) {
            char buffer[4096];
            ssize_t n;
            while ((n = ::recv(fd, buffer, sizeof(buffer), 0)) > 0) out.append(buffer, int(n));
        }
    }
    ::close(fd);
    return out;
}

// Returns -1 when the root is not ebook-response, or when result or resultCode is absent.
int ResultCode(lks::text::CXmlDoc& doc)
{
    pugi::xml_node root = doc.Root();
    if (!root || std::string(root.name()) != "ebook-response")
        return -1;
    pugi::xml_node result = root.child("result");
    pugi::xml_node code = result ? result.child("resultCode") : pugi::xml_node();
    return code ? doc.Text(code).toInt() : -1;
}

// The u < 128 check keeps bytes above ASCII encoded even where isalnum accepts them. A space
// becomes "%20".
QByteArray FormEncode(const QByteArray& bytes)
{
    QByteArray out;
    for (char c : bytes) {
        const uchar u = uchar(c);
        if (std::isalnum(u) && u < 128)
            out += c;
        else if (c == '*' || c == '-' || c == '.' || c == '_')
            out += c;
        else
            out += '%' + QByteArray::number(u, 16).rightJustified(2, '0').toUpper();
    }
    return out;
}

// A byte stays as it is only if it lies in 33..122 and is not listed in reserved. A space (32)
// becomes %20, '{' (123) becomes %7B and '+' becomes %2B.
QByteArray UrlEncode(const QByteArray& bytes)
{
    static const QByteArray reserved = "\"<>%\\^[]`+$,@:;/!#?=&";
    QByteArray out;
    for (char c : bytes) {
        const uchar u = uchar(c);
        if (u < 33 || u > 122 || reserved.contains(c))
            out += '%' + QByteArray::number(u, 16).rightJustified(2, '0').toUpper();
        else
            out += c;
    }
    return out;
}

// EXPECT rather than ASSERT lets the test continue, and the simulator is returned whether or not
// Start succeeded.
std::unique_ptr<lks::storesim::CStoreSim> StartSim(const QString& stateDir)
{
    auto sim = std::make_unique<lks::storesim::CStoreSim>();
    lks::storesim::SSimOptions options;
    options.stateDir = stateDir;
    QString error;
    EXPECT_TRUE(sim->Start(options, &error)) << error.toStdString();
    return sim;
}

// Iface("0002", "&x=1") gives "/ebook/PCViewerInterface.do?_method=PV0002&site=LKS&x=1".
QByteArray Iface(const char* digits, const QByteArray& suffix, const QByteArray& site)
{
    return "/ebook/PCViewerInterface.do?_method=PV" + QByteArray(digits) + "&site=" + site + suffix;
}

int SignIn(int port, const QByteArray& id, const QByteArray& pwd, const QByteArray& puid,
           const QByteArray& site)
{
    // id, pwd and puid go into the query unencoded, so callers pass them already encoded.
    const SReply reply = Get(
        port,
        Iface("0002", "&puid=" + puid + "&memberId=" + id + "&pwd=" + pwd + "&nickNm=PC", site));
    lks::text::CXmlDoc doc;
    // Returns -1 for any non-200 status or a body that does not parse as XML.
    if (reply.status != 200 || !doc.Parse(reply.body))
        return -1;
    return ResultCode(doc);
}

}  // namespace simtest
