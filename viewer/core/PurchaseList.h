#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

#include "common/net/StoreReply.h"
#include "common/text/Xml.h"
#include "viewer/core/ContentInfo.h"

namespace lks::viewer {

// What a purchase-list reply (or the cached contents.xml) holds.
struct SContentsReply {
    bool bRoot = false;     // "ebook-response" was found
    bool bHasCode = false;  // result/resultCode was found
    QString strCode;        // its text
    ContentMap contents;    // every "content", keyed by MakeBookKey; a later duplicate wins
    // Records left out because a book number (ebFileNo, stackNo) is missing or no decimal
    // number within int: "name=text" of the first such number of each ("name missing").
    QStringList refused;

    bool IsOk() const { return bHasCode && lks::net::IsSuccessCode(strCode); }
};

// Parses a purchase-list reply. Every "content" starts from an empty record: a field missing
// from one book never takes the value of the book before it. False when the bytes are not XML
// or have no "ebook-response" (nothing else is filled then).
bool ParseContentsReply(const QByteArray& bytes, SContentsReply* reply);
// The same, every piece read on the calling thread: what the parse costs without the help of
// other cores.
bool ParseContentsReplyOnThisThread(const QByteArray& bytes, SContentsReply* reply);

// Reads a reply while it arrives, so that little is left to read at its last byte: each
// piece of books that has arrived whole is read at once. Progress is given the reply received
// so far (each time a longer start of the same bytes); Finish the whole reply, with the result
// that ParseContentsReply gives for it. One reply per reader.
// The pieces are read on a few worker threads, which end with the reader.
class CPieceWorkers;
class CContentsStreamReader {
public:
    CContentsStreamReader();
    ~CContentsStreamReader();
    CContentsStreamReader(const CContentsStreamReader&) = delete;
    CContentsStreamReader& operator=(const CContentsStreamReader&) = delete;

    void Progress(const QByteArray& soFar);
    bool Finish(const QByteArray& bytes, SContentsReply* reply);

private:
    bool m_bGaveUp = false;
    qsizetype m_nBodyStart = -1;  // where the books start
    qsizetype m_nFrom = -1;       // the books before this are handed to the workers
    lks::text::XmlEncoding m_encoding = lks::text::XmlEncoding::Utf8;
    std::unique_ptr<CPieceWorkers> m_pWorkers;
};

// The same for a file; a missing or unreadable file gives false.
bool ParseContentsFile(const QString& path, SContentsReply* reply);

}  // namespace lks::viewer
