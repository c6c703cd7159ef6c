#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "common/text/AtomicFile.h"
#include "common/text/Xml.h"

using lks::text::CDataSafe;
using lks::text::CXmlDoc;
using lks::text::DeclaredEncoding;
using lks::text::DecodeXmlBytes;
using lks::text::ReadWholeFile;
using lks::text::XmlEncoding;

namespace {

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

    CXmlDoc out;
    TiXmlElement* root = out.NewDocument("TessalyPCViewerLocalSettings");
    EXPECT_EQ(out.Encoding(), XmlEncoding::Cp949);
    auto* settings = new TiXmlElement("Settings");
    root->LinkEndChild(settings);
    out.AddTextChild(settings, "memberNo", "12345", true);
    out.AddTextChild(settings, "userID", "가똠user", true);
    out.AddTextChild(settings, "country", "LKS", true);
    TiXmlElement* title = out.AddTextChild(root, "title", "똠 plain");
    out.SetAttribute(title, "name", "가_똠_0");
    ASSERT_TRUE(out.SaveFileAtomic(path));

    const QByteArray bytes = FileBytes(path);
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"euc-kr\" ?>\n"));
    EXPECT_TRUE(bytes.contains("<![CDATA[\xB0\xA1\x8C\x63user]]>"));
    EXPECT_TRUE(bytes.contains("<title name=\"\xB0\xA1_\x8C\x63_0\">\x8C\x63 plain</title>"));
    EXPECT_FALSE(bytes.contains("\xEA\xB0\x80")) << "UTF-8 of 가 in a euc-kr file";
    EXPECT_EQ(bytes, out.ToBytes());

    CXmlDoc in;
    ASSERT_TRUE(in.LoadFile(path));
    EXPECT_TRUE(in.IsLoaded());
    EXPECT_EQ(in.Encoding(), XmlEncoding::Cp949);
    const TiXmlElement* readSettings = in.Root()->FirstChildElement("Settings");
    EXPECT_EQ(in.ChildText(readSettings, "memberNo"), "12345");
    EXPECT_EQ(in.ChildText(readSettings, "userID"), "가똠user");
    EXPECT_EQ(in.ChildText(readSettings, "country"), "LKS");
    EXPECT_EQ(in.ChildText(in.Root(), "title"), "똠 plain");
    EXPECT_EQ(in.Attribute(in.Root()->FirstChildElement("title"), "name"), "가_똠_0");
}

TEST(Xml, CharacterOutsideCp949IsWrittenAsQuestionMark)
{
    CXmlDoc out;
    TiXmlElement* root = out.NewDocument("TessalyPCViewerUserOption");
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
    TiXmlElement* root = out.NewDocument("settings", XmlEncoding::Utf8);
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
    const QStringList values = {"a]]>b", "]]>", "x]]>]]>y", "]]]>>", "가]]>똠", "<![CDATA[in]]>"};

    CXmlDoc out;
    TiXmlElement* root = out.NewDocument("values");
    for (const QString& value : values) out.AddTextChild(root, "v", value, true);
    ASSERT_TRUE(out.SaveFileAtomic(dir.filePath("values.xml")));
    EXPECT_TRUE(FileBytes(dir.filePath("values.xml")).contains("<![CDATA[a]]]]><![CDATA[>b]]>"));

    CXmlDoc in;
    ASSERT_TRUE(in.LoadFile(dir.filePath("values.xml")));
    QStringList read;
    for (const TiXmlElement* v = in.Root()->FirstChildElement("v"); v;
         v = v->NextSiblingElement("v"))
        read << in.Text(v);
    EXPECT_EQ(read, values);

    EXPECT_EQ(CDataSafe("a]]>b]]>"), QByteArray("a]]]]><![CDATA[>b]]]]><![CDATA[>"));
    EXPECT_EQ(CDataSafe("plain ]] >"), QByteArray("plain ]] >"));
}

// Some TinyXML builds write "&#x" unescaped, which reads back as a character reference.
TEST(Xml, MarkupCharactersInTextAndAttributesSurvive)
{
    const QString tricky = "&#x41; <b> & \"q\" 'a' &amp;";
    for (XmlEncoding encoding : {XmlEncoding::Cp949, XmlEncoding::Utf8}) {
        CXmlDoc out;
        TiXmlElement* root = out.NewDocument("r", encoding);
        TiXmlElement* e = out.AddTextChild(root, "e", tricky);
        out.SetAttribute(e, "a", tricky);
        CXmlDoc in;
        ASSERT_TRUE(in.Parse(out.ToBytes()));
        EXPECT_EQ(in.ChildText(in.Root(), "e"), tricky);
        EXPECT_EQ(in.Attribute(in.Root()->FirstChildElement("e"), "a"), tricky);
    }
}

