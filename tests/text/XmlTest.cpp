/*
 * Exercises CXmlDoc, a document over pugixml that writes and reads either CP949 bytes under a
 * euc-kr declaration or UTF-8. Documents are built with NewDocument, AddTextChild and
 * SetAttribute, written with ToBytes or SaveFileAtomic, and read back with Parse or LoadFile, then
 * queried through Text, ChildText and Attribute. The tests check byte-exact output and the fixed
 * printed layout. They also cover which child nodes make up an element's text, how white space and
 * character references are read in each encoding, and how malformed or over-deep input leaves the
 * document empty.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>

#include "common/text/Xml.h"
#include "platform/AtomicFile.h"

using lks::text::CDataSafe;
using lks::text::CXmlDoc;
using lks::text::DeclaredEncoding;
using lks::text::DecodeXmlBytes;
using lks::text::ReadWholeFile;
using lks::text::XmlEncoding;

namespace {

// Returns the file's raw bytes. A failed read records a non-fatal failure and gives an empty
// array, so the caller's byte checks then fail as well.
QByteArray FileBytes(const QString& path)
{
    QByteArray data;
    EXPECT_TRUE(ReadWholeFile(path, &data));
    return data;
}

}  // namespace

// The local-settings shape: euc-kr declaration, CDATA values, an attribute; Korean text must be
// CP949 bytes in the file and come back unchanged.
TEST(Xml, EucKrFileRoundTripKeepsCp949Bytes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("Localsettings.xml");

    // NewDocument without an encoding argument gives a CP949 document, and the Encoding check
    // below pins that default.
    CXmlDoc out;
    pugi::xml_node root = out.NewDocument("TessalyPCViewerLocalSettings");
    EXPECT_EQ(out.Encoding(), XmlEncoding::Cp949);
    pugi::xml_node settings = root.append_child("Settings");
    // The trailing true writes the value inside a CDATA section, as the CDATA bytes checked below
    // show. Without it the value is written as escaped plain text.
    out.AddTextChild(settings, "memberNo", "12345", true);
    out.AddTextChild(settings, "userID", "가똠user", true);
    out.AddTextChild(settings, "country", "LKS", true);
    pugi::xml_node title = out.AddTextChild(root, "title", "똠 plain");
    out.SetAttribute(title, "name", "가_똠_0");
    ASSERT_TRUE(out.SaveFileAtomic(path));

    const QByteArray bytes = FileBytes(path);
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"euc-kr\" ?>\n"));
    // Checked byte for byte: 가 must appear as B0 A1 and 똠 as 8C 63. Attribute values and plain
    // text pass through the same conversion as CDATA.
    EXPECT_TRUE(bytes.contains("<![CDATA[\xB0\xA1\x8C\x63user]]>"));
    EXPECT_TRUE(bytes.contains("<title name=\"\xB0\xA1_\x8C\x63_0\">\x8C\x63 plain</title>"));
    EXPECT_FALSE(bytes.contains("\xEA\xB0\x80")) << "UTF-8 of 가 in a euc-kr file";
    // The saved file and ToBytes must hold identical bytes, so later tests can compare ToBytes
    // output instead of writing files.
    EXPECT_EQ(bytes, out.ToBytes());

    CXmlDoc in;
    ASSERT_TRUE(in.LoadFile(path));
    EXPECT_TRUE(in.IsLoaded());
    EXPECT_EQ(in.Encoding(), XmlEncoding::Cp949);
    // Root() is the document element, so Settings is looked up as a direct child of
    // TessalyPCViewerLocalSettings.
    const pugi::xml_node readSettings = in.Root().child("Settings");
    EXPECT_EQ(in.ChildText(readSettings, "memberNo"), "12345");
    EXPECT_EQ(in.ChildText(readSettings, "userID"), "가똠user");
    EXPECT_EQ(in.ChildText(readSettings, "country"), "LKS");
    EXPECT_EQ(in.ChildText(in.Root(), "title"), "똠 plain");
    EXPECT_EQ(in.Attribute(in.Root().child("title"), "name"), "가_똠_0");
}

TEST(Xml, CharacterOutsideCp949IsWrittenAsQuestionMark)
{
    CXmlDoc out;
    pugi::xml_node root = out.NewDocument("TessalyPCViewerUserOption");
    // U+0E01 has no CP949 form. It is written as '?' and reads back as a real question mark, so
    // the character is lost for good, not escaped.
    out.AddTextChild(root, "title", QString::fromUtf8("가\xE0\xB8\x81나"), true);
    const QByteArray bytes = out.ToBytes();
    EXPECT_TRUE(bytes.contains("<![CDATA[\xB0\xA1?\xB3\xAA]]>"));

    CXmlDoc in;
    ASSERT_TRUE(in.Parse(bytes));
    EXPECT_EQ(in.ChildText(in.Root(), "title"), "가?나");
}

TEST(Xml, Utf8DocumentRoundTrip)
{
    CXmlDoc out;
    // Passing Utf8 changes both the declaration and the bytes of every text and attribute value.
    pugi::xml_node root = out.NewDocument("settings", XmlEncoding::Utf8);
    out.AddTextChild(root, "name", "가똠", true);
    out.SetAttribute(root, "font", "맑은 고딕");
    const QByteArray bytes = out.ToBytes();
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"));
    EXPECT_TRUE(bytes.contains("<![CDATA[\xEA\xB0\x80\xEB\x98\xA0]]>"));

    CXmlDoc in;
    ASSERT_TRUE(in.Parse(bytes));
    EXPECT_EQ(in.Encoding(), XmlEncoding::Utf8);
    EXPECT_EQ(in.ChildText(in.Root(), "name"), "가똠");
    EXPECT_EQ(in.Attribute(in.Root(), "font"), "맑은 고딕");
}

TEST(Xml, CDataHoldingItsEndMarkerSurvivesWriteAndRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Each value holds the CDATA end marker in a different place: at the start, twice, next to
    // extra brackets, between Hangul, and around a complete nested section.
    const QStringList values = {"a]]>b", "]]>", "x]]>]]>y", "]]]>>", "가]]>똠", "<![CDATA[in]]>"};

    CXmlDoc out;
    pugi::xml_node root = out.NewDocument("values");
    for (const QString& value : values) out.AddTextChild(root, "v", value, true);
    ASSERT_TRUE(out.SaveFileAtomic(dir.filePath("values.xml")));
    // A value's ]]> is split across two sections, the first ending after ]] and the next opening
    // with >. Traced for a]]>b: <![CDATA[a]] + ]]> + <![CDATA[>b]]>, which a reader joins back
    // into a]]>b.
    EXPECT_TRUE(FileBytes(dir.filePath("values.xml")).contains("<![CDATA[a]]]]><![CDATA[>b]]>"));

    CXmlDoc in;
    ASSERT_TRUE(in.LoadFile(dir.filePath("values.xml")));
    QStringList read;
    // Walks the v siblings in document order. Text must join the split sections of each value, or
    // the list comparison fails.
    for (pugi::xml_node v = in.Root().child("v"); v; v = v.next_sibling("v")) read << in.Text(v);
    EXPECT_EQ(read, values);

    // CDataSafe replaces each complete ]]> with ]]]]><![CDATA[>, so two markers give two splits.
    // "]] >" with a space is not a marker and is left alone.
    EXPECT_EQ(CDataSafe("a]]>b]]>"), QByteArray("a]]]]><![CDATA[>b]]]]><![CDATA[>"));
    EXPECT_EQ(CDataSafe("plain ]] >"), QByteArray("plain ]] >"));
}

// "&#x" written unescaped would read back as a character reference.
TEST(Xml, MarkupCharactersInTextAndAttributesSurvive)
{
    // Mixes a numeric reference, a tag, a bare ampersand, both quote kinds and an already-escaped
    // entity. Each must be escaped on write so it reads back literally instead of being resolved.
    const QString tricky = "&#x41; <b> & \"q\" 'a' &amp;";
    // Runs once per encoding, so both ways of writing escape text and attribute values alike.
    for (XmlEncoding encoding : {XmlEncoding::Cp949, XmlEncoding::Utf8}) {
        CXmlDoc out;
        pugi::xml_node root = out.NewDocument("r", encoding);
        pugi::xml_node e = out.AddTextChild(root, "e", tricky);
        out.SetAttribute(e, "a", tricky);
        CXmlDoc in;
        ASSERT_TRUE(in.Parse(out.ToBytes()));
        EXPECT_EQ(in.ChildText(in.Root(), "e"), tricky);
        EXPECT_EQ(in.Attribute(in.Root().child("e"), "a"), tricky);
    }
}

// The layout every file of this system has always had: four spaces a level, one node a line,
// an element holding only plain text on one line, an empty element as "<e />".
TEST(Xml, PrintedLayout)
{
    // In the expected text below, an element given "" through AddTextChild prints as
    // <empty></empty>, while an element that never got a text child prints as <sort ... />. CDATA,
    // mixed content and comments each go on a line of their own.
    CXmlDoc doc;
    pugi::xml_node root = doc.NewDocument("TessalyPCViewerUserOption");
    pugi::xml_node options = root.append_child("Options");
    doc.SetAttribute(options.append_child("sort"), "sort", "2");
    doc.AddTextChild(options, "text", "plain value");
    doc.AddTextChild(options, "empty", "");
    doc.AddTextChild(options, "cdata", "in cdata", true);
    pugi::xml_node mixed = doc.AddTextChild(options, "mixed", "lead");
    mixed.append_child("child");
    options.append_child(pugi::node_comment).set_value(" note ");

    EXPECT_EQ(doc.ToBytes().toStdString(),
              "<?xml version=\"1.0\" encoding=\"euc-kr\" ?>\n"
              "<TessalyPCViewerUserOption>\n"
              "    <Options>\n"
              "        <sort sort=\"2\" />\n"
              "        <text>plain value</text>\n"
              "        <empty></empty>\n"
              "        <cdata>\n"
              "            <![CDATA[in cdata]]>\n"
              "        </cdata>\n"
              "        <mixed>\n"
              "            lead\n"
              "            <child />\n"
              "        </mixed>\n"
              "        <!-- note -->\n"
              "    </Options>\n"
              "</TessalyPCViewerUserOption>\n");
    // A parsed document prints back as it was read (an element without children as "<e />").
    CXmlDoc again;
    ASSERT_TRUE(again.Parse(doc.ToBytes()));
    // After a reparse, the empty element has no text child, so it prints self-closed. Every other
    // line comes back unchanged.
    EXPECT_EQ(again.ToBytes(), doc.ToBytes().replace("<empty></empty>", "<empty />"));
    // The ToBytes argument is the indent width: with 2, each level is indented by two spaces
    // instead of four.
    EXPECT_TRUE(again.ToBytes(2).contains("\n  <Options>\n    <sort sort=\"2\" />\n"));
}

TEST(Xml, ElementTextRule)
{
    // The reply declares euc-kr, so the raw bytes in text and CDATA are read as CP949 when the
    // text is asked for.
    const QByteArray reply =
        "<?xml version=\"1.0\" encoding=\"euc-kr\"?>\n"
        "<r>\n"
        "  <text>plain \xB0\xA1</text>\n"
        "  <cdata><![CDATA[  keep <b> \x8C\x63  ]]></cdata>\n"
        "  <elementFirst><b>inner</b>tail</elementFirst>\n"
        "  <commentFirst><!-- c -->tail</commentFirst>\n"
        "  <empty></empty>\n"
        "  <selfClosed/>\n"
        "  <blank>   </blank>\n"
        "  <entities>a&amp;b&lt;c&#65;</entities>\n"
        "  <textThenCdata>ab<![CDATA[cd]]></textThenCdata>\n"
        "</r>\n";
    CXmlDoc doc;
    ASSERT_TRUE(doc.Parse(reply));
    struct Case {
        const char* element;
        QString text;
    };
    // Text comes only from a leading run of text and CDATA children. An element or comment first
    // gives "", blank text trims to "", and text followed by CDATA joins them: ab + cd = abcd. A
    // missing child gives "".
    const Case cases[] = {
        {"text", "plain 가"},
        {"cdata", "  keep <b> 똠  "},
        {"elementFirst", ""},
        {"commentFirst", ""},
        {"empty", ""},
        {"selfClosed", ""},
        {"blank", ""},
        {"entities", "a&b<cA"},
        {"textThenCdata", "abcd"},
        {"missing", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(doc.ChildText(doc.Root(), c.element), c.text) << c.element;
    // A null node handle gives an empty string, both for Text and for ChildText, instead of
    // failing.
    EXPECT_EQ(doc.Text(pugi::xml_node()), "");
    EXPECT_EQ(doc.ChildText(pugi::xml_node(), "text"), "");
    EXPECT_EQ(doc.Attribute(doc.Root(), "none"), "");
}

// Plain text reads trimmed with runs of white space as one space; CDATA and attribute values
// keep theirs.
TEST(Xml, WhiteSpaceAsReadersSeeIt)
{
    CXmlDoc doc;
    // The attribute value holds a tab and spaces at both ends, which must come back unchanged. The
    // p text spreads its words over a newline and a tab.
    ASSERT_TRUE(
        doc.Parse("<r a=\"  x\ty \">\n  <p>  two \n\t words  here </p>\n"
                  "  <c>  <![CDATA[ keep\n  ]]>  </c>\n  <s>one</s>\n"
                  "  <m>a  <![CDATA[ b ]]> c </m>\n</r>"));
    // Traced: "  two \n\t words  here " is trimmed, and each run of spaces, newline and tab
    // becomes one space, giving "two words here".
    EXPECT_EQ(doc.ChildText(doc.Root(), "p"), "two words here");
    EXPECT_EQ(doc.ChildText(doc.Root(), "c"), " keep\n  ");
    EXPECT_EQ(doc.ChildText(doc.Root(), "s"), "one");
    // In mixed content the joined result comes out single-spaced, as "a b c". The CDATA's own
    // spaces survive only when CDATA is the whole text, as in c.
    EXPECT_EQ(doc.ChildText(doc.Root(), "m"), "a b c");
    EXPECT_EQ(doc.Attribute(doc.Root(), "a"), "  x\ty ");

    // Documents that need no trimming are read by a faster path; both paths read alike.
    const QByteArray bodies[] = {
        "<r><e a=\"x &gt; y\">a &amp; b</e><f>c</f>\n  <g/><!-- x  y --></r>",
        "<r><e a=\"x > y\">  a &amp; b</e><f>c</f></r>",
        "<r><e a='x > y\"'> a &amp; b </e><f>c</f></r>",
        "<r><e a=\"x &gt; y\">a &amp;  b</e><f>\tc</f></r>",
        "<r><e a=\"x &#62; y\">a &amp; b</e><f>c</f></r>",
    };
    for (const QByteArray& body : bodies) {
        CXmlDoc d;
        ASSERT_TRUE(d.Parse(body)) << body.toStdString();
        EXPECT_EQ(d.ChildText(d.Root(), "e"), "a & b") << body.toStdString();
        EXPECT_EQ(d.ChildText(d.Root(), "f"), "c") << body.toStdString();
        // Only the single-quoted body has a double quote inside its attribute value, so only that
        // body expects it back.
        const QString attribute = body.contains("\"'>") ? "x > y\"" : "x > y";
        EXPECT_EQ(d.Attribute(d.Root().child("e"), "a"), attribute) << body.toStdString();
    }
}

// CP949 bytes pass through the parser undecoded, even where they are not valid UTF-8, and a
// numeric reference reads as its character, not as UTF-8 bytes or its low byte.
TEST(Xml, Cp949DocumentsKeepBytesAndResolveReferences)
{
    // The raw element ends in FF 80, bytes that are neither valid UTF-8 nor a complete CP949 pair.
    // The parser must still accept them as text.
    const QByteArray reply =
        "<?xml version=\"1.0\" encoding=\"euc-kr\"?>\n"
        "<r n=\"&#xAC00;\xB0\xA1&amp;\">\n"
        "  <raw>\xB0\xA1\x8C\x63\xFF\x80</raw>\n"
        "  <refs>&#xAC00;&#44032;&#65;&#xE9;&lt;&#x1F600;&unknown;</refs>\n"
        "  <mixed>\xB0\xA1 &#xB625;</mixed>\n"
        "  <cdata><![CDATA[&#xAC00;]]></cdata>\n"
        "</r>\n";
    CXmlDoc doc;
    ASSERT_TRUE(doc.Parse(reply));
    EXPECT_EQ(doc.Encoding(), XmlEncoding::Cp949);
    // The parser's own node value still holds the undecoded bytes. CP949 decoding happens only
    // when the text is asked for.
    EXPECT_EQ(QByteArray(doc.Root().child("raw").first_child().value()),
              QByteArray("\xB0\xA1\x8C\x63\xFF\x80"));
    // Traced: &#xAC00; and &#44032; both give 가, and &#65; gives A. U+00E9 and U+1F600 have no
    // CP949 form and become ?. &lt; gives <, and the unknown entity stays as written.
    EXPECT_EQ(doc.ChildText(doc.Root(), "refs"), QString::fromUtf8("가가A?<?&unknown;"));
    // A reference after raw CP949 bytes resolves to its Unicode character 똥, which joins the
    // decoded bytes in one string.
    EXPECT_EQ(doc.ChildText(doc.Root(), "mixed"), "가 똥");
    // CDATA is not searched for references, so its reference text stays literal.
    EXPECT_EQ(doc.ChildText(doc.Root(), "cdata"), "&#xAC00;");
    EXPECT_EQ(doc.Attribute(doc.Root(), "n"), "가가&");

    // The same references in a UTF-8 document, with lower-case hex digits and characters of two
    // UTF-8 bytes; a value past Unicode or a lone surrogate stays as written.
    CXmlDoc utf8;
    ASSERT_TRUE(
        utf8.Parse("<r>&#xAC00;&#65;&#x1F600;&#xe9;&#x3b1;&#2047;&#x110000;&#xD800;&#0;</r>"));
    EXPECT_EQ(utf8.Text(utf8.Root()),
              QString::fromUtf8("가A\xF0\x9F\x98\x80éα\xDF\xBF&#x110000;&#xD800;&#0;"));
}

TEST(Xml, DeclaredEncodingDecidesHowBytesAreRead)
{
    struct Case {
        QByteArray declaration;
        XmlEncoding encoding;
    };
    // The declaration is matched without regard to case, with spaces allowed around = and single
    // quotes allowed. euc-kr, cp949 and KS_C_5601-1987 all select CP949. No declaration, an empty
    // input or a UTF-8 BOM select UTF-8. Leading CRLF before the declaration is allowed.
    const Case cases[] = {
        {"<?xml version=\"1.0\" encoding=\"euc-kr\"?>", XmlEncoding::Cp949},
        {"<?xml version=\"1.0\" encoding=\"EUC-KR\"?>", XmlEncoding::Cp949},
        {"<?xml version='1.0' encoding = 'cp949' ?>", XmlEncoding::Cp949},
        {"\r\n<?xml version=\"1.0\" encoding=\"KS_C_5601-1987\"?>", XmlEncoding::Cp949},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", XmlEncoding::Utf8},
        {"<?xml version=\"1.0\"?>", XmlEncoding::Utf8},
        {"", XmlEncoding::Utf8},
        {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>", XmlEncoding::Utf8},
    };
    for (const Case& c : cases) {
        // The body's bytes match the declared encoding: CP949 pairs or UTF-8 sequences, both
        // spelling 가똠 and the attribute 똠.
        const QByteArray body =
            c.encoding == XmlEncoding::Cp949
                ? QByteArray("<r a=\"\x8C\x63\">\xB0\xA1\x8C\x63</r>")
                : QByteArray("<r a=\"\xEB\x98\xA0\">\xEA\xB0\x80\xEB\x98\xA0</r>");
        const QByteArray bytes = c.declaration + "\r\n" + body;
        EXPECT_EQ(DeclaredEncoding(bytes), c.encoding) << c.declaration.toStdString();
        CXmlDoc doc;
        ASSERT_TRUE(doc.Parse(bytes)) << c.declaration.toStdString();
        EXPECT_EQ(doc.Encoding(), c.encoding);
        EXPECT_EQ(doc.Text(doc.Root()), "가똠") << c.declaration.toStdString();
        EXPECT_EQ(doc.Attribute(doc.Root(), "a"), "똠");
        // DecodeXmlBytes turns the whole input into text by the same declaration rule, without
        // building a tree.
        EXPECT_TRUE(DecodeXmlBytes(bytes).endsWith("<r a=\"똠\">가똠</r>"));
    }
}

TEST(Xml, ServerReplyWithCrLf)
{
    // A server-style reply with CRLF line ends everywhere, including inside the CDATA of
    // resultMsg.
    const QByteArray reply =
        "<?xml version=\"1.0\" encoding=\"euc-kr\"?>\r\n<ebook-response>\r\n <result>\r\n"
        "  <resultCode>200</resultCode>\r\n  <resultMsg><![CDATA[\xBC\xBA\xB0\xF8\r\nline]]>"
        "</resultMsg>\r\n </result>\r\n</ebook-response>\r\n";
    CXmlDoc doc;
    ASSERT_TRUE(doc.Parse(reply));
    const pugi::xml_node result = doc.Root().child("result");
    EXPECT_EQ(doc.ChildText(result, "resultCode"), "200");
    // The CRLF inside the CDATA reads back as a single \n, and the CP949 bytes decode to 성공.
    EXPECT_EQ(doc.ChildText(result, "resultMsg"), "성공\nline");
}

TEST(Xml, MalformedInputFailsCleanly)
{
    // Covers truncated constructs, a UTF-16 document with its BOM, a UTF-8 sequence or CP949 pair
    // cut off at the end, and 200000-fold repetitions that nest far past the depth bound.
    const QByteArray cases[] = {
        "",
        "not xml at all",
        "<?xml version=\"1.0\" encoding=\"euc-kr\"?>",
        "<a>",
        "<a><b></a>",
        "<a attr=\"unterminated>",
        "<a><![CDATA[open",
        "<a>&#x",
        "<a><!-- open",
        "\xFF\xFE<\x00a\x00>\x00",
        "<a>\xF0",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><a>\xF4",
        "<?xml version=\"1.0\" encoding=\"euc-kr\"?><a>\xB0",
        QByteArray("<a>").repeated(200000),
        QByteArray("<a x='>'>").repeated(200000),
    };
    for (const QByteArray& bytes : cases) {
        CXmlDoc doc;
        // Every failed parse must leave the document unloaded with a null root, never a partial
        // tree.
        EXPECT_FALSE(doc.Parse(bytes)) << bytes.left(60).toStdString();
        EXPECT_FALSE(doc.IsLoaded());
        EXPECT_FALSE(doc.Root());
    }
}

TEST(Xml, FailedLoadForgetsThePreviousDocument)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CXmlDoc doc;
    ASSERT_TRUE(doc.Parse("<a><b>1</b></a>"));
    // A failed LoadFile drops the earlier successful parse instead of keeping it.
    EXPECT_FALSE(doc.LoadFile(dir.filePath("missing.xml")));
    EXPECT_FALSE(doc.IsLoaded());
    EXPECT_FALSE(doc.Root());

    ASSERT_TRUE(doc.Parse("<a><b>1</b></a>"));
    // A failed Parse likewise clears a document that parsed a moment before.
    EXPECT_FALSE(doc.Parse("<a><b>2</b>"));
    EXPECT_FALSE(doc.Root());
}

TEST(Xml, NestingPastTheBoundIsRefusedAndIndentationStaysBounded)
{
    // 256 levels is far deeper than any file or reply of this system; past it a document is
    // refused as broken, however it would otherwise parse.
    struct Case {
        int levels;
        bool accepted;
    };
    // 256 levels is the deepest document accepted. One more level, or 200000, must be refused.
    for (const Case c : {Case{1, true}, Case{256, true}, Case{257, false}, Case{200000, false}}) {
        const QByteArray bytes =
            QByteArray("<a>").repeated(c.levels) + "x" + QByteArray("</a>").repeated(c.levels);
        CXmlDoc doc;
        EXPECT_EQ(doc.Parse(bytes), c.accepted) << c.levels;
        EXPECT_EQ(bool(doc.Root()), c.accepted) << c.levels;
        if (!c.accepted)
            continue;
        pugi::xml_node e = doc.Root();
        int depth = 1;
        // FirstChildElement skips the text node x, so the walk stops at the innermost a and counts
        // exactly the nesting depth.
        while (lks::text::FirstChildElement(e)) {
            e = lks::text::FirstChildElement(e);
            ++depth;
        }
        EXPECT_EQ(depth, c.levels);
        EXPECT_EQ(doc.Text(e), "x");
        // No line is indented deeper than a fixed number of levels: the printed size grows with
        // the document, never with the square of its depth.
        const QByteArray printed = doc.ToBytes(4);
        // Finds the widest run of leading spaces over all lines. Without a cap, 256 levels at 4
        // spaces would indent the innermost line by 1024.
        int widest = 0;
        for (const QByteArray& line : printed.split('\n')) {
            int spaces = 0;
            while (spaces < line.size() && line[spaces] == ' ') ++spaces;
            widest = std::max(widest, spaces);
        }
        // Indentation is capped at 32 levels of the given width, so a 256-level document prints at
        // most 128 spaces before any line.
        EXPECT_LE(widest, 32 * 4) << c.levels;
        CXmlDoc again;
        ASSERT_TRUE(again.Parse(printed)) << c.levels;
        // The capped printout must reparse and print back byte-identical, so the cap changes
        // layout only, never content.
        EXPECT_EQ(again.ToBytes(4), printed);
    }
}
