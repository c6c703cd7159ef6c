#pragma once

#include <QString>
#include <map>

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
// List number to its books.
using LibraryMap = std::map<int, ContentMap>;
