#pragma once

// The bookshelf's arithmetic, without widgets: where tiles stand, how the pager is sized, how
// books sort and filter, how tile texts are cut, how the keyboard moves the selection, the
// reading progress and the cover box. The windows only call these and draw the result.

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

#include "common/controls/WinGeom.h"
#include "viewer/core/ContentInfo.h"
#include "viewer/core/DownloadInfo.h"

namespace lks::viewer {

inline constexpr int kTileWidth = 197;
inline constexpr int kTileHeight = 267;
inline constexpr int kTileGap = 4;
inline constexpr int kTileLeft = 14;  // first tile's x in the scrolled area
inline constexpr int kTileTop = 24;   // first tile's y in the scrolled area
inline constexpr int kBooksPerPage = 200;
inline constexpr int kPagerButtonCount = 50;
inline constexpr int kPagerStep = 27;
inline constexpr int kPagerButtonSize = 25;
inline constexpr int kPagerFirstId = 40000;
inline constexpr int kPagerLastId = 40100;
inline constexpr int kKeyRowStep = 267;  // the keyboard's scroll step per row
inline constexpr int kShelfRowHeight = 30;
inline constexpr float kTileTextLimit = 150.f;

// ---- tiles ---------------------------------------------------------------------------------

struct STilePlace {
    int x = 0;  // in the scrolled area, before the origin
    int y = 0;
    int row = 0;  // 1-based
    bool operator==(const STilePlace&) const = default;
};

struct STileLayout {
    std::vector<STilePlace> places;
    int nRowCount = 0;
    int nTilesPerRow = 0;   // tiles before the first row break (all of them without a break)
    int nLayoutHeight = 0;  // y of the row after the last break
};

// Places count tiles in rows across clientWidth: a row holds as many tiles as fit with their
// gaps; the first tile stands at (14, 24).
STileLayout LayoutTiles(int count, int clientWidth, int tileWidth = kTileWidth,
                        int tileHeight = kTileHeight);
// Rows of count tiles by the (slightly stricter) row-count rule.
int CountRows(int count, int clientWidth, int tileWidth = kTileWidth);
// Whole tile columns across clientWidth.
int ColumnCount(int clientWidth, int tileWidth = kTileWidth);

// Vertical scroll range of a layout: 0 when everything fits (no scrolling).
int ScrollRange(int rowCount, int clientHeight, int tileHeight = kTileHeight);

// ---- pager ---------------------------------------------------------------------------------

int PageCount(int total);

struct SPagerGeometry {
    bool bShown = false;
    int nPageCount = 0;
    int nButtons = 0;        // page buttons shown (at most 50)
    lks::kit::WinRect rect;  // in the coordinates of paneRect
    bool operator==(const SPagerGeometry&) const = default;
};
// The pager for total books beside the right pane whose window rectangle is paneRect.
SPagerGeometry PagerGeometry(int total, const lks::kit::WinRect& paneRect);
// Top-left corner of page button i inside the pager.
lks::kit::WinRect PagerButtonRect(int i);
// First page the 50 buttons stand for: 0 up to 50 pages; beyond, a window of 50 pages that
// keeps the shown page inside it.
int PagerFirstPage(int shownPage, int pageCount);

// ---- sorting and searching -----------------------------------------------------------------

enum ESortMode {
    SORT_TITLE = 0,
    SORT_RECENT_READ = 1,
    SORT_DOWNLOAD = 2,
    SORT_GENRE = 3,
    SORT_RECENT_BUY = 4,
    SORT_AUTHOR = 5,
};
// Sort key of a book: its mode's value, "_" and the running index, in CP949 bytes, compared
// byte by byte.
QByteArray SortKey(int mode, const ST_CONTENT_INFO& book, int index);
bool IsDescendingSort(int mode);
// The view's sort mode for the stored "sort" option ("0" recently read, "1" recently bought,
// "2" title, "3" author; anything else: -1, which changes nothing), and the option of a mode (""
// for the modes that are not stored).
int SortModeFromOption(const QString& option);
QString SortOptionOfMode(int mode);

struct SShownBooks {
    QStringList arrPageKeys;  // book keys of the page, at most 200, in display order
    int nTotal = 0;           // books that passed the filter
};
// The books of a list that pass the search, in the order of a sort mode, cut into pages when
// asked: the sort keys are made once, and a page is put in order only when it is asked for
// (paging through a long list costs about what one page costs).
class CShownOrder {
public:
    void Build(const ContentMap& shown, int mode, bool searching, const QString& search);
    // The same for a list of keys whose records are in all (keys missing there are left out).
    void Build(const KeyList& keys, const ContentMap& all, int mode, bool searching,
               const QString& search);
    void Clear();
    int Total() const { return int(m_arrBooks.size()); }
    // The keys of the page that starts at firstIndex, in display order (at most 200).
    QStringList Page(int firstIndex);

private:
    struct SBook {
        qsizetype at, size;  // the sort key in m_bytes
        QString key;
    };
    std::vector<SBook> m_arrBooks;
    QByteArray m_bytes;  // every sort key, one after another
    // Ascending positions that no book after belongs before: the books between two of them
    // are in no order yet (unless they are a page already cut).
    std::vector<int> m_arrCuts;
    bool m_bDescending = false;

