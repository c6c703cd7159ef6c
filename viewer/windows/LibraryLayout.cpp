/*
 * Gathers the library view's pure helpers. They cover tile-grid placement and scroll ranges, pager
 * geometry, sort keys, a lazily sorted order of shown books, and keeping the downloaded and
 * not-downloaded key lists in step with the content map. Others handle text fitting by ANSI byte
 * widths, keyboard moves, reading progress from an XML file, cover boxes, drop-row mapping and
 * display strings. Most functions map plain numbers or strings to a result. CShownOrder alone
 * keeps state: Build fills one byte buffer of sort keys plus per-book records, and each Page call
 * sorts only the range it needs and records cut points that later calls reuse.
 */
#include "viewer/windows/LibraryLayout.h"

#include <sys/stat.h>

#include <QFile>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "common/text/Cp949.h"
#include "common/text/IntParse.h"
#include "common/text/Xml.h"
#include "viewer/core/ViewerIds.h"

namespace lks::viewer {

using lks::kit::WinRect;

// ---- tiles ---------------------------------------------------------------------------------

STileLayout LayoutTiles(int count, int clientWidth, int tileWidth, int tileHeight)
{
    // Places tiles left to right and wraps once the next tile would pass clientWidth. Row numbers
    // in places start at 1 because a row is counted when x returns to 0. nTilesPerRow is the count
    // at the first wrap. nLayoutHeight is the y where the next row would start, so a partly filled
    // last row adds nothing to it. A count of 0 gives no rows, 0 per row and height 0.
    STileLayout out;
    out.places.reserve(std::max(count, 0));
    int x = 0;
    int y = 0;
    int counted = 0;
    bool firstBreak = true;
    for (int i = 0; i < count; ++i) {
        if (x == 0)
            ++out.nRowCount;
        out.places.push_back({x + kTileLeft, y + kTileTop, out.nRowCount});
        ++counted;
        x += tileWidth + kTileGap;
        if (x + tileWidth > clientWidth) {
            if (firstBreak) {
                out.nTilesPerRow = counted;
                firstBreak = false;
            }
            x = 0;
            y += tileHeight + kTileGap;
        }
    }
    if (firstBreak)
        out.nTilesPerRow = counted;  // one row that never broke
    out.nLayoutHeight = y;
    return out;
}

// Counts rows without storing places. The wrap test looks one tile ahead before advancing x, so it
// only counts rows and does not compute the height or tiles per row that LayoutTiles gives.
int CountRows(int count, int clientWidth, int tileWidth)
{
    int rows = 0;
    int x = 0;
    for (int i = 0; i < count; ++i) {
        if (x == 0)
            ++rows;
        if (clientWidth < x + 2 * tileWidth + kTileGap)
            x = 0;
        else
            x += tileWidth + kTileGap;
    }
    return rows;
}

int ColumnCount(int clientWidth, int tileWidth)
{
    // Floor of the width over one tile plus its gap; for example, 500 over 160 gives 3.
    return int(std::floor(float(clientWidth) / float(tileWidth + kTileGap)));
}

int ScrollRange(int rowCount, int clientHeight, int tileHeight)
{
    // For 3 rows of tile plus gap 200 and a client height of 500: 608 - 500 = 108, giving a range
    // of 122. An overflow of 4 pixels or less gives no scrolling at all.
    const int h = (tileHeight + kTileGap) * rowCount + 8 - clientHeight;
    return h <= 4 ? 0 : h + 14;
}

// ---- pager ---------------------------------------------------------------------------------

int PageCount(int total)
{
    // Ceiling division; a total that is not positive has no pages.
    return total <= 0 ? 0 : (total + kBooksPerPage - 1) / kBooksPerPage;
}

// The pager stays hidden, with only the page count set, while every book fits one page. Otherwise
// it is at most ten buttons wide and right-aligned 20 pixels inside the pane. For example, 3 pages
// give a width of 3 steps starting at paneRect.right - 3 * kPagerStep - 20.
SPagerGeometry PagerGeometry(int total, const WinRect& paneRect)
{
    SPagerGeometry g;
    g.nPageCount = PageCount(total);
    if (total <= kBooksPerPage)
        return g;
    g.bShown = true;
    g.nButtons = std::min(g.nPageCount, kPagerButtonCount);
    const int n = std::min(g.nPageCount, 10);
    const int x = paneRect.right - n * kPagerStep - 20;
    const int y = paneRect.top + 4;
    g.rect = {x, y, x + n * kPagerStep, y + (g.nButtons / 10) * kPagerStep + kPagerButtonSize};
    return g;
}

// Ten buttons to a row, offset 2 pixels; i = 12 sits in column 2 of row 1, at x 2 + 2 * kPagerStep
// and y kPagerStep.
WinRect PagerButtonRect(int i)
{
    const int x = 2 + kPagerStep * (i % 10);
    const int y = kPagerStep * (i / 10);
    return {x, y, x + kPagerButtonSize, y + kPagerButtonSize};
}

int PagerFirstPage(int shownPage, int pageCount)
{
    if (pageCount <= kPagerButtonCount)
        return 0;
    // Centres the window of buttons on the shown page and clamps it so the window never runs past
    // either end. Page 0 gives 0, and the last page gives pageCount - kPagerButtonCount.
    return std::clamp(shownPage - kPagerButtonCount / 2, 0, pageCount - kPagerButtonCount);
}

// ---- sorting and searching -----------------------------------------------------------------

namespace {

const QString& DateOrZeros(const QString& date)
{
    // An empty date becomes fourteen zeros, so it sorts before every real date when ascending and
    // after them when descending.
    static const QString zeros = QStringLiteral("00000000000000");
    return date.isEmpty() ? zeros : date;
}

// Lower-cases single-byte letters only, as the ANSI code page does.
QString AsciiLower(const QString& text)
{
    // Letters outside A–Z, Hangul included, are left as they are, so searching ignores case only
    // for ASCII letters.
    QString out = text;
    for (QChar& c : out) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    }
    return out;
}

}  // namespace

