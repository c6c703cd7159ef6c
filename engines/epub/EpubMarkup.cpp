#include "engines/epub/EpubMarkup.h"

#include <QFontMetricsF>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QVector>
#include <algorithm>
#include <initializer_list>
#include <utility>

#include "common/text/IntParse.h"
#include "common/text/Xml.h"

namespace lks::epub {

namespace {

bool IsNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == '-' || c == '_' || c == ':' || c == '.';
}

// A few short names compared in place: hashing each tag's name into a set was a good part of
// the pass on chapters of tens of thousands of elements.
bool IsOneOf(QStringView name, std::initializer_list<QLatin1StringView> names)
{
    for (QLatin1StringView n : names) {
        if (name == n)
            return true;
    }
    return false;
}

bool IsVoidElement(QStringView name)
{
    using L = QLatin1StringView;
    return IsOneOf(
        name, {L("br"), L("img"), L("hr"), L("col"), L("wbr"), L("area"), L("base"), L("embed"),
               L("input"), L("link"), L("meta"), L("param"), L("source"), L("track")});
}

bool IsTablePart(QStringView name)
{
    using L = QLatin1StringView;
    return IsOneOf(name, {L("td"), L("tr"), L("th"), L("table"), L("tbody"), L("thead"), L("tfoot"),
                          L("caption"), L("colgroup"), L("col")});
}

bool IsBlank(QStringView text)
{
    for (QChar c : text) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

// Index just past the '>' that ends the tag starting at from ('<'), quotes respected; -1 if none.
int TagEnd(const QString& s, int from)
{
    QChar quote;
    for (int i = from + 1; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        } else if (c == '<') {
            return -1;  // a stray "<" in text, not a tag
        }
    }
    return -1;
}

struct Attributes {
    QString strId, strClass, strStyle;
    bool bHidden = false;
    bool bSpan = false;                  // colspan or rowspan
    int nColSpan = 1, nRowSpan = 1;      // as Qt reads them, within kMaxCellSpan
    qsizetype nIdFrom = -1, nIdTo = -1;  // the id attribute's place in the text read
};

// The attributes the pass needs, read by hand: a regular expression per tag was most of the
// time the pass took on chapters of tens of thousands of elements.
Attributes ParseAttributes(QStringView text)
{
    Attributes out;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && (text[i].isSpace() || text[i] == '/')) ++i;
        const qsizetype nameStart = i;
        while (i < n && !text[i].isSpace() && text[i] != '=' && text[i] != '/' && text[i] != '>')
            ++i;
        if (i == nameStart) {
            ++i;  // a stray character
            continue;
        }
        const QStringView name = text.mid(nameStart, i - nameStart);
        const qsizetype attributeStart = nameStart;
        while (i < n && text[i].isSpace()) ++i;
        QStringView value;
        if (i < n && text[i] == '=') {
            ++i;
            while (i < n && text[i].isSpace()) ++i;
            if (i < n && (text[i] == '"' || text[i] == '\'')) {
                const QChar quote = text[i];
                const qsizetype end = text.indexOf(quote, i + 1);
                const qsizetype stop = end < 0 ? n : end;
                value = text.mid(i + 1, stop - i - 1);
                i = stop + 1;
            } else {
                const qsizetype valueStart = i;
                while (i < n && !text[i].isSpace() && text[i] != '>') ++i;
                value = text.mid(valueStart, i - valueStart);
            }
        }
        if (name.compare(u"id", Qt::CaseInsensitive) == 0 ||
            name.compare(u"xml:id", Qt::CaseInsensitive) == 0) {
            out.strId = value.toString();
            out.nIdFrom = attributeStart;
            out.nIdTo = qMin(i, n);
        } else if (name.compare(u"class", Qt::CaseInsensitive) == 0)
            out.strClass = value.toString();
        else if (name.compare(u"style", Qt::CaseInsensitive) == 0)
            out.strStyle = value.toString();
        else if (name.compare(u"hidden", Qt::CaseInsensitive) == 0)
            out.bHidden = true;
        else if (name.compare(u"colspan", Qt::CaseInsensitive) == 0 ||
                 name.compare(u"rowspan", Qt::CaseInsensitive) == 0) {
            out.bSpan = true;
            bool ok = false;
            const qlonglong v = value.trimmed().toLongLong(&ok);
            const int span = !ok || v < 1 ? 1 : int(qMin<qlonglong>(v, kMaxCellSpan));
            (name.compare(u"colspan", Qt::CaseInsensitive) == 0 ? out.nColSpan : out.nRowSpan) =
                span;
        }
    }
    return out;
}

bool DeclaresDisplayNone(const QString& declarations)
{
    static const QRegularExpression none(R"((?:^|[;{\s])display\s*:\s*none\b)",
                                         QRegularExpression::CaseInsensitiveOption);
    return none.match(declarations).hasMatch();
}

bool MatchesRules(const QString& tag, const Attributes& a, const HiddenRules& rules)
{
    if (rules.IsEmpty())
        return false;
    if (rules.setTags.contains(tag))
        return true;
    if (!a.strId.isEmpty() && rules.setIds.contains(a.strId))
        return true;
    const auto classes = QStringView(a.strClass).split(' ', Qt::SkipEmptyParts);
    for (const auto& c : classes) {
        const QString cls = c.toString();
        if (rules.setClasses.contains(cls) || rules.setTagClasses.contains(tag + '.' + cls))
            return true;
    }
    return false;
}

// Keeps the colspan and rowspan of the cell tag that starts at from within kMaxCellSpan, or
// drops them (drop).
void BoundSpans(QString* out, int from, bool drop = false)
{
    static const QRegularExpression span(R"re(\b(colspan|rowspan)(\s*=\s*["']?\s*)(\d+))re",
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression attribute(
        R"re(\s(?:colspan|rowspan)\s*(?:=\s*(?:"[^"]*"|'[^']*'|[^\s"'>/]*))?)re",
        QRegularExpression::CaseInsensitiveOption);
    QString tag = out->mid(from);
    bool changed = false;
    if (drop) {
        const qsizetype size = tag.size();
        tag.remove(attribute);
        changed = tag.size() != size;
    }
    qsizetype at = 0;
    QRegularExpressionMatch m;
    while (!drop && (at = tag.indexOf(span, at, &m)) >= 0) {
        bool ok = false;
        const int n = m.captured(3).toInt(&ok);
        if (!ok || n > kMaxCellSpan) {
            tag.replace(m.capturedStart(3), m.capturedLength(3), QString::number(kMaxCellSpan));
            changed = true;
        }
        at = m.capturedStart(3) + 1;
    }
    if (changed)
        out->replace(from, out->size() - from, tag);
}

