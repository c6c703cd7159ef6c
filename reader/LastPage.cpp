/*
 * Builds the store's request URLs for reading and saving the last-read position, parses their XML
 * replies, and runs a GET with an overall deadline. It also decides what to offer the user when a
 * book opens. LastPageUrl and SaveLastPageUrl share BaseQuery, and the two parsers share
 * CheckFrame, which checks the ebook-response/result frame. The position and found flag that
 * GetLastPageParseXML produces are the inputs of DecideEpubOffer and PdfOfferNeeded.
 */
#include "reader/LastPage.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>

#include "common/net/HttpForm.h"
#include "common/net/URLEncode.h"
#include "common/text/IntParse.h"
#include "common/text/Xml.h"

namespace lks::reader {

namespace {

// Each value is encoded on its own, so an '&' or '=' inside a value cannot split the query.
QString Enc(const QString& value)
{
    return lks::net::CURLEncode().Encode(value);
}

// base is used as given, and every parameter is appended with a leading '&'.
QString BaseQuery(const QString& base, const SLastPageQuery& q)
{
    return base + QStringLiteral("&puid=") + Enc(q.strPuid) + QStringLiteral("&memberNo=") +
           Enc(q.strMemberNo) + QStringLiteral("&stackNo=") + Enc(q.strStackNo) +
           QStringLiteral("&ebFileNo=") + Enc(q.strEbFileNo);
}

// ebook-response/result and the rule on resultCode; the root is handed back for the content.
pugi::xml_node CheckFrame(lks::text::CXmlDoc& doc, const QByteArray& reply, bool* ok)
{
    *ok = false;
    // A reply that does not parse, has another root or lacks result leaves *ok false and returns a
    // null node.
    if (!doc.Parse(reply))
        return {};
    const pugi::xml_node root = doc.Root();
    if (!root || std::strcmp(root.name(), "ebook-response") != 0)
        return {};
    const pugi::xml_node result = lks::text::FirstChildElement(root, "result");
    if (!result)
        return {};
    // Without resultCode the reply counts as success. With one, the trimmed text must be "200": "
    // 200 " passes and "201" fails.
    if (const pugi::xml_node code = lks::text::FirstChildElement(result, "resultCode")) {
        if (doc.Text(code).trimmed() != QLatin1String("200"))
            return {};
    }
    *ok = true;
    return root;
}

}  // namespace

QString LastPageUrl(const QString& base, const SLastPageQuery& q)
{
    return BaseQuery(base, q);
}

QString SaveLastPageUrl(const QString& base, const SLastPageQuery& q, const SPosition& pos)
{
    return BaseQuery(base, q) + QStringLiteral("&fileVer=") + Enc(q.strFileVer) +
           QStringLiteral("&fileSeq=") + QString::number(pos.nFileSeq) +
           QStringLiteral("&totalPageCnt=") + QString::number(pos.nTotalPageCnt) +
           QStringLiteral("&readPageCnt=") + QString::number(pos.nReadPageCnt) +
           QStringLiteral("&currDeviceXml=");
}

// A sound frame without content, or without any of the five fields, returns true with *pbFound
// false and *pos untouched. termTp and fileVer must be present but are not read.
bool GetLastPageParseXML(const QByteArray& reply, SPosition* pos, bool* pbFound)
{
    *pbFound = false;
    lks::text::CXmlDoc doc;
    bool ok = false;
    const pugi::xml_node root = CheckFrame(doc, reply, &ok);
    if (!ok)
        return false;
    const pugi::xml_node content = lks::text::FirstChildElement(root, "content");
    if (!content)
        return true;
    for (const char* name : {"termTp", "fileVer", "fileSeq", "totalPageCnt", "readPageCnt"})
        if (!lks::text::FirstChildElement(content, name))
            return true;
    pos->nFileSeq = lks::text::ToInt(doc.ChildText(content, "fileSeq"));
    pos->nTotalPageCnt = lks::text::ToInt(doc.ChildText(content, "totalPageCnt"));
    // An absent, non-numeric or zero readPageCnt becomes 1, the first page in page + 1 terms.
    pos->nReadPageCnt = std::max(1, lks::text::ToInt(doc.ChildText(content, "readPageCnt")));
    *pbFound = true;
    return true;
}

bool GetSaveLastPageParseXML(const QByteArray& reply)
{
    lks::text::CXmlDoc doc;
    bool ok = false;
    CheckFrame(doc, reply, &ok);
    return ok;
}

// The request runs on its own thread, which shares a stop flag with this one. The lambda copies
// url and the shared flag, so both stay valid for as long as the thread runs.
int BoundedGet(const QString& url, int totalMs, QByteArray* reply)
{
    reply->clear();
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto task = std::async(std::launch::async, [url, stop]() -> std::pair<int, QByteArray> {
        lks::net::CHttpForm form(url, 0);
        form.SetStopFlag(stop.get());
        const int r = form.Get(url);
        return {r, form.GetResponse()};
    });
    if (task.wait_for(std::chrono::milliseconds(totalMs)) != std::future_status::ready)
        stop->store(true);  // ends the transfer at once; get() below returns right after
    const auto [r, bytes] = task.get();
    // The flag is set only on time-out, so a late reply is dropped and *reply stays empty from the
    // clear above.
    if (stop->load())
        return 1;  // out of time: taken as an empty reply, which the callers report as a time-out
    // A non-positive result from CHttpForm::Get counts as a failed request.
    if (r <= 0)
        return 0;
    *reply = bytes;
    return 1;
}

// The server holds page + 1, so readPageCnt 12 means zero-based page 11. The three callbacks
// return 0 on success.
SEpubOffer DecideEpubOffer(const SPosition& server, bool bFound, int nEpubLayout,
                           const SEpubPositionCalls& calls)
{
    SEpubOffer offer;
    // Any unusable server value gives kNothing.
    if (!bFound || server.nTotalPageCnt <= 0 || server.nFileSeq < 0 || server.nReadPageCnt <= 0)
        return offer;
    const int serverPage = server.nReadPageCnt - 1;
    int a = 0, b = 0, c = 0;
    // Without the control's own position nothing can be compared, so the book goes silently to the
    // server's page if that page can be converted; otherwise nothing is offered.
    if (calls.current(&a, &b, &c) != 0) {
        int page = 0;
        if (calls.toPage(server.nFileSeq, server.nTotalPageCnt, serverPage, &page) == 0)
            offer = {SEpubOffer::kGoSilently, page};
        return offer;
    }
    // An identical position triple means the book is already there.
    if (a == server.nFileSeq && b == server.nTotalPageCnt && c == serverPage)
        return offer;
    int s = 0;
    if (calls.toPage(server.nFileSeq, server.nTotalPageCnt, serverPage, &s) != 0)
        return {SEpubOffer::kCannotCompute, 0};
    int p = 0;
    // If the local triple cannot be converted, the control's current page stands in for it.
    if (calls.toPage(a, b, c, &p) != 0)
        p = calls.currentPage();
    if (s == p)
        return offer;
    // With s 4 and p 5, (4 + 2) / 2 and (5 + 2) / 2 are both 3, so nothing is offered. With s 3
    // and p 4 they give 2 and 3, and the user is asked.
    if (nEpubLayout == 1 && (s + 2) / 2 == (p + 2) / 2)
        return offer;  // both pages of one spread
    return {SEpubOffer::kAsk, s};
}

bool PdfOfferNeeded(const SPosition& server, bool bFound, int nIpdLastPage)
{
    // With readPageCnt 10 and a per-book last page of 9, nothing is offered. A per-book file
    // without lastpage gives -1, which never equals a server page.
    return bFound && server.nReadPageCnt > 0 && server.nReadPageCnt - 1 != nIpdLastPage;
}

QByteArray CloseSignalPayload(const QString& ebFileNo, const QString& stackNo)
{
    // ebFileNo "123" and stackNo "7" give "123_7".
    return (ebFileNo + QLatin1Char('_') + stackNo).toLatin1();
}

}  // namespace lks::reader
