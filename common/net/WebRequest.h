#pragma once

#include <curl/curl.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include "common/net/Request.h"

namespace lks::net {

// Receive buffer size per socket read: large enough for full speed on a fast link.
inline constexpr long kCurlBufferSize = 256 * 1024;

// Request over libcurl: one easy handle per exchange, driven through a multi handle so the
// body can be read (and written) piece by piece without holding it whole.
// Time-outs: connecting is bounded by m_nTimeout; while receiving, m_nTimeout is the longest
// gap between two bytes (a slow but moving body is never cut); while sending a streamed body,
// the gap limit is the send time-out. A deadline and a lowest speed, when the request sets them,
// bound a peer that keeps the gaps short but never ends; both count from the request's start,
// the wait for the reply's headers included.
class WebRequest : public Request {
public:
    WebRequest();
    ~WebRequest() override;

    int Connect(const QString& strHost, int nPort) override;
    int OpenRequest(const QString& strPath, bool bPost, bool bSecure) override;
    int SendRequest(const QByteArray& headers, const QByteArray& body) override;
    int SendRequestEx(qint64 nTotalLength) override;
    int EndRequest() override;
    int CloseFile() override;
    int Close() override;
    int AddRequestHeader(const QString& strName, const QString& strValue, bool bReplace) override;
    int SetCookie(const QString& strUrl, const QString& strName, const QString& strData) override;
    int Write(const char* pData, int nLength) override;
    int Read(char* pBuffer, int nLength) override;

private:
    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    static size_t OnBody(char* data, size_t size, size_t count, void* self);
    static size_t OnUpload(char* data, size_t size, size_t count, void* self);

    bool Start();
    // Drives the transfer until done() holds, the transfer ends or it fails. False on failure
    // (the error is set).
    template <typename Done>
    bool Pump(Done done);
    bool Failed();
    // Ends the exchange as a time-out when its deadline or lowest speed is passed.
    bool TimeLimitPassed();
    void HeaderLine(const QByteArray& line);
    qint64 IdleLimitMs() const;

    CURL* m_hCurl = nullptr;    // the request file
    CURLM* m_hMulti = nullptr;  // the session
    curl_slist* m_pHeaders = nullptr;
    QList<QByteArray> m_headerLines;
    bool m_bConnected = false;
    bool m_bPost = false;
    bool m_bStarted = false;
    bool m_bHeadersDone = false;
    bool m_bDone = false;
    CURLcode m_result = CURLE_OK;
    char m_szCurlError[CURL_ERROR_SIZE] = {};

    // Reply headers of the block being read (a redirect or 1xx starts a new block).
    bool m_bLocationSeen = false;
    int m_nPendingStatus = 0;
    bool m_bPeerConnected = false;

    // Received bytes not yet handed out.
    QByteArray m_in;
    qsizetype m_nInPos = 0;
    bool m_bRecvPaused = false;
    // The buffer of the Read in progress: the transfer fills it directly.
    char* m_pReadTarget = nullptr;
    int m_nReadWant = 0;
    int m_nReadGot = 0;

    // Streamed send.
    bool m_bStreaming = false;
    QByteArray m_out;
    qsizetype m_nOutPos = 0;
    bool m_bOutEnd = false;
    bool m_bUploadPaused = false;
    qint64 m_nUploadTotal = 0;
    qint64 m_nUploaded = 0;

    qint64 m_nLastActivityMs = 0;
    qint64 m_nStartMs = 0;
    // The low-speed window: when it began and how many bytes had moved by then. Bytes moved
    // count reply headers, the body and what was sent.
    qint64 m_nWindowStartMs = 0;
    qint64 m_nWindowBytes = 0;
    qint64 m_nMovedBytes = 0;
};

}  // namespace lks::net