// Characters no font shows and Qt's layout handles badly (a cell of NULs breaks a line after
// each one): controls but tab and line ends, and the noncharacters U+FFFE and U+FFFF.
bool IsUnshowable(char32_t c)
{
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF ||
           (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF;
}

// The length of the numeric character reference at text[i] ("&#...;") when it names an
// unshowable character (or none at all: out of range), else 0.
qsizetype UnshowableReference(QStringView text, qsizetype i)
{
    if (i + 3 >= text.size() || text[i + 1] != '#')
        return 0;
    qsizetype k = i + 2;
    const bool hex = text[k] == 'x' || text[k] == 'X';
    if (hex)
        ++k;
    const qsizetype digits = k;
    char32_t code = 0;
    bool tooBig = false;
    for (; k < text.size() && k - digits < 16; ++k) {
        const int digit = lks::text::DigitValue(text[k].unicode(), hex);
        if (digit < 0)
            break;
        code = code * (hex ? 16 : 10) + char32_t(digit);
        if (code > 0x10FFFF) {
            tooBig = true;
            code = 0x110000;
        }
    }
    if (k == digits || k >= text.size() || text[k] != ';')
        return 0;
    return tooBig || IsUnshowable(code) ? k + 1 - i : 0;
}

// text without its unshowable characters and references to them; false when it has none.
bool DropUnshowable(QStringView text, QString* out)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if ((c < 0x20 || c >= 0xFFFE || c == '&') &&
            (c == '&' ? UnshowableReference(text, i) > 0 : IsUnshowable(c)))
            break;
    }
    if (i == n)
        return false;
    out->clear();
    out->reserve(n);
    *out += text.left(i);
    while (i < n) {
        const char16_t c = text[i].unicode();
        if (c == '&') {
            if (const qsizetype length = UnshowableReference(text, i)) {
                i += length;
                continue;
            }
        } else if (c < 0x20 || c >= 0xFFFE) {
            if (IsUnshowable(c)) {
                ++i;
                continue;
            }
        }
        *out += text[i];
        ++i;
    }
    return true;
}

// Moves the waiting ids into the output as anchor marks.
void FlushAnchors(QStringList* pending, QString* out, QStringList* ids)
{
    for (const QString& id : std::as_const(*pending)) {
        const int k = int(ids->size());
        *out += QChar(kAnchorMark);
        *out += QChar(char16_t(kAnchorIndexBase + (k >> 12)));
        *out += QChar(char16_t(kAnchorIndexBase + (k & 0xFFF)));
        ids->append(id);
    }
    pending->clear();
}

// Where the raw text of a style or script element that starts at from ends ("</name"), or -1.
// A search that failed once fails for every later start, which keeps thousands of unclosed
// elements linear.
class RawTextEnds {
public:
    explicit RawTextEnds(const QString& s) : m_s(s) {}
    int Find(const QString& name, int from)
    {
        for (const auto& [failedName, failedFrom] : m_arrFailed) {
            if (failedName == name && failedFrom <= from)
                return -1;
        }
        const QByteArray end = "</" + name.toLatin1();
        const int k = int(FindNoCase(m_s, QLatin1StringView(end), from));
        if (k < 0)
            m_arrFailed.append({name, from});
        return k;
    }

private:
    const QString& m_s;
    QList<std::pair<QString, int>> m_arrFailed;  // a name, and where a search for it failed
};

// The tags of a chapter's markup in order, read as the markup pass reads them: comments,
// CDATA, declarations and the raw text of style and script elements are passed over, and a "<"
// that opens no tag is text.
class TagReader {
public:
    struct Tag {
        int nStart = 0, nEnd = 0;  // the "<", and just past the ">"
        bool bEnd = false, bSelfClosing = false;
        QString strName;     // lower case, prefix and all
        QStringView inside;  // the text after the name: the attributes
        QStringView Local() const { return QStringView(strName).mid(strName.lastIndexOf(':') + 1); }
    };
    TagReader(const QString& s, int from) : m_s(s), m_rawEnds(s), m_nAt(from) {}
    // False at the end, or where a comment or declaration is never closed.
    bool Next(Tag* tag)
    {
        const int n = int(m_s.size());
        while (m_nAt < n) {
            const int i = int(m_s.indexOf('<', m_nAt));
            if (i < 0)
                return false;
            const QStringView at = QStringView(m_s).mid(i);
            if (at.startsWith(QLatin1String("<!--")) || at.startsWith(QLatin1String("<![CDATA["))) {
                const bool comment = at.startsWith(QLatin1String("<!--"));
                const int j = int(comment ? m_s.indexOf(QLatin1String("-->"), i + 4)
                                          : m_s.indexOf(QLatin1String("]]>"), i + 9));
                if (j < 0)
                    return false;
                m_nAt = j + 3;
                continue;
            }
            if (i + 1 < n && (m_s.at(i + 1) == '!' || m_s.at(i + 1) == '?')) {
                const int j = int(m_s.indexOf('>', i));
                if (j < 0)
                    return false;
                m_nAt = j + 1;
                continue;
            }
            const int end = TagEnd(m_s, i);
            const bool isEnd = i + 1 < n && m_s.at(i + 1) == '/';
            int p = i + (isEnd ? 2 : 1);
            const int nameStart = p;
            while (p < n && IsNameChar(m_s.at(p))) ++p;
            if (end < 0 || p == nameStart) {
                m_nAt = i + 1;  // a "<" in text
                continue;
            }
            tag->nStart = i;
            tag->nEnd = end;
            tag->bEnd = isEnd;
            tag->strName = m_s.mid(nameStart, p - nameStart).toLower();
            tag->inside = QStringView(m_s).mid(p, end - 1 - p);
            tag->bSelfClosing = !isEnd && tag->inside.trimmed().endsWith('/');
            m_nAt = end;
            const QStringView local = tag->Local();
            if (!isEnd && !tag->bSelfClosing &&
                (local == QLatin1StringView("style") || local == QLatin1StringView("script"))) {
                // Raw text to its end tag; an unclosed one ends at the next tag.
                const int k = m_rawEnds.Find(tag->strName, end);
                m_nAt = k >= 0 ? k + 2 : end;
            }
            return true;
        }
        return false;
    }

private:
    const QString& m_s;
    RawTextEnds m_rawEnds;
    int m_nAt;
};

enum class TableBound : char { Keep, NoSpans, Flatten };