namespace {

void AppendNumber(int n, QByteArray* out)
{
    // Sixteen chars hold any int in decimal, sign included.
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out->append(digits, end - digits);
}

// Appends the sort key of a book (see SortKey) to out.
void AppendSortKey(int mode, const ST_CONTENT_INFO& book, int index, QByteArray* out)
{
    // The field is compared as bytes, so numbers and the index suffix sort by their decimal text:
    // for example, "_10" comes before "_9". The index makes every key of one build distinct.
    // Unlike the two date modes, an empty buyDts is not padded.
    switch (mode) {
        case SORT_RECENT_READ:
            lks::text::AppendCp949(DateOrZeros(book.lastDate), out);
            break;
        case SORT_DOWNLOAD:
            lks::text::AppendCp949(DateOrZeros(book.firstDate), out);
            break;
        case SORT_GENRE:
            AppendNumber(book.ebPrdTp, out);
            break;
        case SORT_RECENT_BUY:
            lks::text::AppendCp949(book.buyDts, out);
            break;
        case SORT_AUTHOR:
            lks::text::AppendCp949(book.writer, out);
            break;
        case SORT_TITLE:
        default:
            lks::text::AppendCp949(book.ebFileName, out);
            break;
    }
    out->append('_');
    AppendNumber(index, out);
}

}  // namespace

// The same bytes BuildFrom stores for a book, for code that needs one key alone.
QByteArray SortKey(int mode, const ST_CONTENT_INFO& book, int index)
{
    QByteArray key;
    AppendSortKey(mode, book, index, &key);
    return key;
}

bool IsDescendingSort(int mode)
{
    // Only these two modes put the newest first; Page reads this to swap its comparison.
    return mode == SORT_RECENT_READ || mode == SORT_RECENT_BUY;
}

int SortModeFromOption(const QString& option)
{
    // Only the trimmed texts "0" to "3" are recognised; anything else gives -1. The download and
    // genre modes have no option text either way, so SortOptionOfMode returns empty for them.
    const QString v = option.trimmed();
    if (v == QLatin1String("0"))
        return SORT_RECENT_READ;
    if (v == QLatin1String("1"))
        return SORT_RECENT_BUY;
    if (v == QLatin1String("2"))
        return SORT_TITLE;
    if (v == QLatin1String("3"))
        return SORT_AUTHOR;
    return -1;
}

