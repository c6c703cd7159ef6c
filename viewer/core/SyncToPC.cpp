#include "viewer/core/SyncToPC.h"

#include <QRegularExpression>
#include <cstring>
#include <set>
#include <sstream>
#include <string>

#include "common/net/StoreReply.h"
#include "common/text/IntParse.h"
#include "common/text/Xml.h"

namespace lks::viewer {

namespace {

// ASCII lower case: markup never holds a CP949 lead byte, so a match found in the lowered copy
// sits at the same place in the original.
QByteArray LowerAscii(const QByteArray& bytes)
{
    QByteArray out = bytes;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

// The reply with each xmlBody's markup taken out, so that the frame parses as XML whatever
// the data or the letter case of its end tag.
QByteArray WithoutXmlBodies(const QByteArray& reply)
{
    QByteArray out;
    const QByteArray lower = LowerAscii(reply);
    qsizetype from = 0;
    for (;;) {
        qsizetype open = lower.indexOf("<xmlbody", from);
        if (open < 0)
            break;
        const char after = open + 8 < lower.size() ? lower[open + 8] : '\0';
        const qsizetype tagEnd = lower.indexOf('>', open);
        if (tagEnd < 0)
            break;
        if ((after != '>' && after != ' ' && after != '/') || lower[tagEnd - 1] == '/') {
            out += reply.mid(from, tagEnd + 1 - from);
            from = tagEnd + 1;
            continue;
        }
        const qsizetype close = lower.indexOf("</xmlbody", tagEnd);
        const qsizetype closeEnd = close < 0 ? -1 : lower.indexOf('>', close);
        if (closeEnd < 0)
            break;
        out += reply.mid(from, open - from);
        out += "<xmlBody/>";
        from = closeEnd + 1;
    }
    out += reply.mid(from);
    return out;
}

// text from its first `start` up to, not including, the first end tag of xmlBody after it.
bool Cut(const QString& text, const QString& start, QString* out)
{
    const qsizetype s = text.indexOf(start);
    if (s < 0)
        return false;
    const qsizetype e = text.indexOf(QStringLiteral("</xmlbody>"), s, Qt::CaseInsensitive);
    if (e < 0)
        return false;
    *out = text.mid(s, e - s);
    return true;
}

// Reads a per-book file whatever its declared encoding into a UTF-8 document.
bool LoadReadingData(const QByteArray& bytes, lks::text::CXmlDoc* doc)
{
    QString text = lks::text::DecodeXmlBytes(bytes);
    static const QRegularExpression declaration(QStringLiteral(R"(^\s*<\?xml[^>]*\?>)"));
    text.remove(declaration);
    return doc->Parse(text.toUtf8()) && std::strcmp(doc->Root().name(), "ebookcontent") == 0;
}

std::string Canonical(const pugi::xml_node& node)
{
    std::ostringstream os;
    node.print(os, "", pugi::format_raw, pugi::encoding_utf8);
    return os.str();
}

// What tells one entry of a list from another: its kind and its place in the book (the PDF
// page and rectangle, or the EPUB chapter and offsets). Texts, colours and the like are what an
// edit changes, so they are no part of it. An entry without any of these is known by all it
// holds.
std::string Identity(const pugi::xml_node& entry)
{
    static const char* const kPlace[] = {"type", "pageno", "l",     "t",   "r",
                                         "b",    "spine",  "start", "end", "offset"};
    std::string id = entry.name();
    bool placed = false;
    for (const char* name : kPlace) {
        const pugi::xml_attribute a = entry.attribute(name);
        id += '\x1f';
        if (a) {
            id += a.value();
            placed = true;
        }
    }
    return placed ? id : "\x1e" + Canonical(entry);
}

bool HasElementChildren(const pugi::xml_node& node)
{
    return bool(lks::text::FirstChildElement(node));
}

// A lastpage that names a page: the store answers "0" of "0" for a book it holds nothing of.
bool NamesAPage(const pugi::xml_node& last)
{
    return last && (lks::text::ToInt(QString::fromUtf8(last.attribute("pageno").value())) > 0 ||
                    lks::text::ToInt(QString::fromUtf8(last.attribute("pagecount").value())) > 0);
}

}  // namespace

bool IsReadingDataFile(const QByteArray& bytes)
{
    lks::text::CXmlDoc doc;
    return LoadReadingData(bytes, &doc);
}

EMerge MergeReadingData(const QByteArray& local, const QByteArray& server, QByteArray* out)
{
    out->clear();
    lks::text::CXmlDoc theirs;
    if (!LoadReadingData(server, &theirs))
        return EMerge::ServerBroken;
    lks::text::CXmlDoc mine;
    if (!LoadReadingData(local, &mine))
        return EMerge::LocalBroken;
    pugi::xml_node root = mine.Root();
    const pugi::xml_node from = theirs.Root();
    bool changed = false;

    // The page stays this PC's: the reader offers the server's page when the book opens. A file
    // without a page takes the server's, with the EPUB position that goes with it.
    const pugi::xml_node theirLast = lks::text::FirstChildElement(from, "lastpage");
    if (!lks::text::FirstChildElement(root, "lastpage") && NamesAPage(theirLast)) {
        root.prepend_copy(theirLast);
        const pugi::xml_node theirPos = lks::text::FirstChildElement(from, "epubposition");
        if (theirPos && !lks::text::FirstChildElement(root, "epubposition"))
            root.insert_copy_after(theirPos, lks::text::FirstChildElement(root, "lastpage"));
        changed = true;
    }

    for (pugi::xml_node e = lks::text::FirstChildElement(from); e;
         e = lks::text::NextSiblingElement(e)) {
        if (std::strcmp(e.name(), "lastpage") == 0 || std::strcmp(e.name(), "epubposition") == 0)
            continue;
        pugi::xml_node list = lks::text::FirstChildElement(root, e.name());
        if (!list) {
            root.append_copy(e);
            changed = true;
            continue;
        }
        if (!HasElementChildren(e))
            continue;  // a single value: this PC's stays
        // An entry both sides hold (edited here or not) stays once, as this PC has it.
        std::set<std::string> held;
        for (pugi::xml_node c = lks::text::FirstChildElement(list); c;
             c = lks::text::NextSiblingElement(c))
            held.insert(Identity(c));
        for (pugi::xml_node c = lks::text::FirstChildElement(e); c;
             c = lks::text::NextSiblingElement(c)) {
            if (held.insert(Identity(c)).second) {
                list.append_copy(c);
                changed = true;
            }
        }
    }
    if (!changed)
        return EMerge::Unchanged;
    *out = mine.ToBytes();
    return EMerge::Merged;
}

bool ParseSyncToPCReply(const QByteArray& reply, SSyncToPCReply* out)
{
    *out = SSyncToPCReply();
    lks::text::CXmlDoc doc;
    if (!doc.Parse(WithoutXmlBodies(reply)))
        return false;
    QString code;
    if (!lks::net::ReadReplyCode(doc, &code) || !lks::net::IsSuccessCode(code))
        return false;
    pugi::xml_node response = lks::text::FirstChildElement(doc.Doc(), "ebook-response");
    out->bOk = true;

    pugi::xml_node list = lks::text::FirstChildElement(response, "myContents");
    pugi::xml_node first = list ? lks::text::FirstChildElement(list, "content") : pugi::xml_node();
    const QString text = lks::text::DecodeXmlBytes(reply);
    for (pugi::xml_node c = first; c; c = lks::text::NextSiblingElement(c)) {
        if (!lks::text::FirstChildElement(c, "xmlBody"))
            continue;
        SSyncContent content;
        content.dataTp = doc.ChildText(c, "dataTp").trimmed();
        content.stackNo = lks::text::ToInt(doc.ChildText(c, "stackNo"));
        content.ebFileNo = lks::text::ToInt(doc.ChildText(c, "ebFileNo"));
        out->contents.push_back(content);

        QString cut;
        if (content.dataTp == QLatin1String("02") && !out->bHasIpd &&
            Cut(text, QStringLiteral("<ebookcontent>"), &cut)) {
            out->bHasIpd = true;
            out->ipdFile = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + cut.toUtf8();
        } else if (content.dataTp == QLatin1String("01") && !out->bHasShelves &&
                   Cut(text, QStringLiteral("<MyLibrary>"), &cut)) {
            out->bHasShelves = true;
            out->shelvesXml = QStringLiteral(
                                  "<?xml version=\"1.0\" encoding=\"euc-kr\"?>\n"
                                  "<TessalyPCViewerSyncData>\n") +
                              cut + QStringLiteral("</TessalyPCViewerSyncData>");
        }
    }
    return true;
}

}  // namespace lks::viewer
