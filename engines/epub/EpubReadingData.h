#pragma once

#include <QString>
#include <QVector>

namespace lks::epub {

// A highlight or a note, anchored by spine index and character offsets of that spine item.
struct Memo {
    bool bNote = false;
    int nSpine = 0;
    int nStart = 0;
    int nEnd = 0;     // exclusive
    QString strText;  // the passage
    QString strNote;  // the note's own text (notes only)
    bool operator==(const Memo&) const = default;
};

struct Bookmark {
    int nSpine = 0;
    int nOffset = 0;  // first character of the page it was made on
    QString strText;  // the start of that page's text
    bool operator==(const Bookmark&) const = default;
};

// The per-book reading-data file of an EPUB book. Root "ebookcontent" with "lastpage" (pageno
// from 0, pagecount) for the library, then this engine's own elements. Elements it does not know
// are kept when the file is rewritten.
struct ReadingData {
    int nLastPage = -1;  // -1: no lastpage element
    int nPageCount = 0;
    int nPosSpine = -1;  // exact reading position; -1 when absent
    int nPosOffset = 0;
    // The position last handed out when the book closed (what the store was sent) and the
    // character it stood for, so that the same position maps back to that character whatever
    // the page size is then. nSentSpine -1 when absent.
    int nSentSpine = -1;
    int nSentTotal = 0;
    int nSentPage = 0;
    int nSentOffset = 0;
    QVector<Memo> arrMemos;
    QVector<Bookmark> arrBookmarks;
};

// A missing or unreadable file gives empty data.
ReadingData LoadReadingData(const QString& path);
// Moves a file that exists but does not read as a reading-data file (damaged, or another
// program's) aside under MovedAsidePath, so that nothing replaces what it held. True for such a
// file; *pMovedTo gets where it went, empty when it could not be moved (a save then refuses to
// write over it). A missing, empty or unreadable file is left as it is.
bool MoveAsideIfBroken(const QString& path, QString* pMovedTo);
// Replaces the file atomically; false when it could not be written.
bool SaveReadingData(const QString& path, const ReadingData& data);

}  // namespace lks::epub
