/*
 * Runs one HTTP(S) exchange at a time on libcurl's multi interface, driven from the calling
 * thread. Connect creates the multi handle and OpenRequest creates and configures the easy handle.
 * Header and cookie calls only collect lines in m_headerLines until Start turns them into a curl
 * list and adds the handle. Each blocking call (SendRequest, Write, EndRequest, Read) runs Pump
 * with its own stop condition. The static callbacks fill m_in or drain m_out, pause the transfer
 * when one side falls behind, and stamp the activity times that the idle, deadline and low-speed
 * checks read. CloseFile resets the per-exchange state so the same object can open another
 * request.
 */
#include "common/net/WebRequest.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>

#include "common/net/CookieStore.h"
#include "common/text/Cp949.h"

namespace lks::net {

namespace {

// Uses a steady clock, so changes to the wall clock never shorten or stretch a time-out.
qint64 NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// call_once runs the global init once per process, even when several threads construct their first
// requests at the same time.
void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// How much of a streamed body may wait in memory before Write blocks on the network.
constexpr qsizetype kMaxPendingUpload = 256 * 1024;
// How much received data may wait for Read before the transfer pauses (a book never sits in
// memory whole).
constexpr qsizetype kMaxPendingDownload = 2 * 1024 * 1024;
// The longest wait in curl_multi_poll per loop; it also bounds how late a stop flag or a time
// limit is noticed.
constexpr int kPollMs = 100;

bool HasLineBreak(const QString& s)
{
    return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n'));
}

// For example, "Content-Type: text/xml" gives "content-type"; a line with no colon gives the whole
// line, trimmed and lower-cased.
QByteArray HeaderKey(const QByteArray& line)
{
    const int colon = line.indexOf(':');
    return (colon < 0 ? line : line.left(colon)).trimmed().toLower();
}

}  // namespace

WebRequest::WebRequest()
{
    GlobalInit();
}

WebRequest::~WebRequest()
{
    Close();
}

// Host and port are stored before Close, and Close does not clear them, so OpenRequest can build
// its URL from them. Any earlier session is closed before the new one is made.
int WebRequest::Connect(const QString& strHost, int nPort)
{
    m_strHost = strHost;
    m_nPort = nPort;
    Close();
    m_hMulti = curl_multi_init();
    if (!m_hMulti) {
        SetError(CURLE_FAILED_INIT, QStringLiteral("Cannot create the network session"));
        return -1;
    }
    m_bConnected = true;
    return 1;
}

// Returns 0 without a connected session, -1 when libcurl cannot make a handle, and 1 otherwise.
// Any earlier exchange on the session is closed first.
int WebRequest::OpenRequest(const QString& strPath, bool bPost, bool bSecure)
{
    m_strPath = strPath;
    m_bSecure = bSecure;
    if (!m_hMulti || !m_bConnected)
        return 0;
    CloseFile();
    m_hCurl = curl_easy_init();
    if (!m_hCurl) {
        SetError(CURLE_FAILED_INIT, QStringLiteral("Cannot create the request"));
        return -1;
    }
    m_bPost = bPost;

    QByteArray url = bSecure ? "https://" : "http://";
    url += m_strHost.toUtf8();
    url += ':' + QByteArray::number(m_nPort);
    url += lks::text::ToCp949(strPath);

    CURL* h = m_hCurl;
    // libcurl writes its failure text into m_szCurlError, and Pump prefers that text over the
    // generic message for the code.
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, m_szCurlError);
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_USERAGENT, m_strAgent.toUtf8().constData());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max(1, m_nTimeout)));
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect never leaves https for plain http.
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, bSecure ? "https" : "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kCurlBufferSize);
    // Both callbacks receive this object as their last argument, and the static functions cast it
    // back.
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &WebRequest::OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &WebRequest::OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    if (bPost)
        curl_easy_setopt(h, CURLOPT_POST, 1L);
    else
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    return 1;
}