QString SortOptionOfMode(int mode)
{
    switch (mode) {
        case SORT_RECENT_READ:
            return QStringLiteral("0");
        case SORT_RECENT_BUY:
            return QStringLiteral("1");
        case SORT_TITLE:
            return QStringLiteral("2");
        case SORT_AUTHOR:
            return QStringLiteral("3");
        default:
            return {};
    }
}

// Every key is appended to the single buffer m_bytes, and each SBook keeps only its offset, length
// and content key; 40 bytes per book is only the reserve guess. The index counts kept books only,
// so the suffix is a position among matches. m_arrCuts = {0, index} marks the whole range as one
// unsorted block.
template <class ForEachBook>
void CShownOrder::BuildFrom(ForEachBook forEach, size_t count, int mode, bool searching,
                            const QString& search)
{
    Clear();
    m_bDescending = IsDescendingSort(mode);
    const QString needle = AsciiLower(search);
    m_arrBooks.reserve(count);
    m_bytes.reserve(qsizetype(count) * 40);
    int index = 0;
    forEach([&](const QString& key, const ST_CONTENT_INFO& book) {
        // A match in either the title or the writer keeps the book; an empty search text is
        // contained in every string, so it keeps all.
        if (searching && !AsciiLower(book.ebFileName).contains(needle) &&
            !AsciiLower(book.writer).contains(needle))
            return;
        const qsizetype at = m_bytes.size();
        AppendSortKey(mode, book, index, &m_bytes);
        m_arrBooks.push_back({at, m_bytes.size() - at, key});
        ++index;
    });
    m_arrCuts = {0, index};
}

void CShownOrder::Build(const ContentMap& shown, int mode, bool searching, const QString& search)
{
    // Every entry of the map is a candidate, visited in its key order.
    BuildFrom(
        [&](auto fn) {
            for (const auto& [key, book] : shown) fn(key, book);
        },
        shown.size(), mode, searching, search);
}

void CShownOrder::Build(const KeyList& keys, const ContentMap& all, int mode, bool searching,
                        const QString& search)
{
    BuildFrom(
        [&](auto fn) {
            // Both in key order: one walk, no lookups.
            auto rec = all.begin();
            // Keys must be ascending like the map: the merge only moves forward, and a key absent
            // from all is skipped.
            for (const QString& key : keys) {
                while (rec != all.end() && rec->first < key) ++rec;
                if (rec != all.end() && rec->first == key)
                    fn(key, rec->second);
            }
        },
        keys.size(), mode, searching, search);
}

void CShownOrder::Clear()
{
    m_arrBooks.clear();
    m_bytes.clear();
    m_arrCuts.clear();
}

// Returns one page of content keys, sorting no more than needed. Cuts are positions such that
// nothing after a cut belongs before it; BuildFrom's last cut equals the book count. For 100 books
// with cuts {0, 100} and a page 20..40, nth_element partitions at 20 and at 40 inside 0..100, only
// 20..40 is fully sorted, and the cuts become {0, 20, 40, 100}. The next page, 40..60, then only
// looks at 40..100. A negative firstIndex is read as 0, and one at or past the total gives an
// empty list.
QStringList CShownOrder::Page(int firstIndex)
{
    QStringList keys;
    const int total = Total();
    const int first = std::max(firstIndex, 0);
    if (first >= total)
        return keys;
    const int last = std::min(first + kBooksPerPage, total);
    const char* base = m_bytes.constData();
    // Byte by byte, as unsigned bytes (Hangul's lead bytes are above 0x80).
    const bool desc = m_bDescending;
    // Compares the common prefix as unsigned bytes, then puts the shorter key first; descending
    // order is the same test with the arguments swapped.
    auto before = [base, desc](const SBook& a, const SBook& b) {
        const SBook& x = desc ? b : a;
        const SBook& y = desc ? a : b;
        const int c = std::memcmp(base + x.at, base + y.at, size_t(std::min(x.size, y.size)));
        return c != 0 ? c < 0 : x.size < y.size;
    };
    // Only the page needs its order, and only the part between the cuts around it is looked at:
    // each cut has no book after it that belongs before it.
    const auto hiIt = std::lower_bound(m_arrCuts.begin(), m_arrCuts.end(), last);
    const int hi = *hiIt;
    const int lo = *std::prev(std::upper_bound(m_arrCuts.begin(), m_arrCuts.end(), first));
    auto at = [this](int i) { return m_arrBooks.begin() + i; };
    if (first > lo)
        std::nth_element(at(lo), at(first), at(hi), before);
    if (last < hi)
        std::nth_element(at(first), at(last), at(hi), before);
    std::sort(at(first), at(last), before);
    // Inserts each new cut at its sorted place and skips one already present, keeping m_arrCuts
    // sorted and free of duplicates for the searches above.
    for (int cut : {first, last})
        if (!std::binary_search(m_arrCuts.begin(), m_arrCuts.end(), cut))
            m_arrCuts.insert(std::upper_bound(m_arrCuts.begin(), m_arrCuts.end(), cut), cut);
    keys.reserve(last - first);
    for (int i = first; i < last; ++i) keys.append(m_arrBooks[size_t(i)].key);
    return keys;
}

