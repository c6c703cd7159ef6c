#pragma once

#include <QString>
#include <vector>

#include "platform/AtomicFile.h"

namespace lks::reader {

// The per-book reading-data file ("<book>.ipd"): root ebookcontent with lastpage, annotations
// and bookmarks. Texts are CDATA sections; the file is written "euc-kr" (CP949) and read by its
// own declaration. Elements this reader does not know are kept when it rewrites the file.

// A note, highlight or underline of a PDF book.
struct SIpdAnnotation {
    QString strType;  // "Note", "Highlight" or "Underline"
    int nPage = 0;
    double l = 0, t = 0, r = 0, b = 0;  // page units, the top is the larger value
    int nColor = 0;
    int nOpacity = 100;
    QString strAuthor, strSubject, strContents;
    bool operator==(const SIpdAnnotation&) const = default;
};

struct SIpdBookmark {
    int nPage = 0;
    double l = 0, t = 0, r = 0, b = 0;
    QString strContents;
    bool operator==(const SIpdBookmark&) const = default;
};

struct SIpdData {
    int nLastPage = -1;  // -1: no lastpage element
    int nPageCount = 0;
    std::vector<SIpdAnnotation> arrAnnotations;
    std::vector<SIpdBookmark> arrBookmarks;
};

// Stuck: a broken file that could not be renamed; it is then never written over.
enum class IpdLoad { Missing, Loaded, MovedAside, Stuck };

// Reads the file. One that exists but is not a per-book file (not XML, or another root) is
// renamed to MovedAsidePath and reported as MovedAside, so that no later write replaces what
// it held.
// pMovedTo gets where a broken file went.
IpdLoad LoadIpdData(const QString& path, SIpdData* data, QString* pMovedTo = nullptr);
// Writes the whole file atomically: lastpage, annotations and bookmarks from data (the two
// lists only when not empty), then whatever else the old file held.
bool SaveIpdData(const QString& path, const SIpdData& data);
using lks::text::MovedAsidePath;

// Rewrites only ebookcontent/lastpage (pageno, pagecount); everything else in the file stays.
// A missing file becomes a new one holding just that; a broken one is moved aside first.
bool WriteIpdLastPage(const QString& path, int nPage, int nPageCount);

}  // namespace lks::reader