// Where TableBounds files the bound of the rows and cells that stand in no table: Qt makes
// tables of its own around them.
constexpr int kStrayCells = -1;

// Qt's grid of each table as its rows and cells are written (short rows filled up, a cell
// placed past the columns that row spans from above still hold): the tables whose grid passes
// the bounds, by the offset of their start tag. The rows and cells outside every table count as
// one more table (kStrayCells), and every grid counts towards the chapter's kMaxChapterGrid:
// past it, a table is shown as lines of text. Elements open and close as the markup pass reads
// them; a table misread here is only bounded differently.
QHash<int, TableBound> TableBounds(const QString& s)
{
    struct Table {
        int nStart = 0;
        int nRow = -1;      // the row being read
        int nCells = 0;     // cells of that row so far
        int nWidest = 0;    // most cells in a row
        int nCol = 0;       // next column of that row, spans counted
        int nSpanCols = 0;  // columns with spans
        bool bSpansOver = false;
        QVector<int> arrBusy;  // per column: the first row no cell from above covers
    };
    // Spans are followed only this far: past it they are dropped whatever the table holds.
    constexpr qint64 kSpanGridLimit = 2 * qint64(kMaxTableGrid) + 4096;
    QHash<int, TableBound> bounds;
    qint64 chapterGrid = 0;  // the places of the grids kept so far
    auto finish = [&](const Table& t) {
        const qint64 rows = t.nRow + 1;
        const qint64 plain = rows * t.nWidest;
        const qint64 spanned = rows * t.nSpanCols;
        TableBound bound = TableBound::Keep;
        if (plain > kMaxTableGrid)
            bound = TableBound::Flatten;
        else if (t.bSpansOver || spanned > 2 * plain + 4096)
            bound = TableBound::NoSpans;
        const qint64 grid = bound == TableBound::Keep ? qMax(plain, spanned) : plain;
        if (bound != TableBound::Flatten && chapterGrid + grid > kMaxChapterGrid)
            bound = TableBound::Flatten;
        if (bound != TableBound::Flatten)
            chapterGrid += grid;
        if (bound != TableBound::Keep)
            bounds.insert(t.nStart, bound);
    };
    struct Open {
        QString strName;
        bool bTable = false;
    };
    QVector<Open> open;     // the elements open, as the markup pass keeps them
    QVector<Table> tables;  // the tables among them
    Table stray;
    stray.nStart = kStrayCells;
    TagReader reader(s, 0);
    TagReader::Tag tag;
    while (reader.Next(&tag)) {
        const QStringView local = tag.Local();
        if (tag.bEnd) {
            // An end tag closes what it names and all inside it.
            qsizetype k = open.size() - 1;
            while (k >= 0 && open.at(k).strName != tag.strName) --k;
            while (k >= 0 && open.size() > k) {
                if (open.takeLast().bTable)
                    finish(tables.takeLast());
            }
            continue;
        }
        if (local == QLatin1StringView("style") || local == QLatin1StringView("script"))
            continue;  // raw text, never on the markup pass's stack
        const bool table = local == QLatin1StringView("table");
        if (!tag.bSelfClosing && !IsVoidElement(local))
            open.append({tag.strName, table});
        if (table) {
            tables.append(Table());
            tables.last().nStart = tag.nStart;
            if (tag.bSelfClosing)
                finish(tables.takeLast());
            continue;
        }
        const bool row = local == QLatin1StringView("tr");
        const bool cell = local == QLatin1StringView("td") || local == QLatin1StringView("th");
        if (!row && !cell)
            continue;
        Table& t = tables.isEmpty() ? stray : tables.last();
        if (row) {
            ++t.nRow;
            t.nCells = 0;
            t.nCol = 0;
            continue;
        }
        t.nRow = qMax(t.nRow, 0);
        t.nWidest = qMax(t.nWidest, ++t.nCells);
        if (t.bSpansOver)
            continue;
        const Attributes a = ParseAttributes(tag.inside);
        while (t.nCol < t.arrBusy.size() && t.arrBusy[t.nCol] > t.nRow) ++t.nCol;
        for (int k = t.nCol; k < t.nCol + a.nColSpan; ++k) {
            if (k >= t.arrBusy.size())
                t.arrBusy.append(0);
            t.arrBusy[k] = t.nRow + a.nRowSpan;
        }
        t.nCol += a.nColSpan;
        t.nSpanCols = qMax(t.nSpanCols, t.nCol);
        if (qint64(t.nRow + 1) * t.nSpanCols > kSpanGridLimit) {
            t.bSpansOver = true;
            t.arrBusy = {};
        }
    }
    while (!tables.isEmpty()) finish(tables.takeLast());
    if (stray.nRow >= 0)
        finish(stray);
    return bounds;
}

}  // namespace

qsizetype FindNoCase(QStringView text, QLatin1StringView needle, qsizetype from)
{
    const qsizetype n = needle.size();
    if (n == 0)
        return from <= text.size() ? from : -1;
    const char16_t* data = text.utf16();
    const qsizetype last = text.size() - n;
    const char16_t first = char16_t(needle[0].unicode());
    const char16_t firstUpper = first >= 'a' && first <= 'z' ? char16_t(first - 32) : first;
    for (qsizetype i = qMax<qsizetype>(0, from); i <= last; ++i) {
        if (data[i] != first && data[i] != firstUpper)
            continue;
        qsizetype k = 1;
        for (; k < n; ++k) {
            char16_t c = data[i + k];
            if (c >= 'A' && c <= 'Z')
                c = char16_t(c + 32);
            if (c != char16_t(needle[k].unicode()))
                break;
        }
        if (k == n)
            return i;
    }
    return -1;
}

void CollectHiddenRules(const QString& css, HiddenRules* rules)
{
    static const QRegularExpression comment(R"(/\*.*?\*/)",
                                            QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression ruleSet(R"(([^{}@;]+)\{([^{}]*)\})");
    static const QRegularExpression simple(
        R"(^([A-Za-z][A-Za-z0-9]*)?(?:\.([-\w]+))?(?:#([-\w]+))?$)");
    QString text = css;
    text.remove(comment);
    auto it = ruleSet.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        if (!DeclaresDisplayNone(m.captured(2)))
            continue;
        const QStringList selectors = m.captured(1).split(',', Qt::SkipEmptyParts);
        for (const QString& raw : selectors) {
            const QString selector = raw.trimmed();
            const auto s = simple.match(selector);
            if (selector.isEmpty() || !s.hasMatch())
                continue;  // descendant and pseudo selectors are beyond this simple matcher
            const QString tag = s.captured(1).toLower();
            const QString cls = s.captured(2);
            const QString id = s.captured(3);
            if (!id.isEmpty())
                rules->setIds.insert(id);
            else if (!cls.isEmpty() && !tag.isEmpty())
                rules->setTagClasses.insert(tag + '.' + cls);
            else if (!cls.isEmpty())
                rules->setClasses.insert(cls);
            else if (!tag.isEmpty() && tag != "html" && tag != "body")
                rules->setTags.insert(tag);
        }
    }
}

