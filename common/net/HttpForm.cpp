/*
 * Drives one HTTP exchange per public call on top of Request and WebRequest. Each call clears the
 * previous result (BeginCall) and parses the address (ParseUrl). It then sets limits and callbacks
 * on a fresh WebRequest (Prepare), connects and opens with the header and cookie variables (Open),
 * sends, and reads the body with a reader chosen per call. It ends in Finish, which copies the
 * error, keeps the trimmed reply and stores cookies. Variables from SetVariable serve as query or
 * form fields, as header lines when the name ends in a colon, and as control values for Post. File
 * bodies go to a .part file that replaces the target only once complete and synced.
 */
#include "common/net/HttpForm.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/net/CookieStore.h"
#include "common/net/DownloadSink.h"
#include "common/net/StoreReply.h"
#include "common/net/WebRequest.h"
#include "common/text/Cp949.h"
#include "common/text/IntParse.h"
#include "common/text/Xml.h"
#include "platform/AtomicFile.h"

namespace lks::net {

namespace {

const QString kDownloadRequestFailed = QStringLiteral("다운로드 요청 실패");
const QString kRowFailed = QStringLiteral("실패");
const QString kRowDone = QStringLiteral("완료");

constexpr int kTextPiece = 4095;
constexpr int kFilePiece = 64 * 1024;
constexpr int kBlock = 409599;
// Text replies are held whole: far above any real reply, but a reply without an end must not
// take all memory.
constexpr qsizetype kMaxTextReply = 64 * 1024 * 1024;

// Checks before anything is appended, so a held reply never exceeds kMaxTextReply. On refusal it
// sets -13 on the request, which Finish later copies into the form.
bool ReplyTooLarge(Request& request, qsizetype nMore)
{
    if (request.m_strResponse.size() + nMore <= kMaxTextReply)
        return false;
    request.SetError(-13, QStringLiteral("ERROR: Reply Too Large"));
    return true;
}

bool IsAbsolute(const QString& url)
{
    return url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// Only CR, LF, tab and blank are stripped, and only at the two ends; inner whitespace stays.
QByteArray TrimReply(const QByteArray& text)
{
    auto isTrim = [](char c) { return c == '\r' || c == '\n' || c == '\t' || c == ' '; };
    qsizetype b = 0, e = text.size();
    while (b < e && isTrim(text[b])) ++b;
    while (e > b && isTrim(text[e - 1])) --e;
    return text.mid(b, e - b);
}

// Downloads are the owner's alone, like every other file: created 0600, and a part file left
// from an earlier run gets the same mode.
bool OpenPart(QFile& part)
{
    // Truncate discards a leftover part's bytes, so a new download never continues an old one. The
    // permission argument only applies when the file is created, which is why the fchmod is
    // needed.
    return part.open(QIODevice::WriteOnly | QIODevice::Truncate,
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
           ::fchmod(part.handle(), 0600) == 0;
}

// Flushes the part file to disk and moves it over the target.
bool CommitPart(QFile& part, const QString& strTarget)
{
    // The data must be on disk before the rename, or a crash could leave the target naming data
    // never written. On failure the part is only closed; each caller removes it.
    if (!part.flush() || ::fsync(part.handle()) != 0) {
        part.close();
        return false;
    }
    part.close();
    // The part sits beside its target (same name plus ".part"), so the rename stays in one
    // directory and replaces the old file in a single step.
    return std::rename(QFile::encodeName(part.fileName()).constData(),
                       QFile::encodeName(strTarget).constData()) == 0;
}

// Writes to a part file and starts the disk write-back of every few megabytes while the body
// still arrives, so the final fsync has only the tail left to wait for.
bool WritePart(QFile& part, const char* data, qint64 length, qint64& flushedUpTo)
{
    if (part.write(data, length) != length)
        return false;
    constexpr qint64 kWriteBackStep = 8 * 1024 * 1024;
    const qint64 pos = part.pos();
    // Example: with flushedUpTo at 0 and 9 MB written, 9 MB >= 8 MB, so Qt's buffer is flushed,
    // write-back of bytes 0 to 9 MB is started without waiting, and flushedUpTo becomes 9 MB.
    if (pos - flushedUpTo >= kWriteBackStep) {
        if (!part.flush())
            return false;
        ::sync_file_range(part.handle(), flushedUpTo, pos - flushedUpTo, SYNC_FILE_RANGE_WRITE);
        flushedUpTo = pos;
    }
    return true;
}

// Accepts only "<RESULT>", three digits at offsets 8 to 10, then "</RESULT>" from offset 11. That
// makes 20 bytes in all, so the test can pass only when kBookHeaderLength is 20.
bool ValidBookHeader(const QByteArray& header)
{
    if (header.size() != kBookHeaderLength || !header.startsWith("<RESULT>") ||
        header.mid(11) != "</RESULT>")
        return false;
    for (int i = 8; i < 11; ++i) {
        if (header[i] < '0' || header[i] > '9')
            return false;
    }
    return true;
}

}  // namespace

// A full http or https address is parsed right away. Otherwise strUrl is a host with an optional
// ":port", looked for from index 1, and a port of 0 falls back to 80. Example: "host:8080" gives
// host "host" and port 8080.
CHttpForm::CHttpForm(const QString& strUrl, int nPort) : m_strHost(strUrl), m_nPort(nPort)
{
    if (IsAbsolute(strUrl)) {
        ParseUrl(strUrl);
    } else {
        const int colon = m_strHost.indexOf(QLatin1Char(':'), 1);
        if (colon > 0) {
            m_nPort = lks::text::ToInt(m_strHost.mid(colon + 1));
            m_strHost.truncate(colon);
        }
        if (m_nPort == 0)
            m_nPort = 80;
    }
    // An error ParseUrl recorded here is dropped; each call parses its own address again and
    // reports it then.
    m_strErrorText.clear();
    m_nErrorCode = 0;
}

CHttpForm::~CHttpForm() = default;

void CHttpForm::SetCallbacks(ProgressCallback pfnProgress, StatusCallback pfnStatus,
                             void* pUserData)
{
    m_pfnProgress = pfnProgress;
    m_pfnStatus = pfnStatus;
    m_pUserData = pUserData;
}

// New names are appended to m_arrNames, so query, form and header output follow first-set order.
// Setting a name again replaces only the value. Always returns 1.
int CHttpForm::SetVariable(const QString& strName, const QString& strValue)
{
    if (m_mapVariables.find(strName) == m_mapVariables.end())
        m_arrNames.append(strName);
    m_mapVariables[strName] = strValue;
    return 1;
}

QString CHttpForm::Variable(const QString& strName) const
{
    auto it = m_mapVariables.find(strName);
    return it == m_mapVariables.end() ? QString() : it->second;
}

// The reply is held as CP949 bytes and decoded at each call.
QString CHttpForm::GetResponseW() const
{
    return lks::text::FromCp949(m_strResponse);
}

// A relative path replaces only m_strPath: host, scheme and port stay from the earlier parse (the
// constructor's or a previous call's).
bool CHttpForm::ParseUrl(const QString& strUrl)
{
    const bool absolute = IsAbsolute(strUrl);
    if (absolute) {
        const int sep = strUrl.indexOf(QLatin1String("://"));
        m_strScheme = strUrl.left(sep);
        const QString rest = strUrl.mid(sep + 3);
        const int slash = rest.indexOf(QLatin1Char('/'));
        m_strHost = slash < 0 ? rest : rest.left(slash);
        m_strPath = slash < 0 ? QString() : rest.mid(slash);
    } else {
        m_strPath = strUrl;
    }
    m_bSecure = m_strScheme == QLatin1String("https");

    const int colon = m_strHost.indexOf(QLatin1Char(':'), 1);
    if (colon > 0) {
        m_nPort = lks::text::ToInt(m_strHost.mid(colon + 1));
        m_strHost.truncate(colon);
    } else if (absolute) {
        // An address without a port takes its scheme's port, not the other scheme's default.
        if (m_bSecure && m_nPort == 80)
            m_nPort = 443;
        else if (!m_bSecure && m_nPort == 443)
            m_nPort = 80;
    }
    if (m_nPort == 0)
        m_nPort = m_bSecure ? 443 : 80;
    // Example: "" becomes "/" and "a.do" becomes "/a.do".
    if (m_strPath.isEmpty() || !m_strPath.startsWith(QLatin1Char('/')))
        m_strPath.prepend(QLatin1Char('/'));

    if ((m_strScheme != QLatin1String("http") && m_strScheme != QLatin1String("https")) ||
        m_strHost.isEmpty() || m_strPath.isEmpty()) {
        // The query string may carry account data: keep it out of the error text.
        const QString path = m_strPath.section(QLatin1Char('?'), 0, 0);
        m_strErrorText = QStringLiteral("ERROR: Invalid URL(%1://%2:%3%4)")
                             .arg(m_strScheme, m_strHost, QString::number(m_nPort), path);
        m_nErrorCode = -1;
        return false;
    }
    return true;
}

// Appends the url-encoded variables after '?', or after '&' when the path already holds a query.
// Example: path "/a?x=1" with an encoding "y=2" gives "/a?x=1&y=2". With no variables, or an empty
// encoding, the path is returned unchanged.
QString CHttpForm::PathWithQuery() const
{
    QString path = m_strPath;
    if (m_mapVariables.empty())
        return path;
    const QByteArray query = HttpPostData(m_mapVariables, m_arrNames).UrlEncodedText();
    if (query.isEmpty())
        return path;
    path += path.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
    path += QString::fromLatin1(query);
    return path;
}

// Every public call starts here, so a reply or error left from the previous call cannot show in
// this one.
void CHttpForm::BeginCall()
{
    m_strResponse.clear();
    m_strErrorText.clear();
    m_nErrorCode = 0;
}

// File transfers are bounded by a lowest-speed window, so a large but moving transfer may run
// long. Text replies get a total deadline: the larger of nMinTextDeadlineMs and
// nTextDeadlineFactor times the timeout. Example: a factor of 3, 10000 ms and a minimum of 60000
// give 60000 ms.
void CHttpForm::Prepare(Request& request, int nTimeoutMs, bool bFile) const
{
    request.m_nTimeout = nTimeoutMs;
    if (bFile) {
        request.m_nLowSpeedBytes = m_limits.nLowSpeedBytes;
        request.m_nLowSpeedWindowMs = m_limits.nLowSpeedWindowMs;
    } else {
        request.m_nDeadlineMs =
            std::max(m_limits.nMinTextDeadlineMs, m_limits.nTextDeadlineFactor * nTimeoutMs);
    }
    request.m_pUserData = m_pUserData;
    request.m_pfnProgress = m_pfnProgress;
    request.m_pfnStatus = m_pfnStatus;
    request.m_pStop = m_pStop;
    request.m_pCancel = m_pCancel;
}

void CHttpForm::Status(const QString& strText) const
{
    if (m_pfnStatus)
        m_pfnStatus(m_pUserData, strText);
}

void CHttpForm::OfferHeaders(Request& request)
{
    // Only names written as a header ("Name:") become header lines, and only without line
    // breaks: a value must not be able to add lines of its own.
    for (const QString& name : m_arrNames) {
        // A "Cookie:" variable is not sent as a header here; MergeCookieVariable folds it into the
        // cookie store under the request's base address instead.
        if (!name.endsWith(QLatin1Char(':')) ||
            name.compare(QLatin1String("Cookie:"), Qt::CaseInsensitive) == 0)
            continue;
        request.AddRequestHeader(name, Variable(name), false);
    }
}

void CHttpForm::MergeCookieVariable(Request& request)
{
    for (const QString& name : m_arrNames) {
        if (name.compare(QLatin1String("Cookie:"), Qt::CaseInsensitive) == 0)
            CookieStore::Merge(request.GetBaseUrl(), Variable(name));
    }
}

// Returns the first non-positive result of Connect or OpenRequest unchanged, so callers see the
// request's own code. Header and cookie variables are applied only after OpenRequest succeeds, and
// 1 means the request is ready to send.
int CHttpForm::Open(Request& request, const QString& strPath, bool bPost)
{
    int r = request.Connect(m_strHost, m_nPort);
    if (r <= 0)
        return r;
    r = request.OpenRequest(strPath, bPost, m_bSecure);
    if (r <= 0)
        return r;
    OfferHeaders(request);
    MergeCookieVariable(request);
    return 1;
}

void CHttpForm::StoreCookies(const Request& request)
{
    if (!m_bKeepCookies || request.m_strSetCookie.isEmpty())
        return;
    QString path = QStringLiteral("/");
    for (const auto& pair : CookieStore::SplitPairs(request.m_strSetCookie)) {
        if (pair.first == QLatin1String("path") && !pair.second.isEmpty())
            path = pair.second;
    }
    const int defaultPort = m_bSecure ? 443 : 80;
    const QString url = m_nPort == defaultPort
                            ? QStringLiteral("%1://%2%3").arg(m_strScheme, m_strHost, path)
                            : QStringLiteral("%1://%2:%3%4")
                                  .arg(m_strScheme, m_strHost, QString::number(m_nPort), path);
    CookieStore::Merge(url, request.m_strSetCookie);
}

// Always closes the request first. The error is copied only on failure, so a success keeps the
// cleared state from BeginCall. The reply is trimmed and kept whenever asked, even on failure, and
// cookies are stored only on success. The status callback gets "Completed." or the error text, and
// nResult is returned unchanged.
int CHttpForm::Finish(Request& request, int nResult, bool bKeepResponse)
{
    request.Close();
    if (nResult <= 0) {
        m_nErrorCode = request.m_nErrorCode;
        m_strErrorText = request.m_strErrorText;
    }
    if (bKeepResponse)
        m_strResponse = TrimReply(request.m_strResponse);
    if (nResult > 0)
        StoreCookies(request);
    Status(nResult > 0 ? QStringLiteral("Completed.") : m_strErrorText);
    return nResult;
}

// Reads until Read returns 0, which gives 1, or a negative code, which is returned as is. Each
// piece is checked against kMaxTextReply before it is appended.
int CHttpForm::ReadText(Request& request)
{
    char buffer[kTextPiece + 1];
    for (;;) {
        const int n = request.Read(buffer, kTextPiece);
        if (n < 0)
            return n;
        if (n == 0)
            return 1;
        if (ReplyTooLarge(request, n))
            return -1;
        request.m_strResponse.append(buffer, n);
    }
}

// A negative nMaxBytes means no limit. An announced length above the limit fails before any file
// is opened; otherwise bytes are counted as they arrive, so a reply without a length is stopped
// once it passes the limit.
int CHttpForm::ReadToFile(Request& request, const QString& strFilePath, qint64 nMaxBytes)
{
    const auto tooLarge = [&] {
        request.SetError(-13, QStringLiteral("ERROR: Reply Too Large"));
        return -1;
    };
    if (nMaxBytes >= 0 && request.m_bHasContentLength && request.m_nContentLength > nMaxBytes)
        return tooLarge();
    QFile part(strFilePath + QStringLiteral(".part"));
    if (!OpenPart(part)) {
        request.SetError(-6, QStringLiteral("ERROR: Cannot Open File(%1)").arg(strFilePath));
        return -1;
    }
    std::unique_ptr<char[]> buffer(new char[kFilePiece]);
    qint64 done = 0;
    qint64 flushed = 0;
    int result = 1;
    for (;;) {
        const int n = request.Read(buffer.get(), kFilePiece);
        if (n < 0) {
            result = n;
            break;
        }
        if (n == 0)
            break;
        if (nMaxBytes >= 0 && done + n > nMaxBytes) {
            tooLarge();
            result = -1;
            break;
        }
        if (!WritePart(part, buffer.get(), n, flushed)) {
            request.SetError(-6, QStringLiteral("ERROR: Cannot Write File(%1)").arg(strFilePath));
            result = -1;
            break;
        }
        done += n;
        // A progress callback that returns 0 cancels with -5. The announced length is passed as
        // the total whether or not the server sent one.
        if (m_pfnProgress && m_pfnProgress(m_pUserData, done, request.m_nContentLength) == 0) {
            request.SetError(-5, QStringLiteral("ERROR: HTTP Request Canceled"));
            result = -1;
            break;
        }
    }
    // Example: 1000 bytes announced and 900 received give -7 "Incomplete Reply(900/1000)", and the
    // part is removed.
    if (result > 0 && request.m_bHasContentLength && done != request.m_nContentLength) {
        request.SetError(-7, QStringLiteral("ERROR: Incomplete Reply(%1/%2)")
                                 .arg(done)
                                 .arg(request.m_nContentLength));
        result = -1;
    }
    if (result > 0 && !CommitPart(part, strFilePath)) {
        request.SetError(-6, QStringLiteral("ERROR: Cannot Write File(%1)").arg(strFilePath));
        result = -1;
    }
    // Any failure removes the part file; the target itself is dealt with by the caller.
    if (result <= 0) {
        part.close();
        part.remove();
    }
    return result;
}

// The GET sequence shared by several calls: prepare, open with the query-extended path, send with
// no extra header or body, then let the caller's reader take the reply. CloseFile runs after any
// successful open, whatever the send or read returned; Finish still has to follow for Close.
int CHttpForm::GetReply(Request& request, int nTimeoutMs, bool bFile,
                        const std::function<int(Request&)>& read)
{
    Prepare(request, nTimeoutMs, bFile);
    int r = Open(request, PathWithQuery(), false);
    if (r > 0) {
        Status(QStringLiteral("Sending Request (GET)..."));
        r = request.SendRequest({}, {});
        if (r > 0)
            r = read(request);
        request.CloseFile();
    }
    return r;
}

// An invalid address returns 0 before Finish, so no status callback fires; the error is the one
// ParseUrl set.
int CHttpForm::Get(const QString& strUrl)
{
    BeginCall();
    if (!ParseUrl(strUrl))
        return 0;
    WebRequest request;
    const int r =
        GetReply(request, m_limits.nTimeoutMs, false, [this](Request& q) { return ReadText(q); });
    return Finish(request, r, r > 0);
}

int CHttpForm::GetToFile(const QString& strUrl, const QString& strFilePath, qint64 nMaxBytes)
{
    BeginCall();
    if (!ParseUrl(strUrl))
        return 0;
    WebRequest request;
    const int r = GetReply(request, m_limits.nTimeoutMs, true,
                           [&](Request& q) { return ReadToFile(q, strFilePath, nMaxBytes); });
    // A failed download also deletes the target, not just the part, so no stale copy is left at
    // strFilePath.
    if (r <= 0)
        QFile::remove(strFilePath);
    return Finish(request, r, false);
}

// Forwards with the declared default for nMaxBytes.
int CHttpForm::GetToFileEx(const QString& strUrl, const QString& strFilePath)
{
    return GetToFile(strUrl, strFilePath);
}

int CHttpForm::GetXml(const QString& strUrl, const QString& strContentsFile,
                      const std::function<bool(const QByteArray& reply)>& accept)
{
    return GetXmlReply(strUrl, &strContentsFile, accept, nullptr, {});
}

int CHttpForm::FetchXml(const QString& strUrl,
                        const std::function<bool(const QByteArray& reply)>& accept,
                        QByteArray* pAccepted,
                        const std::function<void(const QByteArray& soFar)>& progress)
{
    return GetXmlReply(strUrl, nullptr, accept, pAccepted, progress);
}

// Holds the whole body in memory and then tests it: only an accepted reply is copied to pAccepted
// or written atomically to the contents file. haveReply turns true once the body is fully read, so
// Finish keeps even a rejected reply (result 0) for the caller to read the server's code.
int CHttpForm::GetXmlReply(const QString& strUrl, const QString* pContentsFile,
                           const std::function<bool(const QByteArray& reply)>& accept,
                           QByteArray* pAccepted,
                           const std::function<void(const QByteArray& soFar)>& progress)
{
    BeginCall();
    if (!ParseUrl(strUrl))
        return 0;
    WebRequest request;
    bool haveReply = false;
    // The purchase list grows with the library: bounded by a lowest speed, not a total time.
    const int r = GetReply(request, m_limits.nXmlTimeoutMs, true, [&](Request& q) {
        std::unique_ptr<char[]> block(new char[kBlock + 1]);
        // A announced length is room made once, not a long list copied as it grows.
        if (q.m_bHasContentLength && q.m_nContentLength > 0 && q.m_nContentLength <= kMaxTextReply)
            q.m_strResponse.reserve(qsizetype(q.m_nContentLength));
        for (;;) {
            const int n = q.Read(block.get(), kBlock);
            if (n < 0)
                return n;
            if (n == 0)
                break;
            if (ReplyTooLarge(q, n))
                return -1;
            q.m_strResponse.append(block.get(), n);
            q.m_nBytesReceived += n;
            // The progress callback gets the whole reply so far each time, not only the new block.
            if (progress)
                progress(q.m_strResponse);
        }
        haveReply = true;
        // The cached list is replaced only by a reply its reader accepts.
        const auto meetsTheRule = [](const QByteArray& reply) {
            lks::text::CXmlDoc doc;
            QString code;
            // Default rule: the reply parses as XML, carries a reply code, and IsSuccessCode
            // accepts that code.
            return doc.Parse(reply) && ReadReplyCode(doc, &code) && IsSuccessCode(code);
        };
        if (!(accept ? accept(q.m_strResponse) : meetsTheRule(q.m_strResponse)))
            return 0;  // the caller reads the code from the reply
        if (pAccepted)
            *pAccepted = q.m_strResponse;
        if (pContentsFile && !lks::text::WriteFileAtomic(*pContentsFile, q.m_strResponse)) {
            q.SetError(-6, QStringLiteral("ERROR: Cannot Open File(%1)").arg(*pContentsFile));
            return -1;
        }
        return 1;
    });
    return Finish(request, r, haveReply);
}

// Streams a book. The first kBookHeaderLength bytes are a result header kept in memory and never
// written. Only a "000" code opens the part file, which then takes the rest of the body. After the
// read, checks run in order (empty body, short header, length mismatch, IsWholeBook), and the part
// replaces strBookFile only if all pass. Every outcome after a successful send is reported to the
// sink.
int CHttpForm::DownloadBook(const QString& strUrl, const QString& strBookFile,
                            const QString& strKey, CDownloadSink& sink)
{
    BeginCall();
    if (!ParseUrl(strUrl))
        return 0;
    const QString path = PathWithQuery();
    WebRequest request;
    Prepare(request, m_limits.nBookTimeoutMs, true);
    int r = Open(request, path, false);
    // A failed connect or open returns without any sink call, so the tile and row are left as they
    // were.
    if (r <= 0)
        return Finish(request, r, false);

    Status(QStringLiteral("Sending Request (GET)..."));
    r = request.SendRequest({}, {});
    // A send failure reports to the sink and returns 0 even when r is negative;
    // EndSelectedTileWaiting is not called on this path.
    if (r <= 0) {
        sink.SetDownloadError(strKey, kDownloadRequestFailed);
        sink.SetRowStatus(strKey, kRowFailed);
        sink.EndWaitingDisplay(strKey);
        request.CloseFile();
        Finish(request, r, false);
        return 0;
    }

    // The body streams to "<file>.part": the header is checked first, the file replaces the
    // old copy only when every byte the server announced is on disk.
    QFile part(strBookFile + QStringLiteral(".part"));
    std::unique_ptr<char[]> block(new char[kBlock + 1]);
    QByteArray header;
    qint64 total = 0;
    qint64 flushed = 0;
    int readResult = 0;
    bool serverError = false;
    bool failed = false;
    auto fail = [&](int code, const QString& text) {
        failed = true;
        request.SetError(code, text);
    };

    for (;;) {
        const int n = request.Read(block.get(), kBlock);
        if (n < 0) {
            readResult = n;
            failed = true;
            break;
        }
        if (n == 0)
            break;
        total += n;
        int offset = 0;
        // The header may arrive split across reads; offset marks where the book starts in this
        // block. Example with a 20-byte header: a first read of 5 bytes only waits, and a next
        // read of 100 gives 15 bytes to the header and writes 85.
        if (header.size() < kBookHeaderLength) {
            offset = std::min(n, kBookHeaderLength - static_cast<int>(header.size()));
            header.append(block.get(), offset);
            if (header.size() < kBookHeaderLength)
                continue;
            if (!ValidBookHeader(header)) {
                fail(-11, QStringLiteral("ERROR: Invalid Result Header"));
                break;
            }
            // A valid header with any other code is a server error: nothing more is read and no
            // part file is opened.
            if (header.mid(8, 3) != "000") {
                serverError = true;
                break;
            }
            // The sink step runs once, just before the part file is opened.
            sink.AdvanceWaitingStep(strKey);
            if (!OpenPart(part)) {
                fail(-6, QStringLiteral("ERROR: Cannot Open File(%1)").arg(strBookFile));
                break;
            }
        }
        const qint64 rest = n - offset;
        if (rest > 0 && !WritePart(part, block.get() + offset, rest, flushed)) {
            fail(-6, QStringLiteral("ERROR: Cannot Write File(%1)").arg(strBookFile));
            break;
        }
    }
    // The header, not the book, becomes the response, so Finish keeps the header and a server
    // error can quote it.
    request.m_strResponse = header;

    if (!failed && !serverError) {
        // total counts the header bytes too, so a total equal to the header length means nothing
        // followed it.
        if (total == 0 || total == kBookHeaderLength) {
            // A header without a book is no book: the good copy stays.
            fail(-12, QStringLiteral("ERROR: Empty Reply"));
        } else if (header.size() < kBookHeaderLength) {
            fail(-11, QStringLiteral("ERROR: Invalid Result Header"));
        } else if (request.m_bHasContentLength && total != request.m_nContentLength) {
            fail(-7, QStringLiteral("ERROR: Incomplete Reply(%1/%2)")
                         .arg(total)
                         .arg(request.m_nContentLength));
        } else if (!part.flush() || !sink.IsWholeBook(strKey, part.fileName())) {
            // A body that ends early without a length, or a length smaller than the book.
            fail(-8, QStringLiteral("ERROR: Incomplete Book(%1)").arg(strBookFile));
        } else if (!CommitPart(part, strBookFile)) {
            fail(-6, QStringLiteral("ERROR: Cannot Write File(%1)").arg(strBookFile));
        }
    }
    // On failure the part is removed and strBookFile keeps its earlier content.
    if (part.isOpen())
        part.close();
    if (failed || serverError)
        part.remove();
    request.CloseFile();

    int result = 1;
    if (serverError || failed) {
        // The three digits, read by ToInt, become the error code, and the whole header becomes the
        // error text.
        if (serverError)
            request.SetError(lks::text::ToInt(header.mid(8, 3)), QString::fromLatin1(header));
        sink.SetDownloadError(strKey,
                              serverError ? QString::fromLatin1(header) : kDownloadRequestFailed);
        sink.SetRowStatus(strKey, kRowFailed);
        sink.MarkNotDownloaded(strKey);
        sink.EndWaitingDisplay(strKey);
        // A negative read result is kept; every other failure returns 0.
        result = readResult < 0 ? readResult : 0;  // a server error leaves readResult at 0
    } else {
        sink.SetDownloadComplete(strKey);
        sink.SetDownloadDates(
            strKey, QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")));
        sink.SetRowStatus(strKey, kRowDone);
    }
    // These two run in every outcome after the send, so on failure EndWaitingDisplay runs twice
    // for the key.
    sink.EndSelectedTileWaiting();
    sink.EndWaitingDisplay(strKey);
    return Finish(request, result, true);
}

// Sends to the fixed interface path, with control variables picking the body. ?POST_DATA? text
// (converted to CP949) is sent raw; otherwise ?POST_FILE? is streamed from its file; otherwise the
// form variables are used. In the first two cases the variables also go into the query, and with
// no body at all the call becomes a GET with the query. ?CONTENT_FILE? sends the reply to that
// file instead of memory.
int CHttpForm::Post()
{
    BeginCall();
    if (!ParseUrl(QStringLiteral("/ebook/PCViewerInterface.do")))
        return 0;

    const QString postData = Variable(QStringLiteral("?POST_DATA?"));
    const QString postFile = Variable(QStringLiteral("?POST_FILE?"));
    const QString postType = Variable(QStringLiteral("?POST_TYPE?"));
    const QString contentFile = Variable(QStringLiteral("?CONTENT_FILE?"));

    std::unique_ptr<HttpPostData> body;
    QString path = m_strPath;
    if (!postData.isEmpty()) {
        body = std::make_unique<HttpPostData>(
            HttpPostData::FromRaw(lks::text::ToCp949(postData), postType));
        path = PathWithQuery();
    } else if (!postFile.isEmpty()) {
        body = std::make_unique<HttpPostData>(HttpPostData::FromFile(postFile, postType));
        path = PathWithQuery();
    } else {
        body = std::make_unique<HttpPostData>(m_mapVariables, m_arrNames);
        if (body->Length() < 1) {
            body.reset();
            path = PathWithQuery();
        }
    }

    WebRequest request;
    // File-style lowest-speed limits apply when the reply goes to a file or the body is streamed;
    // otherwise the text deadline applies.
    Prepare(request, m_limits.nTimeoutMs, !contentFile.isEmpty() || (body && body->IsStreamed()));
    int r = Open(request, path, body != nullptr);
    if (r > 0) {
        if (!body) {
            Status(QStringLiteral("Sending Request (GET)..."));
            r = request.SendRequest({}, {});
        } else {
            Status(QStringLiteral("Sending Request (POST)..."));
            const QByteArray typeHeader =
                "Content-Type: " + lks::text::ToCp949(body->ContentType()) + "\r\n";
            // An in-memory body is sent with its Content-Type line in one call. A streamed body
            // instead sets the type as a header, announces its length, sends itself with progress
            // and then ends the request.
            if (!body->IsStreamed()) {
                r = request.SendRequest(typeHeader, body->UrlEncodedText());
            } else {
                request.AddRequestHeader(QStringLiteral("Content-Type:"), body->ContentType(),
                                         true);
                r = request.SendRequestEx(body->Length());
                if (r > 0)
                    r = body->Send(request, m_pfnProgress, m_pUserData);
                if (r > 0)
                    r = request.EndRequest();
            }
        }
        if (r > 0)
            r = contentFile.isEmpty() ? ReadText(request) : ReadToFile(request, contentFile, -1);
        request.CloseFile();
    }
    body.reset();
    // A failure deletes the content file, as GetToFile does with its target.
    if (r <= 0 && !contentFile.isEmpty())
        QFile::remove(contentFile);
    // The reply is kept only after a success that read into memory.
    return Finish(request, r, r > 0 && contentFile.isEmpty());
}

}  // namespace lks::net
