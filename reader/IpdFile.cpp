/*
 * Reads and writes the per-book XML file through CXmlDoc and pugixml nodes. LoadDoc is the first
 * step of all three public functions: it sorts the path into missing, loaded, moved aside or
 * stuck, and a stuck file makes every writer return false without writing. LoadIpdData copies
 * lastpage, annotation and bookmark elements into SIpdData. SaveIpdData builds a fresh document
 * from SIpdData and then appends the old file's foreign top-level elements. WriteIpdLastPage edits
 * only lastpage in the loaded document. Both writers end in SaveFileAtomic.
 */
#include "reader/IpdFile.h"

#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>

#include "common/text/IntParse.h"
#include "common/text/Xml.h"

namespace lks::reader {

namespace {

using lks::text::CXmlDoc;
using lks::text::FirstChildElement;
using lks::text::NextSiblingElement;

// True only for the three element names the writers rebuild from SIpdData. SaveIpdData skips these
// when it copies the old file, so they are not written twice. Comments and text nodes never count
// as ours.
bool IsOurs(const pugi::xml_node& n)
{
    static const char* const kOwn[] = {"lastpage", "annotations", "bookmarks"};
    if (n.type() != pugi::node_element)
        return false;
    for (const char* name : kOwn)
        if (std::strcmp(n.name(), name) == 0)
            return true;
    return false;
}

// A missing attribute gives an empty value, sscanf fails and 0 is returned. "12.5abc" gives 12.5,
// because sscanf stops at the first character that is not part of a number.
double DoubleAttr(const pugi::xml_node& e, const char* name)
{
    double v = 0;
    if (std::sscanf(e.attribute(name).value(), "%lf", &v) != 1)
        return 0;
    return v;
}

// %g keeps six significant digits: 123.456789 is written as "123.457" and 1234567 as
// "1.23457e+06". DoubleAttr reads both back, the first with the lost digits.
QString Float(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return QString::fromLatin1(buf);
}

// Uses the attribute names l, t, r and b, which DoubleAttr reads back in LoadIpdData.
void SetRect(CXmlDoc& doc, pugi::xml_node e, double l, double t, double r, double b)
{
    doc.SetAttribute(e, "l", Float(l));
    doc.SetAttribute(e, "t", Float(t));
    doc.SetAttribute(e, "r", Float(r));
    doc.SetAttribute(e, "b", Float(b));
}

// Loads the file into doc. A file that exists but is no per-book file is moved aside.
IpdLoad LoadDoc(const QString& path, CXmlDoc* doc, QString* pMovedTo = nullptr)
{
    // A missing file is not an error; the writers start a new document.
    if (!QFileInfo::exists(path))
        return IpdLoad::Missing;
    // Both a parse and the expected root are needed. Well-formed XML with another root falls
    // through and is moved aside like a broken file.
    if (doc->LoadFile(path) && std::strcmp(doc->Root().name(), "ebookcontent") == 0)
        return IpdLoad::Loaded;
    // Unreadable as a whole (permissions, a folder): nothing to move, nothing to lose.
    if (!QFileInfo(path).isFile() || !QFileInfo(path).isReadable())
        return IpdLoad::Missing;
    // Kept beside the book under another name; if it cannot be moved, nothing may replace it.
    const QString aside = MovedAsidePath(path);
    // A failed rename becomes Stuck, and each writer then returns false without writing.
    if (!QFile::rename(path, aside))
        return IpdLoad::Stuck;
    // Set only on this path, so the caller learns where the old content went.
    if (pMovedTo)
        *pMovedTo = aside;
    return IpdLoad::MovedAside;
}

}  // namespace

// data is reset first, so every return other than Loaded leaves the defaults: nLastPage -1 and
// empty lists.
IpdLoad LoadIpdData(const QString& path, SIpdData* data, QString* pMovedTo)
{
    *data = SIpdData();
    // Cleared so that a path from an earlier call is not reported again.
    if (pMovedTo)
        pMovedTo->clear();
    CXmlDoc doc;
    const IpdLoad result = LoadDoc(path, &doc, pMovedTo);
    if (result == IpdLoad::Stuck)
        return IpdLoad::MovedAside;  // for the caller as good as gone; it is never written
    if (result != IpdLoad::Loaded)
        return result;
    const pugi::xml_node root = doc.Root();
    // Only the first lastpage counts; without one, nLastPage keeps its default of -1.
    if (const pugi::xml_node last = FirstChildElement(root, "lastpage")) {
        data->nLastPage = lks::text::ToInt(doc.Attribute(last, "pageno"));
        data->nPageCount = lks::text::ToInt(doc.Attribute(last, "pagecount"));
    }
    // Reads only annotation elements directly under the first annotations element, in file order.
    for (pugi::xml_node e = FirstChildElement(FirstChildElement(root, "annotations"), "annotation");
         e; e = NextSiblingElement(e, "annotation")) {
        SIpdAnnotation a;
        a.strType = doc.Attribute(e, "type");
        a.nPage = lks::text::ToInt(doc.Attribute(e, "pageno"));
        a.l = DoubleAttr(e, "l");
        a.t = DoubleAttr(e, "t");
        a.r = DoubleAttr(e, "r");
        a.b = DoubleAttr(e, "b");
        a.nColor = lks::text::ToInt(doc.Attribute(e, "color"));
        a.nOpacity = lks::text::ToInt(doc.Attribute(e, "opacity"));
        // Author, Subject and Contents are child elements, not attributes, matching the
        // AddTextChild calls in SaveIpdData.
        a.strAuthor = doc.ChildText(e, "Author");
        a.strSubject = doc.ChildText(e, "Subject");
        a.strContents = doc.ChildText(e, "Contents");
        data->arrAnnotations.push_back(a);
    }
    for (pugi::xml_node e = FirstChildElement(FirstChildElement(root, "bookmarks"), "bookmark"); e;
         e = NextSiblingElement(e, "bookmark")) {
        SIpdBookmark m;
        m.nPage = lks::text::ToInt(doc.Attribute(e, "pageno"));
        m.l = DoubleAttr(e, "l");
        m.t = DoubleAttr(e, "t");
        m.r = DoubleAttr(e, "r");
        m.b = DoubleAttr(e, "b");
        m.strContents = doc.ChildText(e, "Contents");
        data->arrBookmarks.push_back(m);
    }
    return IpdLoad::Loaded;
}

// The old file is loaded only to keep its foreign elements and to refuse writing over a stuck
// file. A broken file has already been moved aside by LoadDoc when the new one is written.
bool SaveIpdData(const QString& path, const SIpdData& data)
{
    CXmlDoc old;
    const IpdLoad state = LoadDoc(path, &old);
    if (state == IpdLoad::Stuck)
        return false;
    // After Missing or MovedAside, nothing of the old file is carried over.
    const bool kept = state == IpdLoad::Loaded;

    CXmlDoc doc;
    pugi::xml_node root = doc.NewDocument("ebookcontent", lks::text::XmlEncoding::Cp949);
    pugi::xml_node last = root.append_child("lastpage");
    // A -1 last page (no lastpage read) is written as "0", so a saved file always holds lastpage.
    doc.SetAttribute(last, "pageno", QString::number(std::max(0, data.nLastPage)));
    doc.SetAttribute(last, "pagecount", QString::number(data.nPageCount));
    // An empty list leaves its element out; LoadIpdData reads the absence back as an empty list.
    if (!data.arrAnnotations.empty()) {
        pugi::xml_node list = root.append_child("annotations");
        for (const SIpdAnnotation& a : data.arrAnnotations) {
            pugi::xml_node e = list.append_child("annotation");
            doc.SetAttribute(e, "type", a.strType);
            doc.SetAttribute(e, "pageno", QString::number(a.nPage));
            SetRect(doc, e, a.l, a.t, a.r, a.b);
            doc.SetAttribute(e, "color", QString::number(a.nColor));
            doc.SetAttribute(e, "opacity", QString::number(a.nOpacity));
            doc.AddTextChild(e, "Author", a.strAuthor, true);
            doc.AddTextChild(e, "Subject", a.strSubject, true);
            doc.AddTextChild(e, "Contents", a.strContents, true);
        }
    }
    if (!data.arrBookmarks.empty()) {
        pugi::xml_node list = root.append_child("bookmarks");
        for (const SIpdBookmark& m : data.arrBookmarks) {
            pugi::xml_node e = list.append_child("bookmark");
            doc.SetAttribute(e, "pageno", QString::number(m.nPage));
            SetRect(doc, e, m.l, m.t, m.r, m.b);
            doc.AddTextChild(e, "Contents", m.strContents, true);
        }
    }
    // Foreign elements follow ours, in their old order.
    if (kept) {
        // What other programs put into the file stays; its texts are re-encoded with ours.
        for (pugi::xml_node n = old.Root().first_child(); n; n = n.next_sibling()) {
            if (n.type() != pugi::node_element || IsOurs(n))
                continue;
            if (old.Encoding() == doc.Encoding()) {
                root.append_copy(n);
            } else {
                // Re-parse the element's text in our encoding through a string round trip.
                std::ostringstream os;
                // A foreign element in another encoding is printed, decoded to a QString,
                // re-encoded with our encoding and parsed as its own small document whose root is
                // that element.
                n.print(os, "", pugi::format_raw, pugi::encoding_utf8);
                const QString text = old.Decode(os.str().c_str());
                CXmlDoc piece;
                const QByteArray bytes =
                    "<?xml version=\"1.0\" encoding=\"euc-kr\"?>" + doc.Encode(text);
                // An element that does not parse is left out; the rest of the file is still saved.
                if (piece.Parse(bytes))
                    root.append_copy(piece.Root());
            }
        }
    }
    return doc.SaveFileAtomic(path);
}

bool WriteIpdLastPage(const QString& path, int nPage, int nPageCount)
{
    // Held by pointer so that it can be swapped for a fresh document when the load gave nothing
    // usable.
    auto doc = std::make_unique<CXmlDoc>();
    const IpdLoad state = LoadDoc(path, doc.get());
    if (state == IpdLoad::Stuck)
        return false;
    // Missing and MovedAside both give a null root, so the file becomes a new document holding
    // only lastpage.
    pugi::xml_node root = state == IpdLoad::Loaded ? doc->Root() : pugi::xml_node();
    if (!root) {
        doc = std::make_unique<CXmlDoc>();
        root = doc->NewDocument("ebookcontent", lks::text::XmlEncoding::Cp949);
    }
    pugi::xml_node last = FirstChildElement(root, "lastpage");
    // The check compares text, so a stored "0012" differs from "12", and the file is rewritten
    // with the normal form.
    if (last && doc->Attribute(last, "pageno") == QString::number(nPage) &&
        doc->Attribute(last, "pagecount") == QString::number(nPageCount))
        return true;  // already there: the file is not rewritten for nothing
    if (!last)
        last = root.append_child("lastpage");
    doc->SetAttribute(last, "pageno", QString::number(nPage));
    doc->SetAttribute(last, "pagecount", QString::number(nPageCount));
    return doc->SaveFileAtomic(path);
}

}  // namespace lks::reader