SShownBooks SortAndCut(const ContentMap& shown, int mode, bool searching, const QString& search,
                       int firstIndex)
{
    // A one-shot order: its cuts are thrown away with it, so repeated paging should keep a
    // CShownOrder instead.
    CShownOrder order;
    order.Build(shown, mode, searching, search);
    SShownBooks out;
    out.nTotal = order.Total();
    out.arrPageKeys = order.Page(firstIndex);
    return out;
}

namespace {

// key == book.Key(), without making the key.
bool IsKeyOfBook(const QString& key, const ST_CONTENT_INFO& book)
{
    // Builds "<ebFileNo>_<stackNo>" in a stack buffer and compares it as Latin-1, avoiding a
    // QString for each book.
    char text[32];
    char* end = std::to_chars(text, text + 12, book.ebFileNo).ptr;
    *end++ = '_';
    end = std::to_chars(end, text + sizeof text, book.stackNo).ptr;
    return QStringView(key) == QLatin1String(text, end - text);
}

}  // namespace

// Worked case: downloaded {a, c}, not downloaded {b}, all {a, b, d} with a and d downloaded. a
// stays, b stays, c is erased because it is below d, and d is inserted, giving downloaded {a, d}
// and not downloaded {b}. Keys not in all, or in the wrong list, are erased, and the loops at the
// end drop keys above the last key of all.
void SplitDownloadedLists(const ContentMap& all, const DownloadInfoMap& downloads,
                          KeyList* pDownloaded, KeyList* pNotDownloaded)
{
    // One walk over the maps in key order: keys already in the right list stay where they
    // are, so no nodes are made or freed for books that stayed.
    auto d = pDownloaded->begin();
    auto n = pNotDownloaded->begin();
    auto dl = downloads.begin();
    auto dropBelow = [](KeyList* list, KeyList::iterator& it, const QString& key) {
        while (it != list->end() && *it < key) it = list->erase(it);
    };
    for (const auto& [key, book] : all) {
        bool listed;
        // A key made from the book's numbers matches download.xml's order, so the downloads
        // iterator can advance with it instead of looking the key up.
        if (IsKeyOfBook(key, book)) {
            while (dl != downloads.end() && dl->first < key) ++dl;
            listed = dl != downloads.end() && dl->first == key;
        } else {
            // A record keyed otherwise than by its numbers: download.xml knows it by them.
            listed = downloads.count(book.Key()) != 0;
        }
        KeyList* to = listed ? pDownloaded : pNotDownloaded;
        KeyList* other = listed ? pNotDownloaded : pDownloaded;
        auto& cur = listed ? d : n;
        auto& oth = listed ? n : d;
        dropBelow(to, cur, key);
        if (cur != to->end() && *cur == key)
            ++cur;
        else
            to->emplace_hint(cur, key);  // list 0's key, shared
        dropBelow(other, oth, key);
        if (oth != other->end() && *oth == key)
            oth = other->erase(oth);
    }
    while (d != pDownloaded->end()) d = pDownloaded->erase(d);
    while (n != pNotDownloaded->end()) n = pNotDownloaded->erase(n);
}

