#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

#include "viewer/core/ContentInfo.h"

namespace lks::viewer {

// List number of the first shelf in the book lists: shelf row r is list kFirstShelfList + r.
inline constexpr int kFirstShelfList = 3;

// One shelf: its name (never empty, trimmed) and the keys of its books.
struct SShelf {
    QString name;
    std::set<QString> books;
};

// "%s_%d" of name and row: the shelf's key, the text of FolderName in myfolder.xml.
QString ShelfKey(const QString& name, int row);
// The name inside a key: its text before the last "_" (the whole key when there is none).
QString ShelfNameOfKey(const QString& key);

// myfolder.xml as bytes: TessalyPCViewerSyncData / MyLibrary / Folder (stackNo = row) with
// FolderName (the key, CDATA) and one ebFileNo per book, in key order. euc-kr.
QByteArray ShelvesToXml(const std::vector<SShelf>& shelves);
// Reads a myfolder document (the file, or the server's text wrapped as one). Shelves come in
// the order of their Folder elements: that order is the row, whatever stackNo says. A Folder
// without a name is skipped; book keys that are not in known (when given) are dropped. False
// when the bytes are not such a document (out is then empty).
bool ShelvesFromXml(const QByteArray& bytes, const ContentMap* known, std::vector<SShelf>* out);
// Whether a book key is in the library (an empty function: every key is).
using KnownBook = std::function<bool(const QString& key)>;
bool ShelvesFromXml(const QByteArray& bytes, const KnownBook& known, std::vector<SShelf>* out);

// The user's shelves, as rows of the left pane's shelf list. Every change is written to
// myfolder.xml at once (atomically) and kept only when it was written: memory and file never
// disagree. Guarded: the GUI thread and the synchronisation worker both use it.
class CShelves : public QObject {
    Q_OBJECT
public:
    enum EResult {
        Done,
        NoSuchShelf,
        AlreadyOnShelf,
        NotOnShelf,
        WriteFailed,  // myfolder.xml could not be written: nothing changed
    };

    explicit CShelves(QObject* parent = nullptr);

    // The file; empty until a user is signed in (changes are then kept in memory only).
    void SetPath(const QString& myfolderPath);

    // GetMyFolderXML: the file again (none or unreadable: no shelves). Books not in list0 drop.
    void Load(const ContentMap& list0);
    // The same with the library's keys asked one by one (no copy of the list).
    void Load(const KnownBook& known);
    // GetMyFolderParseXML with the server's text, then written to the file.
    bool ApplyServerXml(const QByteArray& xml, const ContentMap& list0);
    // Forgets every shelf (sign-out); the file stays.
    void Clear();
    // Runs before each write of the file (the daily log's step).
    void SetBeforeWrite(std::function<void()> fn);

    // Names are trimmed; an empty name becomes "새 책장". Shelves are told apart by row, so two
    // may share a name.
    EResult Create(const QString& name, int* pRow = nullptr);
    EResult Rename(int row, const QString& name);
    EResult Delete(int row);
    EResult AddBook(int row, const QString& key);
    EResult RemoveBook(int row, const QString& key);

    int Count() const;
    QStringList Names() const;
    // Keys "%s_%d" in row order (m_arrFolderKey).
    QStringList Keys() const;
    std::vector<SShelf> Snapshot() const;

    // Lists 3.. of the book lists, rebuilt from the shelves: each a copy of list 0's records.
    void FillLists(LibraryMap& library) const;

    // The text the user sees for a refused change ("" for Done).
    static QString Message(EResult result);
    static QString DefaultName();

signals:
    // Rows, names or books changed: the shelf list, the shelf menu and a shown shelf refill.
    void changed();

private:
    // Writes shelves; on success they become the state. Called with m_mutex held.
    EResult Commit(std::vector<SShelf> shelves);
    static QString CleanName(const QString& name);

    mutable std::recursive_mutex m_mutex;
    QString m_strPath;
    std::vector<SShelf> m_arrShelves;
    std::function<void()> m_fnBeforeWrite;
};

}  // namespace lks::viewer
