#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>

namespace lks::net {

// Progress: user data, bytes moved so far, expected total; returning 0 cancels.
using ProgressCallback = int (*)(void* pUserData, qint64 nDone, qint64 nTotal);
// Status: user data, status text.
using StatusCallback = void (*)(void* pUserData, const QString& strStatus);

inline constexpr int kDefaultTimeoutMs = 5000;
inline constexpr int kSendTimeoutMs = 300000;

// The state and the steps of one HTTP(S) exchange. The form drives it in this order:
// Connect, OpenRequest, AddRequestHeader..., SendRequest (or SendRequestEx, Write..., EndRequest),
// Read until 0, CloseFile, Close.
class Request {
public:
    Request();
    virtual ~Request();

    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    virtual int Connect(const QString& strHost, int nPort) = 0;
    virtual int OpenRequest(const QString& strPath, bool bPost, bool bSecure) = 0;
    virtual int SendRequest(const QByteArray& headers, const QByteArray& body) = 0;
    virtual int SendRequestEx(qint64 nTotalLength) = 0;
    virtual int EndRequest() = 0;
    virtual int CloseFile() = 0;
    virtual int Close() = 0;
    virtual int AddRequestHeader(const QString& strName, const QString& strValue,
                                 bool bReplace) = 0;
    virtual int SetCookie(const QString& strUrl, const QString& strName,
                          const QString& strData) = 0;
    virtual int Write(const char* pData, int nLength) = 0;
    virtual int Read(char* pBuffer, int nLength) = 0;

    // 1 for status 200; else 0 with the status text and code as the error.
    int QueryStatus();
    // "http://host/", "http://host:port/", "https://host/", "https://host:port/".
    QString GetBaseUrl() const;
    int WriteString(const QByteArray& text);
    // Hands the stored cookie of the base address to the exchange.
    void ApplyCookie();

    void SetError(int nCode, const QString& strText);

    int m_nErrorCode = 0;
    QString m_strErrorText;
    QByteArray m_strResponse;
    int m_nBytesReceived = 0;
    int m_nStatusCode = -1;
    QString m_strStatusText;
    QString m_strHttpVersion;
    QString m_strContentType;
    qint64 m_nContentLength = 0;  // 0 when the reply gives none
    bool m_bHasContentLength = false;
    QString m_strSetCookie;
    QString m_strAgent;
    QString m_strHost;
    int m_nPort = 0;
    QString m_strPath;
    bool m_bSecure = false;
    int m_nTimeout = kDefaultTimeoutMs;
    // Besides the longest gap between two bytes (m_nTimeout): the whole exchange may take at
    // most m_nDeadlineMs (0: no deadline), and a body must bring at least m_nLowSpeedBytes in
    // every m_nLowSpeedWindowMs (0: no such limit). Either ends the exchange as a time-out.
    int m_nDeadlineMs = 0;
    qint64 m_nLowSpeedBytes = 0;
    int m_nLowSpeedWindowMs = 0;
    void* m_pUserData = nullptr;
    ProgressCallback m_pfnProgress = nullptr;
    StatusCallback m_pfnStatus = nullptr;
    // Set by the owner of the calling thread to give up at once (program exit): a transfer
    // waiting for bytes checks it between polls.
    const std::atomic<bool>* m_pStop = nullptr;
    // A second such flag (one group of transfers cancelled, e.g. an account's downloads).
    const std::atomic<bool>* m_pCancel = nullptr;
};

// Builds the base address text for a scheme flag, host and port.
QString BaseUrl(bool bSecure, const QString& strHost, int nPort);

// The agent name: the running program's file name without its extension.
QString DefaultAgentName();

}  // namespace lks::net
