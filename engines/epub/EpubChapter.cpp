#include "engines/epub/EpubChapter.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QSet>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFragment>
#include <QTextLayout>
#include <QTextTable>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "common/text/Xml.h"
#include "engines/epub/EpubFonts.h"
#include "engines/epub/EpubMarkup.h"
#include "engines/epub/EpubPackage.h"

namespace lks::epub {

namespace {

// Whole numbers within what a page can use: a book's 1e30em would not fit an int.
QString Whole(double v)
{
    constexpr double kLimit = 1e6;
    return QString::number(qRound(std::isfinite(v) ? qBound(-kLimit, v, kLimit) : 0.0));
}

QString Px(double v)
{
    // Whole pixels: QTextDocument's CSS drops a fractional font size.
    return Whole(v) + "px";
}

// Converts the lengths of one declaration value. font: relative to the body font.
QString ConvertValue(const QString& property, const QString& value, double basePx, double width,
                     double pxScale)
{
    static const QRegularExpression length(R"(([-+]?(?:\d+\.?\d*|\.\d+))(em|rem|ex|%|px|pt)?)");
    const bool fontSize = property == "font-size";
    const bool lineHeight = property == "line-height";
    const QString v = value.trimmed().toLower();
    if (fontSize) {
        static const QHash<QString, double> keywords = {
            {"xx-small", 0.6}, {"x-small", 0.75}, {"small", 0.89},
            {"medium", 1.0},   {"large", 1.2},    {"x-large", 1.5},
            {"xx-large", 2.0}, {"smaller", 0.83}, {"larger", 1.2}};
        QString bare = v;
        bare.remove("!important");
        bare = bare.trimmed();
        if (keywords.contains(bare))
            return Px(keywords.value(bare) * basePx);
    }
    if (lineHeight && v == "normal")
        return v;
    QString out;
    int last = 0;
    auto it = length.globalMatch(v);
    while (it.hasNext()) {
        const auto m = it.next();
        // Only whole tokens: a number inside a name (h1, #ff0000) stays as it is.
        if (m.capturedStart() > 0) {
            const QChar before = v.at(m.capturedStart() - 1);
            if (before.isLetterOrNumber() || before == '#' || before == '-' || before == '_')
                continue;
        }
        const int end = m.capturedEnd();
        if (end < v.size() && (v.at(end).isLetter() || v.at(end) == '#'))
            continue;
        const double n = m.captured(1).toDouble();
        const QString unit = m.captured(2);
        QString repl;
        const bool scaled = pxScale != 1.0 && (unit == "px" || unit == "pt");
        const double px = unit == "pt" ? n * 4.0 / 3.0 : n;
        if (lineHeight) {
            if (unit.isEmpty() || unit == "em" || unit == "rem")
                repl = Whole(n * 100) + "%";
            else if (unit == "ex")
                repl = Whole(n * 50) + "%";
            else if (scaled)
                repl = Px(px * pxScale);
        } else if (scaled) {
            repl = Px(px * pxScale);
        } else if (unit == "em" || unit == "rem") {
            repl = Px(n * basePx);
        } else if (unit == "ex") {
            repl = Px(n * basePx * 0.5);
        } else if (unit == "%") {
            repl = Px(fontSize ? n / 100.0 * basePx : n / 100.0 * width);
        } else if (unit.isEmpty()) {
            repl = Px(n);  // "0" is the usual case; QTextDocument wants a unit
        }
        if (repl.isEmpty())
            continue;
        out += v.mid(last, m.capturedStart() - last) + repl;
        last = end;
    }
    out += v.mid(last);
    return out;
}

bool IsConvertedProperty(const QString& p)
{
    return p == "font-size" || p == "text-indent" || p == "line-height" || p.startsWith("margin") ||
           p.startsWith("padding") || p == "width" || p == "height";
}

QString StripAtFontFace(const QString& css)
{
    static const QRegularExpression re(R"(@font-face\s*\{[^}]*\})",
                                       QRegularExpression::CaseInsensitiveOption);
    QString out = css;
    return out.remove(re);
}

constexpr int kJustifyState = 0x4a55;

// The first family of a font-family value that the book embeds, as Qt knows it.
QString EmbeddedFamily(const QString& value, const QHash<QString, QString>& fontFamilies)
{
    if (fontFamilies.isEmpty())
        return QString();
    const QStringList families = value.split(',', Qt::SkipEmptyParts);
    for (QString family : families) {
        family = family.trimmed();
        family.remove("!important");
        family = family.trimmed();
        if (family.size() >= 2 && (family.front() == '"' || family.front() == '\''))
            family = family.mid(1, family.size() - 2);
        const auto found = fontFamilies.constFind(family.trimmed());
        if (found != fontFamilies.cend())
            return found.value();
    }
    return QString();
}

// Whether the declaration at pos sits in a rule for the body as a whole (body, html, :root, *).
bool IsBodyRule(const QString& css, int pos)
{
    const int open = css.lastIndexOf('{', pos);
    if (open < 0 || css.lastIndexOf('}', pos) > open)
        return false;  // an inline style
    const int before = qMax(css.lastIndexOf('}', open), css.lastIndexOf(';', open));
    const QStringList selectors = css.mid(before + 1, open - before - 1).split(',');
    for (const QString& raw : selectors) {
        const QString selector = raw.trimmed().toLower();
        if (selector == "body" || selector == "html" || selector == ":root" || selector == "*")
            return true;
    }
    return false;
}

// How deep tables nest in a parsed document.
int TableNesting(const QTextFrame* frame)
{
    int deepest = 0;
    for (const QTextFrame* child : frame->childFrames())
        deepest =
            qMax(deepest, TableNesting(child) + (qobject_cast<const QTextTable*>(child) ? 1 : 0));
    return deepest;
}

const char* kDefaultCss =
    "h1{font-size:2em;margin-top:0.67em;margin-bottom:0.67em;font-weight:bold}"
    "h2{font-size:1.5em;margin-top:0.83em;margin-bottom:0.83em;font-weight:bold}"
    "h3{font-size:1.17em;margin-top:1em;margin-bottom:1em;font-weight:bold}"
    "h4{font-size:1em;margin-top:1.33em;margin-bottom:1.33em;font-weight:bold}"
    "h5{font-size:0.83em;margin-top:1.67em;margin-bottom:1.67em;font-weight:bold}"
    "h6{font-size:0.67em;margin-top:2.33em;margin-bottom:2.33em;font-weight:bold}"
    "p{margin-top:1em;margin-bottom:1em}"
    "blockquote{margin-left:40px;margin-right:40px}";

// Calls replace on each element <name ...>...</name> (not nested) and keeps the rest as it is,
// in one pass: once no end tag follows, none follows a later start either.
QString ReplaceElements(const QString& html, const QString& name,
                        const std::function<QString(const QString&)>& replace)
{
    const QString open = '<' + name;
    const QString close = QStringLiteral("</") + name;
    QString out;
    int last = 0;
    int i = 0;
    const QByteArray openKey = open.toLower().toLatin1(), closeKey = close.toLower().toLatin1();
    while ((i = int(FindNoCase(html, QLatin1StringView(openKey), i))) >= 0) {
        const int after = i + int(open.size());
        if (after < html.size() && (html.at(after).isLetterOrNumber() || html.at(after) == '-')) {
            i = after;
            continue;
        }
        // An element written self-closed (<object data="x.svg"/>) is its start tag alone.
        const int startEnd = int(html.indexOf('>', after));
        if (startEnd > after && html.at(startEnd - 1) == '/') {
            out += QStringView(html).mid(last, i - last);
            out += replace(html.mid(i, startEnd + 1 - i));
            last = i = startEnd + 1;
            continue;
        }
        const int k = int(FindNoCase(html, QLatin1StringView(closeKey), after));
        if (k < 0)
            break;
        const int gt = int(html.indexOf('>', k));
        const int end = gt < 0 ? int(html.size()) : gt + 1;
        out += QStringView(html).mid(last, i - last);
        out += replace(html.mid(i, end - i));
        last = i = end;
    }
    if (last == 0)
        return html;
    out += QStringView(html).mid(last);
    return out;
}

QByteArray PictureBytes(const CEpubPackage& package, const QString& chapterPath,
                        const QString& src);

// The text a drawing shows (its <text> elements), for search and selection.
QString SvgText(const QString& svg)
{
    static const QRegularExpression tag(R"(<[^>]*>)");
    QString text;
    ReplaceElements(svg, QStringLiteral("text"), [&](const QString& element) {
        QString inner = element.mid(element.indexOf('>') + 1);
        inner.remove(tag);
        text += inner.simplified() + ' ';
        return element;
    });
    return text.trimmed();
}

// A drawing made ready for Qt's SVG renderer, which reads nothing but the markup: pictures it
// links to are read from the book (relative to basePath) and put in as data addresses, a
// picture the book lacks is dropped, and clip paths go (this Qt draws a clip path's shapes as
// shapes: an unresolved clip would be a black box over the picture).
QString PrepareSvg(const QString& svg, const CEpubPackage& package, const QString& basePath)
{
    static const QRegularExpression image(R"(<image\b[^>]*?(/?)>)",
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression href(R"re(((?:xlink:)?href)\s*=\s*("([^"]*)"|'([^']*)'))re",
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression clipAttr(R"re(\sclip-path\s*=\s*("[^"]*"|'[^']*'))re",
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression emptyClip(R"(<clipPath\b[^>]*/>)",
                                              QRegularExpression::CaseInsensitiveOption);
    QString out =
        ReplaceElements(svg, QStringLiteral("clipPath"), [](const QString&) { return QString(); });
    out.remove(emptyClip);
    out.remove(clipAttr);
    QString resolved;
    int last = 0;
    auto it = image.globalMatch(out);
    while (it.hasNext()) {
        const auto m = it.next();
        resolved += QStringView(out).mid(last, m.capturedStart() - last);
        last = m.capturedEnd();
        QString tag = m.captured(0);
        const auto h = href.match(tag);
        const QString target = h.captured(3).isNull() ? h.captured(4) : h.captured(3);
        if (!h.hasMatch() || target.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) {
            resolved += tag;
            continue;
        }
        const QByteArray bytes = PictureBytes(package, basePath, target);
        if (bytes.isEmpty()) {
            // Gone, with its end tag when it has one.
            if (m.captured(1).isEmpty()) {
                const int close =
                    int(out.indexOf(QLatin1String("</image"), last, Qt::CaseInsensitive));
                const int next = int(out.indexOf('<', last));
                if (close >= 0 && close == next)
                    last = qMax(last, int(out.indexOf('>', close)) + 1);
            }
            continue;
        }
        tag.replace(h.capturedStart(), h.capturedLength(),
                    h.captured(1) + QStringLiteral("=\"data:image;base64,") +
                        QString::fromLatin1(bytes.toBase64()) + '"');
        resolved += tag;
    }
    resolved += QStringView(out).mid(last);
    const int open = int(resolved.indexOf(QLatin1String("<svg"), 0, Qt::CaseInsensitive));
    if (open >= 0) {
        const QString start = resolved.mid(open, resolved.indexOf('>', open) - open);
        if (!start.contains(QLatin1String("xmlns=")))
            resolved.insert(open + 4, QStringLiteral(" xmlns=\"http://www.w3.org/2000/svg\""));
        if (resolved.contains(QLatin1String("xlink:")) &&
            !start.contains(QLatin1String("xmlns:xlink")))
            resolved.insert(open + 4,
                            QStringLiteral(" xmlns:xlink=\"http://www.w3.org/1999/xlink\""));
    }
    return resolved;
}

bool IsSvg(const QString& path, const QByteArray& bytes)
{
    return path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive) ||
           (bytes.left(512).contains("<svg") && !bytes.startsWith("\x89PNG"));
}

// A drawing that gives no width or height of its own, only a viewBox: it takes the width of the
// box it stands in, as a browser draws it, not its viewBox's numbers as pixels (those may be a
// few, or tens of thousands).
bool SizedByItsBox(const QString& svg)
{
    static const QRegularExpression size(R"re(\s(?:width|height)\s*=)re",
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression viewBox(R"re(\sviewBox\s*=)re");
    const qsizetype open = svg.indexOf(QLatin1String("<svg"), 0, Qt::CaseInsensitive);
    if (open < 0)
        return false;
    const qsizetype close = svg.indexOf('>', open);
    const QString start = svg.mid(open + 4, close < 0 ? -1 : close - open - 4);
    return viewBox.match(start).hasMatch() && !size.match(start).hasMatch();
}

bool SizedByItsBox(const QByteArray& svg)
{
    const qsizetype open = svg.indexOf("<svg");
    if (open < 0)
        return false;
    const qsizetype close = svg.indexOf('>', open);
    return SizedByItsBox(QString::fromUtf8(svg.mid(open, close < 0 ? -1 : close + 1 - open)));
}

// A picture's bytes: an entry of the book (relative to the chapter), or an inline picture the
// chapter carries as a data address. Nothing from disk or the network. Drawings come ready for
// Qt's renderer.
QByteArray PictureBytes(const CEpubPackage& package, const QString& chapterPath, const QString& src)
{
    if (src.startsWith(QLatin1String("data:image/"), Qt::CaseInsensitive)) {
        const int comma = src.indexOf(',');
        if (comma < 0 || !src.left(comma).endsWith(QLatin1String(";base64"), Qt::CaseInsensitive))
            return {};
        return QByteArray::fromBase64(src.mid(comma + 1).toLatin1());
    }
    const QString path = CEpubPackage::ResolveHref(chapterPath, src);
    if (path.isEmpty())
        return {};
    const QByteArray bytes = package.Read(path);
    if (!IsSvg(path, bytes))
        return bytes;
    return PrepareSvg(QString::fromUtf8(bytes), package, path).toUtf8();
}

// Text a drawing shows, kept searchable and selectable beside its picture without being seen
// twice.
QString HiddenText(const QString& text)
{
    if (text.isEmpty())
        return QString();
    return QStringLiteral("<span style=\"color:transparent;font-size:1px\">") +
           text.toHtmlEscaped() + QStringLiteral("</span>");
}

// The size a drawing sized by its box takes, as the attributes of its picture: its style's width
// and height (" width=\"70%\""), else the page's width; empty for any other drawing.
QString BoxSizeOf(const QString& markup)
{
    static const QRegularExpression style(R"re(\sstyle\s*=\s*(?:"([^"]*)"|'([^']*)'))re",
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression length(
        R"((?:^|;)\s*(width|height)\s*:\s*([\d.]+\s*(?:px|%)?)\s*(?:!\s*important\s*)?(?:;|$))",
        QRegularExpression::CaseInsensitiveOption);
    if (!SizedByItsBox(markup))
        return QString();
    const auto m = style.match(markup.left(markup.indexOf('>')));
    const QString css = m.captured(1).isNull() ? m.captured(2) : m.captured(1);
    QString sizes;
    auto it = length.globalMatch(css);
    while (it.hasNext()) {
        const auto d = it.next();
        sizes += ' ' + d.captured(1).toLower() + QStringLiteral("=\"") +
                 QString(d.captured(2)).remove(' ') + '"';
    }
    return sizes.isEmpty() ? QStringLiteral(" width=\"100%\"") : sizes;
}

// Inline SVG drawings become pictures (QTextDocument knows no SVG markup); Qt's SVG image
// plugin draws them. A drawing around one linked picture is that picture.
QString InlineSvgAsPictures(const QString& html, const CEpubPackage& package,
                            const QString& chapterPath)
{
    static const QRegularExpression image(R"re(<image\b[^>]*?href\s*=\s*["']([^"']*)["'])re",
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression drawing(
        R"(<(?:path|rect|circle|ellipse|line|polyline|polygon)\b)",
        QRegularExpression::CaseInsensitiveOption);
    if (FindNoCase(html, QLatin1StringView("<svg")) < 0)
        return html;
    return ReplaceElements(html, QStringLiteral("svg"), [&](const QString& markup) {
        const QString text = HiddenText(SvgText(markup));
        const auto m = image.match(markup);
        if (m.hasMatch() && !drawing.match(markup).hasMatch())
            return QStringLiteral("<img src=\"") + m.captured(1) + '"' + BoxSizeOf(markup) +
                   QStringLiteral("/>") + text;
        return QStringLiteral("<img src=\"data:image/svg+xml;base64,") +
               QString::fromLatin1(PrepareSvg(markup, package, chapterPath).toUtf8().toBase64()) +
               '"' + BoxSizeOf(markup) + QStringLiteral("/>") + text;
    });
}

// An <object> that shows a picture or drawing is that picture, at the size the object gives
// it; its fallback content goes.
QString ObjectsAsPictures(const QString& html)
{
    static const QRegularExpression data(R"re(\bdata\s*=\s*["']([^"']*)["'])re",
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression size(
        R"re(\s(?:width|height|style)\s*=\s*(?:"[^"]*"|'[^']*'|[^\s"'>/]+))re",
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression type(R"re(\btype\s*=\s*["']image/)re",
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression extension(R"(\.(svg|png|jpe?g|gif|webp)$)",
                                              QRegularExpression::CaseInsensitiveOption);
    if (FindNoCase(html, QLatin1StringView("<object")) < 0)
        return html;
    return ReplaceElements(html, QStringLiteral("object"), [&](const QString& element) {
        const QString start = element.left(element.indexOf('>') + 1);
        const auto m = data.match(start);
        if (!m.hasMatch() ||
            !(type.match(start).hasMatch() || extension.match(m.captured(1)).hasMatch()))
            return element;
        QString sizes;
        auto given = size.globalMatch(start);
        while (given.hasNext())
            sizes += given.next().captured(0);
        return QStringLiteral("<img src=\"") + m.captured(1) + '"' + sizes + QStringLiteral("/>");
    });
}

bool IsBlockTagName(QStringView name)
{
    static const QSet<QString> blocks = {
        "p",       "div",    "h1",     "h2",   "h3",     "h4",         "h5",      "h6",
        "ul",      "ol",     "li",     "dl",   "dt",     "dd",         "table",   "tr",
        "td",      "th",     "thead",  "tbody", "tfoot", "blockquote", "pre",     "section",
        "article", "aside",  "header", "footer", "nav",  "figure",     "figcaption", "hr",
        "body",    "center", "address", "main", "html"};
    return blocks.contains(name.toString().toLower());
}

// The tag name at html[lt] ("<name" or "</name"), and whether it closes.
QStringView TagNameAt(const QString& html, int lt, bool* closing)
{
    int i = lt + 1;
    *closing = i < html.size() && html.at(i) == '/';
    if (*closing)
        ++i;
    int end = i;
    while (end < html.size() && (html.at(end).isLetterOrNumber() || html.at(end) == ':'))
        ++end;
    return QStringView(html).mid(i, end - i);
}

// Pictures that stand between two blocks (after a paragraph, before the next or at the end of
// their section) get a line of their own: QTextDocument would put them on the last line of the
// paragraph before.
QString PicturesBetweenBlocksOnTheirOwnLine(const QString& html)
{
    static const QRegularExpression img(R"(<img\b[^>]*>)",
                                        QRegularExpression::CaseInsensitiveOption);
    if (FindNoCase(html, QLatin1StringView("<img")) < 0)
        return html;
    QString out;
    int last = 0;
    auto it = img.globalMatch(html);
    while (it.hasNext()) {
        auto m = it.next();
        const int start = int(m.capturedStart());
        if (start < last)
            continue;
        // What stands before: a block's end tag.
        int before = start - 1;
        while (before >= 0 && html.at(before).isSpace()) --before;
        if (before < 0 || html.at(before) != '>')
            continue;
        const int lt = int(html.lastIndexOf('<', before));
        bool closing = false;
        if (lt < 0 || !IsBlockTagName(TagNameAt(html, lt, &closing)) || !closing)
            continue;
        // The run of pictures, then a block's start or its container's end.
        int end = int(m.capturedEnd());
        for (;;) {
            int next = end;
            while (next < html.size() && html.at(next).isSpace()) ++next;
            const auto more = img.match(html, next);
            if (!more.hasMatch() || more.capturedStart() != next)
                break;
            end = int(more.capturedEnd());
        }
        int after = end;
        while (after < html.size() && html.at(after).isSpace()) ++after;
        if (after < html.size()) {
            if (html.at(after) != '<')
                continue;
            bool endTag = false;
            if (!IsBlockTagName(TagNameAt(html, after, &endTag)))
                continue;
        }
        out += QStringView(html).mid(last, start - last);
        out += QStringLiteral("<div>") + html.mid(start, end - start) +
               QStringLiteral("</div>");
        last = end;
    }
    if (last == 0)
        return html;
    out += QStringView(html).mid(last);
    return out;
}

// Calls edit on the chapter's own style text (its tags, where style="" and dir="" stand, and
// the contents of its <style> elements) and keeps its prose and comments as they are.
QString EditStyleText(const QString& html, const std::function<QString(const QString&)>& edit)
{
    QString out;
    out.reserve(html.size());
    const int n = int(html.size());
    int i = 0;
    while (i < n) {
        const int lt = int(html.indexOf('<', i));
        if (lt < 0)
            break;
        out += QStringView(html).mid(i, lt - i);
        if (QStringView(html).mid(lt, 4) == QLatin1String("<!--")) {
            const int close = int(html.indexOf(QLatin1String("-->"), lt + 4));
            const int end = close < 0 ? n : close + 3;
            out += QStringView(html).mid(lt, end - lt);
            i = end;
            continue;
        }
        const int gt = int(html.indexOf('>', lt));
        if (gt < 0) {
            i = lt;
            break;
        }
        const QString tag = html.mid(lt, gt + 1 - lt);
        out += edit(tag);
        i = gt + 1;
        bool closing = false;
        const QStringView name = TagNameAt(html, lt, &closing);
        if (!closing && name.compare(QLatin1String("style"), Qt::CaseInsensitive) == 0 &&
            !tag.endsWith(QLatin1String("/>"))) {
            qsizetype close = FindNoCase(html, QLatin1StringView("</style"), i);
            if (close < 0)
                close = n;
            out += edit(html.mid(i, int(close) - i));
            i = int(close);
        }
    }
    out += QStringView(html).mid(i);
    return out;
}

// The narrowest column of text a floated picture may leave beside it, in body font sizes.
constexpr double kMinTextBesideEm = 8.0;

// Gives every picture a size in whole pixels that fits the page: text area width, and height
// less room for the paragraph's margins and a line, so a picture never splits across pages.
// QTextDocument resolves percent sizes differently on the GUI thread and elsewhere; explicit
// sizes make every thread lay a chapter out the same.
QString SizePictures(const QString& html, const QString& chapterPath, const CEpubPackage& package,
                     const LayoutSettings& settings)
{
    static const QRegularExpression img(R"(<img\b[^>]*>)",
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression attr(
        R"re(\s([A-Za-z:-]+)\s*=\s*("[^"]*"|'[^']*'|[^\s"'>/]+))re");
    static const QRegularExpression cssSize(R"((?:^|;)\s*(width|height)\s*:\s*([-\d.]+)\s*(px|%)?)",
                                            QRegularExpression::CaseInsensitiveOption);
    const double pageW = settings.sizePage.width();
    const double pageH = settings.sizePage.height();
    if (pageW <= 0 || pageH <= 0 || FindNoCase(html, QLatin1StringView("<img")) < 0)
        return html;
    const double maxH = qMax(pageH * 0.5, pageH - 2.5 * settings.dBasePx);

    QString out;
    int last = 0;
    auto it = img.globalMatch(html);
    while (it.hasNext()) {
        const auto m = it.next();
        const QString tag = m.captured(0);
        QString src, style, rest, alignAttr;
        double w = -1, h = -1;
        auto length = [&](const QString& value, bool horizontal) {
            const QString v = value.trimmed();
            bool ok = false;
            if (v.endsWith('%')) {
                const double pct = v.chopped(1).toDouble(&ok);
                return ok ? pct / 100.0 * (horizontal ? pageW : pageH) : -1.0;
            }
            const double px = QString(v).remove("px").toDouble(&ok);
            return ok && px > 0 ? px * settings.dScale : -1.0;
        };
        auto attrs = attr.globalMatch(tag);
        while (attrs.hasNext()) {
            const auto a = attrs.next();
            const QString name = a.captured(1).toLower();
            QString value = a.captured(2);
            if (value.startsWith('"') || value.startsWith('\''))
                value = value.mid(1, value.size() - 2);
            if (name == "src")
                src = value;
            else if (name == "width")
                w = length(value, true);
            else if (name == "height")
                h = length(value, false);
            else if (name == "style")
                style = value;
            else if (name == "align")
                alignAttr = a.captured(0);
            else
                rest += a.captured(0);
        }
        auto sizes = cssSize.globalMatch(style);
        while (sizes.hasNext()) {
            const auto c = sizes.next();
            const double v = length(c.captured(2) + c.captured(3), c.captured(1) == "width");
            if (v > 0)
                (c.captured(1).toLower() == "width" ? w : h) = v;
        }
        QSize natural;
        QByteArray bytes = PictureBytes(package, chapterPath, src);
        // A drawing the book links to (an inline one carries its text already) keeps its text
        // searchable and selectable beside it, as an inline drawing does.
        QString text;
        const bool svg = !bytes.isEmpty() && IsSvg(src, bytes);
        if (svg && !src.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
            text = HiddenText(SvgText(QString::fromUtf8(bytes)));
        if (!bytes.isEmpty()) {
            QBuffer buffer(&bytes);
            QImageReader reader(&buffer);
            natural = reader.size();
        }
        if (!natural.isValid() || natural.isEmpty()) {
            out += QStringView(html).mid(last, m.capturedEnd() - last);
            out += text;
            last = m.capturedEnd();
            continue;
        }
        const double ratio = double(natural.height()) / natural.width();
        if (w <= 0 && h <= 0 && svg && SizedByItsBox(bytes)) {
            w = pageW;
            h = w * ratio;
        } else if (w <= 0 && h <= 0) {
            w = natural.width() * settings.dScale;
            h = natural.height() * settings.dScale;
        } else if (w <= 0) {
            w = h / ratio;
        } else if (h <= 0) {
            h = w * ratio;
        }
        const double scale = qMin(1.0, qMin(pageW / w, maxH / h));
        const int pw = qMax(1, int(std::floor(w * scale)));
        const int ph = qMax(1, int(std::floor(h * scale)));
        // A picture floated beside text (by its align or a sheet's rule) that leaves the text
        // too narrow a column stands on its own lines: else words break letter by letter.
        if (pageW - pw < qMax(kMinTextBesideEm * settings.dBasePx, pageW / 3))
            rest += QStringLiteral(" style=\"float:none\"");
        else
            rest += alignAttr;
        out += QStringView(html).mid(last, m.capturedStart() - last);
        out += QStringLiteral("<img src=\"") + src + QStringLiteral("\" width=\"") +
               QString::number(pw) + QStringLiteral("\" height=\"") + QString::number(ph) + '"' +
               rest + QStringLiteral("/>") + text;
        last = m.capturedEnd();
    }
    if (last == 0)
        return html;
    out += QStringView(html).mid(last);
    return out;
}

}  // namespace

QString ConvertCss(const QString& css, double basePx, double pageWidth,
                   const QHash<QString, QString>& fontFamilies, double pxScale)
{
    static const QRegularExpression decl(R"(([A-Za-z-]+)\s*:\s*([^;{}]*))");
    const QString source = StripAtFontFace(css);
    QString out;
    out.reserve(source.size());
    int last = 0;
    auto it = decl.globalMatch(source);
    while (it.hasNext()) {
        const auto m = it.next();
        const QString property = m.captured(1).toLower();
        // A selector such as a:hover is followed by "{", never by ";" or "}".
        const int end = m.capturedEnd();
        const bool isDeclaration = end >= source.size() || source.at(end) != '{';
        if (!isDeclaration)
            continue;
        if (property == "text-align") {
            // QTextDocument's CSS has no justify: the block is marked and aligned after parsing.
            const bool justify = m.captured(2).trimmed().toLower().startsWith("justify");
            out += source.mid(last, m.capturedStart() - last);
            out += justify ? QStringLiteral("-qt-user-state:%1").arg(kJustifyState)
                           : m.captured(0) + QStringLiteral(";-qt-user-state:0");
            last = end;
            continue;
        }
        if (property == "font-family") {
            const QString value = m.captured(2).toLower();
            const QString embedded = EmbeddedFamily(value, fontFamilies);
            const bool onBody = IsBodyRule(source, m.capturedStart());
            if (!embedded.isEmpty() && !onBody) {
                out += source.mid(last, m.capturedStart() - last);
                out += QStringLiteral("font-family:'") + embedded + '\'';
                last = end;
            } else if (!value.contains("monospace") || onBody) {
                out += source.mid(last, m.capturedStart() - last);
                // Dropped: the reader's own font is the body font.
                last = end;
            }
            continue;
        }
        if (!IsConvertedProperty(property))
            continue;
        out += source.mid(last, m.capturedStart() - last);
        out += property + ':' + ConvertValue(property, m.captured(2), basePx, pageWidth, pxScale);
        last = end;
    }
    out += source.mid(last);
    return out;
}

// CSS as the text of a style element: QTextDocument reads a "<" in it (a comment that mentions
// "<dt>", a string) as the start of a tag and shows the rest of the sheet as text.
static QString StyleElementText(const QString& css)
{
    static const QRegularExpression comment(R"(/\*.*?\*/)",
                                            QRegularExpression::DotMatchesEverythingOption);
    QString out = css;
    out.remove(comment);
    out.replace('<', QLatin1String("\\3c "));
    return out;
}

QString PrepareChapterHtml(const QByteArray& xhtml, const QString& chapterPath,
                           const CEpubPackage& package, const LayoutSettings& settings,
                           QStringList* anchorIds, int tableNesting)
{
    return PrepareChapterHtml(DecodeChapterBytes(xhtml), chapterPath, package, settings, anchorIds,
                              tableNesting);
}

QString PrepareChapterHtml(const QString& decoded, const QString& chapterPath,
                           const CEpubPackage& package, const LayoutSettings& settings,
                           QStringList* anchorIds, int tableNesting)
{
    const double base = settings.dBasePx;
    const double width = settings.sizePage.width();
    const QHash<QString, QString>& fonts = package.FontFamilies();
    QString html = StripPrologue(decoded);

    static const QRegularExpression link(R"(<link\b[^>]*>)",
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression attr(R"re(([A-Za-z:-]+)\s*=\s*("[^"]*"|'[^']*'))re");
    static const QRegularExpression style(
        R"((<style\b[^>]*>)(.*?)(</style\s*>))",
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression styleAttr(R"re(\bstyle\s*=\s*("([^"]*)"|'([^']*)'))re",
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression import(
        R"(@import\s+(?:url\()?\s*["']?([^"')\s;]+)["']?\s*\)?[^;]*;)",
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression headOpen(R"(<head\b[^>]*>)",
                                             QRegularExpression::CaseInsensitiveOption);

    // Style sheets of the book, read from the zip only.
    QString sheets;
    auto readSheet = [&](const QString& path) {
        QString css = QString::fromUtf8(package.Read(path));
        // One level of @import, resolved against the importing sheet.
        QString inlined;
        int last = 0;
        auto it = import.globalMatch(css);
        while (it.hasNext()) {
            const auto m = it.next();
            inlined += css.mid(last, m.capturedStart() - last);
            const QString target = CEpubPackage::ResolveHref(path, m.captured(1));
            if (!target.isEmpty())
                inlined += QString::fromUtf8(package.Read(target));
            last = m.capturedEnd();
        }
        inlined += css.mid(last);
        return inlined;
    };
    const bool hasLinks = FindNoCase(html, QLatin1StringView("<link")) >= 0;
    auto links = hasLinks ? link.globalMatch(html) : QRegularExpressionMatchIterator();
    while (links.hasNext()) {
        const auto m = links.next();
        QString rel, href;
        auto attrs = attr.globalMatch(m.captured(0));
        while (attrs.hasNext()) {
            const auto a = attrs.next();
            const QString value = a.captured(2).mid(1, a.captured(2).size() - 2);
            if (a.captured(1).compare("rel", Qt::CaseInsensitive) == 0)
                rel = value.toLower();
            else if (a.captured(1).compare("href", Qt::CaseInsensitive) == 0)
                href = value;
        }
        if (!rel.contains("stylesheet") || rel.contains("alternate"))
            continue;
        const QString path = CEpubPackage::ResolveHref(chapterPath, href);
        if (!path.isEmpty())
            sheets += readSheet(path) + '\n';
    }
    if (hasLinks)
        html.remove(link);

    // Vertical writing is not laid out (the chapter reads horizontally); a right-to-left
    // direction that only makes sense with it would put the lines' ends first.
    static const QRegularExpression vertical(
        R"((?:^|[;{\s"'])(?:-epub-|-webkit-)?writing-mode\s*:\s*(?:vertical|tb))",
        QRegularExpression::CaseInsensitiveOption);
    // Only the chapter's style counts: prose that speaks of writing modes, or a declaration
    // commented out, changes nothing.
    static const QRegularExpression comment(R"(/\*.*?\*/)",
                                            QRegularExpression::DotMatchesEverythingOption);
    const auto declaresVertical = [](const QString& css) {
        return FindNoCase(css, QLatin1StringView("writing-mode")) >= 0 &&
               vertical.match(QString(css).remove(comment)).hasMatch();
    };
    bool bVertical = declaresVertical(sheets);
    if (!bVertical && FindNoCase(html, QLatin1StringView("writing-mode")) >= 0) {
        EditStyleText(html, [&](const QString& style) {
            bVertical = bVertical || declaresVertical(style);
            return QString();
        });
    }
    if (bVertical) {
        static const QRegularExpression rtlDeclaration(
            R"(\bdirection\s*:\s*rtl\s*(?:!\s*important)?)",
            QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression rtlAttribute(R"re(\sdir\s*=\s*["']?rtl["']?)re",
                                                     QRegularExpression::CaseInsensitiveOption);
        sheets.replace(rtlDeclaration, QStringLiteral("direction:ltr"));
        html = EditStyleText(html, [](QString style) {
            style.replace(rtlDeclaration, QStringLiteral("direction:ltr"));
            return style.remove(rtlAttribute);
        });
    }

    // Hidden elements, ids that QTextDocument would lose, bounds; scripts go here too (nothing
    // from the book is ever run).
    html = PicturesBetweenBlocksOnTheirOwnLine(
        ObjectsAsPictures(InlineSvgAsPictures(html, package, chapterPath)));
    HiddenRules hidden;
    QSet<QString> styledIds;
    CollectHiddenRules(sheets, &hidden);
    CollectSelectorIds(sheets, &styledIds);
    QSet<QString> seenSheets;  // a sheet repeated in every section is read once
    for (const QString& sheet : InlineStyleSheets(html)) {
        if (seenSheets.contains(sheet))
            continue;
        seenSheets.insert(sheet);
        CollectHiddenRules(sheet, &hidden);
        CollectSelectorIds(sheet, &styledIds);
    }
    MarkupStats stats;
    html = RewriteChapterMarkup(html, hidden, &stats, styledIds, tableNesting);
    if (anchorIds)
        *anchorIds = stats.arrAnchorIds;

    // Inline <style> and style="" keep their place but get converted lengths.
    QString converted;
    int last = 0;
    auto styles = FindNoCase(html, QLatin1StringView("<style")) >= 0
                      ? style.globalMatch(html)
                      : QRegularExpressionMatchIterator();
    while (styles.hasNext()) {
        const auto m = styles.next();
        converted += html.mid(last, m.capturedStart() - last);
        converted += m.captured(1) +
                     StyleElementText(ConvertCss(DropUnusedRules(m.captured(2), stats.setClasses),
                                                 base, width, fonts, settings.dScale)) +
                     m.captured(3);
        last = m.capturedEnd();
    }
    converted += html.mid(last);
    html.swap(converted);

    converted.clear();
    last = 0;
    auto inlineStyles = styleAttr.globalMatch(html);
    while (inlineStyles.hasNext()) {
        const auto m = inlineStyles.next();
        converted += html.mid(last, m.capturedStart() - last);
        const QString value = m.captured(2).isNull() ? m.captured(3) : m.captured(2);
        QString out = ConvertCss(value, base, width, fonts, settings.dScale);
        out.replace('"', '\'');
        converted += "style=\"" + out + "\"";
        last = m.capturedEnd();
    }
    converted += html.mid(last);
    html.swap(converted);

    html = SizePictures(html, chapterPath, package, settings);

    const QString head = "<style>" + ConvertCss(QString::fromLatin1(kDefaultCss), base, width) +
                         "\n" +
                         StyleElementText(ConvertCss(DropUnusedRules(sheets, stats.setClasses),
                                                     base, width, fonts, settings.dScale)) +
                         "</style>";
    const auto h = headOpen.match(html);
    if (h.hasMatch())
        html.insert(h.capturedEnd(), head);
    else
        html.prepend("<head>" + head + "</head>");
    return html;
}

namespace {

// A spine item as chapter markup: pictures and drawings in the reading order are wrapped in one.
QString SpineMarkup(const CEpubPackage& package, int spine)
{
    const QString path = package.SpinePath(spine);
    const QString type = package.SpineType(spine);
    if (type == QLatin1String("image/svg+xml")) {
        // A drawing in the reading order: inline, so that its text can be found.
        return DecodeChapterBytes("<html><head></head><body><div style=\"text-align:center\">" +
                                  package.Read(path) + "</div></body></html>");
    }
    if (type.startsWith(QLatin1String("image/"))) {
        // A picture in the reading order is a page of its own.
        const QString name = path.mid(path.lastIndexOf('/') + 1).toHtmlEscaped();
        return QStringLiteral(
                   "<html><head></head><body><div style=\"text-align:center\"><img "
                   "src=\"") +
               QString::fromLatin1(QUrl::toPercentEncoding(name, "/")) +
               QStringLiteral("\"/></div></body></html>");
    }
    return DecodeChapterBytes(package.Read(path));
}

// The font a chapter's body text is laid out in.
QFont ChapterFont(const LayoutSettings& settings)
{
    QFont font(settings.strFontFamily.isEmpty() ? QStringLiteral("NanumGothic")
                                                : settings.strFontFamily);
    font.setPixelSize(qMax(6, qRound(settings.dBasePx)));
    return font;
}

QString WithWideRowsSampled(const CEpubPackage& package, int spineIndex,
                            const LayoutSettings& settings)
{
    const QString html = SpineMarkup(package, spineIndex);
    return SampleWideRows(html, html, html.size(), ChapterFont(settings));
}

}  // namespace

CChapterDocument::CChapterDocument(std::shared_ptr<const CEpubPackage> package, int spineIndex,
                                   const LayoutSettings& settings)
    : CChapterDocument(package, spineIndex, settings,
                       WithWideRowsSampled(*package, spineIndex, settings), false)
{
}

std::unique_ptr<CChapterDocument> CChapterDocument::MakePrefix(
    std::shared_ptr<const CEpubPackage> package, int spineIndex, const LayoutSettings& settings,
    int minChars)
{
    // Fewer bytes than twice minChars are fewer characters too: no start well short of the end.
    // A fixed-layout page is one page, made smaller as a whole when need be: no start of it.
    if (package->IsFixedPage(spineIndex) ||
        package->SpineType(spineIndex).startsWith(QLatin1String("image/")) ||
        package->Size(package->SpinePath(spineIndex)) < 2 * qint64(minChars))
        return nullptr;
    const QString html = SpineMarkup(*package, spineIndex);
    QString closing;
    const qsizetype cut = ChapterCut(html, minChars, &closing);
    // Only a start well short of the whole chapter pays for being made beside it.
    if (cut < 0 || cut > html.size() / 2)
        return nullptr;
    std::unique_ptr<CChapterDocument> doc(new CChapterDocument(
        std::move(package), spineIndex, settings,
        SampleWideRows(ChapterStart(html, cut, closing), html, cut, ChapterFont(settings)), true));
    // Cut inside such a table, the start would lay it out with other columns than the whole.
    if (doc->m_bLooseLongTable)
        return nullptr;
    doc->PageCount();
    return doc;
}

CChapterDocument::CChapterDocument(std::shared_ptr<const CEpubPackage> package, int spineIndex,
                                   const LayoutSettings& settings, const QString& source,
                                   bool prefix)
    : m_pPackage(std::move(package)),
      m_nSpine(spineIndex),
      m_strPath(m_pPackage->SpinePath(spineIndex)),
      m_bPrefix(prefix),
      m_sizePage(settings.sizePage)
{
    setUndoRedoEnabled(false);
    setDocumentMargin(0);
    Build(source, settings);
    if (!prefix && m_pPackage->IsFixedPage(spineIndex))
        FitOnePage(source, settings);
}

void CChapterDocument::FitOnePage(const QString& source, const LayoutSettings& settings)
{
    constexpr int kRounds = 6;
    const double pageHeight = m_sizePage.height();
    double scale = 1.0;
    for (int round = 0; round < kRounds && pageHeight > 0 && PageCount() > 1; ++round) {
        // Text shrinks both ways: the height it takes goes with about the square of the scale.
        const double height = qMax(pageHeight, documentLayout()->documentSize().height());
        scale *= qBound(0.5, 0.97 * std::sqrt(pageHeight / height), 0.9);
        LayoutSettings smaller = settings;
        smaller.dBasePx = settings.dBasePx * scale;
        smaller.dScale = settings.dScale * scale;
        Build(source, smaller);
    }
}

void CChapterDocument::Build(const QString& source, const LayoutSettings& settings)
{
    m_arrPageStarts.clear();
    m_nBlankPage = -1;
    m_nBlankStart = 0;
    m_bMeasured = false;
    m_mapPictures.clear();
    m_mapShownSizes.clear();
    const QFont font = ChapterFont(settings);
    setDefaultFont(font);
    setPageSize(settings.sizePage);
    QStringList anchorIds;
    setHtml(PrepareChapterHtml(source, m_strPath, *m_pPackage, settings, &anchorIds));
    if (TableNesting(rootFrame()) > kMaxTableNesting) {
        // Broken markup that Qt reads as tables deeper than the markup says (a stray cell opens
        // a table of its own, an unknown end tag closes none): Qt's table layout takes time
        // exponential in the depth, so this chapter is shown without its tables.
        anchorIds.clear();
        setHtml(PrepareChapterHtml(source, m_strPath, *m_pPackage, settings, &anchorIds, 0));
    }
    // A chapter in a script the system's fonts lack brings in the built-in fonts; what was laid
    // out before them is laid out again with them.
    if (EnsureBuiltinFontsFor(toRawText(), font))
        markContentsDirty(0, characterCount());
    m_mapAnchors = TakeAnchorMarks(this, anchorIds);
    // One edit for all the passes below: the layout hears of them once, not once a heading.
    QTextCursor batch(this);
    batch.beginEditBlock();
    struct Run {
        int nPos, nLength;
        QTextCharFormat format;
    };
    QVector<Run> headingRuns;
    for (QTextBlock block = begin(); block.isValid(); block = block.next()) {
        if (block.userState() == kJustifyState) {
            QTextBlockFormat format;
            format.setAlignment(Qt::AlignJustify);
            QTextCursor(block).mergeBlockFormat(format);
        }
        block.setUserState(-1);
        // Headings keep Qt's own size step beside the CSS pixel size, and the step wins.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (format.isImageFormat()) {
                const QTextImageFormat image = format.toImageFormat();
                QSize& shown = m_mapShownSizes[QUrl(image.name()).toString(QUrl::FullyEncoded)];
                shown = shown.expandedTo(
                    QSize(int(std::ceil(image.width())), int(std::ceil(image.height()))));
            }
            if (format.hasProperty(QTextFormat::FontSizeAdjustment) &&
                format.hasProperty(QTextFormat::FontPixelSize))
                headingRuns.append({fragment.position(), fragment.length(), format});
        }
        // A proportional line height would multiply an image's height too.
        if (block.blockFormat().lineHeightType() == QTextBlockFormat::ProportionalHeight) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                if (it.fragment().charFormat().isImageFormat()) {
                    QTextBlockFormat format;
                    format.setLineHeight(100, QTextBlockFormat::ProportionalHeight);
                    QTextCursor(block).mergeBlockFormat(format);
                    break;
                }
            }
        }
    }
    // A chapter starts on a new page anyway: a page break before its first element would only
    // leave an empty page.
    for (QTextBlock block = begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        if (format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) {
            format.setPageBreakPolicy(format.pageBreakPolicy() &
                                      ~QTextFormat::PageBreak_AlwaysBefore);
            QTextCursor(block).setBlockFormat(format);
        }
        if (!block.text().trimmed().isEmpty() ||
            block.text().contains(QChar::ObjectReplacementCharacter))
            break;
    }
    for (Run& run : headingRuns) {
        run.format.clearProperty(QTextFormat::FontSizeAdjustment);
        QTextCursor cursor(this);
        cursor.setPosition(run.nPos);
        cursor.setPosition(run.nPos + run.nLength, QTextCursor::KeepAnchor);
        cursor.setCharFormat(run.format);
    }
    batch.endEditBlock();
    SetLongTableColumns();
    DropSampleRows();
    m_blockNext = begin();
}

namespace {

// The left edge of each column's text and the table's right edge, as laid out; empty when a
// column has no cell of its own among the rows.
QVector<double> ColumnEdges(QTextTable* table, int rows)
{
    QAbstractTextDocumentLayout* layout = table->document()->documentLayout();
    QVector<double> edges;
    for (int c = 0; c < table->columns(); ++c) {
        bool found = false;
        for (int r = 0; r < rows && !found; ++r) {
            const QTextTableCell cell = table->cellAt(r, c);
            if (cell.column() != c || cell.columnSpan() != 1)
                continue;
            edges.append(layout->blockBoundingRect(cell.firstCursorPosition().block()).left());
            found = true;
        }
        if (!found)
            return {};
    }
    edges.append(layout->frameBoundingRect(table).right());
    return edges;
}

}  // namespace

namespace {

// How many rows copied for measuring (SampleWideRows) follow a table's first kTableSampleRows.
int SampleRowCount(QTextTable* table)
{
    auto copied = [table](int row) {
        for (int c = 0; c < table->columns(); ++c)
            if (table->cellAt(row, c).firstCursorPosition().block().text().startsWith(
                    QChar(kSampleRowMark)))
                return true;
        return false;
    };
    int count = 0;
    while (kTableSampleRows + count < table->rows() && copied(kTableSampleRows + count))
        ++count;
    return count;
}

// Sets the column widths of a table from its first kTableSampleRows rows and the rows copied
// after them, laid out alone on a page width wide; false when those rows cannot set them (a
// column with no cell of its own).
bool SetColumnsFromFirstRows(QTextTable* table, const QTextDocument& doc, double width)
{
    const int sampleRows = kTableSampleRows + SampleRowCount(table);
    QTextCursor rows = table->cellAt(0, 0).firstCursorPosition();
    rows.setPosition(
        table->cellAt(sampleRows - 1, table->columns() - 1).lastCursorPosition().position(),
        QTextCursor::KeepAnchor);
    QTextDocument sample;
    sample.setUndoRedoEnabled(false);
    sample.setDocumentMargin(doc.documentMargin());
    sample.setDefaultFont(doc.defaultFont());
    sample.setTextWidth(width);  // one page wide, never broken
    QTextCursor(&sample).insertFragment(QTextDocumentFragment(rows));
    QTextTable* copy = nullptr;
    for (QTextFrame* child : sample.rootFrame()->childFrames())
        if ((copy = qobject_cast<QTextTable*>(child)))
            break;
    if (!copy || copy->columns() != table->columns())
        return false;
    for (QTextCursor mark = sample.find(QString(QChar(kSampleRowMark))); !mark.isNull();
         mark = sample.find(QString(QChar(kSampleRowMark)), mark))
        mark.removeSelectedText();
    const QVector<double> natural = ColumnEdges(copy, sampleRows);
    if (natural.isEmpty())
        return false;
    QTextTableFormat format = copy->format();
    format.setWidth(QTextLength());
    // A column's width leaves out its cell's padding and borders: measured once, after a first
    // try, and taken off.
    QVector<QTextLength> widths;
    for (int c = 0; c < table->columns(); ++c)
        widths.append(QTextLength(QTextLength::FixedLength, natural[c + 1] - natural[c]));
    format.setColumnWidthConstraints(widths);
    copy->setFormat(format);
    const QVector<double> tried = ColumnEdges(copy, sampleRows);
    if (tried.size() != natural.size())
        return false;
    for (int c = 0; c < table->columns(); ++c) {
        const double over = (tried[c + 1] - tried[c]) - (natural[c + 1] - natural[c]);
        widths[c] = QTextLength(QTextLength::FixedLength, qMax(1.0, widths[c].rawValue() - over));
    }
    QTextTableFormat own = table->format();
    own.setWidth(QTextLength());
    own.setColumnWidthConstraints(widths);
    table->setFormat(own);
    return true;
}

}  // namespace

void CChapterDocument::SetLongTableColumns()
{
    m_bLooseLongTable = false;
    m_nOnePassFrom = -1;
    QVector<QTextTable*> tables;
    for (QTextFrame* child : rootFrame()->childFrames()) {
        auto* table = qobject_cast<QTextTable*>(child);
        if (table && table->rows() > kTableSampleRows && table->columns() > 0)
            tables.append(table);
    }
    int tableChars = 0;
    for (QTextTable* table : tables) {
        if (!SetColumnsFromFirstRows(table, *this, m_sizePage.width()))
            m_bLooseLongTable = true;
        tableChars += table->lastPosition() - table->firstPosition();
    }
    if (!m_bLayoutMade && !tables.isEmpty() && tableChars >= characterCount() / 2)
        m_nOnePassFrom = (tables.first()->firstPosition() + tables.first()->lastPosition()) / 2;
}

void CChapterDocument::LayOutInOnePassFor(int offset)
{
    // Qt lays a paged document out in steps, and each step starts again from a point the last
    // one laid out already: a long table there is laid out whole again at each step past it.
    // Content put into a document whose layout is done is laid out in one pass instead.
    if (m_nOnePassFrom < 0 || offset < m_nOnePassFrom)
        return;
    m_nOnePassFrom = -1;
    const QTextDocumentFragment content(this);
    const QTextFrameFormat rootFormat = rootFrame()->frameFormat();
    const QString title = metaInformation(DocumentTitle);
    clear();
    documentLayout();
    rootFrame()->setFrameFormat(rootFormat);
    setMetaInformation(DocumentTitle, title);
    QTextCursor(this).insertFragment(content);
    m_blockNext = begin();
}

void CChapterDocument::DropSampleRows()
{
    for (QTextFrame* child : rootFrame()->childFrames())
        if (auto* table = qobject_cast<QTextTable*>(child))
            DropSampleRows(table, kTableSampleRows, SampleRowCount(table));
    // A copied row that Qt read into another place (markup it mends its own way) goes too; the
    // columns it was copied for may then differ between a start and the whole chapter.
    const QString mark = QString(QChar(kSampleRowMark));
    for (QTextCursor at = find(mark); !at.isNull(); at = find(mark, at.selectionStart())) {
        m_bLooseLongTable = true;
        const int before = characterCount();
        if (QTextTable* table = at.currentTable())
            DropSampleRows(table, table->cellAt(at.selectionStart()).row(), 1);
        else
            DropSampleRows(nullptr, at.selectionStart(), 1);
        if (characterCount() == before)
            break;
    }
}

void CChapterDocument::DropSampleRows(QTextTable* table, int first, int count)
{
    if (count <= 0)
        return;
    const int from = table ? table->cellAt(first, 0).firstCursorPosition().position() : first;
    const int before = characterCount();
    if (table) {
        table->removeRows(first, count);
    } else {
        QTextCursor cursor(this);
        cursor.setPosition(first);
        cursor.setPosition(first + count, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    const int removed = before - characterCount();
    for (int& offset : m_mapAnchors)
        if (offset >= from)
            offset = qMax(from, offset - removed);
}

void CChapterDocument::MeasureUntil(const std::function<bool()>& done)
{
    const double pageHeight = m_sizePage.height();
    m_bLayoutMade = true;
    m_nOnePassFrom = -1;
    QAbstractTextDocumentLayout* layout = documentLayout();
    while (!m_bMeasured && !done()) {
        if (!m_blockNext.isValid() || pageHeight <= 0) {
            // Pages after the last line (a trailing margin) are not pages of the book.
            if (m_arrPageStarts.isEmpty())
                m_arrPageStarts.append(0);
            m_bMeasured = true;
            break;
        }
        const QTextBlock block = m_blockNext;
        m_blockNext = block.next();
        const QRectF rect = layout->blockBoundingRect(block);
        const QTextLayout* lines = block.layout();
        for (int i = 0; lines && i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            const int page = int(std::floor((rect.top() + line.y() + 0.5) / pageHeight));
            if (m_arrPageStarts.size() > page)
                continue;
            const int start = block.position() + line.textStart();
            // A line with nothing to see (a trailing <br/>, an empty paragraph) opens a page
            // only when something visible follows it there.
            if (IsBlankLine(block.text().mid(line.textStart(), line.textLength()))) {
                if (m_nBlankPage != page) {
                    m_nBlankPage = page;
                    m_nBlankStart = start;
                }
                continue;
            }
            // Pages skipped on the way (nothing visible on them) start where this one does,
            // never after it: the starts stay in order, so an offset lies on one page.
            const int first = m_nBlankPage == page ? m_nBlankStart : start;
            while (m_arrPageStarts.size() < page) m_arrPageStarts.append(first);
            m_arrPageStarts.append(first);
        }
    }
}

bool CChapterDocument::IsBlankLine(const QString& text)
{
    for (const QChar c : text) {
        if (!c.isSpace() && c != QChar(0x200B) && c != QChar(0x2028) && c != QChar(0x2029))
            return false;
    }
    return true;
}

int CChapterDocument::PageCount()
{
    LayOutInOnePassFor(characterCount());
    MeasureUntil([] { return false; });
    return m_arrPageStarts.size();
}

const QVector<int>& CChapterDocument::PageStarts()
{
    PageCount();
    return m_arrPageStarts;
}

bool CChapterDocument::HasPage(int page)
{
    MeasureUntil([&] { return m_arrPageStarts.size() > page; });
    return page >= 0 && page < m_arrPageStarts.size();
}

int CChapterDocument::PageOfOffset(int offset)
{
    LayOutInOnePassFor(offset);
    // Known once a later page has started.
    MeasureUntil([&] { return !m_arrPageStarts.isEmpty() && m_arrPageStarts.last() > offset; });
    return PageForOffset(m_arrPageStarts, offset);
}

int CChapterDocument::PageStart(int page)
{
    HasPage(page);
    return m_arrPageStarts.value(qBound(0, page, int(m_arrPageStarts.size()) - 1));
}

int CChapterDocument::PageEnd(int page)
{
    if (HasPage(page + 1))
        return m_arrPageStarts[page + 1];
    return characterCount();
}

void CChapterDocument::MoveTo(QThread* thread)
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    QList<QObject*> parts = findChildren<QObject*>();
    parts.prepend(this);
    for (QObject* part : parts) {
        if (!dispatcher)
            break;
        const QList<QAbstractEventDispatcher::TimerInfo> timers =
            dispatcher->registeredTimers(part);
        if (timers.isEmpty())
            continue;
        dispatcher->unregisterTimers(part);
        m_arrMovedTimers.emplace_back(part, timers);
    }
    moveToThread(thread);
}

void CChapterDocument::Arrived()
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    for (const auto& [part, timers] : m_arrMovedTimers) {
        for (const QAbstractEventDispatcher::TimerInfo& t : timers) {
            if (dispatcher)
                dispatcher->registerTimer(t.timerId, t.interval, t.timerType, part);
        }
    }
    m_arrMovedTimers.clear();
}

void CChapterDocument::SetPartial(bool partial)
{
    if (partial == m_bPartial)
        return;
    m_bPartial = partial;
    if (partial)
        documentLayout()->installEventFilter(this);
    else
        documentLayout()->removeEventFilter(this);
}

bool CChapterDocument::eventFilter(QObject* watched, QEvent* event)
{
    // Qt's layout in steps: laid out on demand instead.
    if (m_bPartial && event->type() == QEvent::Timer && watched == documentLayout())
        return true;
    return QTextDocument::eventFilter(watched, event);
}

QVariant CChapterDocument::loadResource(int type, const QUrl& name)
{
    // Only entries of this book; relative names are taken against the chapter.
    if (type != QTextDocument::ImageResource)
        return QVariant();
    const QString key = name.toString(QUrl::FullyEncoded);
    const auto known = m_mapPictures.constFind(key);
    if (known != m_mapPictures.constEnd())
        return known.value();
    // A picture the book does not hold is an empty one: handed nothing, Qt's text layout would
    // look for the name on the local disk (probing every image suffix at each use).
    QImage nothing(1, 1, QImage::Format_ARGB32_Premultiplied);
    nothing.fill(Qt::transparent);
    QVariant picture = nothing;
    QByteArray bytes = PictureBytes(*m_pPackage, m_strPath, key);
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    // Images never take more than a page: a taller one could not be split and would be cut.
    const QSize limit = m_sizePage.toSize();
    if (!bytes.isEmpty() && IsSvg(key, bytes)) {
        // A drawing is drawn at the size it is shown at, not at the size it declares, which
        // may be none at all (a viewBox alone), a few pixels or more than an image may take.
        QSize size = m_mapShownSizes.value(key);
        if (size.isEmpty())
            size = reader.size();
        if (limit.isValid() && !size.isEmpty() &&
            (size.width() > limit.width() || size.height() > limit.height()))
            size = size.scaled(limit, Qt::KeepAspectRatio);
        if (!size.isEmpty())
            reader.setScaledSize(size);
    }
    QImage image;
    if (reader.read(&image)) {
        if (limit.isValid() && (image.width() > limit.width() || image.height() > limit.height()))
            image = image.scaled(limit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        picture = image;
    }
    m_mapPictures.insert(key, picture);
    return picture;
}

int PageForOffset(const QVector<int>& pageStarts, int offset)
{
    if (pageStarts.isEmpty())
        return 0;
    const auto it = std::upper_bound(pageStarts.begin(), pageStarts.end(), offset);
    return qMax(0, int(it - pageStarts.begin()) - 1);
}

QHash<QString, int> TakeAnchorMarks(QTextDocument* doc, const QStringList& anchorIds)
{
    QHash<QString, int> anchors;
    const QString text = doc->toRawText();
    QVector<int> marks;
    for (int i = 0; i + kAnchorMarkLength <= text.size(); ++i) {
        if (text.at(i) != QChar(kAnchorMark))
            continue;
        const int high = text.at(i + 1).unicode() - kAnchorIndexBase;
        const int low = text.at(i + 2).unicode() - kAnchorIndexBase;
        if (high < 0 || high > 0xFFF || low < 0 || low > 0xFFF)
            continue;
        const int k = (high << 12) | low;
        const QString& id = anchorIds.value(k);
        if (!id.isEmpty() && !anchors.contains(id))
            anchors.insert(id, i - int(marks.size()) * kAnchorMarkLength);
        marks.append(i);
        i += kAnchorMarkLength - 1;
    }
    if (!marks.isEmpty()) {
        QTextCursor cursor(doc);
        cursor.beginEditBlock();
        for (int k = int(marks.size()) - 1; k >= 0; --k) {
            cursor.setPosition(marks[k]);
            cursor.setPosition(marks[k] + kAnchorMarkLength, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
        cursor.endEditBlock();
    }
    // Qt's own anchors (<a name>, and ids a style sheet selects) where no mark placed them.
    const QHash<QString, int> native = CollectAnchors(*doc);
    for (auto it = native.cbegin(); it != native.cend(); ++it) {
        if (!anchors.contains(it.key()))
            anchors.insert(it.key(), it.value());
    }
    return anchors;
}

QHash<QString, int> CollectAnchors(const QTextDocument& doc)
{
    QHash<QString, int> anchors;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QStringList names = fragment.charFormat().anchorNames();
            for (const QString& name : names) {
                if (!anchors.contains(name))
                    anchors.insert(name, fragment.position());
            }
        }
    }
    return anchors;
}

ChapterInfo LayoutChapter(std::shared_ptr<const CEpubPackage> package, int spineIndex,
                          const LayoutSettings& settings)
{
    CChapterDocument doc(std::move(package), spineIndex, settings);
    ChapterInfo info;
    info.arrPageStarts = doc.PageStarts();
    info.nPages = info.arrPageStarts.size();
    info.mapAnchors = doc.Anchors();
    info.strText = doc.toRawText();
    return info;
}

}  // namespace lks::epub
