#include "common/text/Xml.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "common/text/AtomicFile.h"
#include "common/text/Cp949.h"

namespace lks::text {

namespace {

// Files of this system are small; the bound keeps a stray huge file from exhausting memory.
constexpr qint64 kMaxFileBytes = 256 * 1024 * 1024;
// TinyXML parses, copies and frees recursively: nesting beyond this is refused, not parsed.
constexpr int kMaxDepth = 1000;

bool StartsWith(const char* p, const char* end, const char* prefix)
{
    for (; *prefix; ++p, ++prefix)
        if (p >= end || *p != *prefix)
            return false;
    return true;
}

const char* SkipPast(const char* p, const char* end, const char* marker)
{
    const std::string_view text(p, static_cast<size_t>(end - p));
    const size_t at = text.find(marker);
    return at == std::string_view::npos ? end : p + at + std::char_traits<char>::length(marker);
}

bool IsNameStart(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}

// Element nesting as the parser will see it: comments, CDATA, declarations and quoted
// attribute values are skipped; a close tag at the top level does not count.
int NestingDepth(const char* p, const char* end)
{
    int depth = 0;
    int deepest = 0;
    while (p < end) {
        if (*p != '<') {
            ++p;
            continue;
        }
        if (StartsWith(p, end, "<!--")) {
            p = SkipPast(p + 4, end, "-->");
        } else if (StartsWith(p, end, "<![CDATA[")) {
            p = SkipPast(p + 9, end, "]]>");
        } else if (StartsWith(p, end, "<?")) {
            p = SkipPast(p + 2, end, "?>");
        } else if (StartsWith(p, end, "</")) {
            depth = depth > 0 ? depth - 1 : 0;
            p = SkipPast(p + 2, end, ">");
        } else if (p + 1 < end && IsNameStart(static_cast<unsigned char>(p[1]))) {
            ++p;
            char quote = 0;
            char last = 0;
            while (p < end && (quote || *p != '>')) {
                if (quote) {
                    if (*p == quote)
                        quote = 0;
                } else if (*p == '"' || *p == '\'') {
                    quote = *p;
                }
                last = *p++;
            }
            if (last != '/') {
                ++depth;
                if (depth > deepest)
                    deepest = depth;
            }
            if (p < end)
                ++p;
        } else {
            p = SkipPast(p + 1, end, ">");
        }
    }
    return deepest;
}

bool IsCp949Name(QByteArrayView name)
{
    const QByteArray lower = name.toByteArray().trimmed().toLower();
    return lower == "euc-kr" || lower == "cp949" || lower == "ks_c_5601-1987";
}

bool HasUtf8Bom(const QByteArray& bytes)
{
    return bytes.startsWith("\xEF\xBB\xBF");
}

// Escapes a text or attribute value; every "&" is escaped, "&#x..." included, so literal text
// never reads back as a character reference.
void AppendEscaped(const std::string& text, std::string* out)
{
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '&':
                *out += "&amp;";
                break;
            case '<':
                *out += "&lt;";
                break;
            case '>':
                *out += "&gt;";
                break;
            case '"':
                *out += "&quot;";
                break;
            case '\'':
                *out += "&apos;";
                break;
            default:
                if (c < 32) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "&#x%02X;", c);
                    *out += buf;
                } else {
                    *out += ch;
                }
        }
    }
}

// Prints like TiXmlPrinter (four spaces a level, one element a line, a text-only element on
// one line) but splits "]]>" in CDATA values, which TiXmlPrinter writes as they are.
class CPrinter : public TiXmlVisitor {
public:
    explicit CPrinter(std::string* out) : m_pOut(out) {}

    bool VisitEnter(const TiXmlElement& element, const TiXmlAttribute* attribute) override
    {
        Indent();
        *m_pOut += '<';
        *m_pOut += element.ValueStr();
        for (; attribute; attribute = attribute->Next()) {
            *m_pOut += ' ';
            *m_pOut += attribute->NameTStr();
            *m_pOut += "=\"";
            AppendEscaped(attribute->ValueStr(), m_pOut);
            *m_pOut += '"';
        }
        const TiXmlNode* first = element.FirstChild();
        if (!first) {
            *m_pOut += " />\n";
        } else {
            *m_pOut += '>';
            const TiXmlText* text = first->ToText();
            if (text && first == element.LastChild() && !text->CDATA())
                m_bSimpleText = true;
            else
                *m_pOut += '\n';
        }
        ++m_nDepth;
        return true;
    }