void CollectSelectorIds(const QString& css, QSet<QString>* ids)
{
    static const QRegularExpression id(R"(#([A-Za-z_][-\w]*))");
    auto it = id.globalMatch(css);
    while (it.hasNext()) ids->insert(it.next().captured(1));
}

QStringList InlineStyleSheets(const QString& html)
{
    QStringList sheets;
    RawTextEnds ends(html);
    int i = 0;
    while ((i = int(FindNoCase(html, QLatin1StringView("<style"), i))) >= 0) {
        const int open = int(html.indexOf('>', i));
        if (open < 0)
            break;
        if (html.at(open - 1) == '/') {
            i = open + 1;
            continue;
        }
        int k = ends.Find(QStringLiteral("style"), open + 1);
        if (k < 0) {
            k = int(html.indexOf('<', open + 1));
            if (k < 0)
                k = int(html.size());
        }
        sheets.append(html.mid(open + 1, k - open - 1));
        i = k;
    }
    return sheets;
}

namespace {

// Index of the '}' that closes the block opened at open ('{'), comments and strings skipped;
// -1 if none.
int BlockEnd(const QString& css, int open)
{
    int depth = 0;
    for (int i = open; i < css.size(); ++i) {
        const QChar c = css.at(i);
        if (c == '/' && i + 1 < css.size() && css.at(i + 1) == '*') {
            const int end = int(css.indexOf(QLatin1String("*/"), i + 2));
            if (end < 0)
                return -1;
            i = end + 1;
        } else if (c == '"' || c == '\'') {
            const int end = int(css.indexOf(c, i + 1));
            if (end < 0)
                return -1;
            i = end;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth == 0) {
            return i;
        }
    }
    return -1;
}

bool IsClassNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == '-' || c == '_' || c.unicode() > 0x7F;
}

// Whether a rule's selectors may match an element of a chapter with these classes: some
// selector names no class the chapter lacks. What this cannot read may match.
bool MayMatch(QStringView selectors, const QSet<QString>& classes)
{
    for (QChar c : selectors) {
        if (c == '(' || c == '[' || c == '\\' || c == '"' || c == '\'' || c == '@' || c == '/' ||
            c == '{' || c == '}' || c == ';')
            return true;
    }
    for (QStringView selector : selectors.split(u',')) {
        bool possible = true;
        for (qsizetype i = 0; possible && i < selector.size(); ++i) {
            if (selector.at(i) != '.')
                continue;
            qsizetype end = i + 1;
            while (end < selector.size() && IsClassNameChar(selector.at(end))) ++end;
            if (end == i + 1)
                return true;  // not a class name: left to Qt
            possible = classes.contains(selector.mid(i + 1, end - i - 1).toString().toLower());
            i = end - 1;
        }
        if (possible)
            return true;
    }
    return false;
}

}  // namespace

QString DropUnusedRules(const QString& css, const QSet<QString>& classes)
{
    QString out;
    int last = 0;  // copied up to here
    int i = 0;     // a rule's selectors start here
    while (i < css.size()) {
        // White space and comments before the selectors go with them.
        const int from = i;
        for (;;) {
            while (i < css.size() && css.at(i).isSpace()) ++i;
            if (!QStringView(css).mid(i).startsWith(u"/*"))
                break;
            const int end = int(css.indexOf(QLatin1String("*/"), i + 2));
            i = end < 0 ? int(css.size()) : end + 2;
        }
        const int open = int(css.indexOf('{', i));
        if (open < 0)
            break;
        const int close = BlockEnd(css, open);
        if (close < 0)
            break;
        const QStringView selectors = QStringView(css).mid(i, open - i);
        const QStringView block = QStringView(css).mid(open + 1, close - open - 1);
        if (!block.contains('{') && !MayMatch(selectors, classes)) {
            out += QStringView(css).mid(last, from - last);
            last = close + 1;
        }
        i = close + 1;
    }
    if (last == 0)
        return css;
    out += QStringView(css).mid(last);
    return out;
}

namespace {

// Elements a chapter's start may be cut inside: closed early, they change nothing before the cut.
bool IsPlainContainer(QStringView name)
{
    using L = QLatin1StringView;
    return IsOneOf(name, {L("div"), L("section"), L("article"), L("aside"), L("main"), L("header"),
                          L("footer"), L("nav"), L("blockquote"), L("center")});
}

// Elements that start a block of their own: the text before them is a finished block.
bool StartsBlock(QStringView name)
{
    using L = QLatin1StringView;
    return IsPlainContainer(name) ||
           IsOneOf(name, {L("p"), L("h1"), L("h2"), L("h3"), L("h4"), L("h5"), L("h6"), L("table"),
                          L("ul"), L("ol"), L("dl"), L("pre"), L("hr"), L("figure"), L("address"),
                          L("hgroup"), L("details")});
}

// Lists a start may be cut inside, between their items: closed early, their items before the
// cut keep their numbers and places.
bool IsItemList(QStringView name)
{
    using L = QLatin1StringView;
    return IsOneOf(name, {L("ol"), L("ul"), L("dl")});
}

// A table and its body, which a start may be cut inside between rows.
bool IsRowContainer(QStringView name)
{
    using L = QLatin1StringView;
    return name == L("table") || name == L("tbody");
}

// Whether an element starts an item of the list named list.
bool StartsItem(QStringView list, QStringView name)
{
    using L = QLatin1StringView;
    return list == L("dl") ? name == L("dt") : name == L("li");
}

}  // namespace