// Refused with 0 once the request has started, for a blank name, or when either part holds CR or
// LF, which would split the line into another header. With bReplace false, an existing line of the
// same key is kept and 0 is returned; with true, every earlier line of that key is dropped.
// Success returns the length of the stored line.
int WebRequest::AddRequestHeader(const QString& strName, const QString& strValue, bool bReplace)
{
    if (!m_hCurl || m_bStarted)
        return 0;
    if (HasLineBreak(strName) || HasLineBreak(strValue) || strName.trimmed().isEmpty())
        return 0;
    const QByteArray line = lks::text::ToCp949(strName + QLatin1Char(' ') + strValue);
    const QByteArray key = HeaderKey(line);
    for (qsizetype i = 0; i < m_headerLines.size(); ++i) {
        if (HeaderKey(m_headerLines[i]) != key)
            continue;
        if (!bReplace)
            return 0;
        // The decrement keeps the index on the element that moved into the removed slot.
        m_headerLines.removeAt(i);
        --i;
    }
    m_headerLines.append(line);
    return static_cast<int>(line.size());
}

// Path attributes and pairs holding line breaks are dropped, and the rest are joined with "; ".
// Returns 0 when nothing is left, before OpenRequest, or after Start.
int WebRequest::SetCookie(const QString& strUrl, const QString& strName, const QString& strData)
{
    if (!m_hCurl || m_bStarted)
        return 0;
    QString data = strData;
    // With a name given, strData is its value: name "sid" and data "x" give "sid=x".
    if (!strName.isEmpty())
        data = strName + QLatin1Char('=') + strData;
    QByteArray cookie;
    for (const auto& pair : CookieStore::SplitPairs(data)) {
        if (pair.first.compare(QLatin1String("path"), Qt::CaseInsensitive) == 0)
            continue;
        if (HasLineBreak(pair.first) || HasLineBreak(pair.second))
            continue;
        if (!cookie.isEmpty())
            cookie += "; ";
        cookie += lks::text::ToCp949(pair.first) + '=' + lks::text::ToCp949(pair.second);
    }
    if (cookie.isEmpty())
        return 0;
    // A "Cookie" header of our own: libcurl drops it when a redirect leads to another host or
    // port, so the cookie reaches only its own base address.
    const QByteArray line = "Cookie: " + cookie;
    // Only one Cookie line is kept, so a later call replaces the earlier one.
    m_headerLines.erase(
        std::remove_if(m_headerLines.begin(), m_headerLines.end(),
                       [](const QByteArray& l) { return HeaderKey(l) == "cookie"; }),
        m_headerLines.end());
    m_headerLines.append(line);
    return 1;
}

// Once started, further calls return true at once. The timers and the low-speed baseline are set
// here, so time spent before Start never counts against any limit.
bool WebRequest::Start()
{
    if (m_bStarted)
        return true;
    // The list is rebuilt from scratch on each attempt, so a retry after a failed add does not
    // duplicate lines.
    curl_slist_free_all(m_pHeaders);
    m_pHeaders = nullptr;
    for (const QByteArray& line : m_headerLines)
        m_pHeaders = curl_slist_append(m_pHeaders, line.constData());
    // A streamed POST would otherwise wait for "100 Continue" from servers that never send it.
    m_pHeaders = curl_slist_append(m_pHeaders, "Expect:");
    // libcurl reads this list during the transfer, so it stays alive until CloseFile, which frees
    // it only after the handle is removed.
    curl_easy_setopt(m_hCurl, CURLOPT_HTTPHEADER, m_pHeaders);
    curl_easy_setopt(m_hCurl, CURLOPT_NOPROGRESS, 1L);
    if (curl_multi_add_handle(m_hMulti, m_hCurl) != CURLM_OK) {
        SetError(CURLE_FAILED_INIT, QStringLiteral("Cannot start the request"));
        return false;
    }
    m_bStarted = true;
    m_nLastActivityMs = NowMs();
    m_nStartMs = m_nLastActivityMs;
    m_nWindowStartMs = m_nLastActivityMs;
    m_nWindowBytes = m_nMovedBytes;
    return true;
}