    bool VisitExit(const TiXmlElement& element) override
    {
        --m_nDepth;
        if (!element.FirstChild())
            return true;
        if (m_bSimpleText)
            m_bSimpleText = false;
        else
            Indent();
        *m_pOut += "</";
        *m_pOut += element.ValueStr();
        *m_pOut += ">\n";
        return true;
    }

    bool Visit(const TiXmlText& text) override
    {
        if (text.CDATA()) {
            Indent();
            *m_pOut += "<![CDATA[";
            *m_pOut += CDataSafe(QByteArray::fromStdString(text.ValueStr())).toStdString();
            *m_pOut += "]]>\n";
        } else if (m_bSimpleText) {
            AppendEscaped(text.ValueStr(), m_pOut);
        } else {
            Indent();
            AppendEscaped(text.ValueStr(), m_pOut);
            *m_pOut += '\n';
        }
        return true;
    }

    bool Visit(const TiXmlDeclaration& declaration) override
    {
        Indent();
        declaration.Print(nullptr, 0, m_pOut);
        *m_pOut += '\n';
        return true;
    }

    bool Visit(const TiXmlComment& comment) override
    {
        Indent();
        *m_pOut += "<!--";
        *m_pOut += comment.ValueStr();
        *m_pOut += "-->\n";
        return true;
    }

    bool Visit(const TiXmlUnknown& unknown) override
    {
        Indent();
        *m_pOut += '<';
        *m_pOut += unknown.ValueStr();
        *m_pOut += ">\n";
        return true;
    }

private:
    void Indent()
    {
        for (int i = 0; i < m_nDepth; ++i) *m_pOut += "    ";
    }

    std::string* m_pOut;
    int m_nDepth = 0;
    bool m_bSimpleText = false;
};

const char* DeclarationName(XmlEncoding encoding)
{
    return encoding == XmlEncoding::Cp949 ? "euc-kr" : "UTF-8";
}

}  // namespace

