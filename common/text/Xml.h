#pragma once

#include <QByteArray>
#include <QString>
#include <pugixml.hpp>

namespace lks::text {

enum class XmlEncoding { Cp949, Utf8 };

// A pugixml document that knows the encoding its bytes are in (from its declaration:
// "euc-kr"/"cp949"/"ks_c_5601-1987" are CP949, anything else UTF-8) and converts at the edge.
// Node values hold the document's own bytes: CP949 bytes pass through the parser untouched and
// are decoded per field; a numeric character reference in a CP949 document becomes the CP949
// bytes of its character ("?" when CP949 has none). Plain text is read as it always has been
// here: trimmed, runs of white space condensed to one space (white space written as a
// reference is kept); CDATA and attribute values keep theirs.
class CXmlDoc {
public:
    CXmlDoc() = default;
    CXmlDoc(const CXmlDoc&) = delete;
    CXmlDoc& operator=(const CXmlDoc&) = delete;

    bool LoadFile(const QString& path);   // false: missing, unreadable or not XML
    bool Parse(const QByteArray& bytes);  // a server reply or any text
    // A piece of a document in its known encoding: any run of elements, text and comments
    // with no declaration of its own (several top-level elements allowed). False when the
    // piece is not well formed on its own.
    bool ParseFragment(const char* data, size_t size, XmlEncoding encoding);
    bool IsLoaded() const { return m_bLoaded; }

    pugi::xml_document& Doc() { return m_doc; }
    const pugi::xml_document& Doc() const { return m_doc; }
    // The first element of the document; a null node when nothing is loaded.
    pugi::xml_node Root() const { return m_doc.document_element(); }
    XmlEncoding Encoding() const { return m_encoding; }

    // Bytes of the document <-> QString, in the document's encoding.
    QString Decode(const char* bytes) const;
    QByteArray Encode(const QString& text) const;

    // The text of an element: its leading run of text children (plain text and CDATA), else
    // empty. Decoded. A null node gives "".
    QString Text(pugi::xml_node element) const;
    // Text of the first child element named name (empty when missing).
    QString ChildText(pugi::xml_node parent, const char* name) const;
    QString Attribute(pugi::xml_node element, const char* name) const;

    // New document with <?xml version="1.0" encoding="euc-kr" ?> (or UTF-8) and a root element.
    pugi::xml_node NewDocument(const char* rootName, XmlEncoding encoding = XmlEncoding::Cp949);
    // Appends <name>text</name>, or <name><![CDATA[text]]></name> with cdata; "]]>" in a CDATA
    // value is split over two sections so it survives a read.
    pugi::xml_node AddTextChild(pugi::xml_node parent, const char* name, const QString& text,
                                bool cdata = false);
    void SetAttribute(pugi::xml_node element, const char* name, const QString& value);

    // Serialises with the declaration (indent spaces a level, one element a line, an element
    // holding only plain text on one line); then replaces path atomically.
    QByteArray ToBytes(int indent = 4) const;
    bool SaveFileAtomic(const QString& path) const;

private:
    // Parses UTF-8 text into m_doc with the given extra parse options; false leaves it empty.
    bool LoadUtf8(const char* data, size_t size, unsigned extraOptions);
    pugi::xml_document m_doc;
    XmlEncoding m_encoding = XmlEncoding::Utf8;
    bool m_bLoaded = false;
};

// Element-only navigation (pugixml's first_child/next_sibling also return text and comments).
pugi::xml_node FirstChildElement(pugi::xml_node parent, const char* name = nullptr);
pugi::xml_node NextSiblingElement(pugi::xml_node node, const char* name = nullptr);

// The encoding a document's declaration names (a UTF-8 byte-order mark wins); for replies that
// are cut by text search instead of parsed.
XmlEncoding DeclaredEncoding(const QByteArray& bytes);
// The whole text of a document, decoded by DeclaredEncoding (byte-order mark dropped).
QString DecodeXmlBytes(const QByteArray& bytes);

// Escapes a text for writing inside a CDATA section by hand: "]]>" becomes "]]]]><![CDATA[>".
QByteArray CDataSafe(const QByteArray& text);

}  // namespace lks::text
