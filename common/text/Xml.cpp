#include "common/text/Xml.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "common/text/Cp949.h"
#include "common/text/IntParse.h"
#include "platform/AtomicFile.h"

namespace lks::text {

namespace {

// Files of this system are small; the bound keeps a stray huge file from exhausting memory.
constexpr qint64 kMaxFileBytes = 256 * 1024 * 1024;
// Nothing this system reads nests deeper than a few levels; a document past the bound is
// hostile or broken, and every walk over it would cost as much as its depth.
constexpr int kMaxDepth = 256;
// Lines are indented for their depth up to this many levels only, so the printed size stays
// linear in the document whatever its nesting.
constexpr int kMaxIndentLevels = 32;

// The deepest element nesting of a parsed document (iterative).
int NestingDepth(const pugi::xml_node& root)
{
    int depth = 0, deepest = 0;
    pugi::xml_node node = root.first_child();
    while (node) {
        if (node.first_child()) {
            node = node.first_child();
            deepest = std::max(deepest, ++depth);
            continue;
        }
        while (node != root && !node.next_sibling()) {
            node = node.parent();
            --depth;
        }
        if (node == root)
            break;
        node = node.next_sibling();
    }
    return deepest;
}

// Comments, processing instructions and DOCTYPE are kept as nodes (a comment before an
// element's text means the element has no text, as it always has here). Attribute values keep
// their tabs and line ends. References are resolved by pugixml when the document needs nothing
// more, else by ReadValues after white space is condensed. The buffer is read as UTF-8 without
// validation, so CP949 bytes pass through: no CP949 trail byte is markup.
constexpr unsigned kParseOptions = pugi::parse_cdata | pugi::parse_eol | pugi::parse_comments |
                                   pugi::parse_pi | pugi::parse_declaration | pugi::parse_doctype;

bool IsCp949Name(QByteArrayView name)
{
    const QByteArray lower = name.toByteArray().trimmed().toLower();
    return lower == "euc-kr" || lower == "cp949" || lower == "ks_c_5601-1987";
}

bool HasUtf8Bom(const QByteArray& bytes)
{
    return bytes.startsWith("\xEF\xBB\xBF");
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

void AppendUtf8(char32_t code, std::string* out)
{
    if (code < 0x80) {
        *out += static_cast<char>(code);
    } else if (code < 0x800) {
        *out += static_cast<char>(0xC0 | (code >> 6));
        *out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *out += static_cast<char>(0xE0 | (code >> 12));
        *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        *out += static_cast<char>(0xF0 | (code >> 18));
        *out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Reads the reference at p ("&...;"); false when it is none we know (then "&" is literal).
bool ReadReference(const char* p, XmlEncoding encoding, std::string* out, const char** next)
{
    const char* semi = std::strchr(p, ';');
    if (!semi || semi - p > 12)
        return false;
    const std::string_view ref(p + 1, static_cast<size_t>(semi - p - 1));
    static const struct {
        std::string_view name;
        char ch;
    } kEntities[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& entity : kEntities) {
        if (ref == entity.name) {
            *out += entity.ch;
            *next = semi + 1;
            return true;
        }
    }
    if (ref.size() < 2 || ref[0] != '#')
        return false;
    const bool hex = ref[1] == 'x';
    const size_t start = hex ? 2 : 1;
    if (ref.size() <= start)
        return false;
    char32_t code = 0;
    for (size_t i = start; i < ref.size(); ++i) {
        const int digit = DigitValue(static_cast<unsigned char>(ref[i]), hex);
        if (digit < 0)
            return false;
        code = code * (hex ? 16 : 10) + static_cast<char32_t>(digit);
        if (code > 0x10FFFF)
            return false;
    }
    if (code == 0 || (code >= 0xD800 && code <= 0xDFFF))
        return false;
    // In a CP949 document the character's CP949 bytes ("?" when CP949 has none), never UTF-8
    // bytes or the reference's low byte.
    if (code < 0x80)
        *out += static_cast<char>(code);
    else if (encoding == XmlEncoding::Cp949)
        *out += ToCp949(QString::fromUcs4(&code, 1)).toStdString();
    else
        AppendUtf8(code, out);
    *next = semi + 1;
    return true;
}

// A value as this system's readers have always seen it: references resolved and, for plain
// text, white space trimmed at both ends and runs of it condensed to one space. White space
// written as a reference ("&#x0A;") is kept.
std::string ReadValue(const char* p, bool condense, XmlEncoding encoding)
{
    std::string out;
    bool pending = false;
    while (*p) {
        if (condense && IsSpace(*p)) {
            pending = true;
            ++p;
            continue;
        }
        if (pending && !out.empty())
            out += ' ';
        pending = false;
        if (*p == '&' && ReadReference(p, encoding, &out, &p))
            continue;
        out += *p++;
    }
    return out;
}

bool NeedsReading(const char* p, bool condense)
{
    if (condense && IsSpace(*p))
        return true;
    for (; *p; ++p) {
        if (*p == '&')
            return true;
        if (condense && IsSpace(*p) && (*p != ' ' || !p[1] || IsSpace(p[1])))
            return true;
    }
    return false;
}

const char* Find(const char* p, const char* end, std::string_view marker)
{
    const std::string_view text(p, static_cast<size_t>(end - p));
    const size_t at = text.find(marker);
    return at == std::string_view::npos ? end : p + at + marker.size();
}

const char* FindChar(const char* p, const char* end, char c)
{
    const void* at = std::memchr(p, c, static_cast<size_t>(end - p));
    return at ? static_cast<const char*>(at) : end;
}

// A text between tags is fine when blank, or when its only white space is single spaces
// inside it.
bool TextNeedsTrimming(const char* p, const char* end)
{
    bool blank = true;
    bool bad = false;
    for (const char* q = p; q < end; ++q) {
        if (!IsSpace(*q))
            blank = false;
        else if (*q != ' ' || q == p || q + 1 == end || IsSpace(q[1]))
            bad = true;
    }
    return bad && !blank;
}

// A quick look at every white space byte, eight bytes a step: false when each one is a single
// space between two other characters (not next to a tag) or part of the blank text between two
// tags. Those never need trimming, wherever they stand; anything else asks for the full scan.
bool MayNeedTrimming(const char* begin, const char* end)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    const char* q = begin;
    while (q < end) {
        // Skip eight bytes at a time while none of them is below 0x21 (white space is).
        while (end - q >= 8) {
            std::uint64_t x;
            std::memcpy(&x, q, 8);
            if ((x - kOnes * 0x21) & ~x & (kOnes * 0x80))
                break;
            q += 8;
        }
        while (q<end&& static_cast<unsigned char>(*q)> 0x20) ++q;
        if (q == end)
            break;
        if (!IsSpace(*q)) {
            ++q;
            continue;
        }
        const char prev = q > begin ? q[-1] : '>';
        if (*q == ' ' && q + 1 < end && !IsSpace(prev) && prev != '>' && !IsSpace(q[1]) &&
            q[1] != '<') {
            ++q;
            continue;
        }
        const char* last = q;
        while (last < end && IsSpace(*last)) ++last;
        const char* first = q;
        while (first > begin && IsSpace(first[-1])) --first;
        const char before = first > begin ? first[-1] : '>';
        const char after = last < end ? *last : '<';
        if (before != '>' || after != '<')
            return true;
        q = last;
    }
    return false;
}

// Whether a raw document needs ReadValues: it holds a numeric reference, or a text between
// tags that is not blank and has white space to trim or condense. A scan over the bytes is far
// cheaper than a walk over the tree, and most replies need neither. Erring towards true is
// harmless.
bool NeedsOwnReading(const char* p, const char* end)
{
    for (const char* amp = FindChar(p, end, '&'); amp < end; amp = FindChar(amp + 1, end, '&'))
        if (amp + 1 < end && amp[1] == '#')
            return true;
    if (!MayNeedTrimming(p, end))
        return false;
    while (p < end) {
        const char* lt = FindChar(p, end, '<');
        if (lt > p && TextNeedsTrimming(p, lt))
            return true;
        p = lt;
        if (p == end)
            break;
        if (end - p >= 4 && std::memcmp(p, "<!--", 4) == 0) {
            p = Find(p + 4, end, "-->");
        } else if (end - p >= 9 && std::memcmp(p, "<![CDATA[", 9) == 0) {
            p = Find(p + 9, end, "]]>");
        } else if (end - p >= 2 && p[1] == '?') {
            p = Find(p + 2, end, "?>");
        } else {
            // A tag ends at its first ">" unless a quoted value comes first.
            const char* gt = FindChar(p, end, '>');
            const char* quote = std::min(FindChar(p, gt, '"'), FindChar(p, gt, '\''));
            if (quote < gt) {
                char open = 0;
                for (gt = p + 1; gt < end && (open || *gt != '>'); ++gt) {
                    if (open) {
                        if (*gt == open)
                            open = 0;
                    } else if (*gt == '"' || *gt == '\'') {
                        open = *gt;
                    }
                }
            }
            p = gt < end ? gt + 1 : end;
        }
    }
    return false;
}

// Applies ReadValue to every text and attribute value of a document parsed without escapes.
// Iterative: nesting depth costs no stack.
void ReadValues(pugi::xml_node root, XmlEncoding encoding)
{
    pugi::xml_node node = root.first_child();
    while (node) {
        const pugi::xml_node_type type = node.type();
        if (type == pugi::node_pcdata) {
            if (NeedsReading(node.value(), true))
                node.set_value(ReadValue(node.value(), true, encoding).c_str());
        } else if (type == pugi::node_element) {
            for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
                if (NeedsReading(a.value(), false))
                    a.set_value(ReadValue(a.value(), false, encoding).c_str());
        }
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node != root && !node.next_sibling()) node = node.parent();
        if (node == root)
            break;
        node = node.next_sibling();
    }
}

// Escapes a text or attribute value; every "&" is escaped, "&#x..." included, so literal text
// never reads back as a character reference.
void AppendEscaped(const char* text, std::string* out)
{
    for (const char* p = text; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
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
                    *out += *p;
                }
        }
    }
}

// spaces: the indent width times the depth.
void Indent(int spaces, std::string* out)
{
    out->append(static_cast<size_t>(spaces), ' ');
}

// An element whose only child is plain text is printed on one line.
bool IsSimpleText(pugi::xml_node element)
{
    const pugi::xml_node first = element.first_child();
    return first && first.type() == pugi::node_pcdata && !first.next_sibling();
}

void PrintDeclaration(pugi::xml_node declaration, std::string* out)
{
    *out += "<?xml ";
    for (pugi::xml_attribute a = declaration.first_attribute(); a; a = a.next_attribute()) {
        *out += a.name();
        *out += "=\"";
        *out += a.value();
        *out += "\" ";
    }
    *out += "?>";
}

// Prints one node without its children; returns whether its children follow.
bool PrintEnter(pugi::xml_node node, int depth, std::string* out)
{
    switch (node.type()) {
        case pugi::node_element: {
            Indent(depth, out);
            *out += '<';
            *out += node.name();
            for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
                *out += ' ';
                *out += a.name();
                *out += "=\"";
                AppendEscaped(a.value(), out);
                *out += '"';
            }
            if (!node.first_child()) {
                *out += " />\n";
                return false;
            }
            if (IsSimpleText(node)) {
                *out += '>';
                AppendEscaped(node.first_child().value(), out);
                *out += "</";
                *out += node.name();
                *out += ">\n";
                return false;
            }
            *out += ">\n";
            return true;
        }
        case pugi::node_pcdata:
            Indent(depth, out);
            AppendEscaped(node.value(), out);
            *out += '\n';
            return false;
        case pugi::node_cdata:
            Indent(depth, out);
            *out += "<![CDATA[";
            *out += CDataSafe(QByteArray(node.value())).toStdString();
            *out += "]]>\n";
            return false;
        case pugi::node_comment:
            Indent(depth, out);
            *out += "<!--";
            *out += node.value();
            *out += "-->\n";
            return false;
        case pugi::node_declaration:
            Indent(depth, out);
            PrintDeclaration(node, out);
            *out += '\n';
            return false;
        case pugi::node_pi:
            Indent(depth, out);
            *out += "<?";
            *out += node.name();
            if (*node.value()) {
                *out += ' ';
                *out += node.value();
            }
            *out += "?>\n";
            return false;
        case pugi::node_doctype:
            Indent(depth, out);
            *out += "<!DOCTYPE ";
            *out += node.value();
            *out += ">\n";
            return false;
        default:
            return false;
    }
}

