#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace lks::reader {

// The last-read position exchanged with the store: PDF (0, page count, page + 1); EPUB the EPUB
// control's (file sequence, total, page + 1).
struct SPosition {
    int nFileSeq = 0;
    int nTotalPageCnt = 0;
    int nReadPageCnt = 0;
};

struct SLastPageQuery {
    QString strPuid, strMemberNo, strStackNo, strEbFileNo, strFileVer;
};

// "<0037 address>&puid=..&memberNo=..&stackNo=..&ebFileNo=.." and the 0036 address with the
// position; every value URL-encoded.
QString LastPageUrl(const QString& base, const SLastPageQuery& q);
QString SaveLastPageUrl(const QString& base, const SLastPageQuery& q, const SPosition& pos);

// The 0037 reply: false when it is not ebook-response/result or its resultCode is not 200 (a
// result without resultCode counts as success). *pbFound tells whether content held the
// position; readPageCnt below 1 becomes 1.
bool GetLastPageParseXML(const QByteArray& reply, SPosition* pos, bool* pbFound);
// The 0036 reply, by the same rule.
bool GetSaveLastPageParseXML(const QByteArray& reply);

// A GET bounded in time as a whole (the store's idle time-outs alone let a trickling reply run
// on). 1: a reply arrived (empty when the time ran out), 0: the request failed.
int BoundedGet(const QString& url, int totalMs, QByteArray* reply);

// What to do with the server's position when an EPUB book opens.
struct SEpubOffer {
    enum Kind { kNothing, kGoSilently, kAsk, kCannotCompute } kind = kNothing;
    int nPage = 0;
};
struct SEpubPositionCalls {
    std::function<int(int*, int*, int*)> current;    // 43 with flag 1; 0 = success
    std::function<int(int, int, int, int*)> toPage;  // 42; 0 = success
    std::function<int()> currentPage;                // 39
};
SEpubOffer DecideEpubOffer(const SPosition& server, bool bFound, int nEpubLayout,
                           const SEpubPositionCalls& calls);

// PDF: ask when the server's page differs from the page of the per-book file.
bool PdfOfferNeeded(const SPosition& server, bool bFound, int nIpdLastPage);

// The close signal's payload: the book key "<ebFileNo>_<stackNo>" in single-byte text.
QByteArray CloseSignalPayload(const QString& ebFileNo, const QString& stackNo);

}  // namespace lks::reader
