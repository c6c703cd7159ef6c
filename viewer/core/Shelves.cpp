/*
 * Keeps the user's shelves in memory and in myfolder.xml, and converts between the two. Every
 * change copies m_arrShelves under the recursive mutex, alters the copy and hands it to Commit,
 * which runs the before-write hook, writes the file atomically and only then replaces the state;
 * changed() is emitted after the lock is released. A shelf's row is its position in the vector,
 * and FillLists turns row r into book list kFirstShelfList + r. Load and ApplyServerXml keep only
 * book keys the library knows.
 */
#include "viewer/core/Shelves.h"

#include <QFile>

#include "common/text/Cp949.h"
#include "common/text/Xml.h"
#include "platform/AtomicFile.h"

namespace lks::viewer {

namespace {
const char* const kRoot = "TessalyPCViewerSyncData";
const char* const kDefaultName = "새 책장";
const char* const kTextAlready = "이미 등록된 책 입니다.";
const char* const kTextWriteFailed = "책장을 저장하지 못했습니다.";
}  // namespace

QString ShelfKey(const QString& name, int row)
{
    // Example: ShelfKey("Novels", 2) gives "Novels_2".
    return name + QLatin1Char('_') + QString::number(row);
}

QString ShelfNameOfKey(const QString& key)
{
    // The last underscore is the cut, so "My_Books_0" gives back "My_Books" and underscores inside
    // names survive the round trip.
    const qsizetype cut = key.lastIndexOf(QLatin1Char('_'));
    return cut < 0 ? key : key.left(cut);
}

// ---- myfolder.xml ---------------------------------------------------------------------------

QByteArray ShelvesToXml(const std::vector<SShelf>& shelves)
{
    lks::text::CXmlDoc doc;
    pugi::xml_node root = doc.NewDocument(kRoot, lks::text::XmlEncoding::Cp949);
    pugi::xml_node library = root.append_child("MyLibrary");
    for (size_t row = 0; row < shelves.size(); ++row) {
        pugi::xml_node folder = library.append_child("Folder");
        // stackNo is written as the row, but the reader ignores it and goes by element order.
        doc.SetAttribute(folder, "stackNo", QString::number(row));
        // The key carries the row; ShelvesFromXml strips it off again through ShelfNameOfKey.
        doc.AddTextChild(folder, "FolderName", ShelfKey(shelves[row].name, int(row)), true);
        for (const QString& key : shelves[row].books)  // std::set: ascending key order
            doc.AddTextChild(folder, "ebFileNo", key);
    }
    return doc.ToBytes();
}

bool ShelvesFromXml(const QByteArray& bytes, const ContentMap* known, std::vector<SShelf>* out)
{
    KnownBook isKnown;
    // Without a map the function stays empty, and an empty function lets every key through.
    if (known)
        isKnown = [known](const QString& key) { return known->count(key) > 0; };
    return ShelvesFromXml(bytes, isKnown, out);
}

bool ShelvesFromXml(const QByteArray& bytes, const KnownBook& known, std::vector<SShelf>* out)
{
    // Cleared first, so any false return leaves out empty.
    out->clear();
    lks::text::CXmlDoc doc;
    if (!doc.Parse(bytes))
        return false;
    const pugi::xml_node root = doc.Root();
    if (!root || std::string(root.name()) != kRoot)
        return false;
    const pugi::xml_node library = lks::text::FirstChildElement(root, "MyLibrary");
    if (!library)
        return true;  // a document without shelves
    for (pugi::xml_node folder = lks::text::FirstChildElement(library, "Folder"); folder;
         folder = lks::text::NextSiblingElement(folder, "Folder")) {
        const QString key = doc.ChildText(folder, "FolderName").trimmed();
        SShelf shelf;
        // Trimmed twice: " A _1" gives key " A _1" trimmed, then name "A". A Folder skipped here
        // takes no row, so later shelves move up.
        shelf.name = ShelfNameOfKey(key).trimmed();
        if (shelf.name.isEmpty())
            continue;
        for (pugi::xml_node book = lks::text::FirstChildElement(folder, "ebFileNo"); book;
             book = lks::text::NextSiblingElement(book, "ebFileNo")) {
            const QString bookKey = doc.Text(book).trimmed();
            // Empty keys are dropped, and the set drops duplicate keys within one Folder.
            if (!bookKey.isEmpty() && (!known || known(bookKey)))
                shelf.books.insert(bookKey);
        }
        out->push_back(std::move(shelf));
    }
    return true;
}

// ---- the shelves ----------------------------------------------------------------------------

CShelves::CShelves(QObject* parent) : QObject(parent) {}

void CShelves::SetPath(const QString& myfolderPath)
{
    std::lock_guard lock(m_mutex);
    m_strPath = myfolderPath;
}

QString CShelves::DefaultName()
{
    return QString::fromUtf8(kDefaultName);
}

QString CShelves::Message(EResult result)
{
    switch (result) {
        case AlreadyOnShelf:
            return QString::fromUtf8(kTextAlready);
        case WriteFailed:
            return QString::fromUtf8(kTextWriteFailed);
        default:
            return {};
    }
}

QString CShelves::CleanName(const QString& name)
{
    // myfolder.xml holds names in CP949: a letter without a code there comes back as "?". The
    // name kept (and shown) is the one the file gives back, not one that changes at next start.
    const QString stored = lks::text::FromCp949(lks::text::ToCp949(name.trimmed())).trimmed();
    // A name that is empty after the round trip becomes the default name.
    return stored.isEmpty() ? DefaultName() : stored;
}

void CShelves::Load(const ContentMap& list0)
{
    // list0 is only read while this call runs, so capturing it by reference is enough.
    Load([&list0](const QString& key) { return list0.count(key) > 0; });
}

void CShelves::Load(const KnownBook& known)
{
    {
        std::lock_guard lock(m_mutex);
        QFile file(m_strPath);
        std::vector<SShelf> shelves;
        // With no path or no readable file, shelves stays empty and the load clears every shelf.
        if (!m_strPath.isEmpty() && file.open(QIODevice::ReadOnly)) {
            // At most 64 MiB is read.
            const bool read = ShelvesFromXml(file.read(64 * 1024 * 1024), known, &shelves);
            file.close();
            // The next change rewrites the file: a damaged one is kept beside it first.
            if (!read)
                lks::text::MoveAsideIfKept(m_strPath);
        }
        // The state is replaced even when the file could not be read: no shelves then.
        m_arrShelves = std::move(shelves);
    }
    // Emitted on every load, after the lock is released.
    emit changed();
}

bool CShelves::ApplyServerXml(const QByteArray& xml, const ContentMap& list0)
{
    std::vector<SShelf> shelves;
    // Parsed before the lock is taken; on false neither the state nor the file changes and no
    // signal is sent.
    if (!ShelvesFromXml(xml, &list0, &shelves))
        return false;
    EResult result;
    {
        std::lock_guard lock(m_mutex);
        result = Commit(std::move(shelves));
    }
    if (result == Done)
        emit changed();
    return result == Done;
}

void CShelves::Clear()
{
    {
        std::lock_guard lock(m_mutex);
        // Only memory is cleared; the path and file stay as they are.
        m_arrShelves.clear();
    }
    emit changed();
}

void CShelves::SetBeforeWrite(std::function<void()> fn)
{
    std::lock_guard lock(m_mutex);
    m_fnBeforeWrite = std::move(fn);
}

CShelves::EResult CShelves::Commit(std::vector<SShelf> shelves)
{
    // With no path nothing is written, yet the new shelves still become the state.
    if (!m_strPath.isEmpty()) {
        // The hook runs before every write attempt, including one that then fails.
        if (m_fnBeforeWrite)
            m_fnBeforeWrite();
        if (!lks::text::WriteFileAtomic(m_strPath, ShelvesToXml(shelves)))
            return WriteFailed;
    }
    m_arrShelves = std::move(shelves);
    return Done;
}

CShelves::EResult CShelves::Create(const QString& name, int* pRow)
{
    EResult result;
    {
        std::lock_guard lock(m_mutex);
        // A copy, so a failed write leaves m_arrShelves as it was.
        std::vector<SShelf> shelves = m_arrShelves;
        shelves.push_back({CleanName(name), {}});
        result = Commit(std::move(shelves));
        if (result == Done && pRow)
            *pRow = int(m_arrShelves.size()) - 1;
    }
    if (result == Done)
        emit changed();
    return result;
}

CShelves::EResult CShelves::Rename(int row, const QString& name)
{
    EResult result;
    {
        std::lock_guard lock(m_mutex);
        if (row < 0 || row >= int(m_arrShelves.size()))
            return NoSuchShelf;
        const QString clean = CleanName(name);
        // Compared after cleaning: an unchanged name returns Done with no write and no changed().
        if (m_arrShelves[size_t(row)].name == clean)
            return Done;
        std::vector<SShelf> shelves = m_arrShelves;
        shelves[size_t(row)].name = clean;  // the books stay with the shelf
        result = Commit(std::move(shelves));
    }
    if (result == Done)
        emit changed();
    return result;
}

CShelves::EResult CShelves::Delete(int row)
{
    EResult result;
    {
        std::lock_guard lock(m_mutex);
        if (row < 0 || row >= int(m_arrShelves.size()))
            return NoSuchShelf;
        std::vector<SShelf> shelves = m_arrShelves;
        // The keys of later rows change too, as a key ends in its row number.
        shelves.erase(shelves.begin() + row);  // the rows below move up with their books
        result = Commit(std::move(shelves));
    }
    if (result == Done)
        emit changed();
    return result;
}

CShelves::EResult CShelves::AddBook(int row, const QString& key)
{
    EResult result;
    {
        std::lock_guard lock(m_mutex);
        if (row < 0 || row >= int(m_arrShelves.size()))
            return NoSuchShelf;
        // Refused before any write; the key is not checked against the library here.
        if (m_arrShelves[size_t(row)].books.count(key))
            return AlreadyOnShelf;
        std::vector<SShelf> shelves = m_arrShelves;
        shelves[size_t(row)].books.insert(key);
        result = Commit(std::move(shelves));
    }
    if (result == Done)
        emit changed();
    return result;
}

CShelves::EResult CShelves::RemoveBook(int row, const QString& key)
{
    EResult result;
    {
        std::lock_guard lock(m_mutex);
        if (row < 0 || row >= int(m_arrShelves.size()))
            return NoSuchShelf;
        // Removing a key the shelf lacks is refused without a write.
        if (!m_arrShelves[size_t(row)].books.count(key))
            return NotOnShelf;
        std::vector<SShelf> shelves = m_arrShelves;
        shelves[size_t(row)].books.erase(key);
        result = Commit(std::move(shelves));
    }
    if (result == Done)
        emit changed();
    return result;
}

int CShelves::Count() const
{
    std::lock_guard lock(m_mutex);
    return int(m_arrShelves.size());
}

QStringList CShelves::Names() const
{
    std::lock_guard lock(m_mutex);
    QStringList names;
    for (const SShelf& s : m_arrShelves) names << s.name;
    return names;
}

QStringList CShelves::Keys() const
{
    std::lock_guard lock(m_mutex);
    QStringList keys;
    for (size_t i = 0; i < m_arrShelves.size(); ++i) keys << ShelfKey(m_arrShelves[i].name, int(i));
    return keys;
}

std::vector<SShelf> CShelves::Snapshot() const
{
    std::lock_guard lock(m_mutex);
    // A copy taken under the lock, so callers can read it without holding the mutex.
    return m_arrShelves;
}

void CShelves::FillLists(LibraryMap& library) const
{
    std::lock_guard lock(m_mutex);
    // Every list from kFirstShelfList up is erased first, so a deleted shelf leaves no stale list
    // behind.
    for (auto it = library.lower_bound(kFirstShelfList); it != library.end();)
        it = library.erase(it);
    // operator[] adds an empty list 0 when there is none.
    const ContentMap& all = library[0];
    for (size_t row = 0; row < m_arrShelves.size(); ++row) {
        // Created for every row, so an empty shelf still has its list.
        ContentMap& list = library[kFirstShelfList + int(row)];
        for (const QString& key : m_arrShelves[row].books) {
            auto it = all.find(key);
            // Books missing from list 0 are skipped; the others are copies of its records.
            if (it != all.end())
                list[key] = it->second;
        }
    }
}

}  // namespace lks::viewer