void PrintExit(pugi::xml_node element, int depth, std::string* out)
{
    Indent(depth, out);
    *out += "</";
    *out += element.name();
    *out += ">\n";
}

const char* DeclarationName(XmlEncoding encoding)
{
    return encoding == XmlEncoding::Cp949 ? "euc-kr" : "UTF-8";
}

}  // namespace

pugi::xml_node FirstChildElement(pugi::xml_node parent, const char* name)
{
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element && (!name || std::strcmp(n.name(), name) == 0))
            return n;
    return {};
}

pugi::xml_node NextSiblingElement(pugi::xml_node node, const char* name)
{
    for (pugi::xml_node n = node.next_sibling(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element && (!name || std::strcmp(n.name(), name) == 0))
            return n;
    return {};
}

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
        m_doc.reset();
        m_bLoaded = false;
        return false;
    }
    return Parse(bytes);
}

bool CXmlDoc::Parse(const QByteArray& bytes)
{
    m_doc.reset();
    m_bLoaded = false;
    m_encoding = DeclaredEncoding(bytes);
    if (bytes.size() > kMaxFileBytes)
        return false;

    const qsizetype skip = HasUtf8Bom(bytes) ? 3 : 0;
    const char* data = bytes.constData() + skip;
    const size_t size = static_cast<size_t>(bytes.size() - skip);
    return LoadUtf8(data, size, 0);
}

