#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "tools/store-sim/SimCatalogue.h"
#include "tools/store-sim/SimFaults.h"

namespace lks::storesim {

struct SSimOptions {
    int port = 0;                        // 0: a free port
    QString catalogueDir;                // empty: the catalogue the build generated
    QString stateDir;                    // empty: state kept in memory only
    QString faultsFile;                  // faults active from the start
    QString logFile;                     // request log, one line per request
    QString version = "1.0.0";           // VERSION of the Interface.xml written
    QString interfaceVersion = "1.0.0";  // INTERFACE_VERSION of it
};

// One logged request, as the client sent it.
struct SSimRequest {
    QString time;  // ISO 8601 with milliseconds, UTC
    QString method;
    QString path;      // without the query
    QByteArray query;  // raw, as sent
    QByteArray body;   // raw, as sent
    QString userAgent;
    QString code;         // interface code (PCVIEWER_0004) when it was an interface request
    double serveMs = -1;  // the simulator's own time to make the reply (not to send it)
};

// The store's servers on 127.0.0.1: interface requests, covers, banners, book files and the web
// pages the programs open. Replies are XML declared euc-kr in CP949; every result code comes
// with HTTP 200.
class CStoreSim {
public:
    CStoreSim();
    ~CStoreSim();
    CStoreSim(const CStoreSim&) = delete;
    CStoreSim& operator=(const CStoreSim&) = delete;

    bool Start(const SSimOptions& options, QString* error);
    void Stop();

    int Port() const;
    QString BaseUrl() const;  // http://127.0.0.1:PORT

    // The interface table for this server's address (groups LKS and USA).
    QByteArray InterfaceXml() const;
    bool WriteInterfaceXml(const QString& path, QString* error) const;
    // The interface table of a server that would listen on options.port (nothing is started).
    static QByteArray InterfaceXmlFor(const SSimOptions& options);
    // The address of an interface code in a group ("LKS"/"USA"), with its own "?".
    QString InterfaceUrl(const QString& code, const QString& group = "LKS") const;

    void AddFaults(const std::vector<SFault>& faults);
    bool AddFaults(const QString& text, QString* error);
    void ClearFaults();

    std::vector<SSimRequest> Requests() const;
    void ClearRequests();

    // Registers a device under an account as a sign-in would (for tests that start signed in).
    bool RegisterDevice(const QString& userId, const QString& puid);

    // What the version check offers; empty values offer the installed ones.
    void SetOfferedVersions(const QString& program, const QString& interfaceTable,
                            const QString& downloadUrl = {});

    // Whether the version check's reply carries the interface table (default: yes).
    void SetOfferInterfaceTable(bool bOffer);
    // Books (keys "ebFileNo_stackNo") left out of every purchase list from now on.
    void SetHiddenBooks(const QStringList& keys);
    // What PCVIEWER_0034 answers from now on, instead of the catalogue's notices.
    void SetNotices(const std::vector<SSimNotice>& notices,
                    const std::vector<SSimNotice>& recommended,
                    const std::vector<SSimNotice>& banners);

    const SSimCatalogue& Catalogue() const;

    // The catalogue the build generated (compiled in).
    static QString DefaultCatalogueDir();

    // Escapes a log field: backslash, tab, CR and LF as \\, \t, \r, \n.
    static QByteArray EscapeLogField(const QByteArray& bytes);

    struct SImpl;

private:
    std::unique_ptr<SImpl> m_pImpl;
};

// Percent-decoding of one query or form value (bytes; "+" stays "+": the clients encode it).
QByteArray PercentDecode(const QByteArray& text);

}  // namespace lks::storesim