qsizetype ChapterCut(const QString& s, qsizetype minChars, QString* closing)
{
    const int n = int(s.size());
    int body = -1;
    for (qsizetype at = FindNoCase(s, QLatin1StringView("<body")); at >= 0;
         at = FindNoCase(s, QLatin1StringView("<body"), at + 5)) {
        if (at + 5 < n && IsNameChar(s.at(at + 5)))
            continue;  // <bodyx>
        body = TagEnd(s, int(at));
        break;
    }
    if (body < 0)
        return -1;
    const qsizetype from = body + minChars;
    // A table's rows are mostly markup, and Qt lays a table out at once: cut sooner in one.
    const qsizetype fromInTable = body + minChars / 4;
    QStringList open;  // below the body, as written (lower case)
    int notPlain = 0;  // how many of them are neither plain containers, lists nor tables
    auto isPlain = [](const QString& name) {
        const QStringView local = QStringView(name).mid(name.lastIndexOf(':') + 1);
        return IsPlainContainer(local) || IsItemList(local) || IsRowContainer(local);
    };
    // Per open table: its rows so far, or -1 once a cell spans rows (a cut would end the span).
    QVector<int> tableRows;
    TagReader reader(s, body);
    TagReader::Tag tag;
    while (reader.Next(&tag)) {
        const QString& name = tag.strName;
        const QStringView local = tag.Local();
        const int i = tag.nStart;
        if (tag.bEnd) {
            if (local == QLatin1StringView("body") || local == QLatin1StringView("html"))
                return -1;  // nothing after the start to leave for later
            // As the markup pass reads it: an end tag closes what it names and all inside.
            const qsizetype k = open.lastIndexOf(name);
            while (k >= 0 && open.size() > k) {
                const QString gone = open.takeLast();
                if (!isPlain(gone))
                    --notPlain;
                if (QStringView(gone).mid(gone.lastIndexOf(':') + 1) ==
                        QLatin1StringView("table") &&
                    !tableRows.isEmpty())
                    tableRows.removeLast();
            }
            continue;
        }
        const QStringView inside =
            open.isEmpty() ? QStringView()
                           : QStringView(open.last()).mid(open.last().lastIndexOf(':') + 1);
        const bool inList = IsItemList(inside);
        const bool inTable = IsRowContainer(inside);
        const bool isRow = local == QLatin1StringView("tr");
        if (isRow && !tableRows.isEmpty() && tableRows.last() >= 0)
            ++tableRows.last();
        if ((local == QLatin1StringView("td") || local == QLatin1StringView("th")) &&
            !tableRows.isEmpty() && ParseAttributes(tag.inside).nRowSpan > 1)
            tableRows.last() = -1;
        // In a table only between rows, once its first rows (which set its columns for the
        // start and the whole chapter alike) are all there.
        const bool cutsHere = inTable ? isRow && !tableRows.isEmpty() &&
                                            tableRows.last() > kTableSampleRows + 1
                            : inList ? StartsItem(inside, local)
                                     : StartsBlock(local);
        if (i >= (inTable ? fromInTable : from) && notPlain == 0 && cutsHere) {
            if (closing) {
                closing->clear();
                for (qsizetype k = open.size() - 1; k >= 0; --k)
                    *closing += QStringLiteral("</") + open.at(k) + '>';
            }
            return i;
        }
        if (tag.bSelfClosing || local == QLatin1StringView("style") ||
            local == QLatin1StringView("script"))
            continue;  // the reader has passed over their text
        if (!IsVoidElement(local)) {
            open.append(name);
            if (local == QLatin1StringView("table"))
                tableRows.append(0);
            if (!isPlain(name))
                ++notPlain;
            if (open.size() > kMaxNestingDepth)
                return -1;  // not a chapter to take apart
        }
    }
    return -1;
}

QString ChapterStart(const QString& html, qsizetype cut, const QString& closing)
{
    QString out = html.left(cut);
    const QStringList before = InlineStyleSheets(out);
    QSet<QString> seen(before.begin(), before.end());
    for (const QString& sheet : InlineStyleSheets(html.mid(cut))) {
        if (seen.contains(sheet))
            continue;
        seen.insert(sheet);
        // Left open, as an end tag here would be the end of every unclosed style element
        // before it; a "<" in it is the same character escaped.
        out += QStringLiteral("<style>") + QString(sheet).replace('<', QLatin1String("\\3c "));
    }
    out += closing;
    out += QStringLiteral("</body></html>");
    return out;
}

namespace {

// A row's copy for measuring: without ids or names (the chapter's anchors stay where they
// are), each cell's text marked (a hidden cell takes its mark away with it).
QString SampleRowCopy(QStringView row)
{
    static const QRegularExpression ids(
        QStringLiteral(R"(\s(?:id|name)\s*=\s*(?:"[^"]*"|'[^']*'|[^\s>"']+))"),
        QRegularExpression::CaseInsensitiveOption);
    const QString text = row.toString();
    QString out;
    TagReader reader(text, 0);
    TagReader::Tag tag;
    int last = 0;
    bool marked = false;
    while (reader.Next(&tag)) {
        out += QStringView(text).mid(last, tag.nStart - last);
        out += text.mid(tag.nStart, tag.nEnd - tag.nStart).remove(ids);
        last = tag.nEnd;
        const QStringView local = tag.Local();
        if (!tag.bEnd &&
            (local == QLatin1StringView("td") || local == QLatin1StringView("th"))) {
            out += QChar(kSampleRowMark);
            marked = true;
        }
    }
    out += QStringView(text).mid(last);
    return marked ? out : QString();
}

}  // namespace