    template <class ForEachBook>
    void BuildFrom(ForEachBook forEach, size_t count, int mode, bool searching,
                   const QString& search);
};

// Filters shown by the search (the text in the title or the author, single-byte letters in
// either case), sorts by mode and cuts the page that starts at firstIndex.
SShownBooks SortAndCut(const ContentMap& shown, int mode, bool searching, const QString& search,
                       int firstIndex);

// The keys of lists 1 (downloaded: a download.xml entry, whatever its "completed") and 2 (the
// others) made again from list 0, keeping the keys that stay.
void SplitDownloadedLists(const ContentMap& all, const DownloadInfoMap& downloads,
                          KeyList* pDownloaded, KeyList* pNotDownloaded);

// Identity of a file's present content (inode, size, modification time); empty when missing.
QByteArray FileStamp(const QString& path);

// ---- tile texts ----------------------------------------------------------------------------

// Bytes of c in the ANSI code page (CP949): 1 below 0x80, else 2.
int AnsiBytes(char32_t c);
int AnsiLength(const QString& text);
// Measured width per byte of a text wider than the limit; 0 for an empty text.
float CharWidthPerByte(int measuredWidth, const QString& text);
// Characters up to the one that takes the sum above limit, then "...".
QString CutTextByBytes(const QString& text, float charWidth, float limit = kTileTextLimit);
// What a tile line shows: the text itself when it fits, else the cut text.
QString FitTileText(const QString& text, int measuredWidth, float* pCharWidth = nullptr);

// ---- keyboard ------------------------------------------------------------------------------

enum class EKeyResult {
    Ignore,     // nothing happens
    PassOn,     // the dialog's own key handling gets it
    Select,     // select nPos
    SelectTop,  // scroll to the top, origin 0, then select nPos (0)
    SelectEnd,  // make the last entry visible and select it
};
struct SKeyMove {
    EKeyResult result = EKeyResult::Ignore;
    int nPos = 0;
    bool bUp = false;
    bool operator==(const SKeyMove&) const = default;
};
enum class ENavKey { Left, Right, Up, Down, PageUp, PageDown, Home, End };
// pos: keyboard position, perRow: tiles per row, count: row-map size.
SKeyMove KeyMove(ENavKey key, int pos, int perRow, int count);

// Scroll position that brings row (1-based) into sight, or -1 to leave it. Rectangles are in
// one coordinate system (screen).
int ScrollToShowRow(bool bUp, int row, int rowCount, int tileTop, int tileBottom, int paneTop,
                    int paneBottom, int paneClientHeight);
// Scroll position for the End key, or -1 when the last row is in sight. lastTileTop is in the
// scrolled area; scrollPos is the present position.
int ScrollForEnd(int lastTileTop, int scrollPos, int paneClientHeight);

// ---- reading progress ----------------------------------------------------------------------

// 1 + floor(10 * (pageno + 1) / pagecount) in the single-precision arithmetic of the format's
// readers; 0 for a missing value or a page count that is not positive. May be 11.
int ReadingProgress(const QString& pageno, const QString& pagecount);
// The value a tile shows: 0 to 10.
int CapReadingProgress(int value);
// Reads ebookcontent/lastpage of a per-book file; 0 when it cannot.
int ReadingProgressOfFile(const QString& ipdPath);

// ---- covers --------------------------------------------------------------------------------

// The box a w x h cover is drawn into, in cover coordinates: scaled down to 110 x 173 at most,
// centred across and standing on y 183. Empty for a picture without pixels.
lks::kit::WinRect CoverBox(int w, int h);
// The drawn size of a w x h cover.
void ScaledCoverSize(int w, int h, int* pw, int* ph);

// ---- dragging onto a shelf -----------------------------------------------------------------

// Shelf row under a point dx, dy from the list's top-left, or -1.
int DropRow(int dx, int dy, int itemCount, int listWidth);
// The same for a screen point over a shelf list at `list` on the screen.
int DropRowAt(const QRect& list, int itemCount, const QPoint& global);
// The add-to-shelf command for a drop, or 0 when the row names no shelf.
int AddToShelfCommand(int dropRow, int topIndex, int shelfCount);

// ---- list rows -----------------------------------------------------------------------------

QString GetDownloadStatusText(bool bDownloaded);
QString GetPublicationTypeText(int type);
QString GetSaleTypeText(int type);
QString GetDateText(const QString& text);
QString GetTimeText(const QString& text);

}  // namespace lks::viewer