bool CXmlDoc::LoadUtf8(const char* data, size_t size, unsigned extraOptions)
{
    const bool ownReading = NeedsOwnReading(data, data + size);
    const unsigned options =
        (ownReading ? kParseOptions : kParseOptions | pugi::parse_escapes) | extraOptions;
    const pugi::xml_parse_result result =
        m_doc.load_buffer(data, size, options, pugi::encoding_utf8);
    const bool fragment = (extraOptions & pugi::parse_fragment) != 0;
    if (!result || (!fragment && !m_doc.document_element()) || NestingDepth(m_doc) > kMaxDepth) {
        // A broken document counts as missing rather than as whatever part of it was read.
        m_doc.reset();
        return false;
    }
    if (ownReading)
        ReadValues(m_doc, m_encoding);
    m_bLoaded = true;
    return true;
}

bool CXmlDoc::ParseFragment(const char* data, size_t size, XmlEncoding encoding)
{
    m_doc.reset();
    m_bLoaded = false;
    m_encoding = encoding;
    return LoadUtf8(data, size, pugi::parse_fragment);
}

QString CXmlDoc::Decode(const char* bytes) const
{
    if (!bytes || !*bytes)
        return QString();
    const auto size = static_cast<qsizetype>(std::strlen(bytes));
    return m_encoding == XmlEncoding::Cp949 ? FromCp949(bytes, size)
                                            : QString::fromUtf8(bytes, size);
}