QString SampleWideRows(const QString& source, const QString& whole, qsizetype limit,
                       const QFont& font)
{
    if (FindNoCase(whole, QLatin1StringView("<table")) < 0)
        return source;
    // Per column of a row: its text's width and its longest word's, laid out in font; lines
    // may break between wide (CJK) characters, each is a word of its own. Counting characters
    // missed a later cell of as many but wider ones, and its column came out too narrow.
    struct Cell {
        double dText = 0, dWord = 0;
    };
    struct Row {
        int nStart = 0, nEnd = 0;
        bool bNested = false;
        QVector<Cell> cells;
    };
    struct Table {
        QVector<Row> rows;
        bool bSpansRows = false;
        bool bInRow = false;
        bool bInCell = false;
        int nCol = 0, nSpan = 1, nNext = 0;  // the cell being read, the next cell's column
        Cell cell;
        double dRun = 0;
        int nInsert = -1;  // the start of row kTableSampleRows
    };
    auto endCell = [](Table& t) {
        if (t.bInCell && t.nSpan == 1 && !t.rows.isEmpty()) {
            QVector<Cell>& cells = t.rows.last().cells;
            if (cells.size() <= t.nCol)
                cells.resize(t.nCol + 1);
            cells[t.nCol] = t.cell;
        }
        t.bInCell = false;
        t.cell = {};
        t.dRun = 0;
    };
    auto endRow = [&](Table& t, int at) {
        if (!t.bInRow)
            return;
        endCell(t);
        t.rows.last().nEnd = at;
        t.bInRow = false;
    };
    const QFontMetricsF metrics(font);
    double asciiWidths[128];
    std::fill(std::begin(asciiWidths), std::end(asciiWidths), -1.0);
    QHash<char32_t, double> widths;  // of the other characters met
    auto widthOf = [&](char32_t c) {
        if (c < 128) {
            double& w = asciiWidths[c];
            if (w < 0)
                w = metrics.horizontalAdvance(QChar(char16_t(c)));
            return w;
        }
        auto it = widths.constFind(c);
        if (it == widths.cend())
            it = widths.insert(c, metrics.horizontalAdvance(QString::fromUcs4(&c, 1)));
        return it.value();
    };
    // The character a reference at text[i] ("&...;") stands for, and its length; 'x' for a
    // name this does not know.
    auto reference = [](QStringView text, qsizetype i, qsizetype* length) -> char32_t {
        const qsizetype semi = text.indexOf(';', i);
        if (semi < 0 || semi - i > 10) {
            *length = 1;
            return '&';
        }
        *length = semi + 1 - i;
        const QStringView name = text.mid(i + 1, semi - i - 1);
        if (name.startsWith('#')) {
            const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
            char32_t code = 0;
            for (QChar d : name.mid(hex ? 2 : 1)) {
                const int digit = lks::text::DigitValue(d.unicode(), hex);
                if (digit < 0 || code > 0x10FFFF)
                    return 'x';
                code = code * (hex ? 16 : 10) + char32_t(digit);
            }
            return code > 0 && code <= 0x10FFFF ? code : 'x';
        }
        using L = QLatin1StringView;
        return name == L("amp")    ? '&'
               : name == L("lt")   ? '<'
               : name == L("gt")   ? '>'
               : name == L("nbsp") ? 0xA0
                                   : 'x';
    };
    auto addText = [&](Table& t, QStringView text) {
        if (!t.bInCell)
            return;
        for (qsizetype i = 0; i < text.size(); ++i) {
            char32_t c = text.at(i).unicode();
            if (c == '&') {
                qsizetype length = 1;
                c = reference(text, i, &length);
                i += length - 1;
            } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
                       text.at(i + 1).isLowSurrogate()) {
                c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
                ++i;
            }
            if (QChar::isSpace(c) && c != 0xA0) {
                t.dRun = 0;
                continue;
            }
            const bool wide = c >= 0x2E80;
            if (wide)
                t.dRun = 0;
            const double width = widthOf(c);
            t.dRun += width;
            t.cell.dText += width;
            t.cell.dWord = qMax(t.cell.dWord, t.dRun);
            if (wide)
                t.dRun = 0;
        }
    };
    struct Insert {
        int nAt;
        QString strRows;
    };
    QVector<Insert> inserts;
    auto finish = [&](Table& t, int at) {
        endRow(t, at);
        const int count = int(t.rows.size());
        if (t.bSpansRows || count <= kTableSampleRows + 1 || t.nInsert < 0 || t.nInsert >= limit)
            return;
        int columns = 0;
        for (const Row& row : t.rows)
            columns = qMax(columns, int(row.cells.size()));
        // Per column and measure, the rows past the first ones that go beyond them, widest
        // first: the widest few of them, so that a text that counts short but lays out wide is
        // there too.
        constexpr int kPerColumn = 2;
        QVector<int> picked;
        for (int c = 0; c < columns; ++c) {
            for (int measure = 0; measure < 2; ++measure) {
                auto value = [&](int r) {
                    const QVector<Cell>& cells = t.rows.at(r).cells;
                    if (c >= cells.size())
                        return 0.0;
                    return measure == 0 ? cells.at(c).dText : cells.at(c).dWord;
                };
                double first = 0;
                for (int r = 0; r < kTableSampleRows; ++r)
                    first = qMax(first, value(r));
                QVector<int> best;  // row numbers, widest first
                for (int r = kTableSampleRows; r < count; ++r) {
                    if (t.rows.at(r).bNested || value(r) <= first)
                        continue;
                    qsizetype k = best.size();
                    while (k > 0 && value(best.at(k - 1)) < value(r))
                        --k;
                    if (k < kPerColumn) {
                        best.insert(k, r);
                        if (best.size() > kPerColumn)
                            best.removeLast();
                    }
                }
                for (int r : best)
                    if (!picked.contains(r))
                        picked.append(r);
            }
        }
        if (picked.isEmpty())
            return;
        std::sort(picked.begin(), picked.end());
        QString rows;
        for (int r : picked) {
            const Row& row = t.rows.at(r);
            rows += SampleRowCopy(QStringView(whole).mid(row.nStart, row.nEnd - row.nStart));
        }
        inserts.append({t.nInsert, rows});
    };
    QVector<Table> tables;
    TagReader reader(whole, 0);
    TagReader::Tag tag;
    int last = 0;
    while (reader.Next(&tag)) {
        if (tables.size() == 1)
            addText(tables.last(), QStringView(whole).mid(last, tag.nStart - last));
        last = tag.nEnd;
        if (tables.isEmpty() && tag.nStart >= limit)
            break;
        const QStringView local = tag.Local();
        using L = QLatin1StringView;
        if (local == L("table")) {
            if (tag.bEnd) {
                if (tables.size() == 1)
                    finish(tables.last(), tag.nStart);
                if (!tables.isEmpty())
                    tables.removeLast();
            } else if (!tag.bSelfClosing) {
                if (!tables.isEmpty() && tables.first().bInRow)
                    tables.first().rows.last().bNested = true;
                tables.append(Table());
            }
            continue;
        }
        if (tables.size() != 1)
            continue;
        Table& t = tables.last();
        if (local == L("tr")) {
            endRow(t, tag.bEnd ? tag.nEnd : tag.nStart);
            if (!tag.bEnd) {
                if (t.rows.size() == kTableSampleRows)
                    t.nInsert = tag.nStart;
                t.rows.append({tag.nStart, tag.nStart, false, {}});
                t.bInRow = true;
                t.nNext = 0;
            }
        } else if (local == L("td") || local == L("th")) {
            if (!t.bInRow)
                continue;
            endCell(t);
            if (tag.bEnd)
                continue;
            const Attributes a = ParseAttributes(tag.inside);
            if (a.nRowSpan > 1)
                t.bSpansRows = true;
            t.nCol = t.nNext;
            t.nSpan = a.nColSpan;
            t.nNext = t.nCol + t.nSpan;
            t.bInCell = true;
        } else if (local == L("thead") || local == L("tbody") || local == L("tfoot") ||
                   local == L("caption")) {
            endRow(t, tag.nStart);
        } else if (!tag.bEnd && (local == L("br") || StartsBlock(local))) {
            t.dRun = 0;
        }
    }
    if (inserts.isEmpty())
        return source;
    QString out;
    qsizetype from = 0;
    for (const Insert& insert : inserts) {
        out += QStringView(source).mid(from, insert.nAt - from);
        out += insert.strRows;
        from = insert.nAt;
    }
    out += QStringView(source).mid(from);
    return out;
}

