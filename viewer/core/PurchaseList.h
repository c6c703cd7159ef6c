#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "common/net/StoreReply.h"
#include "viewer/core/ContentInfo.h"

namespace lks::viewer {

// What a purchase-list reply (or the cached contents.xml) holds.
struct SContentsReply {
    bool bRoot = false;     // "ebook-response" was found
    bool bHasCode = false;  // result/resultCode was found
    QString strCode;        // its text
    ContentMap contents;    // every "content", keyed by MakeBookKey; a later duplicate wins

    bool IsOk() const { return bHasCode && lks::net::IsSuccessCode(strCode); }
};

// Parses a purchase-list reply. Every "content" starts from an empty record: a field missing
// from one book never takes the value of the book before it. False when the bytes are not XML
// or have no "ebook-response" (nothing else is filled then).
bool ParseContentsReply(const QByteArray& bytes, SContentsReply* reply);

// The same for a file; a missing or unreadable file gives false.
bool ParseContentsFile(const QString& path, SContentsReply* reply);

}  // namespace lks::viewer
