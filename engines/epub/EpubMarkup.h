#pragma once

#include <QByteArray>
#include <QFont>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace lks::epub {

// Simple selectors whose rule sets "display: none": "tag", ".class", "tag.class", "#id".
struct HiddenRules {
    QSet<QString> setTags, setClasses, setTagClasses, setIds;
    bool IsEmpty() const
    {
        return setTags.isEmpty() && setClasses.isEmpty() && setTagClasses.isEmpty() &&
               setIds.isEmpty();
    }
};

// Adds the simple selectors of css whose declarations hide the element.
void CollectHiddenRules(const QString& css, HiddenRules* rules);

// Where the ASCII text needle (lower case) next occurs in text from from on, in any case; -1 if
// nowhere. Several times faster than QString's case-insensitive search over a long chapter,
// which the preparation scans for a few markers.
qsizetype FindNoCase(QStringView text, QLatin1StringView needle, qsizetype from = 0);

// Decodes a chapter: UTF-16 by its byte-order mark (or its "<\0" / "\0<" start), else by the
// XML declaration (euc-kr is CP949, anything else UTF-8).
QString DecodeChapterBytes(const QByteArray& bytes);

// Removes the XML declaration and the DOCTYPE (with its internal subset), and replaces the
// references to entities that subset declares with their text.
QString StripPrologue(const QString& html);

// What the markup pass did, for callers that want to know.
struct MarkupStats {
    int nElements = 0;
    bool bSimplified = false;  // past the bounds: deep nesting or nested tables flattened
    QStringList arrAnchorIds;  // the ids of the anchor marks, in document order
    QSet<QString> setClasses;  // every class an element names, lower case
};

// Stands in the prepared markup where an id's anchor goes; the chapter document records the
// mark's position and removes it. (QTextDocument keeps one character format per anchor name and
// finds equal formats by a hash that is the same for all of them, which makes thousands of ids
// take seconds to parse.) An interlinear-annotation character, never text of a book, followed
// by the id's index in two characters (kAnchorIndexBase + 12 bits each), so that a mark Qt
// drops with its text costs only its own id.
constexpr char16_t kAnchorMark = 0xFFF9;
constexpr char16_t kAnchorIndexBase = 0xE000;
constexpr int kAnchorMarkLength = 3;

// Bounds on a chapter's markup: past them the chapter is shown simplified rather than laid out
// for minutes.
constexpr int kMaxNestingDepth = 64;
constexpr int kMaxTableNesting = 3;
constexpr int kMaxElements = 200000;
// Cell spans: Qt's table is a full grid, laid out cell by cell, and its layout time grows with
// the grid and (faster) with overlapping row spans; wider spans are shown as this wide.
constexpr int kMaxCellSpan = 32;
// Cells of Qt's grid for one table (rows by columns, every place a cell: short rows are filled
// up): a table past it is shown as lines of text. Spans that would make the grid more than
// twice what the table's cells fill alone are dropped.
constexpr int kMaxTableGrid = 40000;
// Cells of Qt's grids for all the tables of a chapter together (rows and cells outside every
// table counted as one more table): the tables past it are shown as lines of text. Many tables
// just under kMaxTableGrid took half a minute to lay out.
constexpr int kMaxChapterGrid = kMaxTableGrid;

// One pass over the chapter markup, for what QTextDocument cannot do itself:
// - elements with the hidden attribute, an inline "display:none" or a hiding rule are dropped;
// - every id becomes an anchor mark (kAnchorMark) right before the element's first text or
//   picture (QTextDocument only records ids of elements that hold text themselves); the id
//   attribute itself stays only where keptIds names it (ids the chapter's style sheets select);
// - tables nested deeper than kMaxTableNesting, and elements nested deeper than
//   kMaxNestingDepth, lose their own markup but keep their text (tableNesting 0: every table
//   part does, stray cells too);
// - cell spans are kept within kMaxCellSpan, a table's grid within kMaxTableGrid and the
//   chapter's within kMaxChapterGrid; rows and cells outside every table are bounded as a table;
// - characters nothing can show (control characters but tab and line ends, noncharacters),
//   raw or written as references, are dropped from the text;
// - a style or script element left open ends at the next tag instead of swallowing the rest;
//   the style elements are joined into one, each distinct sheet once (QTextDocument matches
//   every element against every rule, so thousands of copies are as slow as thousands of ids).
QString RewriteChapterMarkup(const QString& html, const HiddenRules& rules,
                             MarkupStats* stats = nullptr, const QSet<QString>& keptIds = {},
                             int tableNesting = kMaxTableNesting);

// The ids that "#id" selectors of css name (a superset: colours like #fff are taken too).
void CollectSelectorIds(const QString& css, QSet<QString>* ids);

// The text of the chapter's style elements, in order, found in one pass whatever is unclosed.
QStringList InlineStyleSheets(const QString& html);

// css without the rule sets whose every selector names a class (classes: lower case) that no
// element has: QTextDocument matches each element, and each of its ancestors, against every
// rule not keyed by an element name, and a book's sheet may hold hundreds of them. At-rules and
// selectors it cannot read stay as they are.
QString DropUnusedRules(const QString& css, const QSet<QString>& classes);

// A table of more rows than this has its columns set by its first this many rows and the later
// rows that need them widest (SampleWideRows): a long chapter's start that holds only part of
// the table lays it out as the whole chapter does.
constexpr int kTableSampleRows = 40;

// Marks the first cell of each row SampleWideRows copies into a table.
constexpr char16_t kSampleRowMark = 0xFFFB;

// source (whole, or its start cut before limit) with, in each long table of whole that starts
// before limit (more than kTableSampleRows + 1 rows, outside other tables, no cell spanning
// rows), copies of its later rows that hold a column's widest text or widest word in font (the
// chapter's body font), put right before its row kTableSampleRows: those rows and the first ones
// set the table's columns, as wide as the whole table needs. The copies carry no ids, each cell
// begins with kSampleRowMark; they are taken out again before the table is shown.
QString SampleWideRows(const QString& source, const QString& whole, qsizetype limit,
                       const QFont& font);

// Where a long chapter's start may end, so that its first pages can be shown before the whole
// chapter is read: before the first block that starts at least minChars (a quarter of it in a
// table, whose rows are mostly markup) into the body while
// only plain containers (body, div, section, ...), lists and tables are open; in a list only
// before one of its items, in a table (or its tbody) only before a row past its first
// kTableSampleRows + 1, and never in a table where a cell spans rows; never inside a tag, a
// paragraph, a list item or a table cell, nor in the head. -1 when there is no such place.
// closing receives the end tags of the containers open there, innermost first.
qsizetype ChapterCut(const QString& html, qsizetype minChars, QString* closing = nullptr);

// The chapter's start up to cut (ChapterCut), closed there, with the style elements of the rest:
// every sheet of the chapter applies to its start as it does to the whole chapter.
QString ChapterStart(const QString& html, qsizetype cut, const QString& closing);

}  // namespace lks::epub