// kSendTimeoutMs applies while the request body is still going out, otherwise m_nTimeout (at least
// 1 ms). A streamed body counts as sending until EndRequest has been called and every declared
// byte is uploaded. A fixed body asks libcurl how much has gone out, and only before the reply
// headers.
qint64 WebRequest::IdleLimitMs() const
{
    bool sending = false;
    if (m_bStreaming) {
        sending = !m_bOutEnd || m_nUploaded < m_nUploadTotal;
    } else if (m_nUploadTotal > 0 && !m_bHeadersDone) {
        // Once the whole body is out, waiting for the reply is receiving.
        curl_off_t sent = 0;
        curl_easy_getinfo(m_hCurl, CURLINFO_SIZE_UPLOAD_T, &sent);
        sending = sent < m_nUploadTotal;
    }
    return sending ? kSendTimeoutMs : std::max(1, m_nTimeout);
}

// The overall deadline is checked first, then the low-speed window. For example, with 1000 bytes
// per 5000 ms, a window that ends with 600 moved bytes fails with "less than 1000 bytes in 5000
// ms". A window that passes restarts from the current time and byte count.
bool WebRequest::TimeLimitPassed()
{
    const qint64 now = NowMs();
    QString text;
    if (m_nDeadlineMs > 0 && now - m_nStartMs > m_nDeadlineMs) {
        text = QStringLiteral("Operation timed out: no complete reply within %1 ms")
                   .arg(m_nDeadlineMs);
    } else if (m_nLowSpeedBytes > 0 && m_nLowSpeedWindowMs > 0) {
        // From the start on, reply headers included: a peer that drips its headers is as slow
        // as one that drips its body. A transfer paused because the reader has not taken its
        // bytes yet is not slow.
        if (m_bRecvPaused) {
            // While the transfer is paused for the reader, the window keeps restarting, so time
            // spent waiting on Read is never judged.
            m_nWindowStartMs = now;
            m_nWindowBytes = m_nMovedBytes;
        } else if (now - m_nWindowStartMs >= m_nLowSpeedWindowMs) {
            if (m_nMovedBytes - m_nWindowBytes < m_nLowSpeedBytes)
                text = QStringLiteral("Operation timed out: less than %1 bytes in %2 ms")
                           .arg(m_nLowSpeedBytes)
                           .arg(m_nLowSpeedWindowMs);
            m_nWindowStartMs = now;
            m_nWindowBytes = m_nMovedBytes;
        }
    }
    if (text.isEmpty())
        return false;
    // Marks the transfer done with a time-out result, so Failed() and later Pump calls see it.
    m_bDone = true;
    m_result = CURLE_OPERATION_TIMEDOUT;
    SetError(CURLE_OPERATION_TIMEDOUT, text);
    return true;
}

// True only after the transfer has ended with an error. A transfer still running, or one left
// early because done() held, does not count as failed.
bool WebRequest::Failed()
{
    return m_bDone && m_result != CURLE_OK;
}