QString DecodeChapterBytes(const QByteArray& bytes)
{
    const auto b = [&](int i) { return i < bytes.size() ? uchar(bytes[i]) : 0x100; };
    QStringDecoder::Encoding utf16;
    bool isUtf16 = true;
    if (b(0) == 0xFF && b(1) == 0xFE)
        utf16 = QStringDecoder::Utf16LE;
    else if (b(0) == 0xFE && b(1) == 0xFF)
        utf16 = QStringDecoder::Utf16BE;
    else if (b(0) == '<' && b(1) == 0)
        utf16 = QStringDecoder::Utf16LE;
    else if (b(0) == 0 && b(1) == '<')
        utf16 = QStringDecoder::Utf16BE;
    else
        isUtf16 = false;
    if (!isUtf16)
        return lks::text::DecodeXmlBytes(bytes);
    QStringDecoder decoder(utf16);
    QString text = decoder.decode(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

QString StripPrologue(const QString& html)
{
    static const QRegularExpression xmlDecl(R"(<\?xml[^>]*\?>)");
    static const QRegularExpression doctype(
        R"(<!DOCTYPE\s[^\[>]*(\[(.*?)\])?\s*>)",
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression entity(
        R"re(<!ENTITY\s+([A-Za-z_][-\w.]*)\s+("([^"]*)"|'([^']*)')\s*>)re");
    // Both come before the first element: only that part is searched (a long chapter without a
    // DOCTYPE would otherwise be scanned whole).
    qsizetype prologue = 0;
    for (qsizetype lt = html.indexOf('<'); lt >= 0; lt = html.indexOf('<', lt + 1)) {
        if (lt + 1 < html.size() && html.at(lt + 1) != '?' && html.at(lt + 1) != '!') {
            prologue = lt;
            break;
        }
        prologue = html.size();
    }
    QString out = html.left(prologue);
    out.remove(xmlDecl);
    const auto m = doctype.match(out);
    if (!m.hasMatch())
        return out.append(QStringView(html).mid(prologue));
    QHash<QString, QString> entities;
    auto it = entity.globalMatch(m.captured(2));
    while (it.hasNext()) {
        const auto e = it.next();
        entities.insert(e.captured(1), e.captured(3).isNull() ? e.captured(4) : e.captured(3));
    }
    out.remove(m.capturedStart(), m.capturedLength());
    out += QStringView(html).mid(prologue);
    if (entities.isEmpty())
        return out;
    // One pass, no recursion: an entity whose text names another stays as written.
    static const QRegularExpression ref(R"(&([A-Za-z_][-\w.]*);)");
    QString replaced;
    int last = 0;
    auto refs = ref.globalMatch(out);
    while (refs.hasNext()) {
        const auto r = refs.next();
        const auto found = entities.constFind(r.captured(1));
        if (found == entities.cend())
            continue;
        replaced += QStringView(out).mid(last, r.capturedStart() - last);
        replaced += found.value();
        last = r.capturedEnd();
    }
    replaced += QStringView(out).mid(last);
    return replaced;
}

QString RewriteChapterMarkup(const QString& s, const HiddenRules& rules, MarkupStats* stats,
                             const QSet<QString>& keptIds, int tableNesting)
{
    struct Open {
        QString strName;
        bool bFlattened = false;
        bool bTable = false;
        TableBound nBound = TableBound::Keep;  // of a table
    };
    QVector<Open> stack;
    const bool tableParts = FindNoCase(s, QLatin1StringView("<table")) >= 0 ||
                            FindNoCase(s, QLatin1StringView("<tr")) >= 0 ||
                            FindNoCase(s, QLatin1StringView("<td")) >= 0 ||
                            FindNoCase(s, QLatin1StringView("<th")) >= 0;
    const QHash<int, TableBound> tableBounds =
        tableParts ? TableBounds(s) : QHash<int, TableBound>();
    // Rows and cells outside every table, which Qt puts in tables of its own.
    const TableBound strayBound = tableBounds.value(kStrayCells, TableBound::Keep);
    int flatTables = 0;   // open tables shown as lines of text
    QStringList pending;  // ids waiting for the next text or picture
    QStringList anchorIds;
    QString styleSheets;  // every style element's text, joined
    int styleAt = -1;     // where the joined style element goes
    QSet<QString> seenSheets;
    RawTextEnds rawEnds(s);
    int hideAt = -1;  // stack index of the hidden element being skipped
    int tableDepth = 0;
    int elements = 0;
    bool simplified = false;
    bool inBody = !s.contains(QLatin1String("<body"), Qt::CaseInsensitive);
    QSet<QString> classValues;  // class attributes as written: most repeat

    QString out;
    out.reserve(s.size() + s.size() / 16);
    const int n = s.size();
    int i = 0;
    auto emitText = [&](QStringView text) {
        if (hideAt >= 0)
            return;
        QString stray;
        if (text.contains(QChar(kAnchorMark))) {
            stray = text.toString().remove(QChar(kAnchorMark));
            text = stray;
        }
        QString shown;
        if (DropUnshowable(text, &shown))
            text = shown;
        if (inBody && !pending.isEmpty() && !IsBlank(text)) {
            // After the leading white space, which QTextDocument would otherwise keep.
            int lead = 0;
            while (lead < text.size() && text.at(lead).isSpace()) ++lead;
            out += text.left(lead);
            FlushAnchors(&pending, &out, &anchorIds);
            out += text.mid(lead);
            return;
        }
        out += text;
    };
    while (i < n) {
        if (s.at(i) != '<') {
            int j = s.indexOf('<', i);
            if (j < 0)
                j = n;
            emitText(QStringView(s).mid(i, j - i));
            i = j;
            continue;
        }
        if (QStringView(s).mid(i).startsWith(QLatin1String("<!--"))) {
            const int j = s.indexOf(QLatin1String("-->"), i + 4);
            i = j < 0 ? n : j + 3;
            continue;
        }
        if (QStringView(s).mid(i).startsWith(QLatin1String("<![CDATA["))) {
            int j = s.indexOf(QLatin1String("]]>"), i + 9);
            if (j < 0)
                j = n;
            QString text = s.mid(i + 9, j - i - 9);
            text.replace('&', QLatin1String("&amp;")).replace('<', QLatin1String("&lt;"));
            emitText(text);
            i = qMin(n, j + 3);
            continue;
        }
        if (i + 1 < n && (s.at(i + 1) == '!' || s.at(i + 1) == '?')) {
            const int j = s.indexOf('>', i);
            i = j < 0 ? n : j + 1;
            continue;
        }
        const int end = TagEnd(s, i);
        const bool closing = i + 1 < n && s.at(i + 1) == '/';
        int p = i + (closing ? 2 : 1);
        const int nameStart = p;
        while (p < n && IsNameChar(s.at(p))) ++p;
        if (end < 0 || p == nameStart) {
            emitText(u"&lt;");
            ++i;
            continue;
        }
        QString name = s.mid(nameStart, p - nameStart).toLower();
        const int colon = name.lastIndexOf(':');
        const QString local = colon < 0 ? name : name.mid(colon + 1);

        if (closing) {
            int k = int(stack.size()) - 1;
            while (k >= 0 && stack[k].strName != name) --k;
            if (k >= 0) {
                while (int(stack.size()) > k) {
                    const Open open = stack.takeLast();
                    if (open.bTable)
                        --tableDepth;
                    if (open.nBound == TableBound::Flatten)
                        --flatTables;
                    const bool wasHidden = hideAt >= 0 && int(stack.size()) >= hideAt;
                    if (!wasHidden && !open.bFlattened)
                        out += QStringLiteral("</") + open.strName + '>';
                    else if (!wasHidden && open.bFlattened &&
                             (open.strName == "tr" || open.strName == "table"))
                        out += QStringLiteral("<br/>");
                }
                if (hideAt >= 0 && int(stack.size()) <= hideAt)
                    hideAt = -1;
            }
            i = end;
            continue;
        }

        const QStringView inside = QStringView(s).mid(p, end - 1 - p);
        const bool selfClosing = inside.trimmed().endsWith('/');
        const bool isVoid = selfClosing || IsVoidElement(local);
        const Attributes a = ParseAttributes(inside);
        if (!a.strClass.isEmpty())
            classValues.insert(a.strClass);

        if (local == "style" || local == "script") {
            // Raw text up to its end tag; an unclosed one ends at the next tag.
            int k = isVoid ? end : rawEnds.Find(name, end);
            int after;
            if (isVoid) {
                after = end;
            } else if (k < 0) {
                k = s.indexOf('<', end);
                if (k < 0)
                    k = n;
                after = k;
                simplified = true;
            } else {
                const int gt = s.indexOf('>', k);
                after = gt < 0 ? n : gt + 1;
            }
            if (local == "style" && hideAt < 0 && !isVoid) {
                if (styleAt < 0)
                    styleAt = int(out.size());
                // Each sheet once: Qt matches every element against every rule.
                const QString sheet = s.mid(end, k - end);
                if (!seenSheets.contains(sheet)) {
                    seenSheets.insert(sheet);
                    styleSheets += sheet;
                    styleSheets += '\n';
                }
            }
            i = after;
            continue;
        }

        if (hideAt >= 0) {
            if (!isVoid)
                stack.append({name, true, false});
            i = end;
            continue;
        }
        if (a.bHidden || DeclaresDisplayNone(a.strStyle) || MatchesRules(local, a, rules)) {
            if (!isVoid) {
                stack.append({name, true, false});
                hideAt = int(stack.size()) - 1;
            }
            i = end;
            continue;
        }
        if (local == "body")
            inBody = true;
        if (inBody && !a.strId.isEmpty())
            pending.append(a.strId);

        ++elements;
        const bool table = local == "table";
        const TableBound bound = table ? tableBounds.value(i, TableBound::Keep) : TableBound::Keep;
        if (table)
            ++tableDepth;
        const bool flatTable = bound == TableBound::Flatten && !isVoid;
        if (flatTable)
            ++flatTables;
        bool flatten = elements > kMaxElements || int(stack.size()) >= kMaxNestingDepth ||
                       ((tableNesting <= 0 || tableDepth > tableNesting || flatTables > 0 ||
                         (tableDepth == 0 && strayBound == TableBound::Flatten)) &&
                        IsTablePart(local));
        if (local == "html" || local == "head" || local == "body")
            flatten = false;
        if (flatten) {
            simplified = true;
            if (local == "td" || local == "th")
                out += ' ';
            if (!isVoid)
                stack.append({name, true, table, bound});
            else if (table)
                --tableDepth;
            i = end;
            continue;
        }
        // A picture shows where its anchors are: marks go right before it.
        if (local == "img" && inBody && !pending.isEmpty())
            FlushAnchors(&pending, &out, &anchorIds);
        const int outFrom = int(out.size());
        if (!a.strId.isEmpty() && !keptIds.contains(a.strId)) {
            // The tag without its id: the anchor mark stands for it.
            out += QStringView(s).mid(i, p + a.nIdFrom - i);
            out += QStringView(s).mid(p + a.nIdTo, end - p - a.nIdTo);
        } else
            out += QStringView(s).mid(i, end - i);
        if ((local == "td" || local == "th") && a.bSpan) {
            // Spans of a table whose grid they would blow up are dropped.
            bool drop = tableDepth == 0 && strayBound == TableBound::NoSpans;
            for (qsizetype k = stack.size() - 1; k >= 0; --k) {
                if (stack[k].bTable) {
                    drop = stack[k].nBound == TableBound::NoSpans;
                    break;
                }
            }
            simplified = simplified || drop;
            BoundSpans(&out, outFrom, drop);
        }
        if (!isVoid)
            stack.append({name, false, table, bound});
        else if (table)
            --tableDepth;
        i = end;
    }
    if (styleAt >= 0)
        out.insert(styleAt, QStringLiteral("<style>") + styleSheets + QStringLiteral("</style>"));
    if (stats) {
        stats->nElements = elements;
        stats->bSimplified = simplified;
        stats->arrAnchorIds = anchorIds;
        for (const QString& value : std::as_const(classValues)) {
            for (const auto& name : QStringView(value).split(u' ', Qt::SkipEmptyParts))
                stats->setClasses.insert(name.trimmed().toString().toLower());
        }
    }
    return out;
}

}  // namespace lks::epub