// Files written here are read by code that expects TinyXML's printed layout.
TEST(Xml, LayoutMatchesTinyXmlPrinter)
{
    CXmlDoc doc;
    TiXmlElement* root = doc.NewDocument("TessalyPCViewerUserOption");
    auto* options = new TiXmlElement("Options");
    root->LinkEndChild(options);
    TiXmlElement* sort = new TiXmlElement("sort");
    sort->SetAttribute("sort", "2");
    options->LinkEndChild(sort);
    doc.AddTextChild(options, "text", "plain value");
    doc.AddTextChild(options, "cdata", "in cdata", true);
    TiXmlElement* mixed = doc.AddTextChild(options, "mixed", "lead");
    mixed->LinkEndChild(new TiXmlElement("child"));
    options->LinkEndChild(new TiXmlComment(" note "));

    TiXmlPrinter printer;
    printer.SetIndent("    ");
    doc.Doc().Accept(&printer);
    EXPECT_EQ(doc.ToBytes().toStdString(), printer.Str());
}

TEST(Xml, ElementTextRule)
{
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
    EXPECT_EQ(doc.Text(nullptr), "");
    EXPECT_EQ(doc.ChildText(nullptr, "text"), "");
    EXPECT_EQ(doc.Attribute(doc.Root(), "none"), "");
}

TEST(Xml, DeclaredEncodingDecidesHowBytesAreRead)
{
    struct Case {
        QByteArray declaration;
        XmlEncoding encoding;
    };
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
        EXPECT_TRUE(DecodeXmlBytes(bytes).endsWith("<r a=\"똠\">가똠</r>"));
    }
}

TEST(Xml, ServerReplyWithCrLf)
{
    const QByteArray reply =
        "<?xml version=\"1.0\" encoding=\"euc-kr\"?>\r\n<ebook-response>\r\n <result>\r\n"
        "  <resultCode>200</resultCode>\r\n  <resultMsg><![CDATA[\xBC\xBA\xB0\xF8\r\nline]]>"
        "</resultMsg>\r\n </result>\r\n</ebook-response>\r\n";
    CXmlDoc doc;
    ASSERT_TRUE(doc.Parse(reply));
    const TiXmlElement* result = doc.Root()->FirstChildElement("result");
    EXPECT_EQ(doc.ChildText(result, "resultCode"), "200");
    EXPECT_EQ(doc.ChildText(result, "resultMsg"), "성공\nline");
}

TEST(Xml, MalformedInputFailsCleanly)
{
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
        EXPECT_FALSE(doc.Parse(bytes)) << bytes.left(60).toStdString();
        EXPECT_FALSE(doc.IsLoaded());
        EXPECT_EQ(doc.Root(), nullptr);
    }
}

TEST(Xml, FailedLoadForgetsThePreviousDocument)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CXmlDoc doc;
    ASSERT_TRUE(doc.Parse("<a><b>1</b></a>"));
    EXPECT_FALSE(doc.LoadFile(dir.filePath("missing.xml")));
    EXPECT_FALSE(doc.IsLoaded());
    EXPECT_EQ(doc.Root(), nullptr);

    ASSERT_TRUE(doc.Parse("<a><b>1</b></a>"));
    EXPECT_FALSE(doc.Parse("<a><b>2</b>"));
    EXPECT_EQ(doc.Root(), nullptr);
}

TEST(Xml, ModeratelyDeepDocumentsStillParse)
{
    const QByteArray bytes =
        QByteArray("<a>").repeated(500) + "x" + QByteArray("</a>").repeated(500);
    CXmlDoc doc;
    ASSERT_TRUE(doc.Parse(bytes));
    const TiXmlElement* e = doc.Root();
    int depth = 1;
    while (e->FirstChildElement()) {
        e = e->FirstChildElement();
        ++depth;
    }
    EXPECT_EQ(depth, 500);
    EXPECT_EQ(doc.Text(e), "x");
    CXmlDoc again;
    EXPECT_TRUE(again.Parse(doc.ToBytes()));
}
