#include "engines/epub/EpubReadingData.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/text/Xml.h"
#include "platform/AtomicFile.h"

namespace lks::epub {

namespace {

const char* kPosition = "epubposition";
const char* kSent = "epubsent";
const char* kMemos = "epubmemos";
const char* kBookmarks = "epubbookmarks";

// Parses the file as UTF-8 whatever its declaration said, so that kept elements of a CP949 file
// survive being written back with a UTF-8 declaration.
bool LoadDocument(const QString& path, lks::text::CXmlDoc* doc)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.read(16 * 1024 * 1024);
    QString text = lks::text::DecodeXmlBytes(bytes);
    static const QRegularExpression decl(R"(^\s*<\?xml[^>]*\?>)");
    text.remove(decl);
    return doc->Parse(text.toUtf8()) && std::strcmp(doc->Root().name(), "ebookcontent") == 0;
}

int IntAttr(pugi::xml_node e, const char* name, int fallback = 0)
{
    const pugi::xml_attribute a = e.attribute(name);
    int v = 0;
    if (!a || std::sscanf(a.value(), "%d", &v) != 1)
        return fallback;
    return v;
}

void SetIntAttr(pugi::xml_node e, const char* name, int value)
{
    e.append_attribute(name).set_value(value);
}

// What a load takes of a memo or a bookmark element; false for one it refuses.
bool ReadMemo(const lks::text::CXmlDoc& doc, pugi::xml_node e, Memo* memo)
{
    memo->bNote = std::strcmp(e.attribute("type").value(), "Note") == 0;
    memo->nSpine = IntAttr(e, "spine", -1);
    memo->nStart = IntAttr(e, "start", -1);
    memo->nEnd = IntAttr(e, "end", -1);
    memo->strText = doc.ChildText(e, "Text");
    // Only a note has a note text: a save writes none for a highlight, so none is read.
    memo->strNote = memo->bNote ? doc.ChildText(e, "Note") : QString();
    return memo->nSpine >= 0 && memo->nStart >= 0 && memo->nEnd > memo->nStart;
}

bool ReadBookmark(const lks::text::CXmlDoc& doc, pugi::xml_node e, Bookmark* mark)
{
    mark->nSpine = IntAttr(e, "spine", -1);
    mark->nOffset = IntAttr(e, "offset", -1);
    mark->strText = doc.ChildText(e, "Contents");
    return mark->nSpine >= 0 && mark->nOffset >= 0;
}

// Whether the file holds entries a load refuses: a save would write the file without them.
bool HoldsRefusedEntries(const lks::text::CXmlDoc& doc)
{
    using lks::text::FirstChildElement;
    using lks::text::NextSiblingElement;
    const pugi::xml_node root = doc.Root();
    for (pugi::xml_node list = FirstChildElement(root, kMemos); list;
         list = NextSiblingElement(list, kMemos))
        for (pugi::xml_node e = FirstChildElement(list, "memo"); e;
             e = NextSiblingElement(e, "memo")) {
            Memo memo;
            if (!ReadMemo(doc, e, &memo))
                return true;
        }
    for (pugi::xml_node list = FirstChildElement(root, kBookmarks); list;
         list = NextSiblingElement(list, kBookmarks))
        for (pugi::xml_node e = FirstChildElement(list, "bookmark"); e;
             e = NextSiblingElement(e, "bookmark")) {
            Bookmark mark;
            if (!ReadBookmark(doc, e, &mark))
                return true;
        }
    // A second list of the same kind is never read either.
    return NextSiblingElement(FirstChildElement(root, kMemos), kMemos) ||
           NextSiblingElement(FirstChildElement(root, kBookmarks), kBookmarks);
}

}  // namespace

ReadingData LoadReadingData(const QString& path)
{
    ReadingData data;
    lks::text::CXmlDoc doc;
    if (!LoadDocument(path, &doc))
        return data;
    using lks::text::FirstChildElement;
    using lks::text::NextSiblingElement;
    const pugi::xml_node root = doc.Root();
    if (const pugi::xml_node last = FirstChildElement(root, "lastpage")) {
        data.nLastPage = qMax(0, IntAttr(last, "pageno"));
        data.nPageCount = qMax(0, IntAttr(last, "pagecount"));
    }
    if (const pugi::xml_node pos = FirstChildElement(root, kPosition)) {
        data.nPosSpine = IntAttr(pos, "spine", -1);
        data.nPosOffset = qMax(0, IntAttr(pos, "offset"));
    }
    if (const pugi::xml_node sent = FirstChildElement(root, kSent)) {
        data.nSentSpine = IntAttr(sent, "spine", -1);
        data.nSentTotal = IntAttr(sent, "total");
        data.nSentPage = IntAttr(sent, "page");
        data.nSentOffset = qMax(0, IntAttr(sent, "offset"));
    }
    if (const pugi::xml_node memos = FirstChildElement(root, kMemos)) {
        for (pugi::xml_node e = FirstChildElement(memos, "memo"); e;
             e = NextSiblingElement(e, "memo")) {
            Memo memo;
            if (ReadMemo(doc, e, &memo))
                data.arrMemos.append(memo);
        }
    }
    if (const pugi::xml_node marks = FirstChildElement(root, kBookmarks)) {
        for (pugi::xml_node e = FirstChildElement(marks, "bookmark"); e;
             e = NextSiblingElement(e, "bookmark")) {
            Bookmark mark;
            if (ReadBookmark(doc, e, &mark))
                data.arrBookmarks.append(mark);
        }
    }
    return data;
}