QByteArray CXmlDoc::Encode(const QString& text) const
{
    return m_encoding == XmlEncoding::Cp949 ? ToCp949(text) : text.toUtf8();
}

QString CXmlDoc::Text(pugi::xml_node element) const
{
    pugi::xml_node node = element.first_child();
    if (!node)
        return QString();
    const auto isText = [](pugi::xml_node n) {
        return n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata;
    };
    if (!isText(node))
        return QString();
    // The common case, one text node, is decoded in place.
    if (!node.next_sibling() || !isText(node.next_sibling()))
        return Decode(node.value());
    // Adjacent text nodes are one text: a CDATA value holding "]]>" is stored as two sections.
    std::string value;
    for (; node && isText(node); node = node.next_sibling()) value += node.value();
    return Decode(value.c_str());
}

QString CXmlDoc::ChildText(pugi::xml_node parent, const char* name) const
{
    if (!parent || !name)
        return QString();
    return Text(FirstChildElement(parent, name));
}

QString CXmlDoc::Attribute(pugi::xml_node element, const char* name) const
{
    if (!element || !name)
        return QString();
    return Decode(element.attribute(name).value());
}

pugi::xml_node CXmlDoc::NewDocument(const char* rootName, XmlEncoding encoding)
{
    m_doc.reset();
    m_encoding = encoding;
    pugi::xml_node declaration = m_doc.append_child(pugi::node_declaration);
    declaration.append_attribute("version").set_value("1.0");
    declaration.append_attribute("encoding").set_value(DeclarationName(encoding));
    pugi::xml_node root = m_doc.append_child(rootName ? rootName : "");
    m_bLoaded = true;
    return root;
}

pugi::xml_node CXmlDoc::AddTextChild(pugi::xml_node parent, const char* name, const QString& text,
                                     bool cdata)
{
    if (!parent || !name)
        return {};
    pugi::xml_node element = parent.append_child(name);
    const QByteArray bytes = Encode(text);
    // One node in memory, even for an empty text (printed "<name></name>"); the printer splits
    // a "]]>" over two sections.
    element.append_child(cdata ? pugi::node_cdata : pugi::node_pcdata).set_value(bytes.constData());
    return element;
}

void CXmlDoc::SetAttribute(pugi::xml_node element, const char* name, const QString& value)
{
    if (!element || !name)
        return;
    pugi::xml_attribute attribute = element.attribute(name);
    if (!attribute)
        attribute = element.append_attribute(name);
    attribute.set_value(Encode(value).constData());
}

QByteArray CXmlDoc::ToBytes(int indent) const
{
    std::string out;
    pugi::xml_node first = m_doc.first_child();
    if (!first || first.type() != pugi::node_declaration) {
        out += "<?xml version=\"1.0\" encoding=\"";
        out += DeclarationName(m_encoding);
        out += "\" ?>\n";
    }
    // Depth-first without recursion: a deeply nested document costs no stack.
    int depth = 0;
    pugi::xml_node node = first;
    while (node) {
        if (PrintEnter(node, std::min(depth, kMaxIndentLevels) * indent, &out)) {
            node = node.first_child();
            ++depth;
            continue;
        }
        while (!node.next_sibling() && depth > 0) {
            node = node.parent();
            --depth;
            PrintExit(node, std::min(depth, kMaxIndentLevels) * indent, &out);
        }
        node = node.next_sibling();
    }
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
