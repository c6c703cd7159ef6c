#pragma once

#include <QString>
#include <map>
#include <set>

class CTransparentStatic;

// The book key "<ebFileNo>_<stackNo>". Every book list, download.xml and the book's file names
// use it; it is made here only, from the two numbers, so a book never has two keys.
inline QString MakeBookKey(int ebFileNo, int stackNo)
{
    return QString::number(ebFileNo) + QLatin1Char('_') + QString::number(stackNo);
}

// One book of the purchase list. A new record has every number 0, every text empty, no tile
// and row 0; copying copies every field, the tile pointer and the row included.
struct ST_CONTENT_INFO {
    int prdNo = 0;
    int ebFileNo = 0;
    int stackNo = 0;
    QString prdNm;
    QString ebFileName;
    QString writer;
    int ebPrdTp = 0;
    int pblctTp = 0;   // 1 single volume, 2 serial, 3 subscription
    int ebSaleTp = 0;  // 1 owned, 2 rental
    int fileSize = 0;
    int downloadTp = 0;
    int downCnt = 0;
    int downCntPolicy = 0;
    QString readEndDts;
    QString buyDts;
    QString ebImgUrl;
    QString downloadUrl;
    QString downEndDts;
    QString usePeriodStr;
    QString fileVer;
    QString publisher;
    QString category;
    QString fileType;
    QString userNo;
    QString lastDate;   // "%04d%02d%02d%02d%02d%02d" local time, from download.xml
    QString firstDate;  // the same form
    CTransparentStatic* pTile = nullptr;  // the tile showing the book, if any
    int nListRow = 0;                     // the book's row in the list pane

    QString Key() const { return MakeBookKey(ebFileNo, stackNo); }
};

// Book key ("<ebFileNo>_<stackNo>") to book.
using ContentMap = std::map<QString, ST_CONTENT_INFO>;
// Keys of books whose records are held elsewhere.
using KeyList = std::set<QString>;

// List number to its books: 0 every book's record, 3 and up the shelves (copies of list 0's
// records). Lists 1 (downloaded) and 2 (not downloaded) hold keys only and read the records
// from list 0, so a large library is not held three times; clearing or swapping the lists
// takes them along.
class LibraryMap : public std::map<int, ContentMap> {
public:
    // The keys of list 1 or 2; nullptr for the lists that hold records.
    KeyList* Keys(int list)
    {
        return list == 1 ? &m_setDownloaded : list == 2 ? &m_setWaiting : nullptr;
    }
    const KeyList* Keys(int list) const { return const_cast<LibraryMap*>(this)->Keys(list); }
    // Books in a list; 0 for one that does not exist.
    size_t ListSize(int list) const
    {
        if (const KeyList* keys = Keys(list))
            return keys->size();
        const auto it = find(list);
        return it == end() ? 0 : it->second.size();
    }
    // The record of key in a list (list 0's for lists 1 and 2); nullptr when it has none.
    ST_CONTENT_INFO* Record(int list, const QString& key)
    {
        if (const KeyList* keys = Keys(list)) {
            if (!keys->count(key))
                return nullptr;
            list = 0;
        }
        const auto it = find(list);
        if (it == end())
            return nullptr;
        const auto rec = it->second.find(key);
        return rec == it->second.end() ? nullptr : &rec->second;
    }
    void clear()
    {
        std::map<int, ContentMap>::clear();
        m_setDownloaded.clear();
        m_setWaiting.clear();
    }
    void swap(LibraryMap& other)
    {
        std::map<int, ContentMap>::swap(other);
        m_setDownloaded.swap(other.m_setDownloaded);
        m_setWaiting.swap(other.m_setWaiting);
    }

private:
    KeyList m_setDownloaded;
    KeyList m_setWaiting;
};
