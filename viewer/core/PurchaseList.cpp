#include "viewer/core/PurchaseList.h"

#include <cstring>

#include "common/text/IntParse.h"
#include "common/text/Xml.h"
#include "platform/AtomicFile.h"

namespace lks::viewer {

namespace {

enum class Kind { Int, Text, Trimmed, TrimmedInt };

struct SField {
    const char* name;
    Kind kind;
    int ST_CONTENT_INFO::*pInt;
    QString ST_CONTENT_INFO::*pText;
};

// The record's fields in the order the server writes them.
const SField kFields[] = {
    {"prdNo", Kind::Int, &ST_CONTENT_INFO::prdNo, nullptr},
    {"ebFileNo", Kind::TrimmedInt, &ST_CONTENT_INFO::ebFileNo, nullptr},
    {"stackNo", Kind::TrimmedInt, &ST_CONTENT_INFO::stackNo, nullptr},
    {"prdNm", Kind::Text, nullptr, &ST_CONTENT_INFO::prdNm},
    {"ebFileName", Kind::Trimmed, nullptr, &ST_CONTENT_INFO::ebFileName},
    {"writer", Kind::Text, nullptr, &ST_CONTENT_INFO::writer},
    {"ebPrdTp", Kind::Int, &ST_CONTENT_INFO::ebPrdTp, nullptr},
    {"pblctTp", Kind::Int, &ST_CONTENT_INFO::pblctTp, nullptr},
    {"ebSaleTp", Kind::Int, &ST_CONTENT_INFO::ebSaleTp, nullptr},
    {"fileSize", Kind::Int, &ST_CONTENT_INFO::fileSize, nullptr},
    {"downloadTp", Kind::Int, &ST_CONTENT_INFO::downloadTp, nullptr},
    {"downCnt", Kind::Int, &ST_CONTENT_INFO::downCnt, nullptr},
    {"downCntPolicy", Kind::Int, &ST_CONTENT_INFO::downCntPolicy, nullptr},
    {"readEndDts", Kind::Text, nullptr, &ST_CONTENT_INFO::readEndDts},
    {"buyDts", Kind::Text, nullptr, &ST_CONTENT_INFO::buyDts},
    {"ebImgUrl", Kind::Trimmed, nullptr, &ST_CONTENT_INFO::ebImgUrl},
    {"downloadUrl", Kind::Trimmed, nullptr, &ST_CONTENT_INFO::downloadUrl},
    {"downEndDts", Kind::Text, nullptr, &ST_CONTENT_INFO::downEndDts},
    {"usePeriodStr", Kind::Text, nullptr, &ST_CONTENT_INFO::usePeriodStr},
    {"fileVer", Kind::Text, nullptr, &ST_CONTENT_INFO::fileVer},
    {"publisher", Kind::Text, nullptr, &ST_CONTENT_INFO::publisher},
    {"category", Kind::Text, nullptr, &ST_CONTENT_INFO::category},
    {"fileType", Kind::Text, nullptr, &ST_CONTENT_INFO::fileType},
    {"userNo", Kind::Text, nullptr, &ST_CONTENT_INFO::userNo},
};
constexpr int kFieldCount = int(sizeof(kFields) / sizeof(kFields[0]));

// Index of the field named name, or -1. Children usually come in table order, so the field
// after the previous one is tried first.
int FindField(const char* name, int hint)
{
    if (hint >= 0 && hint < kFieldCount && std::strcmp(kFields[hint].name, name) == 0)
        return hint;
    for (int i = 0; i < kFieldCount; ++i)
        if (std::strcmp(kFields[i].name, name) == 0)
            return i;
    return -1;
}

bool IsAscii(const char* p)
{
    for (; *p; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80)
            return false;
    return true;
}

// The text of each field in the book before: most books share dates, the user's numbers, the
// publisher or the kind of file, and an equal value is shared instead of decoded again.
struct SRecentTexts {
    const char* raw[kFieldCount] = {};
    QString text[kFieldCount];
};

ST_CONTENT_INFO ParseContent(const lks::text::CXmlDoc& doc, pugi::xml_node content,
                             SRecentTexts* recent)
{
    ST_CONTENT_INFO info;
    bool seen[kFieldCount] = {};
    int hint = 0;
    for (pugi::xml_node child = lks::text::FirstChildElement(content); child;
         child = lks::text::NextSiblingElement(child)) {
        const int i = FindField(child.name(), hint);
        if (i < 0)
            continue;
        hint = i + 1;
        if (seen[i])  // the first element of a name counts
            continue;
        seen[i] = true;
        const SField& f = kFields[i];
        // One text node: its bytes are the whole value.
        const pugi::xml_node value = child.first_child();
        const pugi::xml_node_type type = value.type();
        const bool single = (type == pugi::node_pcdata || type == pugi::node_cdata) &&
                            !(value.next_sibling().type() == pugi::node_pcdata ||
                              value.next_sibling().type() == pugi::node_cdata);
        const char* bytes = single ? value.value() : nullptr;
        if (f.kind == Kind::Int || f.kind == Kind::TrimmedInt) {
            // A number in plain ASCII is read from the bytes; ToInt skips the same ASCII white
            // space that trimming would.
            if (bytes && IsAscii(bytes)) {
                info.*f.pInt =
                    lks::text::ToInt(QByteArray::fromRawData(bytes, qsizetype(std::strlen(bytes))));
                continue;
            }
        } else if (bytes && recent->raw[i] && std::strcmp(recent->raw[i], bytes) == 0) {
            info.*f.pText = recent->text[i];
            continue;
        }
        QString text = doc.Text(child);
        switch (f.kind) {
            case Kind::Int:
                info.*f.pInt = lks::text::ToInt(text);
                break;
            case Kind::TrimmedInt:
                info.*f.pInt = lks::text::ToInt(text.trimmed());
                break;
            case Kind::Text:
                info.*f.pText = std::move(text);
                break;
            case Kind::Trimmed:
                info.*f.pText = text.trimmed();
                break;
        }
        if (f.pText) {
            recent->raw[i] = bytes;
            recent->text[i] = info.*f.pText;
        }
    }
    return info;
}

}  // namespace

namespace {

// Adds the books of one "myContents": from its first "content" on, every following element.
void AddContents(const lks::text::CXmlDoc& doc, pugi::xml_node first, SContentsReply* reply)
{
    SRecentTexts recent;
    for (pugi::xml_node content = first; content;
         content = lks::text::NextSiblingElement(content)) {
        ST_CONTENT_INFO info = ParseContent(doc, content, &recent);
        // One key function for every book list: the parser must not key a book apart from
        // the code that looks it up by its numbers.
        QString key = MakeBookKey(info.ebFileNo, info.stackNo);
        reply->contents.insert_or_assign(std::move(key), std::move(info));
    }
}

bool ParseWhole(const QByteArray& bytes, SContentsReply* reply)
{
    *reply = SContentsReply();
    lks::text::CXmlDoc doc;
    if (!doc.Parse(bytes))
        return false;
    pugi::xml_node response = lks::text::FirstChildElement(doc.Doc(), "ebook-response");
    if (!response)
        return false;
    reply->bRoot = true;
    reply->bHasCode = lks::net::ReadReplyCode(doc, &reply->strCode);
    if (pugi::xml_node list = lks::text::FirstChildElement(response, "myContents"))
        AddContents(doc, lks::text::FirstChildElement(list, "content"), reply);
    return true;
}

// The tree of a whole list costs several times its bytes (two nodes for each field of each
// book). The reply as the store writes it ("...<myContents><content>...</content><content>...
// </myContents>...") is read in pieces instead: the document without the books, then the
// books a few hundred at a time, each piece cut after a "</content>" that a "<content>"
// follows. A cut that falls inside markup (a comment, CDATA, a value) leaves a piece that is
// not well formed on its own; then, and for any other shape, false: the whole is read as one.
constexpr qsizetype kPieceBytes = 256 * 1024;
const QByteArray kOpen = "<myContents>";
const QByteArray kClose = "</myContents>";
const QByteArray kCut = "</content><content>";

// Where the books start: after the first "<myContents", which must open the plain element.
// -1 when there is none (yet) or it is not that.
qsizetype BodyStart(const QByteArray& bytes)
{
    const qsizetype at = bytes.indexOf("<myContents");
    if (at < 0 || !QByteArrayView(bytes).sliced(at).startsWith(kOpen))
        return -1;
    return at + kOpen.size();
}

// The end of the next piece from *from: after a cut at least kPieceBytes on, before end;
// -1 when the bytes up to end hold none.
qsizetype PieceEnd(const QByteArray& bytes, qsizetype from, qsizetype end)
{
    if (end - from <= kPieceBytes)
        return -1;
    const qsizetype c = bytes.indexOf(kCut, from + kPieceBytes);
    return c >= 0 && c < end ? c + qsizetype(std::strlen("</content>")) : -1;
}

// Reads the books of bytes[from, to) into out. started: the first "content" was met.
bool ReadPiece(const QByteArray& bytes, qsizetype from, qsizetype to,
               lks::text::XmlEncoding encoding, bool* started, SContentsReply* out)
{
    lks::text::CXmlDoc piece;
    if (!piece.ParseFragment(bytes.constData() + from, size_t(to - from), encoding))
        return false;
    pugi::xml_node first =
        lks::text::FirstChildElement(piece.Doc(), *started ? nullptr : "content");
    if (first) {
        *started = true;
        AddContents(piece, first, out);
    }
    return true;
}

// The list runs from the first "<myContents" to the last "</myContents>". Anything else of
// that name inside makes a piece that is not well formed (an end tag without its start). The
// books of bytes[bodyStart, from) are in out already; the rest and the document around them
// are read here.
bool FinishInPieces(const QByteArray& bytes, qsizetype bodyStart, qsizetype from, bool started,
                    SContentsReply* out)
{
    const qsizetype bodyEnd = bytes.lastIndexOf(kClose);
    if (bodyEnd < from)
        return false;
    lks::text::CXmlDoc doc;
    if (!doc.Parse(bytes.left(bodyStart) + bytes.mid(bodyEnd)))
        return false;
    const pugi::xml_node response = lks::text::FirstChildElement(doc.Doc(), "ebook-response");
    const pugi::xml_node list = lks::text::FirstChildElement(response, "myContents");
    if (!list || list.first_child())
        return false;  // the cut element is not the list the reader takes
    out->bRoot = true;
    out->bHasCode = lks::net::ReadReplyCode(doc, &out->strCode);
    while (from < bodyEnd) {
        qsizetype to = PieceEnd(bytes, from, bodyEnd);
        if (to < 0)
            to = bodyEnd;
        if (!ReadPiece(bytes, from, to, doc.Encoding(), &started, out))
            return false;
        from = to;
    }
    return true;
}

bool ParseInPieces(const QByteArray& bytes, SContentsReply* reply)
{
    const qsizetype bodyStart = BodyStart(bytes);
    if (bodyStart < 0 || bytes.lastIndexOf(kClose) - bodyStart < kPieceBytes)
        return false;
    SContentsReply out;
    if (!FinishInPieces(bytes, bodyStart, bodyStart, false, &out))
        return false;
    *reply = std::move(out);
    return true;
}

}  // namespace

void CContentsStreamReader::Progress(const QByteArray& soFar)
{
    if (m_bGaveUp)
        return;
    if (m_nBodyStart < 0) {
        m_nBodyStart = BodyStart(soFar);
        if (m_nBodyStart < 0) {
            // The list opens near the start of a reply; far on without it, the end decides.
            m_bGaveUp = soFar.size() > kPieceBytes;
            return;
        }
        m_nFrom = m_nBodyStart;
        m_encoding = lks::text::DeclaredEncoding(soFar);
    }
    // The last bytes may still grow into a longer piece: only pieces followed by a cut are read.
    for (qsizetype to; (to = PieceEnd(soFar, m_nFrom, soFar.size())) >= 0; m_nFrom = to) {
        if (!ReadPiece(soFar, m_nFrom, to, m_encoding, &m_bStarted, &m_read)) {
            m_bGaveUp = true;
            m_read = SContentsReply();
            return;
        }
    }
}

bool CContentsStreamReader::Finish(const QByteArray& bytes, SContentsReply* reply)
{
    // Nothing read ahead, or a shape the pieces do not fit: as a reply read at once.
    if (m_bGaveUp || m_nBodyStart < 0 || m_nFrom == m_nBodyStart ||
        lks::text::DeclaredEncoding(bytes) != m_encoding)
        return ParseContentsReply(bytes, reply);
    SContentsReply out = std::move(m_read);
    m_read = SContentsReply();
    m_bGaveUp = true;  // one reply per reader
    if (!FinishInPieces(bytes, m_nBodyStart, m_nFrom, m_bStarted, &out))
        return ParseContentsReply(bytes, reply);
    *reply = std::move(out);
    return true;
}

bool ParseContentsReply(const QByteArray& bytes, SContentsReply* reply)
{
    if (ParseInPieces(bytes, reply))
        return true;
    return ParseWhole(bytes, reply);
}

bool ParseContentsFile(const QString& path, SContentsReply* reply)
{
    QByteArray bytes;
    if (!lks::text::ReadWholeFile(path, &bytes, 256 * 1024 * 1024)) {
        *reply = SContentsReply();
        return false;
    }
    return ParseContentsReply(bytes, reply);
}

}  // namespace lks::viewer