bool MoveAsideIfBroken(const QString& path, QString* pMovedTo)
{
    pMovedTo->clear();
    const QFileInfo info(path);
    if (!info.isFile() || info.size() == 0 || !info.isReadable())
        return false;
    lks::text::CXmlDoc doc;
    if (LoadDocument(path, &doc))
        return false;
    const QString aside = lks::text::MovedAsidePath(path);
    if (QFile::rename(path, aside))
        *pMovedTo = aside;
    return true;
}

bool SaveReadingData(const QString& path, const ReadingData& data)
{
    lks::text::CXmlDoc old;
    const bool hadFile = LoadDocument(path, &old);
    if (!hadFile && QFileInfo(path).isFile() && QFileInfo(path).size() > 0) {
        // A file that does not read as one is kept beside the book, never written over; if it
        // cannot be moved, nothing replaces it.
        if (!QFile::rename(path, lks::text::MovedAsidePath(path)))
            return false;
    }
    // Entries the load refused would be gone after this write: the file as it was is kept
    // beside the book first.
    if (hadFile && HoldsRefusedEntries(old) && !QFile::copy(path, lks::text::MovedAsidePath(path)))
        return false;

    lks::text::CXmlDoc doc;
    pugi::xml_node root = doc.NewDocument("ebookcontent", lks::text::XmlEncoding::Utf8);
    if (data.nLastPage >= 0) {
        pugi::xml_node last = root.append_child("lastpage");
        SetIntAttr(last, "pageno", data.nLastPage);
        SetIntAttr(last, "pagecount", data.nPageCount);
    }
    if (hadFile) {
        // Whatever else the file holds (written by other programs) is kept as it was.
        for (pugi::xml_node n = old.Root().first_child(); n; n = n.next_sibling()) {
            const std::string name = n.name();
            if (n.type() == pugi::node_element &&
                (name == "lastpage" || name == kPosition || name == kSent || name == kMemos ||
                 name == kBookmarks))
                continue;
            root.append_copy(n);
        }
    }
    if (data.nPosSpine >= 0) {
        pugi::xml_node pos = root.append_child(kPosition);
        SetIntAttr(pos, "spine", data.nPosSpine);
        SetIntAttr(pos, "offset", data.nPosOffset);
    }
    if (data.nSentSpine >= 0) {
        pugi::xml_node sent = root.append_child(kSent);
        SetIntAttr(sent, "spine", data.nSentSpine);
        SetIntAttr(sent, "total", data.nSentTotal);
        SetIntAttr(sent, "page", data.nSentPage);
        SetIntAttr(sent, "offset", data.nSentOffset);
    }
    if (!data.arrMemos.isEmpty()) {
        pugi::xml_node memos = root.append_child(kMemos);
        for (const Memo& memo : data.arrMemos) {
            pugi::xml_node e = memos.append_child("memo");
            e.append_attribute("type").set_value(memo.bNote ? "Note" : "Highlight");
            SetIntAttr(e, "spine", memo.nSpine);
            SetIntAttr(e, "start", memo.nStart);
            SetIntAttr(e, "end", memo.nEnd);
            doc.AddTextChild(e, "Text", memo.strText);
            if (memo.bNote)
                doc.AddTextChild(e, "Note", memo.strNote);
        }
    }
    if (!data.arrBookmarks.isEmpty()) {
        pugi::xml_node marks = root.append_child(kBookmarks);
        for (const Bookmark& mark : data.arrBookmarks) {
            pugi::xml_node e = marks.append_child("bookmark");
            SetIntAttr(e, "spine", mark.nSpine);
            SetIntAttr(e, "offset", mark.nOffset);
            doc.AddTextChild(e, "Contents", mark.strText);
        }
    }
    // Two spaces a level, as this file has always been written.
    return lks::text::WriteFileAtomic(path, doc.ToBytes(2));
}

}  // namespace lks::epub