XmlEncoding DeclaredEncoding(const QByteArray& bytes)
{
    if (HasUtf8Bom(bytes))
        return XmlEncoding::Utf8;
    qsizetype i = 0;
    while (i < bytes.size() &&
           (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
        ++i;
    if (!bytes.mid(i, 5).startsWith("<?xml"))
        return XmlEncoding::Utf8;
    const qsizetype close = bytes.indexOf("?>", i);
    const QByteArray declaration = bytes.mid(i, close < 0 ? 200 : close - i);
    const qsizetype at = declaration.indexOf("encoding");
    if (at < 0)
        return XmlEncoding::Utf8;
    qsizetype p = at + 8;
    while (p < declaration.size() && (declaration[p] == ' ' || declaration[p] == '\t' ||
                                      declaration[p] == '\r' || declaration[p] == '\n'))
        ++p;
    if (p >= declaration.size() || declaration[p] != '=')
        return XmlEncoding::Utf8;
    ++p;
    while (p < declaration.size() && (declaration[p] == ' ' || declaration[p] == '\t' ||
                                      declaration[p] == '\r' || declaration[p] == '\n'))
        ++p;
    if (p >= declaration.size() || (declaration[p] != '"' && declaration[p] != '\''))
        return XmlEncoding::Utf8;
    const char quote = declaration[p];
    const qsizetype valueEnd = declaration.indexOf(quote, p + 1);
    if (valueEnd < 0)
        return XmlEncoding::Utf8;
    return IsCp949Name(QByteArrayView(declaration).sliced(p + 1, valueEnd - p - 1))
               ? XmlEncoding::Cp949
               : XmlEncoding::Utf8;
}

QString DecodeXmlBytes(const QByteArray& bytes)
{
    if (HasUtf8Bom(bytes))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    return DeclaredEncoding(bytes) == XmlEncoding::Cp949 ? FromCp949(bytes)
                                                         : QString::fromUtf8(bytes);
}

bool CXmlDoc::LoadFile(const QString& path)
{
    QByteArray bytes;
    if (!ReadWholeFile(path, &bytes, kMaxFileBytes)) {
        m_doc.Clear();
        m_doc.ClearError();
        m_bLoaded = false;
        return false;
    }
    return Parse(bytes);
}

bool CXmlDoc::Parse(const QByteArray& bytes)
{
    m_doc.Clear();
    m_doc.ClearError();
    m_bLoaded = false;
    m_encoding = DeclaredEncoding(bytes);

    QByteArray text = HasUtf8Bom(bytes) ? bytes.mid(3) : bytes;
    // Line ends as XML reads them (TinyXML does this only when it reads the file itself).
    if (text.contains('\r')) {
        text.replace("\r\n", "\n");
        text.replace('\r', '\n');
    }
    if (NestingDepth(text.constData(), text.constData() + text.size()) > kMaxDepth)
        return false;
    // TinyXML may step a few bytes past the end on a bad UTF-8 lead byte; give it zeros to land on.
    text.append(QByteArray(8, '\0'));

    // Legacy mode passes CP949 bytes through one by one (no CP949 trail byte is markup).
    m_doc.Parse(text.constData(), nullptr,
                m_encoding == XmlEncoding::Cp949 ? TIXML_ENCODING_LEGACY : TIXML_ENCODING_UTF8);
    if (m_doc.Error() || !m_doc.RootElement()) {
        // A broken document counts as missing rather than as whatever part of it was read.
        m_doc.Clear();
        m_doc.ClearError();
        return false;
    }
    m_bLoaded = true;
    return true;
}

QString CXmlDoc::Decode(const char* bytes) const
{
    if (!bytes || !*bytes)
        return QString();
    return m_encoding == XmlEncoding::Cp949 ? FromCp949(QByteArray(bytes))
                                            : QString::fromUtf8(bytes);
}

QByteArray CXmlDoc::Encode(const QString& text) const
{
    return m_encoding == XmlEncoding::Cp949 ? ToCp949(text) : text.toUtf8();
}

QString CXmlDoc::Text(const TiXmlElement* element) const
{
    if (!element)
        return QString();
    // Adjacent text nodes are one text: a CDATA value holding "]]>" is stored as two sections.
    std::string value;
    for (const TiXmlNode* node = element->FirstChild(); node && node->ToText();
         node = node->NextSibling())
        value += node->ValueStr();
    return Decode(value.c_str());
}

QString CXmlDoc::ChildText(const TiXmlElement* parent, const char* name) const
{
    if (!parent || !name)
        return QString();
    return Text(parent->FirstChildElement(name));
}

QString CXmlDoc::Attribute(const TiXmlElement* element, const char* name) const
{
    if (!element || !name)
        return QString();
    return Decode(element->Attribute(name));
}

TiXmlElement* CXmlDoc::NewDocument(const char* rootName, XmlEncoding encoding)
{
    m_doc.Clear();
    m_doc.ClearError();
    m_encoding = encoding;
    m_doc.LinkEndChild(new TiXmlDeclaration("1.0", DeclarationName(encoding), ""));
    TiXmlElement* root = new TiXmlElement(rootName ? rootName : "");
    m_doc.LinkEndChild(root);
    m_bLoaded = true;
    return root;
}

TiXmlElement* CXmlDoc::AddTextChild(TiXmlElement* parent, const char* name, const QString& text,
                                    bool cdata)
{
    if (!parent || !name)
        return nullptr;
    auto* element = new TiXmlElement(name);
    auto* node = new TiXmlText(Encode(text).toStdString());
    // One node in memory; the printer splits a "]]>" over two sections.
    node->SetCDATA(cdata);
    element->LinkEndChild(node);
    parent->LinkEndChild(element);
    return element;
}

void CXmlDoc::SetAttribute(TiXmlElement* element, const char* name, const QString& value)
{
    if (!element || !name)
        return;
    element->SetAttribute(name, Encode(value).toStdString());
}

QByteArray CXmlDoc::ToBytes() const
{
    std::string out;
    const TiXmlNode* first = m_doc.FirstChild();
    if (!first || !first->ToDeclaration()) {
        TiXmlDeclaration declaration("1.0", DeclarationName(m_encoding), "");
        declaration.Print(nullptr, 0, &out);
        out += '\n';
    }
    CPrinter printer(&out);
    m_doc.Accept(&printer);
    return QByteArray::fromStdString(out);
}

bool CXmlDoc::SaveFileAtomic(const QString& path) const
{
    return WriteFileAtomic(path, ToBytes());
}

QByteArray CDataSafe(const QByteArray& text)
{
    QByteArray out = text;
    out.replace("]]>", "]]]]><![CDATA[>");
    return out;
}

}  // namespace lks::text
