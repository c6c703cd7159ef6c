#pragma once

#include <QByteArray>
#include <QString>

#include <tinyxml.h>

namespace lks::text {

enum class XmlEncoding { Cp949, Utf8 };

// A TinyXML document that knows the encoding its bytes are in (from its declaration:
// "euc-kr"/"cp949"/"ks_c_5601-1987" are CP949, anything else UTF-8) and converts at the edge.
class CXmlDoc {
public:
    CXmlDoc() = default;

    bool LoadFile(const QString& path);     // false: missing, unreadable or not XML
    bool Parse(const QByteArray& bytes);    // a server reply or any text
    bool IsLoaded() const { return m_bLoaded; }

    TiXmlDocument& Doc() { return m_doc; }
    TiXmlElement* Root() { return m_doc.RootElement(); }
    XmlEncoding Encoding() const { return m_encoding; }

    // Bytes of the document <-> QString, in the document's encoding.
    QString Decode(const char* bytes) const;
    QByteArray Encode(const QString& text) const;

    // The text of an element: its first child's value when that child is text (CDATA too),
    // else empty. Decoded. A null element gives an empty text.
    QString Text(const TiXmlElement* element) const;
    // Text of the first child element named name (empty when missing).
    QString ChildText(const TiXmlElement* parent, const char* name) const;
    QString Attribute(const TiXmlElement* element, const char* name) const;

    // New document with <?xml version="1.0" encoding="euc-kr"?> (or UTF-8) and a root element.
    TiXmlElement* NewDocument(const char* rootName, XmlEncoding encoding = XmlEncoding::Cp949);
    // Appends <name>text</name>, or <name><![CDATA[text]]></name> with cdata; "]]>" in a CDATA
    // value is split over two sections so it survives a read.
    TiXmlElement* AddTextChild(TiXmlElement* parent, const char* name, const QString& text,
                               bool cdata = false);
    void SetAttribute(TiXmlElement* element, const char* name, const QString& value);

    // Serialises with the declaration; then replaces path atomically.
    QByteArray ToBytes() const;
    bool SaveFileAtomic(const QString& path) const;

private:
    TiXmlDocument m_doc;
    XmlEncoding m_encoding = XmlEncoding::Utf8;
    bool m_bLoaded = false;
};

// The encoding a document's declaration names (a UTF-8 byte-order mark wins); for replies that
// are cut by text search instead of parsed.
XmlEncoding DeclaredEncoding(const QByteArray& bytes);
// The whole text of a document, decoded by DeclaredEncoding (byte-order mark dropped).
QString DecodeXmlBytes(const QByteArray& bytes);

// Escapes a text for writing inside a CDATA section by hand: "]]>" becomes "]]]]><![CDATA[>".
QByteArray CDataSafe(const QByteArray& text);

}  // namespace lks::text