// Each pass lets libcurl work and collects this handle's completion. It then tests done(), the
// stop flags, the time limits and the idle gap, and finally waits up to kPollMs for socket
// activity. A true result with m_bDone still false means done() held while the transfer is
// running; a later call continues it.
template <typename Done>
bool WebRequest::Pump(Done done)
{
    while (!m_bDone) {
        int running = 0;
        const CURLMcode mc = curl_multi_perform(m_hMulti, &running);
        if (mc != CURLM_OK) {
            m_bDone = true;
            m_result = CURLE_FAILED_INIT;
            SetError(CURLE_FAILED_INIT, QString::fromUtf8(curl_multi_strerror(mc)));
            return false;
        }
        int left = 0;
        // Every queued message is drained, but only the one for this easy handle ends the loop.
        while (CURLMsg* msg = curl_multi_info_read(m_hMulti, &left)) {
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == m_hCurl) {
                m_bDone = true;
                m_result = msg->data.result;
            }
        }
        if (m_bDone)
            break;
        // done() is tested only after the completion check, so a transfer that finished in this
        // pass goes through the result handling below instead.
        if (done())
            return true;

        if ((m_pStop && m_pStop->load()) || (m_pCancel && m_pCancel->load())) {
            m_bDone = true;
            m_result = CURLE_ABORTED_BY_CALLBACK;
            SetError(CURLE_ABORTED_BY_CALLBACK, QStringLiteral("Operation cancelled"));
            return false;
        }
        if (TimeLimitPassed())
            return false;
        // The idle gap is not checked until libcurl reports a pretransfer time. The idle clock
        // then restarts, so connect time is never charged to the gap limit.
        if (!m_bPeerConnected) {
            // Until the connection stands, the connect time-out of the handle applies.
            curl_off_t t = 0;
            curl_easy_getinfo(m_hCurl, CURLINFO_PRETRANSFER_TIME_T, &t);
            if (t > 0) {
                m_bPeerConnected = true;
                m_nLastActivityMs = NowMs();
            }
        } else if (NowMs() - m_nLastActivityMs > IdleLimitMs()) {
            m_bDone = true;
            m_result = CURLE_OPERATION_TIMEDOUT;
            SetError(CURLE_OPERATION_TIMEDOUT,
                     QStringLiteral("Operation timed out: no data for %1 ms").arg(IdleLimitMs()));
            return false;
        }
        curl_multi_poll(m_hMulti, nullptr, 0, kPollMs, nullptr);
    }
    // An error already set (time-out, cancel, multi failure) is kept. Otherwise libcurl's buffer
    // text, or failing that the generic message for the code, is recorded.
    if (m_result != CURLE_OK) {
        if (m_nErrorCode == 0) {
            const QString text = m_szCurlError[0] ? QString::fromUtf8(m_szCurlError)
                                                  : QString::fromUtf8(curl_easy_strerror(m_result));
            SetError(static_cast<int>(m_result), text);
        }
        return false;
    }
    // For a reply that ended without HeaderLine seeing its closing blank line, the code libcurl
    // recorded is used.
    if (!m_bHeadersDone && m_nStatusCode < 0) {
        long code = 0;
        curl_easy_getinfo(m_hCurl, CURLINFO_RESPONSE_CODE, &code);
        m_nStatusCode = static_cast<int>(code);
    }
    m_bHeadersDone = true;
    return true;
}

// Sends a complete body and blocks until the reply headers are in. Returns 1 or 0 from
// QueryStatus, or -1 when no headers arrived. Lines of headers are split on '\n' and trimmed, so a
// CRLF separator leaves no CR. Each line replaces any earlier line of the same key.
int WebRequest::SendRequest(const QByteArray& headers, const QByteArray& body)
{
    if (!m_hCurl)
        return 0;
    ApplyCookie();
    for (const QByteArray& raw : headers.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.contains('\r'))
            continue;
        const QByteArray key = HeaderKey(line);
        m_headerLines.erase(
            std::remove_if(m_headerLines.begin(), m_headerLines.end(),
                           [&](const QByteArray& l) { return HeaderKey(l) == key; }),
            m_headerLines.end());
        m_headerLines.append(line);
    }
    // The size is set before COPYPOSTFIELDS so that libcurl copies exactly body.size() bytes. The
    // caller's array therefore need not outlive the call. A GET ignores the body.
    if (m_bPost) {
        curl_easy_setopt(m_hCurl, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(m_hCurl, CURLOPT_COPYPOSTFIELDS, body.constData());
        m_nUploadTotal = body.size();
    }
    if (!Start())
        return -1;
    // A reply whose headers arrived counts even when its body then fails: Read reports that.
    if (!Pump([this] { return m_bHeadersDone; }) && !m_bHeadersDone)
        return -1;
    return QueryStatus();
}

