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

// Whether bytes are a per-book file this system can read (XML within the parser's bounds,
// root "ebookcontent").
bool IsReadingDataFile(const QByteArray& bytes);

// Lays the server's reading data over the local per-book file without losing anything the local
// one holds: every local element stays; each list (annotations, bookmarks, and the like) gets
// the server's entries it does not hold yet, an entry being the same when its kind and its place
// in the book are (the local one, edited or not, stays as it is); an element only the server
// has is added. The local lastpage (with the EPUB position) stays; a file without one takes the
// server's, unless the server holds no page ("0" of "0").
enum class EMerge {
    Unchanged,    // the local file already holds everything: nothing to write
    Merged,       // *out is the file to write (UTF-8)
    LocalBroken,  // the local file is no per-book file
    ServerBroken  // the server's data is no per-book file
};
EMerge MergeReadingData(const QByteArray& local, const QByteArray& server, QByteArray* out);

}  // namespace lks::viewer
