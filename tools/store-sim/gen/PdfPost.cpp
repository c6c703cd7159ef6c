/*
 * Post-processes a finished PDF held in memory. AddOutlineAndRotation appends an incremental
 * update that adds a bookmark outline and /Rotate entries to chosen pages. It reads the last
 * trailer for /Size, /Root and /Info and finds the catalog and page tree through objectText. It
 * flattens the outline with Assign into numbered SFlatItem records, then writes every changed or
 * new dictionary after the old bytes, followed by an xref section and a trailer whose /Prev links
 * to the previous xref. FixPdfDates separately overwrites the digits of the creation and
 * modification dates with a fixed stamp.
 */
#include "PdfPost.h"

#include <QRegularExpression>
#include <map>

namespace lks::storesim {

namespace {

// Encodes the text as a PDF hex string in UTF-16BE with the FEFF byte order mark, four uppercase
// hex digits per QChar, so "Hi" gives <FEFF00480069>.
QByteArray PdfTextString(const QString& text)
{
    QByteArray out = "<FEFF";
    for (QChar c : text)
        out += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return out + ">";
}

// Object numbers of an outline entry's neighbours, with 0 meaning none because object 0 is never
// assigned here; count holds all descendants.
struct SFlatItem {
    const SOutlineItem* item;
    int id = 0, parent = 0, prev = 0, next = 0, first = 0, last = 0, count = 0;
};

// Counts items at every depth, so A with two children plus B gives 4.
int CountAll(const std::vector<SOutlineItem>& items)
{
    int n = 0;
    for (const SOutlineItem& i : items) n += 1 + CountAll(i.children);
    return n;
}

// Numbers the items depth first; returns the ids of the given level.
std::vector<int> Assign(const std::vector<SOutlineItem>& items, int parent, int* nextId,
                        std::vector<SFlatItem>* flat)
{
    std::vector<int> ids;
    for (const SOutlineItem& item : items) {
        const int index = int(flat->size());
        flat->push_back({&item});
        (*flat)[index].id = (*nextId)++;
        (*flat)[index].parent = parent;
        ids.push_back((*flat)[index].id);
        // Children are numbered before the next sibling, so with outlinesId 10 and items A(A1,
        // A2), B the ids are A=11, A1=12, A2=13, B=14, and A gets first 12, last 13, count 2.
        const std::vector<int> kids = Assign(item.children, (*flat)[index].id, nextId, flat);
        if (!kids.empty()) {
            (*flat)[index].first = kids.front();
            (*flat)[index].last = kids.back();
            (*flat)[index].count = CountAll(item.children);
        }
    }
    // Siblings are linked only after the whole level is numbered, since a sibling's id depends on
    // the size of the previous subtree; here A.next is 14 and B.prev is 11.
    for (size_t i = 0; i < ids.size(); ++i) {
        for (SFlatItem& f : *flat) {
            if (f.id == ids[i]) {
                f.prev = i > 0 ? ids[i - 1] : 0;
                f.next = i + 1 < ids.size() ? ids[i + 1] : 0;
            }
        }
    }
    return ids;
}

}  // namespace

bool AddOutlineAndRotation(QByteArray* pdf, const std::vector<SOutlineItem>& outline,
                           const std::vector<std::pair<int, int>>& rotations, QString* error)
{
    const QByteArray& d = *pdf;
    // Searching from the end picks the latest trailer when the file already has incremental
    // updates.
    const int sx = d.lastIndexOf("startxref");
    const int tr = d.lastIndexOf("trailer");
    if (sx < 0 || tr < 0) {
        *error = "no trailer";
        return false;
    }
    // "startxref\n1234\n%%EOF" yields 1234, which becomes /Prev of the new trailer.
    const long long prevXref =
        d.mid(sx + 9, 32).trimmed().split('\n').first().trimmed().toLongLong();
    const QString trailer = QString::fromLatin1(d.mid(tr, sx - tr));
    const auto size = QRegularExpression("/Size\\s+(\\d+)").match(trailer);
    const auto root = QRegularExpression("/Root\\s+(\\d+)\\s+0\\s+R").match(trailer);
    const auto info = QRegularExpression("/Info\\s+(\\d+)\\s+0\\s+R").match(trailer);
    if (!size.hasMatch() || !root.hasMatch()) {
        *error = "trailer without /Size or /Root";
        return false;
    }
    const int rootId = root.captured(1).toInt();
    // New objects are numbered upward from the old /Size.
    int nextId = size.captured(1).toInt();

    auto objectText = [&](int id) -> QByteArray {
        const QByteArray head = QByteArray::number(id) + " 0 obj";
        int at = -1;
        for (int from = 0;;) {
            const int found = d.indexOf(head, from);
            if (found < 0)
                break;
            // Requiring a line start stops "1 0 obj" from matching inside "11 0 obj"; the latest
            // match is kept because updated objects follow their originals.
            if (found == 0 || d[found - 1] == '\n' || d[found - 1] == '\r')
                at = found;  // the last definition wins
            from = found + 1;
        }
        if (at < 0)
            return {};
        const int start = d.indexOf("<<", at);
        const int end = d.indexOf("endobj", at);
        if (start < 0 || end < 0 || start > end)
            return {};
        return d.mid(start, end - start).trimmed();
    };

    const QByteArray catalog = objectText(rootId);
    const auto pagesRef =
        QRegularExpression("/Pages\\s+(\\d+)\\s+0\\s+R").match(QString::fromLatin1(catalog));
    if (!pagesRef.hasMatch()) {
        *error = "catalog without /Pages";
        return false;
    }
    const QByteArray pages = objectText(pagesRef.captured(1).toInt());
    // Page indices in rotations and outline items count the entries of this /Kids array in order.
    const int kidsAt = pages.indexOf("/Kids");
    const int open = pages.indexOf('[', kidsAt);
    const int close = pages.indexOf(']', open);
    if (kidsAt < 0 || open < 0 || close < 0) {
        *error = "page tree without /Kids";
        return false;
    }
    std::vector<int> pageIds;
    auto it = QRegularExpression("(\\d+)\\s+0\\s+R")
                  .globalMatch(QString::fromLatin1(pages.mid(open, close - open)));
    while (it.hasNext()) pageIds.push_back(it.next().captured(1).toInt());

    std::map<int, QByteArray> objects;  // id -> dictionary text
    for (const auto& [index, degrees] : rotations) {
        if (index < 0 || index >= int(pageIds.size())) {
            *error = "rotated page out of range";
            return false;
        }
        QByteArray page = objectText(pageIds[size_t(index)]);
        // /Rotate goes before the last ">>", inside the outermost dictionary.
        page.insert(page.lastIndexOf(">>"), "/Rotate " + QByteArray::number(degrees) + "\n");
        objects[pageIds[size_t(index)]] = page;
    }

    QByteArray newCatalog = catalog;
    if (!outline.empty()) {
        const int outlinesId = nextId++;
        std::vector<SFlatItem> flat;
        const std::vector<int> top = Assign(outline, outlinesId, &nextId, &flat);
        // /Count is the total number of items at every depth.
        objects[outlinesId] = "<< /Type /Outlines /First " + QByteArray::number(top.front()) +
                              " 0 R /Last " + QByteArray::number(top.back()) + " 0 R /Count " +
                              QByteArray::number(CountAll(outline)) + " >>";
        for (const SFlatItem& f : flat) {
            // Item pages are zero-based indices into pageIds, clamped to the last page.
            const int page = std::clamp(f.item->page, 0, int(pageIds.size()) - 1);
            QByteArray o = "<< /Title " + PdfTextString(f.item->title) + " /Parent " +
                           QByteArray::number(f.parent) + " 0 R";
            if (f.prev)
                o += " /Prev " + QByteArray::number(f.prev) + " 0 R";
            if (f.next)
                o += " /Next " + QByteArray::number(f.next) + " 0 R";
            if (f.first)
                o += " /First " + QByteArray::number(f.first) + " 0 R /Last " +
                     QByteArray::number(f.last) + " 0 R /Count " + QByteArray::number(f.count);
            o += " /Dest [" + QByteArray::number(pageIds[size_t(page)]) + " 0 R /Fit] >>";
            objects[f.id] = o;
        }
        // The catalog is rewritten only when there is an outline, so rotation alone leaves it
        // untouched.
        newCatalog.insert(
            newCatalog.lastIndexOf(">>"),
            "/Outlines " + QByteArray::number(outlinesId) + " 0 R\n/PageMode /UseOutlines\n");
        objects[rootId] = newCatalog;
    }
    // With nothing to add, the buffer stays byte for byte unchanged.
    if (objects.empty())
        return true;

    QByteArray out = *pdf;
    if (!out.endsWith('\n'))
        out += '\n';
    std::map<int, long long> offsets;
    for (const auto& [id, text] : objects) {
        // Offsets are byte positions in the whole output, and std::map keeps the ids ascending.
        offsets[id] = out.size();
        out += QByteArray::number(id) + " 0 obj\n" + text + "\nendobj\n";
    }
    const long long xref = out.size();
    out += "xref\n";
    for (const auto& [id, offset] : offsets) {
        // Each object gets a one-entry subsection because the new ids need not be contiguous; each
        // entry is 20 bytes: a ten-digit offset, the generation, "n", a space and a newline.
        out += QByteArray::number(id) + " 1\n";
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    }
    // /Size is nextId, which is the old size plus each outline object allocated.
    out += "trailer\n<< /Size " + QByteArray::number(nextId) + " /Root " +
           QByteArray::number(rootId) + " 0 R";
    if (info.hasMatch())
        out += " /Info " + info.captured(1).toLatin1() + " 0 R";
    out += " /Prev " + QByteArray::number(prevXref) + " >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    *pdf = out;
    return true;
}

void FixPdfDates(QByteArray* pdf)
{
    // Only the first occurrence of each key is changed, and at most 14 digits after "D:" are
    // replaced in place, so the length and every xref offset stay valid.
    for (const char* key : {"/CreationDate (D:", "/ModDate (D:"}) {
        int at = pdf->indexOf(key);
        if (at < 0)
            continue;
        at += int(strlen(key));
        const char stamp[] = "20261101090000";
        for (int i = 0; i < 14 && at + i < pdf->size() && std::isdigit(uchar((*pdf)[at + i])); ++i)
            (*pdf)[at + i] = stamp[i];
    }
}

}  // namespace lks::storesim