QByteArray FileStamp(const QString& path)
{
    // Inode, size and modification time to the nanosecond joined in one text, so a replaced or
    // rewritten file gives a different stamp; a failing stat gives an empty one.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return QByteArray::number(qulonglong(st.st_ino)) + ':' +
           QByteArray::number(qlonglong(st.st_size)) + ':' +
           QByteArray::number(qlonglong(st.st_mtim.tv_sec)) + '.' +
           QByteArray::number(qlonglong(st.st_mtim.tv_nsec));
}

// ---- tile texts ----------------------------------------------------------------------------

int AnsiBytes(char32_t c)
{
    // Any character from 0x80 up, Hangul and surrogate-pair characters included, counts as two
    // bytes.
    return c < 0x80 ? 1 : 2;
}

namespace {

// Calls fn(code point, its UTF-16 text) for each character of text.
template <class Fn>
void ForEachChar(const QString& text, Fn fn)
{
    // A valid surrogate pair is passed as one code point with both units; a lone surrogate is
    // passed by itself.
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            fn(QChar::surrogateToUcs4(c, text[i + 1]), QStringView(text).mid(i, 2));
            i += 2;
        } else {
            fn(char32_t(c.unicode()), QStringView(text).mid(i, 1));
            ++i;
        }
    }
}

}  // namespace

int AnsiLength(const QString& text)
{
    int bytes = 0;
    // For example, "ab가" counts 1 + 1 + 2 = 4 bytes.
    ForEachChar(text, [&](char32_t c, QStringView) { bytes += AnsiBytes(c); });
    return bytes;
}

float CharWidthPerByte(int measuredWidth, const QString& text)
{
    const int bytes = AnsiLength(text);
    // Pixels per byte: 120 pixels over 4 bytes gives 30. Empty text gives 0 and avoids dividing by
    // zero.
    return bytes > 0 ? float(measuredWidth) / float(bytes) : 0.f;
}

QString CutTextByBytes(const QString& text, float charWidth, float limit)
{
    QString out;
    float sum = 0.f;
    bool done = false;
    // The character that crosses the limit is still kept, and "..." is always added. With
    // charWidth 10 and limit 25, "abcd" sums 10, 20, then 30 and gives "abc...".
    ForEachChar(text, [&](char32_t c, QStringView piece) {
        if (done)
            return;
        out += piece;
        sum += charWidth * float(AnsiBytes(c));
        done = sum > limit;
    });
    return out + QStringLiteral("...");
}

QString FitTileText(const QString& text, int measuredWidth, float* pCharWidth)
{
    // Text that already fits comes back unchanged, and *pCharWidth is then left untouched.
    if (float(measuredWidth) <= kTileTextLimit)
        return text;
    const float w = CharWidthPerByte(measuredWidth, text);
    if (pCharWidth)
        *pCharWidth = w;
    return CutTextByBytes(text, w);
}

// ---- keyboard ------------------------------------------------------------------------------