// Starts a streamed POST of nTotalLength bytes. The body is fed later by Write and closed by
// EndRequest. Returns 0 without a handle, when the request has already started, or when the start
// fails.
int WebRequest::SendRequestEx(qint64 nTotalLength)
{
    if (!m_hCurl || m_bStarted)
        return 0;
    ApplyCookie();
    m_bStreaming = true;
    m_nUploadTotal = nTotalLength;
    curl_easy_setopt(m_hCurl, CURLOPT_POST, 1L);
    curl_easy_setopt(m_hCurl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(nTotalLength));
    curl_easy_setopt(m_hCurl, CURLOPT_READFUNCTION, &WebRequest::OnUpload);
    curl_easy_setopt(m_hCurl, CURLOPT_READDATA, this);
    return Start() ? 1 : 0;
}

// Queues the bytes and drives the transfer until fewer than kMaxPendingUpload bytes wait, so
// memory stays bounded while the peer reads slowly. Returns -1 after EndRequest or on failure,
// otherwise nLength.
int WebRequest::Write(const char* pData, int nLength)
{
    if (!m_hCurl || !m_bStreaming || !m_bStarted)
        return 0;
    if (nLength <= 0)
        return 0;
    if (m_bOutEnd)
        return -1;
    m_out.append(pData, nLength);
    // OnUpload paused the transfer when the queue ran dry, so the new bytes must resume it or
    // libcurl would not ask for data again.
    if (m_bUploadPaused) {
        m_bUploadPaused = false;
        curl_easy_pause(m_hCurl, CURLPAUSE_CONT);
    }
    if (!Pump([this] { return m_out.size() - m_nOutPos < kMaxPendingUpload; }) && Failed())
        return -1;
    return nLength;
}

// Marks the body complete, so OnUpload reports the end of data once the queue empties, then waits
// for the reply headers.
int WebRequest::EndRequest()
{
    if (!m_hCurl || !m_bStreaming || !m_bStarted)
        return 0;
    m_bOutEnd = true;
    if (m_bUploadPaused) {
        m_bUploadPaused = false;
        curl_easy_pause(m_hCurl, CURLPAUSE_CONT);
    }
    if (!Pump([this] { return m_bHeadersDone; }) && !m_bHeadersDone)
        return -1;
    return QueryStatus();
}

// Returns the number of bytes copied, 0 at the end of the body, and -1 when the transfer failed
// before any byte reached this buffer.
int WebRequest::Read(char* pBuffer, int nLength)
{
    if (!m_hCurl || !m_bStarted || nLength <= 0)
        return 0;
    // Bytes already waiting first, then the transfer writes straight into the caller's buffer.
    const qsizetype avail = m_in.size() - m_nInPos;
    const int first = static_cast<int>(std::min<qsizetype>(avail, nLength));
    if (first > 0) {
        std::memcpy(pBuffer, m_in.constData() + m_nInPos, static_cast<size_t>(first));
        m_nInPos += first;
        // Once drained, the buffer is emptied so it does not grow across reads.
        if (m_nInPos == m_in.size()) {
            m_in.resize(0);
            m_nInPos = 0;
        }
    }
    // The target is set only for this call and cleared before returning, so OnBody writes into it
    // only while it is valid.
    m_pReadTarget = pBuffer;
    m_nReadWant = nLength;
    m_nReadGot = first;
    // The transfer resumes only once the backlog is below the cap; otherwise OnBody would pause
    // again at once. The idle clock restarts so the paused time does not count as an idle gap.
    if (m_bRecvPaused && m_in.size() - m_nInPos < kMaxPendingDownload) {
        m_bRecvPaused = false;
        m_nLastActivityMs = NowMs();
        curl_easy_pause(m_hCurl, CURLPAUSE_CONT);
    }
    if (m_nReadGot < m_nReadWant)
        Pump([&] { return m_bRecvPaused || m_nReadGot >= m_nReadWant; });
    m_pReadTarget = nullptr;
    const int n = m_nReadGot;
    if (n > 0)
        return n;
    return Failed() ? -1 : 0;
}

