#include "engines/epub/EpubReadingData.h"

#include <tinyxml.h>

#include <QFile>
#include <QRegularExpression>
#include <memory>

#include "common/text/AtomicFile.h"
#include "common/text/Xml.h"

namespace lks::epub {

namespace {

const char* kPosition = "epubposition";
const char* kMemos = "epubmemos";
const char* kBookmarks = "epubbookmarks";

// Parses the file as UTF-8 whatever its declaration said, so that kept elements of a CP949 file
// survive being written back with a UTF-8 declaration.
bool LoadDocument(const QString& path, TiXmlDocument* doc)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.read(16 * 1024 * 1024);
    QString text = lks::text::DecodeXmlBytes(bytes);
    static const QRegularExpression decl(R"(^\s*<\?xml[^>]*\?>)");
    text.remove(decl);
    doc->Parse(text.toUtf8().constData(), nullptr, TIXML_ENCODING_UTF8);
    return !doc->Error() && doc->RootElement() &&
           std::string(doc->RootElement()->Value()) == "ebookcontent";
}

int IntAttr(const TiXmlElement* e, const char* name, int fallback = 0)
{
    int v = fallback;
    if (e->QueryIntAttribute(name, &v) != TIXML_SUCCESS)
        return fallback;
    return v;
}

QString ChildText(const TiXmlElement* e, const char* name)
{
    const TiXmlElement* child = e->FirstChildElement(name);
    const char* text = child ? child->GetText() : nullptr;
    return text ? QString::fromUtf8(text) : QString();
}

void AddText(TiXmlElement* parent, const char* name, const QString& text)
{
    auto* e = new TiXmlElement(name);
    e->LinkEndChild(new TiXmlText(text.toUtf8().constData()));
    parent->LinkEndChild(e);
}

}  // namespace

ReadingData LoadReadingData(const QString& path)
{
    ReadingData data;
    TiXmlDocument doc;
    if (!LoadDocument(path, &doc))
        return data;
    const TiXmlElement* root = doc.RootElement();
    if (const TiXmlElement* last = root->FirstChildElement("lastpage")) {
        data.nLastPage = qMax(0, IntAttr(last, "pageno"));
        data.nPageCount = qMax(0, IntAttr(last, "pagecount"));
    }
    if (const TiXmlElement* pos = root->FirstChildElement(kPosition)) {
        data.nPosSpine = IntAttr(pos, "spine", -1);
        data.nPosOffset = qMax(0, IntAttr(pos, "offset"));
    }
    if (const TiXmlElement* memos = root->FirstChildElement(kMemos)) {
        for (auto* e = memos->FirstChildElement("memo"); e; e = e->NextSiblingElement("memo")) {
            Memo memo;
            const char* type = e->Attribute("type");
            memo.bNote = type && std::string(type) == "Note";
            memo.nSpine = IntAttr(e, "spine", -1);
            memo.nStart = IntAttr(e, "start", -1);
            memo.nEnd = IntAttr(e, "end", -1);
            memo.strText = ChildText(e, "Text");
            memo.strNote = ChildText(e, "Note");
            if (memo.nSpine >= 0 && memo.nStart >= 0 && memo.nEnd > memo.nStart)
                data.arrMemos.append(memo);
        }
    }
    if (const TiXmlElement* marks = root->FirstChildElement(kBookmarks)) {
        for (auto* e = marks->FirstChildElement("bookmark"); e;
             e = e->NextSiblingElement("bookmark")) {
            Bookmark mark;
            mark.nSpine = IntAttr(e, "spine", -1);
            mark.nOffset = IntAttr(e, "offset", -1);
            mark.strText = ChildText(e, "Contents");
            if (mark.nSpine >= 0 && mark.nOffset >= 0)
                data.arrBookmarks.append(mark);
        }
    }
    return data;
}

bool SaveReadingData(const QString& path, const ReadingData& data)
{
    TiXmlDocument old;
    const bool hadFile = LoadDocument(path, &old);

    TiXmlDocument doc;
    doc.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    auto* root = new TiXmlElement("ebookcontent");
    doc.LinkEndChild(root);
    if (data.nLastPage >= 0) {
        auto* last = new TiXmlElement("lastpage");
        last->SetAttribute("pageno", data.nLastPage);
        last->SetAttribute("pagecount", data.nPageCount);
        root->LinkEndChild(last);
    }
    if (hadFile) {
        // Whatever else the file holds (written by other programs) is kept as it was.
        for (const TiXmlNode* n = old.RootElement()->FirstChild(); n; n = n->NextSibling()) {
            const std::string name = n->Value();
            if (n->ToElement() &&
                (name == "lastpage" || name == kPosition || name == kMemos || name == kBookmarks))
                continue;
            if (data.nLastPage < 0 && name == "lastpage")
                continue;
            root->LinkEndChild(n->Clone());
        }
    }
    if (data.nPosSpine >= 0) {
        auto* pos = new TiXmlElement(kPosition);
        pos->SetAttribute("spine", data.nPosSpine);
        pos->SetAttribute("offset", data.nPosOffset);
        root->LinkEndChild(pos);
    }
    if (!data.arrMemos.isEmpty()) {
        auto* memos = new TiXmlElement(kMemos);
        for (const Memo& memo : data.arrMemos) {
            auto* e = new TiXmlElement("memo");
            e->SetAttribute("type", memo.bNote ? "Note" : "Highlight");
            e->SetAttribute("spine", memo.nSpine);
            e->SetAttribute("start", memo.nStart);
            e->SetAttribute("end", memo.nEnd);
            AddText(e, "Text", memo.strText);
            if (memo.bNote)
                AddText(e, "Note", memo.strNote);
            memos->LinkEndChild(e);
        }
        root->LinkEndChild(memos);
    }
    if (!data.arrBookmarks.isEmpty()) {
        auto* marks = new TiXmlElement(kBookmarks);
        for (const Bookmark& mark : data.arrBookmarks) {
            auto* e = new TiXmlElement("bookmark");
            e->SetAttribute("spine", mark.nSpine);
            e->SetAttribute("offset", mark.nOffset);
            AddText(e, "Contents", mark.strText);
            marks->LinkEndChild(e);
        }
        root->LinkEndChild(marks);
    }

    TiXmlPrinter printer;
    printer.SetIndent("  ");
    doc.Accept(&printer);
    return lks::text::WriteFileAtomic(path, QByteArray(printer.CStr(), qsizetype(printer.Size())));
}

}  // namespace lks::epub
