#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace lks::viewer {

// One "content" of a reading-data or shelves reply.
struct SSyncContent {
    QString dataTp;
    int stackNo = 0;
    int ebFileNo = 0;
};

// What a PCVIEWER_0032 reply carries, cut out of its text.
struct SSyncToPCReply {
    bool bOk = false;                    // resultCode "200"
    std::vector<SSyncContent> contents;  // each content that has an xmlBody, in order
    // "<ebookcontent>" up to the end of xmlBody, as the UTF-8 per-book file (with its
    // declaration line); empty when it cannot be cut out.
    QByteArray ipdFile;
    bool bHasIpd = false;
    // "<MyLibrary>" up to the end of xmlBody, wrapped as the shelves document.
    QString shelvesXml;
    bool bHasShelves = false;
};

// Parses a reply. The data are cut from the whole reply text, up to the end tag of xmlBody
// in any letter case. Returns bOk.
bool ParseSyncToPCReply(const QByteArray& reply, SSyncToPCReply* out);

}  // namespace lks::viewer