// Removes the handle from the multi handle before cleaning it up, then frees the header list and
// resets the per-exchange flags and buffers.
int WebRequest::CloseFile()
{
    if (m_hCurl) {
        if (m_bStarted && m_hMulti)
            curl_multi_remove_handle(m_hMulti, m_hCurl);
        curl_easy_cleanup(m_hCurl);
        m_hCurl = nullptr;
    }
    curl_slist_free_all(m_pHeaders);
    m_pHeaders = nullptr;
    m_headerLines.clear();
    m_bStarted = m_bHeadersDone = m_bDone = m_bPeerConnected = false;
    m_bStreaming = m_bOutEnd = m_bUploadPaused = m_bRecvPaused = false;
    m_result = CURLE_OK;
    m_in.clear();
    m_nInPos = 0;
    m_out.clear();
    m_nOutPos = 0;
    return 1;
}

// Closes the exchange, then the session. After this, OpenRequest returns 0 until Connect succeeds
// again.
int WebRequest::Close()
{
    CloseFile();
    if (m_hMulti) {
        curl_multi_cleanup(m_hMulti);
        m_hMulti = nullptr;
    }
    m_bConnected = false;
    return 1;
}

// A status line starts a new block and clears the previous block's fields. The blank line that
// ends a block is skipped for 1xx replies and for redirects carrying a Location; otherwise it
// commits the pending status and marks the headers done.
void WebRequest::HeaderLine(const QByteArray& raw)
{
    const QByteArray line = raw.trimmed();
    if (line.startsWith("HTTP/")) {
        // A new reply block (after a redirect or an interim reply).
        m_bHeadersDone = false;
        m_bLocationSeen = false;
        m_strContentType.clear();
        m_strSetCookie.clear();
        m_nContentLength = 0;
        m_bHasContentLength = false;
        const QList<QByteArray> parts = line.split(' ');
        m_strHttpVersion = QString::fromLatin1(parts.value(0));
        // For example, "HTTP/1.1 404 Not Found" gives "HTTP/1.1", status 404 and the text "Not
        // Found". The text is everything after the second blank, so a multi-word reason survives.
        // "HTTP/2 200" gives an empty text.
        m_nPendingStatus = parts.value(1).toInt();
        const int second = line.indexOf(' ', parts.value(0).size() + 1);
        m_strStatusText =
            second < 0 ? QString() : QString::fromLatin1(line.mid(second + 1).trimmed());
        return;
    }
    if (line.isEmpty()) {
        const int code = m_nPendingStatus;
        if (code >= 100 && code < 200)
            return;
        const bool redirect =
            code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
        // A redirect without a Location header is reported as the final reply.
        if (redirect && m_bLocationSeen)
            return;  // followed
        m_nStatusCode = code;
        m_bHeadersDone = true;
        return;
    }
    const int colon = line.indexOf(':');
    // Lines without a colon, or starting with one, are ignored.
    if (colon <= 0)
        return;
    const QByteArray name = line.left(colon).trimmed().toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (name == "content-type") {
        m_strContentType = QString::fromLatin1(value);
    } else if (name == "content-length") {
        bool ok = false;
        const qint64 n = value.toLongLong(&ok);
        if (ok && n >= 0) {
            m_nContentLength = n;
            m_bHasContentLength = true;
        }
    } else if (name == "set-cookie") {
        // Only the first Set-Cookie of the block is kept.
        if (m_strSetCookie.isEmpty())
            m_strSetCookie = QString::fromLatin1(value);
    } else if (name == "location") {
        m_bLocationSeen = true;
    }
}

