#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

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
};

// Bounds on a chapter's markup: past them the chapter is shown simplified rather than laid out
// for minutes.
constexpr int kMaxNestingDepth = 64;
constexpr int kMaxTableNesting = 3;
constexpr int kMaxElements = 200000;

// One pass over the chapter markup, for what QTextDocument cannot do itself:
// - elements with the hidden attribute, an inline "display:none" or a hiding rule are dropped;
// - every id becomes an anchor right before the element's first text or picture (QTextDocument
//   only records ids of elements that hold text themselves);
// - tables nested deeper than kMaxTableNesting, and elements nested deeper than
//   kMaxNestingDepth, lose their own markup but keep their text;
// - a style or script element left open ends at the next tag instead of swallowing the rest.
QString RewriteChapterMarkup(const QString& html, const HiddenRules& rules,
                             MarkupStats* stats = nullptr);

}  // namespace lks::epub