SKeyMove KeyMove(ENavKey key, int pos, int perRow, int count)
{
    // The third value is true for every move toward the start (PageUp, Home, Left, Up) and false
    // for those toward the end. With an empty list, Left and Right are passed on and other keys
    // are ignored. PageUp moves three rows: with 4 per row, position 13 selects 1, position 12
    // gives SelectTop, and position 10 returns the default result.
    const int t = std::max(perRow, 1);
    const int p = std::clamp(pos, 0, std::max(count - 1, 0));
    if (count <= 0) {
        const bool arrowAcross = key == ENavKey::Left || key == ENavKey::Right;
        return {arrowAcross ? EKeyResult::PassOn : EKeyResult::Ignore, 0, false};
    }
    switch (key) {
        case ENavKey::PageUp: {
            const int d = p - 3 * t;
            if (d < 0)
                return {};
            if (d == 0)
                return {EKeyResult::SelectTop, 0, true};
            return {EKeyResult::Select, d, true};
        }
        case ENavKey::PageDown:
            if (p + 3 * t > count - 1)
                return {};
            return {EKeyResult::Select, p + 3 * t, false};
        case ENavKey::Home:
            return {EKeyResult::SelectTop, 0, true};
        case ENavKey::End:
            return {EKeyResult::SelectEnd, count - 1, false};
        case ENavKey::Left:
            if (p == 0)
                return {EKeyResult::PassOn, p, false};
            return {EKeyResult::Select, p - 1, true};
        case ENavKey::Right:
            // True only at the last tile, so Right there is passed on.
            if (p + 2 > count)
                return {EKeyResult::PassOn, p, false};
            return {EKeyResult::Select, p + 1, false};
        case ENavKey::Up:
            if (p - t < 0)
                return {};
            return {EKeyResult::Select, p - t, true};
        case ENavKey::Down:
            if (p + t > count - 1)
                return {};
            return {EKeyResult::Select, p + t, false};
    }
    return {};
}

int ScrollToShowRow(bool bUp, int row, int rowCount, int tileTop, int tileBottom, int paneTop,
                    int paneBottom, int paneClientHeight)
{
    // Returns -1 when the tile is already inside the pane. Moving up, the first three rows scroll
    // to 0. Moving down, the last rows also subtract the client height less one step, so the end
    // of the list comes into view; the result never goes below 0.
    if (bUp) {
        if (tileTop >= paneTop)
            return -1;
        return row < 3 ? 0 : row * kKeyRowStep - 237;
    }
    if (tileBottom <= paneBottom)
        return -1;
    int pos = row * kKeyRowStep - 237;
    if (row > rowCount - 3)
        pos += kKeyRowStep - paneClientHeight;
    return std::max(pos, 0);
}

int ScrollForEnd(int lastTileTop, int scrollPos, int paneClientHeight)
{
    // -1 when the last tile's top plus 257 already lies inside the client height at the current
    // scroll.
    if (lastTileTop - scrollPos + 257 < paneClientHeight)
        return -1;
    return std::max(lastTileTop - paneClientHeight + kKeyRowStep, 0);
}

// ---- reading progress ----------------------------------------------------------------------

int ReadingProgress(const QString& pageno, const QString& pagecount)
{
    // Maps the page to 1..11: 1 - trunc(-10x) equals 1 + trunc(10x) for a positive x. For 100
    // pages, pageno 0 gives 1, 49 gives 6 and 99 gives 11. Empty texts or a non-positive count
    // give 0.
    if (pageno.isEmpty() || pagecount.isEmpty())
        return 0;
    const int p = lks::text::ToInt(pageno);
    const int c = lks::text::ToInt(pagecount);
    if (c <= 0)
        return 0;  // a count of 0 would divide by zero
    const float x = float((double(p) + 1.0) / double(c));
    const double r = 1.0 - std::trunc(-10.0 * double(x));
    return int(std::clamp(r, 0.0, 11.0));
}

int CapReadingProgress(int value)
{
    // Folds the 11 of a finished book into 10.
    return std::clamp(value, 0, 10);
}

int ReadingProgressOfFile(const QString& ipdPath)
{
    QFile f(ipdPath);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // Reads at most 32 MiB; a missing file, bad XML or no lastpage element all give 0.
    const QByteArray bytes = f.read(32 * 1024 * 1024);
    lks::text::CXmlDoc doc;
    if (!doc.Parse(bytes))
        return 0;
    const pugi::xml_node root = lks::text::FirstChildElement(doc.Doc(), "ebookcontent");
    const pugi::xml_node last = lks::text::FirstChildElement(root, "lastpage");
    if (!last)
        return 0;
    return ReadingProgress(doc.Attribute(last, "pageno"), doc.Attribute(last, "pagecount"));
}

// ---- covers --------------------------------------------------------------------------------