// Every header byte counts as activity and toward the low-speed byte total.
size_t WebRequest::OnHeader(char* data, size_t size, size_t count, void* self)
{
    auto* req = static_cast<WebRequest*>(self);
    const size_t n = size * count;
    req->m_nLastActivityMs = NowMs();
    req->m_nMovedBytes += static_cast<qint64>(n);
    req->HeaderLine(QByteArray(data, static_cast<qsizetype>(n)));
    return n;
}

// Bytes go straight into the active Read buffer while it has room, and the rest into m_in. When
// there is no room and m_in already holds kMaxPendingDownload unread bytes, the transfer pauses
// instead of the buffer growing. Accepted data returns n.
size_t WebRequest::OnBody(char* data, size_t size, size_t count, void* self)
{
    auto* req = static_cast<WebRequest*>(self);
    const size_t n = size * count;
    const bool roomInTarget = req->m_pReadTarget && req->m_nReadGot < req->m_nReadWant;
    if (!roomInTarget && req->m_in.size() - req->m_nInPos >= kMaxPendingDownload) {
        // Read has not caught up: libcurl keeps this piece and hands it over again on resume.
        req->m_bRecvPaused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    req->m_nLastActivityMs = NowMs();
    req->m_nMovedBytes += static_cast<qint64>(n);
    if (!req->m_bHeadersDone) {
        // A reply without a closing blank line seen (HTTP/0.9-like): take what we have.
        req->m_bHeadersDone = true;
        if (req->m_nStatusCode < 0)
            req->m_nStatusCode = req->m_nPendingStatus;
    }
    // m_in is compacted once half or more of it has been read: 1.5 MB read out of 2 MB drops those
    // bytes. Smaller read prefixes stay, which avoids moving memory on every callback.
    if (req->m_nInPos > 0 && req->m_nInPos >= req->m_in.size() / 2) {
        req->m_in.remove(0, req->m_nInPos);
        req->m_nInPos = 0;
    }
    size_t direct = 0;
    if (roomInTarget) {
        // For example, when 16384 bytes arrive and the Read wants 4096 more, 4096 go to the caller
        // and 12288 wait in m_in.
        direct = std::min<size_t>(n, static_cast<size_t>(req->m_nReadWant - req->m_nReadGot));
        std::memcpy(req->m_pReadTarget + req->m_nReadGot, data, direct);
        req->m_nReadGot += static_cast<int>(direct);
    }
    if (direct < n)
        req->m_in.append(data + direct, static_cast<qsizetype>(n - direct));
    return n;
}

// An empty queue ends the body (returns 0) after EndRequest; otherwise the transfer pauses until
// Write resumes it. Sent bytes count as activity and toward both the upload and the low-speed
// totals.
size_t WebRequest::OnUpload(char* data, size_t size, size_t count, void* self)
{
    auto* req = static_cast<WebRequest*>(self);
    const qsizetype avail = req->m_out.size() - req->m_nOutPos;
    if (avail == 0) {
        if (req->m_bOutEnd)
            return 0;
        req->m_bUploadPaused = true;
        return CURL_READFUNC_PAUSE;
    }
    const size_t n = std::min<size_t>(size * count, static_cast<size_t>(avail));
    std::memcpy(data, req->m_out.constData() + req->m_nOutPos, n);
    req->m_nOutPos += static_cast<qsizetype>(n);
    req->m_nUploaded += static_cast<qint64>(n);
    req->m_nMovedBytes += static_cast<qint64>(n);
    req->m_nLastActivityMs = NowMs();
    if (req->m_nOutPos == req->m_out.size()) {
        req->m_out.resize(0);
        req->m_nOutPos = 0;
    }
    return n;
}

}  // namespace lks::net
