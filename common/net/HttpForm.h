#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

#include "common/net/HttpPostData.h"
#include "common/net/Request.h"

namespace lks::net {

class CDownloadSink;

// Book reply header: "<RESULT>", three digits, "</RESULT>".
inline constexpr int kBookHeaderLength = 20;
inline constexpr int kBookTimeoutMs = 300000;
inline constexpr int kXmlTimeoutMs = 30000;
// A reply text must be complete within this many times its gap time-out (at least a minute).
inline constexpr int kTextDeadlineFactor = 4;
inline constexpr int kMinTextDeadlineMs = 60000;
// A body written to a file must bring at least this much a minute: a large book on a slow line
// still finishes, a peer that sends a byte now and then does not hold a download for hours.
inline constexpr qint64 kLowSpeedBytes = 60 * 1024;
inline constexpr int kLowSpeedWindowMs = 60000;

// The limits the form puts on its requests: the gap time-out of each kind of call, the total
// deadline of a reply text and the lowest speed of a file. Tests scale them down.
struct SFormLimits {
    int nTimeoutMs = kDefaultTimeoutMs;  // texts, files and posts
    int nXmlTimeoutMs = kXmlTimeoutMs;   // the purchase list
    int nBookTimeoutMs = kBookTimeoutMs;
    int nTextDeadlineFactor = kTextDeadlineFactor;
    int nMinTextDeadlineMs = kMinTextDeadlineMs;
    qint64 nLowSpeedBytes = kLowSpeedBytes;
    int nLowSpeedWindowMs = kLowSpeedWindowMs;
};

// One server's address, named variables and, after a call, the reply text or the error.
// Every operation returns > 0 on success; 0 or less is a failure whose text and code stay in
// the form. Each call starts with an empty reply and no error. A form belongs to one thread.
class CHttpForm {
public:
    explicit CHttpForm(const QString& strUrl, int nPort = 80);
    virtual ~CHttpForm();

    CHttpForm(const CHttpForm&) = delete;
    CHttpForm& operator=(const CHttpForm&) = delete;

    int SetVariable(const QString& strName, const QString& strValue);

    int Get(const QString& strUrl);
    // nMaxBytes >= 0: a body larger than that fails (-13) and never reaches the disk.
    int GetToFile(const QString& strUrl, const QString& strFilePath, qint64 nMaxBytes = -1);
    int GetToFileEx(const QString& strUrl, const QString& strFilePath);
    // The purchase list: reply into the response text and, when accept takes it, into
    // strContentsFile (replaced atomically). Without accept the shared result-code rule
    // decides; a caller that reads the list passes its reader, so the reply is parsed once.
    int GetXml(const QString& strUrl, const QString& strContentsFile,
               const std::function<bool(const QByteArray& reply)>& accept = {});
    // The same without the file: a reply that accept takes is handed back in *pAccepted for
    // the caller to store when it can (the start saves it after the library is on screen).
    // progress, when given, sees the reply received so far after each piece that arrives.
    int FetchXml(const QString& strUrl, const std::function<bool(const QByteArray& reply)>& accept,
                 QByteArray* pAccepted,
                 const std::function<void(const QByteArray& soFar)>& progress = {});
    // A book: the body after its 20-byte result header goes to strBookFile, through
    // "<file>.part"; the old file stays unless the whole book arrived.
    int DownloadBook(const QString& strUrl, const QString& strBookFile, const QString& strKey,
                     CDownloadSink& sink);
    int Post();

    // The reply text of this form's last call (trimmed of "\r\n\t "), as received.
    const QByteArray& GetResponse() const { return m_strResponse; }
    // The same decoded from CP949 in one piece (the reader's wide text).
    QString GetResponseW() const;
    const QString& GetErrorText() const { return m_strErrorText; }
    int GetErrorCode() const { return m_nErrorCode; }

    const QString& Scheme() const { return m_strScheme; }
    const QString& Host() const { return m_strHost; }
    const QString& Path() const { return m_strPath; }
    int Port() const { return m_nPort; }
    bool IsSecure() const { return m_bSecure; }

    void SetKeepCookies(bool bKeep) { m_bKeepCookies = bKeep; }
    void SetCallbacks(ProgressCallback pfnProgress, StatusCallback pfnStatus, void* pUserData);
    // A worker's stop flag: once set, the running and every later exchange fails at once.
    void SetStopFlag(const std::atomic<bool>* pStop) { m_pStop = pStop; }
    // A second flag with the same effect (a group of transfers cancelled together).
    void SetCancelFlag(const std::atomic<bool>* pCancel) { m_pCancel = pCancel; }

    void SetLimits(const SFormLimits& limits) { m_limits = limits; }
    // Gives request this form's callbacks, flags and limits for a call with the gap time-out
    // nTimeoutMs. bFile: a body of any size (a book, a file, the purchase list), bounded by a
    // lowest speed, never by a total time. Else a reply text, bounded by a total deadline.
    // Both count from the request's start, its reply headers included.
    void Prepare(Request& request, int nTimeoutMs, bool bFile = false) const;

    // Address parsing: an absolute address replaces scheme, host and path, a relative one the
    // path only. False (error set) for an invalid address.
    bool ParseUrl(const QString& strUrl);
    // The path with the variables' query string appended.
    QString PathWithQuery() const;

private:
    int GetXmlReply(const QString& strUrl, const QString* pContentsFile,
                    const std::function<bool(const QByteArray& reply)>& accept,
                    QByteArray* pAccepted,
                    const std::function<void(const QByteArray& soFar)>& progress);
    void BeginCall();
    // Connect, OpenRequest, headers. Result of the failing step, or 1.
    int Open(Request& request, const QString& strPath, bool bPost);
    // A GET of the path with the variables as its query, its reply taken by read. Result of
    // the failing step, or of read.
    int GetReply(Request& request, int nTimeoutMs, bool bFile,
                 const std::function<int(Request&)>& read);
    void OfferHeaders(Request& request);
    void MergeCookieVariable(Request& request);
    int ReadText(Request& request);
    int ReadToFile(Request& request, const QString& strFilePath, qint64 nMaxBytes);
    int Finish(Request& request, int nResult, bool bKeepResponse);
    void Status(const QString& strText) const;
    void StoreCookies(const Request& request);
    QString Variable(const QString& strName) const;

    QString m_strScheme = QStringLiteral("http");
    QString m_strHost;
    QString m_strPath;
    int m_nPort = 80;
    bool m_bSecure = false;
    QByteArray m_strResponse;
    QString m_strErrorText;
    int m_nErrorCode = 0;
    VariableMap m_mapVariables;
    QStringList m_arrNames;
    bool m_bKeepCookies = false;
    const std::atomic<bool>* m_pStop = nullptr;
    const std::atomic<bool>* m_pCancel = nullptr;
    ProgressCallback m_pfnProgress = nullptr;
    StatusCallback m_pfnStatus = nullptr;
    void* m_pUserData = nullptr;
    SFormLimits m_limits;
};

}  // namespace lks::net