void ScaledCoverSize(int w, int h, int* pw, int* ph)
{
    // Only shrinks, keeping the aspect ratio, to fit 110×173: 220×300 scales by min(0.5, 0.577) to
    // 110×150. Each side is at least 1.
    if (h > 173 || w > 110) {
        const double s = std::min(110.0 / w, 173.0 / h);
        w = std::max(1, int(std::nearbyint(w * s)));
        h = std::max(1, int(std::nearbyint(h * s)));
    }
    *pw = w;
    *ph = h;
}

WinRect CoverBox(int w, int h)
{
    // Cover slot 18,10–128,183 is exactly 110×173. A smaller cover is centred across and
    // bottom-aligned: 110×150 moves the top down 23 to 33. With an odd width difference, the extra
    // pixel stays in the box.
    if (w <= 0 || h <= 0)
        return {};
    ScaledCoverSize(w, h, &w, &h);
    WinRect box{18, 10, 128, 183};
    if (w != 110) {
        const int m = (110 - w) / 2;
        box.left += m;
        box.right -= m;
    }
    if (h != 173)
        box.top += 173 - h;
    return box;
}

// ---- dragging onto a shelf -----------------------------------------------------------------

int DropRow(int dx, int dy, int itemCount, int listWidth)
{
    // The point is relative to the list's top-left; one outside the list width or below the rows
    // gives -1.
    if (dy < 0 || dy > kShelfRowHeight * itemCount || dx < 0 || dx > listWidth)
        return -1;
    return dy / kShelfRowHeight;
}

int DropRowAt(const QRect& list, int itemCount, const QPoint& global)
{
    // Turns the global point into the list-relative offsets DropRow expects.
    return DropRow(global.x() - list.x(), global.y() - list.y(), itemCount, list.width());
}

int AddToShelfCommand(int dropRow, int topIndex, int shelfCount)
{
    if (dropRow < 0 || topIndex < 0)
        return 0;
    // The scroll's top index is added to the drop row: row 2 with top 5 gives
    // ID_ADD_TO_FOLDER_FIRST + 7. A row past the shelves or past the id range gives 0.
    const int row = dropRow + topIndex;
    if (row >= shelfCount || row > ID_ADD_TO_FOLDER_LAST - ID_ADD_TO_FOLDER_FIRST)
        return 0;
    return ID_ADD_TO_FOLDER_FIRST + row;
}

// ---- list rows -----------------------------------------------------------------------------

QString GetDownloadStatusText(bool bDownloaded)
{
    return bDownloaded ? QStringLiteral("완료") : QStringLiteral("대기");
}

QString GetPublicationTypeText(int type)
{
    // Unknown types give an empty string rather than a label.
    switch (type) {
        case 1:
            return QStringLiteral("단행본");
        case 2:
            return QStringLiteral("연재물");
        case 3:
            return QStringLiteral("정기구독물");
        default:
            return {};
    }
}

QString GetSaleTypeText(int type)
{
    switch (type) {
        case 1:
            return QStringLiteral("소장상품");
        case 2:
            return QStringLiteral("대여상품");
        default:
            return {};
    }
}

QString GetDateText(const QString& text)
{
    // Six characters are read as hhmmss; eight or fourteen use only the leading yyyymmdd; any
    // other length is shown as given.
    if (text.size() == 6)
        return GetTimeText(text);
    if (text.size() == 8 || text.size() == 14) {
        return QString::asprintf("%d년 %02d월 %02d일", lks::text::ToInt(text.mid(0, 4)),
                                 lks::text::ToInt(text.mid(4, 2)),
                                 lks::text::ToInt(text.mid(6, 2)));
    }
    return text;
}

QString GetTimeText(const QString& text)
{
    if (text.size() != 6)
        return {};
    const int h = lks::text::ToInt(text.mid(0, 2));
    const int m = lks::text::ToInt(text.mid(2, 2));
    const int s = lks::text::ToInt(text.mid(4, 2));
    // Before-noon form for hours 0 to 11, so "000000" gives hour 0; 12 stays 12, and 13 to 23 drop
    // 12.
    if (h < 12)
        return QString::asprintf("오전 %d시 %d분 %d초", h, m, s);
    return QString::asprintf("오후 %d시 %d분 %d초", h == 12 ? 12 : h - 12, m, s);
}

}  // namespace lks::viewer
