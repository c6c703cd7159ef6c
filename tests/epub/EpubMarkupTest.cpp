#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QCryptographicHash>
#include <QFile>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QStringEncoder>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextTable>
#include <QUrl>
#include <algorithm>
#include <thread>

#include "EpubTestSupport.h"
#include "engines/epub/EpubChapter.h"
#include "engines/epub/EpubFonts.h"
#include "engines/epub/EpubMarkup.h"
#include "engines/epub/EpubPackage.h"

using namespace lks::epub;
using lks::epub::testbook::SmallBookEntries;

namespace {

QByteArray Chapter(const QString& body, const QString& head = QString())
{
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>T</title>") +
            head + QStringLiteral("</head><body>") + body + QStringLiteral("</body></html>"))
        .toUtf8();
}

// `piece` n times, each with its number for %1.
QString Repeat(const QString& piece, int n)
{
    QString out;
    for (int i = 0; i < n; ++i) out += piece.arg(i);
    return out;
}

const QByteArray kNav = R"(<?xml version="1.0" encoding="UTF-8"?>
<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops"><body>
<nav epub:type="toc"><ul><li><a href="c1.xhtml">One</a><ul><li><a href="c1.xhtml#sec">Sec</a></li>
</ul></li></ul></nav></body></html>)";

// Where the text that follows a marker starts in the laid-out chapter.
int OffsetOf(const ChapterInfo& info, const QString& text)
{
    return int(info.strText.indexOf(text));
}

}  // namespace

// Ids on elements that hold no text themselves (the first child is another block) are where
// most books put their contents and footnote targets.
TEST(EpubMarkup, IdsOnEveryKindOfElementBecomeAnchorsAtTheirFirstText)
{
    QString filler;
    for (int i = 0; i < 40; ++i)
        filler += QStringLiteral(
                      "<p>Filler paragraph %1 with enough words to fill a line or two "
                      "of the small test page.</p>")
                      .arg(i);
    const QString body = filler + "<section id=\"sec\"><h2>SECTION-HEAD</h2><p>x</p></section>" +
                         filler +
                         "<aside id=\"fn1\" epub:type=\"footnote\"><p>ASIDE-NOTE</p></aside>" +
                         filler + "<div id=\"outer\"><div><p>DIV-TEXT</p></div></div>" + filler +
                         "<table><tr id=\"row\"><td>ROW-CELL</td></tr></table>" + filler +
                         "<p>in <span id=\"deep\">DEEP-SPAN</span></p>";
    epubtest::Books books;
    const QString path = books.Write("ids.epub", SmallBookEntries({Chapter(body)}, kNav));
    auto package = std::make_shared<CEpubPackage>();
    ASSERT_EQ(package->Open(path), OpenResult::Ok);
    LayoutSettings settings{"NanumGothic", 18, QSizeF(400, 300)};
    const ChapterInfo info = LayoutChapter(package, 0, settings);
    ASSERT_GT(info.nPages, 5);

    const struct {
        const char* id;
        const char* text;
    } cases[] = {{"sec", "SECTION-HEAD"},
                 {"fn1", "ASIDE-NOTE"},
                 {"outer", "DIV-TEXT"},
                 {"row", "ROW-CELL"},
                 {"deep", "DEEP-SPAN"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(info.mapAnchors.contains(c.id)) << c.id;
        const int at = info.mapAnchors.value(c.id);
        const int text = OffsetOf(info, c.text);
        ASSERT_GE(text, 0) << c.text;
        EXPECT_EQ(PageForOffset(info.arrPageStarts, at), PageForOffset(info.arrPageStarts, text))
            << c.id;
        EXPECT_GT(PageForOffset(info.arrPageStarts, at), 0) << c.id;
    }
    // The contents written with <ul> are read like <ol>, with their depth.
    ASSERT_EQ(package->Toc().size(), 2);
    EXPECT_EQ(package->Toc()[1].strFragment, "sec");
    EXPECT_EQ(package->Toc()[1].nDepth, 1);
}

TEST(EpubMarkup, HiddenContentIsNotShown)
{
    const QString css =
        ".hide { display: none } aside.fn{display:none;color:red} #gone{display:none}";
    HiddenRules rules;
    CollectHiddenRules(css, &rules);
    const QString html =
        "<body><p>A</p><p hidden=\"\">H1</p><p style=\"color:red; display : none\">H2</p>"
        "<div class=\"x hide\"><p>H3<b>H3b</b></p></div><aside class=\"fn\">H4</aside>"
        "<p id=\"gone\">H5</p><aside>B</aside><p><img hidden src=\"a.png\"/>C</p></body>";
    QTextDocument doc;
    doc.setHtml(RewriteChapterMarkup(html, rules));
    EXPECT_EQ(doc.toPlainText().simplified().remove(' '), "ABC");
}

TEST(EpubMarkup, PrologueWithInternalSubsetAndUtf16ChaptersDecode)
{
    const QString xhtml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML "
        "1.1//EN\" \"x.dtd\" [\n  <!ENTITY author \"Kim > Lee\">\n  <!ENTITY co 'Hanbit'>\n]>\n"
        "<html><body><p>&author; &amp; &co; 한글</p></body></html>";
    const QString stripped = StripPrologue(xhtml);
    EXPECT_FALSE(stripped.contains("]>"));
    EXPECT_FALSE(stripped.contains("DOCTYPE"));
    EXPECT_TRUE(stripped.contains("<p>Kim > Lee &amp; Hanbit 한글</p>")) << stripped.toStdString();

    for (auto encoding : {QStringConverter::Utf16LE, QStringConverter::Utf16BE}) {
        QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
        const QByteArray bytes = encoder.encode(xhtml);
        EXPECT_EQ(DecodeChapterBytes(bytes), xhtml);
        QStringEncoder bare(encoding);  // no byte-order mark: known by the "<" and its zero byte
        EXPECT_EQ(DecodeChapterBytes(bare.encode(xhtml)), xhtml);
    }
    EXPECT_EQ(DecodeChapterBytes(xhtml.toUtf8()), xhtml);
}

// Nested tables 50 deep used to keep the layout busy forever; past the bound the chapter is
// shown with its text and without the inner tables' markup.
TEST(EpubMarkup, DeepNestingIsSimplifiedAndKeepsItsText)
{
    QString html = "<body>";
    for (int i = 0; i < 50; ++i) html += "<table><tr><td>";
    html += "INNERMOST";
    for (int i = 0; i < 50; ++i) html += "</td></tr></table>";
    html += "<p>AFTER</p></body>";
    MarkupStats stats;
    const QString out = RewriteChapterMarkup(html, {}, &stats);
    EXPECT_TRUE(stats.bSimplified);
    EXPECT_EQ(out.count("<table"), kMaxTableNesting);
    QTextDocument doc;
    doc.setHtml(out);
    doc.setPageSize(QSizeF(400, 300));
    EXPECT_GE(doc.pageCount(), 1);
    EXPECT_TRUE(doc.toPlainText().contains("INNERMOST"));
    EXPECT_TRUE(doc.toPlainText().contains("AFTER"));

    // Unclosed style and script end at the next tag instead of swallowing the chapter.
    const QString open = RewriteChapterMarkup(
        "<body><style>p{color:red}<p>KEPT</p><script>var x = 1;<p>ALSO</p></body>", {});
    EXPECT_TRUE(open.contains("<p>KEPT</p>"));
    EXPECT_TRUE(open.contains("<p>ALSO</p>"));
    EXPECT_FALSE(open.contains("var x"));
}

// An entry whose bytes no longer match their CRC is refused rather than shown changed.
TEST(EpubMarkup, EntryWithWrongCrcIsRefused)
{
    epubtest::Books books;
    const QByteArray chapter = Chapter("<p>ORIGINAL-TEXT</p>");
    const QString path = books.Dir() + "/crc.epub";
    ASSERT_TRUE(lks::epub::testbook::WriteZip(path, SmallBookEntries({chapter}, kNav), true));
    {
        CEpubPackage intact;
        ASSERT_EQ(intact.Open(path), OpenResult::Ok);
        EXPECT_EQ(intact.Read("OEBPS/c1.xhtml"), chapter);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const qsizetype at = bytes.indexOf("ORIGINAL-TEXT");
    ASSERT_GT(at, 0);
    bytes[at] = 'X';
    file.seek(0);
    file.write(bytes);
    file.close();
    CEpubPackage changed;
    ASSERT_EQ(changed.Open(path), OpenResult::Ok);
    EXPECT_TRUE(changed.Read("OEBPS/c1.xhtml").isEmpty());
}

// A picture sized by percent used to get one line on one thread and a page on another, which
// moved every later page number; and a tall one could split across two pages.
TEST(EpubMarkup, PicturesLayOutTheSameOnEveryThreadAndFitOnOnePage)
{
    QString body;
    for (int i = 0; i < 12; ++i)
        body += QStringLiteral(
                    "<p>Paragraph %1 before the figures, long enough to wrap over two "
                    "lines of the page.</p>")
                    .arg(i);
    body +=
        "<div id=\"figA\"><p><img src=\"wide.png\" width=\"100%\"/></p></div>"
        "<div><img src=\"tall.png\" style=\"width:100%\"/></div>"
        "<p>Closing words.<br/></p>";
    auto entries = SmallBookEntries({Chapter(body)}, kNav);
    entries.append({"OEBPS/wide.png", lks::epub::testbook::PngImage(800, 400)});
    entries.append({"OEBPS/tall.png", lks::epub::testbook::PngImage(300, 2000)});
    epubtest::Books books;
    auto package = std::make_shared<CEpubPackage>();
    ASSERT_EQ(package->Open(books.Write("pictures.epub", entries)), OpenResult::Ok);
    LayoutSettings settings{"NanumGothic", 18, QSizeF(400, 300)};

    CChapterDocument gui(package, 0, settings);
    const QVector<int> starts = gui.PageStarts();
    QVector<int> onThreads[2];
    std::thread a([&] { onThreads[0] = LayoutChapter(package, 0, settings).arrPageStarts; });
    std::thread b([&] { onThreads[1] = LayoutChapter(package, 0, settings).arrPageStarts; });
    a.join();
    b.join();
    EXPECT_EQ(onThreads[0], starts);
    EXPECT_EQ(onThreads[1], starts);
    // A target on a picture's box lands on the picture's page.
    const ChapterInfo info = LayoutChapter(package, 0, settings);
    ASSERT_TRUE(info.mapAnchors.contains("figA"));
    const int figure = int(info.strText.indexOf(QChar::ObjectReplacementCharacter));
    EXPECT_EQ(info.mapAnchors.value("figA"), figure);

    // Every picture fits inside one page, and no page is left without text or picture.
    auto* layout = gui.documentLayout();
    for (QTextBlock block = gui.begin(); block.isValid(); block = block.next()) {
        const QRectF rect = layout->blockBoundingRect(block);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (!it.fragment().charFormat().isImageFormat())
                continue;
            const QTextLine line =
                block.layout()->lineForTextPosition(it.fragment().position() - block.position());
            const double top = rect.top() + line.y();
            const double bottom = top + line.height();
            EXPECT_EQ(int(top / 300), int((bottom - 1) / 300)) << "picture crosses a page end";
            EXPECT_LE(line.height(), 300);
        }
    }
    EXPECT_TRUE(gui.toRawText().mid(starts.last()).contains("Closing words"))
        << "no empty page after the trailing <br/>";
}

namespace {

// The first picture of a chapter, as the view would draw it.
QImage FirstPicture(CChapterDocument& doc)
{
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat())
                return doc
                    .resource(QTextDocument::ImageResource, QUrl(format.toImageFormat().name()))
                    .value<QImage>();
        }
    }
    return QImage();
}

bool HasInk(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128 && qAlpha(image.pixel(x, y)) > 128)
                return true;
    return false;
}

}  // namespace

// Pictures and drawings in the reading order are pages like any chapter.
TEST(EpubMarkup, PictureAndSvgSpineItemsAreShown)
{
    const QByteArray svg =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100"><rect x="10" y="10" width="180" height="80" fill="black"/></svg>)";
    auto entries = SmallBookEntries(
        {Chapter("<div>" + QString::fromUtf8(svg).remove(" xmlns=\"http://www.w3.org/2000/svg\"") +
                 "</div>"),
         Chapter("<p><img src=\"pic.svg\" alt=\"x\"/></p>")},
        kNav);
    entries.append({"OEBPS/pic.svg", svg});
    entries.append({"OEBPS/plate.png", lks::epub::testbook::PngImage(300, 200)});
    entries.append({"OEBPS/odd.bin", QByteArray("not for reading systems")});
    entries.append({"OEBPS/odd.xhtml", Chapter("<p>FALLBACK-PAGE</p>")});
    QString opf = QString::fromUtf8(entries[2].data);
    opf.replace("</manifest>",
                "<item id=\"plate\" href=\"plate.png\" media-type=\"image/png\"/>"
                "<item id=\"odd\" href=\"odd.bin\" media-type=\"application/x-odd\" "
                "fallback=\"oddx\"/><item id=\"oddx\" href=\"odd.xhtml\" "
                "media-type=\"application/xhtml+xml\"/><item id=\"svgimg\" href=\"pic.svg\" "
                "media-type=\"image/svg+xml\"/></manifest>");
    opf.replace("</spine>", "<itemref idref=\"plate\"/><itemref idref=\"odd\"/></spine>");
    entries[2].data = opf.toUtf8();
    epubtest::Books books;
    auto package = std::make_shared<CEpubPackage>();
    ASSERT_EQ(package->Open(books.Write("svg.epub", entries)), OpenResult::Ok);
    ASSERT_EQ(package->SpineCount(), 4);
    LayoutSettings settings{"NanumGothic", 18, QSizeF(400, 300)};

    for (int spine : {0, 1}) {  // inline drawing; drawing as <img>
        CChapterDocument doc(package, spine, settings);
        const QImage picture = FirstPicture(doc);
        ASSERT_FALSE(picture.isNull()) << spine;
        EXPECT_TRUE(HasInk(picture)) << spine;
    }
    CChapterDocument plate(package, 2, settings);
    const QImage png = FirstPicture(plate);
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.size(), QSize(300, 200));
    CChapterDocument fallback(package, 3, settings);
    EXPECT_TRUE(fallback.toRawText().contains("FALLBACK-PAGE"));
}

TEST(EpubMarkup, BookStylesForCapitalsAndBlockBoxesAreKept)
{
    const QString head =
        "<style>.sc{font-variant:small-caps} .up{text-transform:uppercase}"
        " .box{border:1px solid #000000; background:#eeeeee; padding:4px}</style>";
    auto entries =
        SmallBookEntries({Chapter("<p class=\"sc\">SMALLCAPS text</p><p class=\"up\">upper text</p>"
                                  "<div class=\"box\"><p>BOXED</p></div>",
                                  head)},
                         kNav);
    epubtest::Books books;
    auto package = std::make_shared<CEpubPackage>();
    ASSERT_EQ(package->Open(books.Write("styles.epub", entries)), OpenResult::Ok);
    CChapterDocument doc(package, 0, LayoutSettings{"NanumGothic", 18, QSizeF(400, 300)});
    QTextBlock block = doc.begin();
    while (block.isValid() && !block.text().startsWith("SMALLCAPS")) block = block.next();
    ASSERT_TRUE(block.isValid());
    EXPECT_EQ(block.begin().fragment().charFormat().fontCapitalization(), QFont::SmallCaps);
    block = block.next();
    EXPECT_EQ(block.begin().fragment().charFormat().fontCapitalization(), QFont::AllUppercase);
    block = block.next();
    ASSERT_EQ(block.text(), "BOXED");
    EXPECT_EQ(block.blockFormat().background().color(), QColor("#eeeeee"));
    // The border is drawn: dark pixels left of the boxed text's first letter.
    QImage page(400, 300, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    doc.drawContents(&painter, QRectF(0, 0, 400, 300));
    painter.end();
    const QRectF rect = doc.documentLayout()->blockBoundingRect(block);
    int dark = 0;
    for (int y = int(rect.top()) - 6; y < int(rect.bottom()) + 6; ++y)
        for (int x = 0; x < 3; ++x)
            dark += page.rect().contains(x, y) && qGray(page.pixel(x, y)) < 80;
    EXPECT_GT(dark, 5) << "left border line";
}

// Both obfuscation schemes undo themselves (XOR) over their own length with their own key: a
// font of zeros shows the key, repeated.
TEST(EpubMarkup, FontObfuscationSchemesTable)
{
    const QString idpf = "http://www.idpf.org/2008/embedding";
    const QString adobe = "http://ns.adobe.com/pdf/enc#RC";
    const struct {
        const char* name;
        QString algorithm, identifier;
        QByteArray key;  // empty: the font is left as it is
        int length;
    } cases[] = {
        {"identifier hashed without its white space", idpf, " urn:uuid:1234\t5678\n",
         QCryptographicHash::hash("urn:uuid:12345678", QCryptographicHash::Sha1), 1040},
        {"the UUID's 16 bytes", adobe, "urn:uuid:0011a2b3-4455-6677-8899-AABBCCDDEEFF",
         QByteArray::fromHex("0011a2b3445566778899aabbccddeeff"), 1024},
        {"an identifier that is no UUID", adobe, "isbn:9780000000000", {}, 0},
        {"another algorithm", "http://www.w3.org/2001/04/xmlenc#aes128-cbc", "x", {}, 0},
    };
    const QByteArray zeros(1500, '\0');
    for (const auto& c : cases) {
        QByteArray expected = zeros;
        for (int i = 0; i < c.length; ++i) expected[i] = c.key[i % c.key.size()];
        EXPECT_EQ(Deobfuscate(zeros, c.algorithm, c.identifier), expected) << c.name;
        EXPECT_EQ(Deobfuscate(zeros.left(10), c.algorithm, c.identifier), expected.left(10))
            << c.name << ": a font shorter than the scheme";
    }
}

// A font the book embeds, obfuscated as EPUB allows, is used for its family; the body keeps the
// reader's font.
TEST(EpubMarkup, EmbeddedObfuscatedFontsAreUsedForTheirFamilies)
{
    QFile fontFile("/usr/share/fonts/truetype/nanum/NanumGothicCoding.ttf");
    if (!fontFile.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "fonts-nanum is not installed";
    const QByteArray font = fontFile.readAll();
    const QString identifier = "urn:uuid:1234 5678";
    const QString idpf = "http://www.idpf.org/2008/embedding";
    const QByteArray hidden = Deobfuscate(font, idpf, identifier);  // XOR: the same both ways
    ASSERT_NE(hidden.left(1040), font.left(1040));
    ASSERT_EQ(Deobfuscate(hidden, idpf, identifier), font);

    const QString head = "<link rel=\"stylesheet\" href=\"s/book.css\"/>";
    auto entries =
        SmallBookEntries({Chapter("<p>BODY-TEXT</p><p class=\"code\">CODE-TEXT</p>", head)}, kNav);
    QString opf = QString::fromUtf8(entries[2].data);
    opf.replace("<package ", "<package unique-identifier=\"bid\" ");
    opf.replace(" unique-identifier=\"id\"", "");
    opf.replace("<dc:identifier id=\"id\">small</dc:identifier>",
                "<dc:identifier id=\"other\">isbn</dc:identifier><dc:identifier id=\"bid\">" +
                    identifier + "</dc:identifier>");
    opf.replace("</manifest>",
                "<item id=\"css\" href=\"s/book.css\" media-type=\"text/css\"/></manifest>");
    entries[2].data = opf.toUtf8();
    entries.append(
        {"OEBPS/s/book.css",
         QByteArray("@font-face { font-family: \"Book Code\"; src: url(../f/code.ttf) }\n"
                    "body { font-family: 'Book Code' } p.code { font-family: \"Book "
                    "Code\", monospace }")});
    entries.append({"OEBPS/f/code.ttf", hidden});
    entries.append(
        {"META-INF/encryption.xml",
         QByteArray("<encryption xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\" "
                    "xmlns:enc=\"http://www.w3.org/2001/04/xmlenc#\"><enc:EncryptedData>"
                    "<enc:EncryptionMethod Algorithm=\"http://www.idpf.org/2008/embedding\"/>"
                    "<enc:CipherData><enc:CipherReference URI=\"OEBPS/f/code.ttf\"/>"
                    "</enc:CipherData></enc:EncryptedData></encryption>")});
    epubtest::Books books;
    auto package = std::make_shared<CEpubPackage>();
    ASSERT_EQ(package->Open(books.Write("fonts.epub", entries)), OpenResult::Ok);
    ASSERT_EQ(package->FontFamilies().value("book code"), "NanumGothicCoding");

    CChapterDocument doc(package, 0, LayoutSettings{"NanumGothic", 18, QSizeF(400, 300)});
    QTextBlock block = doc.begin();
    while (block.isValid() && block.text() != "BODY-TEXT") block = block.next();
    ASSERT_TRUE(block.isValid());
    EXPECT_EQ(block.begin().fragment().charFormat().font().family(), "NanumGothic");
    block = block.next();
    ASSERT_EQ(block.text(), "CODE-TEXT");
    EXPECT_EQ(block.begin().fragment().charFormat().font().family(), "NanumGothicCoding");
}

TEST(EpubMarkup, PageBreakBeforeTheFirstElementLeavesNoEmptyPage)
{
    auto entries = SmallBookEntries(
        {Chapter("<div style=\"page-break-before: always\"><h1 style=\"page-break-before:always\">"
                 "TITLE</h1></div><p>Text</p><p style=\"page-break-before:always\">NEXT</p>")},
        kNav);
    epubtest::Books books;
    auto package = std::make_shared<CEpubPackage>();
    ASSERT_EQ(package->Open(books.Write("breaks.epub", entries)), OpenResult::Ok);
    const ChapterInfo info =
        LayoutChapter(package, 0, LayoutSettings{"NanumGothic", 18, QSizeF(400, 300)});
    ASSERT_EQ(info.nPages, 2);  // the break before NEXT still counts
    EXPECT_EQ(info.strText.mid(info.arrPageStarts[0]).trimmed().left(5), "TITLE");
    EXPECT_EQ(info.strText.mid(info.arrPageStarts[1], 4), "NEXT");
}

// Verse ending in a <br/> straight in the body used to add a page with nothing on it.
TEST(EpubMarkup, TrailingLineBreaksOpenNoPage)
{
    QString body;
    for (int i = 0; i < 14; ++i)
        body += QStringLiteral("<span>Line %1 of the verse</span><br/>").arg(i);
    epubtest::Books books;
    auto package = std::make_shared<CEpubPackage>();
    ASSERT_EQ(package->Open(books.Write("verse.epub", SmallBookEntries({Chapter(body)}, kNav))),
              OpenResult::Ok);
    // Thirteen lines fill the page exactly; the break after the last line would open a second.
    for (int height : {200, 260, 300, 330}) {
        const ChapterInfo info =
            LayoutChapter(package, 0, LayoutSettings{"NanumGothic", 18, QSizeF(400, height)});
        const QString last = info.strText.mid(info.arrPageStarts.last());
        EXPECT_TRUE(last.contains("Line")) << height << ": " << last.toStdString();
    }
}

// Blank lines filling the first pages, then text: every page used to start at the text except
// the one holding it, which started at its first blank line, before the page ahead of it.
TEST(EpubMarkup, PagesOfBlankLinesStartInOrder)
{
    epubtest::Books books;
    for (int blank : {20, 40}) {
        auto package = std::make_shared<CEpubPackage>();
        const QString body = "<pre>" + QString(blank, QLatin1Char('\n')) + "END</pre>";
        const QString name = QStringLiteral("blank%1.epub").arg(blank);
        ASSERT_EQ(package->Open(books.Write(name, SmallBookEntries({Chapter(body)}, kNav))),
                  OpenResult::Ok);
        const ChapterInfo info =
            LayoutChapter(package, 0, LayoutSettings{"NanumGothic", 18, QSizeF(400, 300)});
        ASSERT_GE(info.nPages, 2) << blank;
        EXPECT_TRUE(std::is_sorted(info.arrPageStarts.begin(), info.arrPageStarts.end()))
            << blank << ": "
            << ::testing::PrintToString(
                   std::vector<int>(info.arrPageStarts.begin(), info.arrPageStarts.end()));
        EXPECT_TRUE(info.strText.mid(info.arrPageStarts.last()).contains("END")) << blank;
        EXPECT_EQ(PageForOffset(info.arrPageStarts, OffsetOf(info, "END")), info.nPages - 1);
    }
}

namespace {

LayoutSettings SmallPage()
{
    return LayoutSettings{"NanumGothic", 18, QSizeF(400, 300)};
}

std::shared_ptr<CEpubPackage> OpenBook(epubtest::Books& books, const QString& name,
                                       const QVector<lks::epub::testbook::Entry>& entries)
{
    auto package = std::make_shared<CEpubPackage>();
    if (package->Open(books.Write(name, entries)) != OpenResult::Ok)
        return nullptr;
    return package;
}

// What a chapter shows as text, white space squeezed (anchor marks must never be part of it);
// with keepLines, each line squeezed on its own and the line breaks kept.
QString Shown(const QString& html, const HiddenRules& rules = {}, bool keepLines = false)
{
    QTextDocument doc;
    doc.setHtml(RewriteChapterMarkup(html, rules));
    QString text = doc.toPlainText();
    text.remove(QChar(kAnchorMark));
    for (QChar& c : text) {
        if (c.unicode() >= kAnchorIndexBase && c.unicode() < kAnchorIndexBase + 0x1000)
            c = '#';  // an index left behind shows as a stray character
    }
    if (!keepLines)
        return text.simplified();
    QStringList lines = text.split('\n');
    for (QString& line : lines) line = line.simplified();
    return lines.join('\n');
}

}  // namespace

// A chapter with thousands of ids was parsed in seconds while each id stood in the markup
// twice (the element's own and an added empty span). Each id now stands once, as a mark the
// chapter resolves, and every one still lands at its element's first text.
TEST(EpubMarkup, ThousandsOfIdsStandOnceAndAllLand)
{
    QString body;
    const int n = 3000;
    for (int i = 0; i < n; ++i) {
        if (i % 3 == 0)
            body += QStringLiteral("<section id=\"s%1\"><h2>HEAD-%1</h2><p>x</p></section>").arg(i);
        else
            body += QStringLiteral("<p id=\"n%1\">  NOTE-%1 text</p>").arg(i);
    }
    body += "<p class=\"styled\" id=\"keep\">STYLED-ID</p>";
    const QString head = "<style>#keep{font-weight:bold}</style>";
    epubtest::Books books;
    auto package = OpenBook(books, "ids.epub", SmallBookEntries({Chapter(body, head)}, kNav));
    ASSERT_TRUE(package);

    QStringList ids;
    const QString html =
        PrepareChapterHtml(Chapter(body, head), "OEBPS/c1.xhtml", *package, SmallPage(), &ids);
    EXPECT_EQ(ids.size(), n + 1);
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), n + 1) << "each id once";
    EXPECT_EQ(html.count(QChar(kAnchorMark)), n + 1);
    EXPECT_FALSE(html.contains("id=\"n1\"")) << "no id attribute beside the mark";
    EXPECT_FALSE(html.contains("<span id"));
    EXPECT_TRUE(html.contains("id=\"keep\"")) << "an id the style sheet selects stays";

    const ChapterInfo info = LayoutChapter(package, 0, SmallPage());
    EXPECT_FALSE(info.strText.contains(QChar(kAnchorMark)));
    ASSERT_EQ(info.mapAnchors.size(), n + 1);
    for (int i = 0; i < n; i += 7) {
        const QString id = (i % 3 == 0 ? "s" : "n") + QString::number(i);
        const QString text = (i % 3 == 0 ? "HEAD-" : "NOTE-") + QString::number(i);
        const int at = int(
            info.strText.indexOf(text + (i % 3 == 0 ? QString(QChar::ParagraphSeparator) : " ")));
        ASSERT_GE(at, 0) << text.toStdString();
        EXPECT_EQ(info.mapAnchors.value(id), at) << id.toStdString();
    }
    EXPECT_EQ(info.mapAnchors.value("keep"), int(info.strText.indexOf("STYLED-ID")));
    // Nothing of the marks is left in the text around them.
    EXPECT_TRUE(info.strText.contains("NOTE-1 text")) << "no stray space or character";
}

// Where an id lands, and that book text is never taken for a mark.
TEST(EpubMarkup, AnchorPlacesTable)
{
    const struct {
        const char* name;
        const char* body;
        const char* id;
        const char* landsBefore;  // the text (or "\uFFFC" for a picture) the anchor is at
    } cases[] = {
        {"element with its own text", "<p>A</p><p id=\"a\">TARGET</p>", "a", "TARGET"},
        {"empty element: the next text", "<p>A</p><div id=\"a\"></div><p>TARGET</p>", "a",
         "TARGET"},
        {"leading white space skipped", "<p>A</p><p id=\"a\">\n   TARGET</p>", "a", "TARGET"},
        {"picture alone", "<p>A</p><div id=\"a\"><img src=\"p.png\"/></div><p>B</p>", "a",
         "\xEF\xBF\xBC"},
        {"picture keeps its own id", "<p>A</p><p><img id=\"a\" src=\"p.png\"/>B</p>", "a",
         "\xEF\xBF\xBC"},
        {"nested ids: both at the picture",
         "<p>A</p><div id=\"o\"><div id=\"a\"><img src=\"p.png\"/></div></div><p>B</p>", "a",
         "\xEF\xBF\xBC"},
        {"nested ids: the outer one at the picture too",
         "<p>A</p><div id=\"o\"><div id=\"a\"><img src=\"p.png\"/></div></div><p>B</p>", "o",
         "\xEF\xBF\xBC"},
        {"inline span", "<p>A before <span id=\"a\">TARGET</span></p>", "a", "TARGET"},
        {"xml:id", "<p>A</p><p xml:id=\"a\">TARGET</p>", "a", "TARGET"},
        {"a mark character in the book's text", "<p>A\xEF\xBF\xB9</p><p id=\"a\">TARGET</p>", "a",
         "TARGET"},
    };
    epubtest::Books books;
    for (const auto& c : cases) {
        auto entries = SmallBookEntries({Chapter(QString::fromUtf8(c.body))}, kNav);
        entries.append({"OEBPS/p.png", lks::epub::testbook::PngImage(40, 30)});
        auto package = OpenBook(books, "place.epub", entries);
        ASSERT_TRUE(package) << c.name;
        const ChapterInfo info = LayoutChapter(package, 0, SmallPage());
        ASSERT_TRUE(info.mapAnchors.contains(c.id)) << c.name;
        EXPECT_EQ(info.mapAnchors.value(c.id),
                  int(info.strText.indexOf(QString::fromUtf8(c.landsBefore))))
            << c.name;
        EXPECT_FALSE(info.strText.contains(QChar(kAnchorMark))) << c.name;
    }
}

// Each rule of the markup pass, with the case that breaks it: a rule that hid too much (body)
// or too little would blank chapters or show notes meant to stay hidden.
TEST(EpubMarkup, HiddenContentRulesTable)
{
    const struct {
        const char* name;
        const char* css;
        const char* body;
        const char* shown;
    } cases[] = {
        {"tag", "aside{display:none}", "<p>A</p><aside>H</aside>", "A"},
        {"class", ".x{display : none}", "<p>A</p><p class=\"y x\">H</p>", "A"},
        {"tag.class only on that tag", "p.x{display:none}",
         "<p class=\"x\">H</p><div class=\"x\">A</div>", "A"},
        {"id", "#g{display:none}", "<p>A</p><p id=\"g\">H</p>", "A"},
        {"selector list", "h1, .x {display:none}", "<h1>H</h1><p class=\"x\">H</p><p>A</p>", "A"},
        {"body and html are never hidden", "body{display:none} html{display:none}", "<p>A</p>",
         "A"},
        {"descendant selector is beyond the matcher", "div p{display:none}", "<div><p>A</p></div>",
         "A"},
        {"other declarations hide nothing", ".x{display:block;visibility:visible}",
         "<p class=\"x\">A</p>", "A"},
        {"a commented-out rule hides nothing", "/* .x{display:none} */", "<p class=\"x\">A</p>",
         "A"},
        {"hidden attribute", "", "<p hidden>H</p><p>A</p>", "A"},
        {"inline style", "", "<p style=\"color:red;display:none\">H</p><p>A</p>", "A"},
        {"hidden element's children go too", ".x{display:none}",
         "<div class=\"x\"><p>H<b>H</b></p><img src=\"q.png\"/></div><p>A</p>", "A"},
        {"text after a hidden element stays", ".x{display:none}",
         "<p>A<span class=\"x\">H</span>B</p>", "AB"},
        {"a hidden table leaves no blank line", ".x{display:none}",
         "<p>A</p><table class=\"x\"><tr><td>H</td></tr><tr><td>H</td></tr></table><p>B</p>",
         "A\nB"},
        {"a table in a hidden element leaves no blank line", "",
         "<p>A</p><div style=\"display:none\"><table><tr><td>H</td></tr></table></div><p>B</p>",
         "A\nB"},
    };
    for (const auto& c : cases) {
        HiddenRules rules;
        CollectHiddenRules(QString::fromUtf8(c.css), &rules);
        // Line breaks count: a hidden element must not leave an empty line behind.
        EXPECT_EQ(
            Shown(QStringLiteral("<body>") + QString::fromUtf8(c.body) + "</body>", rules, true)
                .remove(' '),
            QString::fromUtf8(c.shown))
            << c.name;
    }
}

// Markup the book gets wrong opens in bounded time and keeps its text: a stray "<" is text,
// elements left open end where the next tag starts. The sizes are ones that took minutes
// while a scan for the missing end tag ran once per element.
TEST(EpubMarkup, MalformedMarkupTable)
{
    const struct {
        const char* name;
        QString body;
        QStringList kept;
        QStringList gone;
    } cases[] = {
        {"stray less-than signs",
         "<p>a < b and x<3, <> and 1 <2</p><p>NEXT</p>",
         {"a < b and x<3, <> and 1 <2", "NEXT"},
         {}},
        {"unclosed style elements",
         Repeat("<style>p{color:red}<p>S%1</p>", 20000),
         {"S0", "S19999"},
         {"color:red"}},
        {"unclosed script elements",
         Repeat("<script>var v%1;<p>J%1</p>", 5000),
         {"J0", "J4999"},
         {"var v"}},
        {"unclosed drawings", Repeat("<svg><p>G%1</p>", 5000), {"G0", "G4999"}, {}},
        {"unclosed objects",
         Repeat("<object data=\"x.svg\"><p>O%1</p>", 5000),
         {"O0", "O4999"},
         {}},
        {"a tag never closed", "<p>BEFORE</p><p class=\"x\" title=\"open", {"BEFORE"}, {}},
        {"a tag named in a style sheet's comment",
         "<style>/* a <dt> element cannot hold a pre */ p{color:red} b{content:\"<\"}</style>"
         "<p>TEXT</p>",
         {"TEXT"},
         {"element", "color"}},
    };
    epubtest::Books books;
    for (const auto& c : cases) {
        auto package = OpenBook(books, "bad.epub", SmallBookEntries({Chapter(c.body)}, kNav));
        ASSERT_TRUE(package) << c.name;
        const ChapterInfo info = LayoutChapter(package, 0, SmallPage());
        QString text = info.strText;
        text.replace(QChar::ParagraphSeparator, ' ');
        for (const QString& k : c.kept)
            EXPECT_TRUE(text.contains(k)) << c.name << ": " << k.toStdString();
        for (const QString& g : c.gone)
            EXPECT_FALSE(text.contains(g)) << c.name << ": " << g.toStdString();
    }
    // Thousands of style elements reach the document as one.
    const QString out = RewriteChapterMarkup(
        "<head><style>a{}</style></head><body>" + Repeat("<style>p{}<p>%1</p>", 500) + "</body>",
        {});
    EXPECT_EQ(out.count("<style>"), 1);
    EXPECT_LT(out.indexOf("<style>"), out.indexOf("<body>"));
}

// A vertical book is laid out horizontally; the right-to-left direction it sets for vertical
// lines would put each line's end first, so it goes with the vertical writing.
TEST(EpubMarkup, RightToLeftThatOnlyServesVerticalWritingIsDropped)
{
    // Prose that speaks of writing modes is neither a reason nor a place for the change.
    const char* kProse = "<p>Set writing-mode: vertical-rl; then direction: rtl follows.</p>";
    const struct {
        const char* name;
        const char* css;
        const char* prose;
        const char* style;  // the paragraph's own style attribute
        bool rightToLeft;
        const char* linkedCss = "";  // a style sheet the chapter links to
    } cases[] = {
        {"vertical book", "html{-epub-writing-mode:vertical-rl;direction:rtl}", "", "", false},
        {"vertical in the standard property", "body{writing-mode: vertical-rl} p{direction: rtl}",
         "", "", false},
        {"vertical in a style attribute", "p{direction:rtl}", "", "writing-mode:vertical-rl",
         false},
        {"horizontal right-to-left book keeps it", "p{direction:rtl}", "", "", true},
        {"horizontal book whose prose names the properties", "p{direction:rtl}", kProse, "", true},
        {"vertical book whose prose names the properties", "body{writing-mode:vertical-rl}",
         kProse, "", false},
        {"vertical in a linked style sheet", "", "", "", false,
         "html{writing-mode:vertical-rl} p{direction:rtl}"},
        {"vertical only in a linked sheet's comment", "p{direction:rtl}", "", "", true,
         "/* html{writing-mode:vertical-rl} */ p{color:black}"},
        {"vertical only in a style element's comment",
         "/* body{writing-mode:vertical-rl} */ p{direction:rtl}", "", "", true},
        {"vertical only in commented-out markup", "p{direction:rtl}",
         "<!-- <div style=\"writing-mode:vertical-rl\"><style>p{writing-mode:tb-rl}</style> -->",
         "", true},
    };
    epubtest::Books books;
    for (const auto& c : cases) {
        const QString head = QStringLiteral("<style>") + c.css + "</style>";
        const QString body = QStringLiteral("<p dir=\"rtl\" style=\"") + c.style +
                             "\">中文，句子。</p><p>第二段。</p>" + c.prose;
        auto entries = SmallBookEntries({Chapter(body, head)}, kNav);
        if (*c.linkedCss) {
            entries.last().data =
                Chapter(body, head + "<link rel=\"stylesheet\" href=\"book.css\"/>");
            entries.append({"OEBPS/book.css", QByteArray(c.linkedCss)});
        }
        auto package = OpenBook(books, "rtl.epub", entries);
        ASSERT_TRUE(package) << c.name;
        CChapterDocument doc(package, 0, SmallPage());
        QTextBlock block = doc.begin();
        while (block.isValid() && !block.text().contains(u"中文")) block = block.next();
        ASSERT_TRUE(block.isValid()) << c.name;
        EXPECT_EQ(block.textDirection() == Qt::RightToLeft, c.rightToLeft) << c.name;
        if (QString::fromUtf8(c.prose) == kProse) {
            EXPECT_TRUE(doc.toRawText().contains("then direction: rtl follows")) << c.name;
        }
    }
}

// Drawings that show a linked picture: the picture is read from the book (a separate drawing
// cannot reach it by itself), a clip path never turns into a black box, and the drawing's text
// can be found.
TEST(EpubMarkup, DrawingsWithLinkedPicturesTable)
{
    const QByteArray svgPage =
        R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="300" height="200" viewBox="0 0 300 200">
<defs><clipPath id="c"><rect x="0" y="0" width="300" height="200"/></clipPath></defs>
<g clip-path="url(#c)"><image width="300" height="200" xlink:href="../Images/page.png"/></g>
<text x="10" y="190">SVG-CAPTION</text></svg>)svg";
    // The same drawing with a red shape over its picture's top right corner.
    QString shapes = QString::fromUtf8(svgPage).mid(svgPage.indexOf("<svg"));
    shapes.replace("<text", "<rect x=\"240\" y=\"0\" width=\"60\" height=\"40\" "
                            "fill=\"#ff0000\"/><text");
    const struct {
        const char* name;
        QString chapter;  // empty: the drawing itself is the spine item
        bool bRedCorner;
    } cases[] = {
        {"drawing as a spine item", QString(), false},
        {"drawing as a picture", "<p><img src=\"../Images/page.svg\"/></p>", false},
        {"drawing as an object",
         "<p><object data=\"../Images/page.svg\" type=\"image/svg+xml\">"
         "FALLBACK</object></p>",
         false},
        {"drawing as a self-closed object",
         "<p><object data=\"../Images/page.svg\" type=\"image/svg+xml\"/></p>",
         false},
        {"inline drawing", QString::fromUtf8(svgPage).mid(svgPage.indexOf("<svg")), false},
        {"inline drawing of shapes over its picture", shapes, true},
    };
    epubtest::Books books;
    for (const auto& c : cases) {
        auto entries =
            SmallBookEntries({Chapter(c.chapter.isEmpty() ? "<p>x</p>" : c.chapter)}, kNav);
        // The chapter sits in a folder of its own so that "../Images" is inside the book.
        entries[4].strName = "OEBPS/Text/c1.xhtml";
        QString opf = QString::fromUtf8(entries[2].data);
        opf.replace("href=\"c1.xhtml\" media-type=\"application/xhtml+xml\"",
                    c.chapter.isEmpty()
                        ? "href=\"Images/page.svg\" media-type=\"image/svg+xml\""
                        : "href=\"Text/c1.xhtml\" media-type=\"application/xhtml+xml\"");
        entries[2].data = opf.toUtf8();
        entries.append({"OEBPS/Images/page.svg", svgPage});
        entries.append({"OEBPS/Images/page.png", lks::epub::testbook::PngImage(300, 200)});
        auto package = OpenBook(books, "svg.epub", entries);
        ASSERT_TRUE(package) << c.name;
        CChapterDocument doc(package, 0, SmallPage());
        const QImage picture = FirstPicture(doc);
        ASSERT_FALSE(picture.isNull()) << c.name;
        // The linked picture's sky and grass are there, and no black box covers them.
        const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
        const QColor sky = rgb.pixelColor(rgb.width() / 4, rgb.height() / 4);
        const QColor grass = rgb.pixelColor(rgb.width() / 4, rgb.height() * 5 / 6);
        EXPECT_GT(sky.blue(), 180) << c.name;
        EXPECT_GT(grass.green(), 120) << c.name;
        const QColor corner = rgb.pixelColor(rgb.width() * 29 / 30, rgb.height() / 20);
        EXPECT_EQ(corner.red() > 200 && corner.green() < 60 && corner.blue() < 60, c.bRedCorner)
            << c.name;
        // The drawing's text is searchable however the chapter reaches it, and stands once.
        EXPECT_EQ(doc.toRawText().count("SVG-CAPTION"), 1) << c.name;
        EXPECT_FALSE(doc.toRawText().contains("FALLBACK")) << c.name;
    }
}

// An object that shows a picture draws it at the size the object gives, however it is written.
TEST(EpubMarkup, ObjectsShowTheirPictureAtTheirGivenSize)
{
    const char* forms[] = {
        "<p><object data=\"pic.png\" type=\"image/png\" width=\"150\" height=\"100\"/></p>",
        "<p><object data=\"pic.png\" type=\"image/png\" width=\"150\" height=\"100\">"
        "FALLBACK</object></p>",
        "<p><object data=\"pic.png\" style=\"width:150px;height:100px\"></object></p>",
    };
    epubtest::Books books;
    for (const char* form : forms) {
        auto entries = SmallBookEntries({Chapter(form)}, kNav);
        entries.append({"OEBPS/pic.png", lks::epub::testbook::PngImage(60, 40)});
        auto package = OpenBook(books, "object.epub", entries);
        ASSERT_TRUE(package) << form;
        CChapterDocument doc(package, 0, SmallPage());
        QTextImageFormat picture;
        for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isImageFormat())
                    picture = it.fragment().charFormat().toImageFormat();
        ASSERT_TRUE(picture.isValid()) << form;
        EXPECT_EQ(qRound(picture.width()), 150) << form;
        EXPECT_EQ(qRound(picture.height()), 100) << form;
        EXPECT_FALSE(doc.toRawText().contains("FALLBACK")) << form;
    }
}

// A drawing with a viewBox and no width or height takes the width of its box (its style's, else
// the page's) in the viewBox's proportions, and is drawn at that size: its viewBox's numbers as
// pixels were a picture too large to make (nothing shown) or a dot.
TEST(EpubMarkup, DrawingsSizedByTheirViewBoxTable)
{
    const auto drawing = [](const char* attributes, const char* box) {
        const QStringList size = QString::fromUtf8(box).split(' ').mid(2);
        return QStringLiteral(
                   "<svg xmlns=\"http://www.w3.org/2000/svg\" %1 viewBox=\"%2\">"
                   "<rect width=\"%3\" height=\"%4\" fill=\"#0000ff\"/></svg>")
            .arg(QString::fromUtf8(attributes), QString::fromUtf8(box), size.value(0),
                 size.value(1));
    };
    const struct {
        const char* name;
        QString chapter;
        QSize shown;
    } cases[] = {
        {"a large box by <img>", "<p><img src=\"large.svg\"/></p>", QSize(400, 200)},
        {"a small box by <img>", "<p><img src=\"small.svg\"/></p>", QSize(400, 200)},
        {"a small box by <img> with its own width", "<p><img src=\"small.svg\" width=\"100\"/></p>",
         QSize(100, 50)},
        {"inline, its style's width", drawing("style=\"width:70%\"", "0 0 20000 10000"),
         QSize(280, 140)},
        {"inline, no style", drawing("", "0 0 4 2"), QSize(400, 200)},
        {"inline around one linked picture, its style's width",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
         "style=\"width:70%\" viewBox=\"0 0 4 2\"><image width=\"4\" height=\"2\" "
         "xlink:href=\"small.svg\"/></svg>",
         QSize(280, 140)},
        {"inline with a size of its own keeps it",
         drawing("width=\"120\" height=\"30\" style=\"width:70%\"", "0 0 4 2"), QSize(120, 30)},
    };
    epubtest::Books books;
    for (const auto& c : cases) {
        auto entries = SmallBookEntries({Chapter(c.chapter)}, kNav);
        entries.append({"OEBPS/large.svg", drawing("", "0 0 20000 10000").toUtf8()});
        entries.append({"OEBPS/small.svg", drawing("", "0 0 4 2").toUtf8()});
        auto package = OpenBook(books, "box.epub", entries);
        ASSERT_TRUE(package) << c.name;
        CChapterDocument doc(package, 0, SmallPage());
        QTextImageFormat format;
        bool found = false;
        for (QTextBlock block = doc.begin(); block.isValid() && !found; block = block.next())
            for (auto it = block.begin(); !it.atEnd() && !found; ++it)
                if ((found = it.fragment().charFormat().isImageFormat()))
                    format = it.fragment().charFormat().toImageFormat();
        ASSERT_TRUE(found) << c.name;
        EXPECT_EQ(QSize(qRound(format.width()), qRound(format.height())), c.shown) << c.name;
        // Drawn at the size shown, not made at another and stretched.
        const QImage picture = FirstPicture(doc);
        EXPECT_EQ(picture.size(), c.shown) << c.name;
        EXPECT_EQ(picture.isNull() ? QColor()
                                   : picture.pixelColor(picture.width() / 2, picture.height() / 2),
                  QColor(Qt::blue))
            << c.name;
    }
}

// A picture between two blocks stands on a line of its own, as every reading system shows it;
// one inside a paragraph stays in its line.
TEST(EpubMarkup, PicturesBetweenBlocksStandOnTheirOwnLine)
{
    const struct {
        const char* chapter;
        const char* lineWithPicture;  // the text of the picture's block, pictures left out
    } cases[] = {
        {"<p>one</p><img src=\"pic.png\"/><p>two</p>", ""},
        {"<div><p>one</p>\n  <img src=\"pic.png\"/>\n</div><p>two</p>", ""},
        {"<h2>one</h2><img src=\"pic.png\"/> <img src=\"pic.png\"/>", ""},
        {"<p>one <img src=\"pic.png\"/> two</p>", "one  two"},
    };
    epubtest::Books books;
    for (const auto& c : cases) {
        auto entries = SmallBookEntries({Chapter(c.chapter)}, kNav);
        entries.append({"OEBPS/pic.png", lks::epub::testbook::PngImage(60, 40)});
        auto package = OpenBook(books, "inline.epub", entries);
        ASSERT_TRUE(package) << c.chapter;
        CChapterDocument doc(package, 0, SmallPage());
        QString line;
        bool found = false;
        for (QTextBlock block = doc.begin(); block.isValid() && !found; block = block.next()) {
            found = block.text().contains(QChar::ObjectReplacementCharacter);
            if (found)
                line = block.text().remove(QChar::ObjectReplacementCharacter).trimmed();
        }
        ASSERT_TRUE(found) << c.chapter;
        EXPECT_EQ(line, QString::fromUtf8(c.lineWithPicture)) << c.chapter;
    }
}

// The built-in fonts cost a long registration: only text the book's font lacks, outside what
// the system's fonts draw, brings them in, with the first chapter that holds it.
TEST(EpubMarkup, BuiltInFontsComeWithTheFirstChapterThatNeedsThem)
{
    QFont font("NanumGothic");
    font.setPixelSize(18);
    const struct {
        const char* text;
        bool bNeeds;
    } cases[] = {
        {"", false},
        {"바람의 정원 \xE2\x80\x94 \xE2\x80\x9CWind\xE2\x80\x9D caf\xC3\xA9, "
         "na\xC3\xAFve\xE2\x80\xA6 1\xE2\x80\x93"
         "2",
         false},
        {"\xCE\xB1\xCE\xB2 \xD0\xB4\xD0\xB0 \xC5\x81\xC3\xB3"
         "d\xC5\xBA",
         false},                                         // Greek, Cyrillic, Polish
        {"\xEE\x80\x80\xE2\x80\x8B", false},             // private use, zero-width space
        {"\xEF\xBF\xBC", false},                         // where a picture stands in the document
        {"नमस्ते", true},                                  // Devanagari
        {"한글 \xF0\x9F\x98\x80", true},                 // an emoji among Korean
        {"\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1", true},  // Thai
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextNeedsBuiltinFonts(QString::fromUtf8(c.text), font), c.bNeeds) << c.text;

    epubtest::Books books;
    const QString path = books.Write(
        "scripts.epub", SmallBookEntries({Chapter("<p>바람의 정원, the garden of wind.</p>"),
                                          Chapter("<p>नमस्ते दुनिया</p>")},
                                         kNav));
    auto package = std::make_shared<CEpubPackage>();
    ASSERT_EQ(package->Open(path), OpenResult::Ok);
    const bool before = BuiltinFallbackFontsRegistered();
    {
        CChapterDocument korean(package, 0, SmallPage());
        EXPECT_GT(korean.PageCount(), 0);
    }
    EXPECT_EQ(BuiltinFallbackFontsRegistered(), before);
    CChapterDocument other(package, 1, SmallPage());
    EXPECT_TRUE(BuiltinFallbackFontsRegistered());
    ASSERT_GT(other.PageCount(), 0);
    // The chapter's text in the chapter's own font now shapes to real glyphs.
    const QTextBlock block = other.findBlock(int(other.toRawText().indexOf(u'न')));
    ASSERT_TRUE(block.isValid());
    QTextLayout text(block.text(), block.charFormat().font());
    text.beginLayout();
    text.createLine();
    text.endLayout();
    int glyphs = 0;
    for (const QGlyphRun& run : text.glyphRuns())
        for (quint32 glyph : run.glyphIndexes()) {
            EXPECT_NE(glyph, 0u) << "a box";
            ++glyphs;
        }
    EXPECT_GT(glyphs, 3);
}

// Text in a script no system font covers is drawn with the fonts the PDF engine has built in,
// not as boxes.
TEST(EpubMarkup, ScriptsWithoutSystemFontsUseTheBuiltInFonts)
{
    const QStringList families = RegisterBuiltinFallbackFonts();
    ASSERT_FALSE(families.isEmpty());
    QFont font("NanumGothic");
    font.setPixelSize(18);
    QTextLayout text(QString::fromUtf8("नमस्ते दुनिया"), font);
    text.beginLayout();
    text.createLine();
    text.endLayout();
    const QTextLayout* layout = &text;
    int glyphs = 0;
    for (const QGlyphRun& run : layout->glyphRuns()) {
        for (quint32 glyph : run.glyphIndexes()) EXPECT_NE(glyph, 0u);
        glyphs += int(run.glyphIndexes().size());
        if (run.rawFont().familyName() == "NanumGothic")
            continue;  // the spaces
        EXPECT_TRUE(families.contains(run.rawFont().familyName()))
            << run.rawFont().familyName().toStdString();
    }
    EXPECT_GT(glyphs, 0);
}

// Han of Extensions B to F (beyond the basic plane, rare names and classical texts) is drawn
// with the distribution's font for them, not as boxes: neither the system's Korean fonts nor
// the PDF library's built-in ones cover it.
TEST(EpubMarkup, HanBeyondTheBasicPlaneIsDrawn)
{
    RegisterBuiltinFallbackFonts();
    const struct {
        const char* name;
        char32_t c;
    } cases[] = {
        {"Extension B, first", 0x20000}, {"Extension B, last", 0x2A6D6}, {"Extension C", 0x2A700},
        {"Extension D", 0x2B740},        {"Extension E", 0x2B820},       {"Extension F", 0x2CEB0},
    };
    QString body;
    for (const auto& c : cases) body += QStringLiteral("<p>") + QString::fromUcs4(&c.c, 1) + "</p>";
    epubtest::Books books;
    auto package = OpenBook(books, "han.epub", SmallBookEntries({Chapter(body)}, kNav));
    ASSERT_TRUE(package);
    CChapterDocument doc(package, 0, SmallPage());
    ASSERT_GE(doc.PageCount(), 1);
    int k = 0;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        if (block.text().isEmpty())
            continue;
        ASSERT_LT(k, int(std::size(cases)));
        EXPECT_EQ(block.text(), QString::fromUcs4(&cases[k].c, 1)) << cases[k].name;
        // Shaped with the font the chapter gives the text.
        QTextLayout shaped(block.text(), block.begin().fragment().charFormat().font());
        shaped.beginLayout();
        shaped.createLine();
        shaped.endLayout();
        int glyphs = 0;
        for (const QGlyphRun& run : shaped.glyphRuns()) {
            for (quint32 glyph : run.glyphIndexes()) {
                EXPECT_NE(glyph, 0u)
                    << cases[k].name << ": a box in " << run.rawFont().familyName().toStdString();
                ++glyphs;
            }
        }
        EXPECT_EQ(glyphs, 1) << cases[k].name;
        ++k;
    }
    EXPECT_EQ(k, int(std::size(cases)));
}

namespace {

// How deep the document's tables nest, the widest cell span in it and the places of all its
// tables' grids.
void TableShape(const QTextFrame* frame, int depth, int* deepest, int* widestSpan,
                int* grid = nullptr)
{
    for (const QTextFrame* child : frame->childFrames()) {
        const auto* table = qobject_cast<const QTextTable*>(child);
        if (table) {
            *deepest = qMax(*deepest, depth + 1);
            if (grid)
                *grid += table->rows() * table->columns();
            for (int r = 0; r < table->rows(); ++r)
                for (int c = 0; c < table->columns(); ++c) {
                    const QTextTableCell cell = table->cellAt(r, c);
                    *widestSpan = qMax(*widestSpan, qMax(cell.columnSpan(), cell.rowSpan()));
                }
        }
        TableShape(child, depth + (table ? 1 : 0), deepest, widestSpan, grid);
    }
}

}  // namespace

// Qt's table layout takes time exponential in how deep tables nest and growing with the grid
// that cell spans make. Broken row tags (a stray byte in the name) made Qt nest tables deeper
// than the markup says, and a chapter of a few kilobytes took most of a minute to lay out; so
// did a few kilobytes of cells spanning rows and columns, full of NULs.
TEST(EpubMarkup, TablesAreBoundedInDepthAndSpan)
{
    const struct {
        const char* name;
        QString body;
        int depth;  // of tables in the laid-out chapter
        int span;   // the widest cell span (0: no tables)
        QStringList kept;
        int grid = 0;  // at most this many places in the tables' grids (0: unchecked)
    } cases[] = {
        {"row tags with a stray byte",
         Repeat(QStringLiteral("<table><tr><th>H%1</th><th>h</th></tr><tr\x01x><td colspan=\"2\">"
                               "X%1</td></tr\x01!><pre>p</pre><p>"),
                16),
         0,
         0,
         {"H0", "X0", "X15"}},
        {"nested tables within the bound stay tables",
         "<table><tr><td>A<table><tr><td>B<table><tr><td>C</td></tr></table></td></tr></table>"
         "</td></tr></table>",
         3,
         1,
         {"A", "B", "C"}},
        {"tables deeper than the bound lose their markup there",
         Repeat("<table><tr><td>D%1", 6) + QStringLiteral("</td></tr></table>").repeated(6),
         3,
         1,
         {"D0", "D5"}},
        {"an ordinary span is kept",
         "<table><tr><td colspan=\"3\">WIDE</td></tr><tr><td>a</td><td>b</td><td>c</td></tr>"
         "</table>",
         1,
         3,
         {"WIDE", "c"}},
        {"huge spans are bounded",
         Repeat("<table><tr><td colspan=\"2147483648\" rowspan='100000'>S%1</td><td "
                "COLSPAN=99999>T%1</td></tr></table>",
                40),
         1,
         kMaxCellSpan,
         {"S0", "T39"}},
        {"spans that would blow the grid up are dropped",
         "<table>" +
             Repeat("<tr><td colspan=\"32\" rowspan=\"32\">A%1</td><td colspan='32' "
                    "rowspan='32'>B%1</td><td rowspan=32 colspan=32>C%1</td></tr>",
                    40) +
             "</table>",
         1,
         1,
         {"A0", "C39"},
         40 * 3},
        {"spans that would blow up the grid of rows standing in no table are dropped",
         Repeat("<tr><td colspan=\"32\" rowspan=\"32\">A%1</td><td colspan='32' "
                "rowspan='32'>B%1</td><td rowspan=32 colspan=32>C%1</td></tr>",
                40),
         1,
         1,
         {"A0", "C39"},
         40 * 3},
        {"spans within a grid the cells fill stay",
         "<table><tr><td rowspan=\"3\">R</td><td>a</td></tr><tr><td>b</td></tr><tr><td>c</td>"
         "</tr><tr><td colspan=\"2\">W</td></tr></table>",
         1,
         3,
         {"R", "W"},
         4 * 2},
        {"a row too long for a grid: the table becomes lines of text",
         "<table><tr>" + QStringLiteral("<td>x</td>").repeated(kMaxTableGrid / 30) + "</tr>" +
             Repeat("<tr><td>L%1</td></tr>", 31) + "</table><p>after</p>",
         0,
         0,
         {"L0", "L30", "after"}},
        {"cells standing in no table, too many for a grid: lines of text",
         "<tr>" + QStringLiteral("<td>x</td>").repeated(kMaxTableGrid / 30) + "</tr>" +
             Repeat("<tr><td>L%1</td></tr>", 31) + "<p>after</p>",
         0,
         0,
         {"L0", "L30", "after"}},
        // Each table's grid is just over half what a chapter may hold: the second one is text.
        {"tables each within the bound, together over the chapter's",
         Repeat("<table><tr>" + QStringLiteral("<td>x</td>").repeated(kMaxChapterGrid / 42 + 1) +
                    "</tr>" + QStringLiteral("<tr><td>G%1</td></tr>").repeated(20) + "</table>",
                2),
         1,
         1,
         {"G0", "G1"},
         kMaxChapterGrid},
        {"characters nothing shows are dropped, raw or as references",
         "<table><tr><td colspan=\"2\">" + QString(300, QChar(0)) +
             "N\x01&#0;&#x1;&#X1f;&#1114112;&#x110000;&#xFFFF;&#xd800;U</td></tr>"
             "<tr><td>&#x41;&#233;</td><td>&amp;#0;</td></tr></table>",
         1,
         2,
         {"NU", "A\u00e9", "&#0;"}},
    };
    epubtest::Books books;
    for (const auto& c : cases) {
        auto package = OpenBook(books, "tables.epub", SmallBookEntries({Chapter(c.body)}, kNav));
        ASSERT_TRUE(package) << c.name;
        CChapterDocument doc(package, 0, SmallPage());
        int depth = 0, span = 0, grid = 0;
        TableShape(doc.rootFrame(), 0, &depth, &span, &grid);
        EXPECT_EQ(depth, c.depth) << c.name;
        EXPECT_EQ(span, c.span) << c.name;
        if (c.grid > 0) {
            EXPECT_LE(grid, c.grid) << c.name;
        }
        ASSERT_GE(doc.PageCount(), 1) << c.name;
        const QString text = doc.toPlainText();
        for (const QString& k : c.kept)
            EXPECT_TRUE(text.contains(k)) << c.name << ": " << k.toStdString();
    }
}

// Where a long chapter's start may end: before a block, with only plain containers and lists
// open (before an item in a list), never inside a tag, a paragraph, a list item, a table or a
// raw-text element, never before the body.
TEST(EpubMarkup, ChapterStartCutTable)
{
    const struct {
        const char* name;
        QString body;
        int minChars;
        QString cutBefore;  // the cut lies right before this text; null: no cut
        const char* closing;
    } cases[] = {
        {"between paragraphs", "<p>one</p><p>two</p>", 5, "<p>two", ""},
        {"not before minChars", "<p>one</p><p>two</p><p>three</p>", 11, "<p>three", ""},
        {"inside containers, closed innermost first",
         "<section id=\"s\"><div class=\"c\"><p>one</p><h2>two</h2></div></section>", 35, "<h2>",
         "</div></section>"},
        {"in a list, before an item", "<ol><li>one</li><li><p>two</p></li></ol><p>three</p>", 5,
         "<li><p>two", "</ol>"},
        {"never inside a list item",
         "<div><ul><li><p>one</p><p>two</p><ol><li>in</li></ol></li></ul></div><p>x</p>", 10,
         "<p>x", ""},
        {"in a table, before a row past its first rows",
         "<table><tbody>" + Repeat("<tr><td>r%1</td></tr>", kTableSampleRows + 4) +
             "</tbody></table>",
         5, QStringLiteral("<tr><td>r%1<").arg(kTableSampleRows + 1),
         "</tbody></table>"},
        {"never in a table where a cell spans rows",
         "<table><tr><td rowspan=\"2\">s</td></tr>" + Repeat("<tr><td>r%1</td></tr>", 50) +
             "</table><p>x</p>",
         5, "<p>x", ""},
        {"in a definition list, before a term",
         "<dl><dt>a</dt><dd>one</dd><dd>two</dd><dt>b</dt><dd>three</dd></dl>", 5, "<dt>b",
         "</dl>"},
        {"after a table, never inside it",
         "<table><tr><td><p>one</p></td></tr><tr><td><div>two</div></td></tr></table><p>x</p>", 5,
         "<p>x", ""},
        {"not inside a paragraph", "<p>one<span>x</span><div>in</div></p><div>out</div>", 5,
         "<div>out", ""},
        {"not inside a tag or a comment",
         "<p title=\"<p>in a value\">one</p><!-- <p>commented --><![CDATA[<p>]]><p>two</p>", 5,
         "<p>two", ""},
        {"unclosed style elements end at the next tag", "<style>p{}<p>one</p><style>p{}<p>two</p>",
         15, "<p>two", ""},
        {"a style element's text", "<style>div{} <p> </style><p>two</p>", 0, "<p>two", ""},
        {"an element never closed", "<p>one<p>two</p><p>three</p>", 1, nullptr, ""},
        {"the body ends first", "<p>one</p></body><p>two</p>", 5, nullptr, ""},
        {"text straight in the body, then a block", "one <b>two</b><br/> three<p>four</p>", 1,
         "<p>four", ""},
    };
    for (const auto& c : cases) {
        const QString html =
            "<html><head><style>p{}</style></head><body>" + c.body + "</body></html>";
        QString closing = "unset";
        const qsizetype cut = ChapterCut(html, c.minChars, &closing);
        if (c.cutBefore.isNull()) {
            EXPECT_EQ(cut, -1) << c.name;
            continue;
        }
        EXPECT_EQ(cut, html.lastIndexOf(c.cutBefore)) << c.name;
        EXPECT_EQ(closing, c.closing) << c.name;
    }
    EXPECT_EQ(ChapterCut("<html><head><p>x</p></head></html>", 0), -1) << "no body";
    EXPECT_EQ(ChapterCut("<html><bodyx><p>x</p></bodyx></html>", 0), -1) << "no body";
}

namespace {

// The left edge of each cell of a document's first long table's first row, and its right edge;
// empty without such a table.
QVector<double> LongTableEdges(QTextDocument& doc)
{
    for (QTextFrame* child : doc.rootFrame()->childFrames()) {
        auto* table = qobject_cast<QTextTable*>(child);
        if (!table || table->rows() <= kTableSampleRows)
            continue;
        QAbstractTextDocumentLayout* layout = doc.documentLayout();
        QVector<double> edges;
        for (int c = 0; c < table->columns(); ++c)
            edges.append(
                layout->blockBoundingRect(table->cellAt(0, c).firstCursorPosition().block()).left());
        edges.append(layout->frameBoundingRect(table).right());
        return edges;
    }
    return {};
}

// The same, with the table's columns as Qt sets them from all its rows.
QVector<double> FreeLongTableEdges(const QTextDocument& doc)
{
    std::unique_ptr<QTextDocument> copy(doc.clone());
    copy->setPageSize(doc.pageSize());
    for (QTextFrame* child : copy->rootFrame()->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(child)) {
            QTextTableFormat format = table->format();
            format.clearColumnWidthConstraints();
            table->setFormat(format);
        }
    }
    return LongTableEdges(*copy);
}

}  // namespace

// The start of a long chapter lays out its pages exactly as the whole chapter does (they are
// swapped unseen), with the style sheets the chapter only has later on; a long table's columns
// are as wide as its widest rows need, wherever they stand.
TEST(EpubMarkup, ChapterStartLaysOutAsTheWholeChapter)
{
    QString notes, sections, styles, wrapped, listed = "<section><ol>",
                                              table = "<table border=\"1\"><tbody>";
    for (int i = 0; i < 1500; ++i) {
        const QString text = lks::epub::testbook::Paragraph(2, i);
        notes += QStringLiteral(
                     "<aside id=\"fn%1\" epub:type=\"endnote\"><p><a "
                     "href=\"c0.xhtml#r%1\">%1</a> %2</p></aside>")
                     .arg(i)
                     .arg(text);
        sections += QStringLiteral("<section id=\"s%1\"><h2>Section %1</h2><p>%2</p></section>")
                        .arg(i)
                        .arg(text.left(80));
        styles += QStringLiteral("<style>p{margin:0}<p>Line %1</p>").arg(i);
        wrapped += QStringLiteral("<p class=\"n\">%1</p>").arg(text);
        // Endnotes as one list, a paragraph and a back link each; a few nested lists.
        listed += QStringLiteral(
                      "<li id=\"note-%1\"><p>%2 <a href=\"c0.xhtml#ref-%1\">back</a></p>%3</li>")
                      .arg(i)
                      .arg(text)
                      .arg(i % 7 ? QString() : QStringLiteral("<ul><li>a</li><li>b</li></ul>"));
    }
    listed += "</ol></section>";
    // Later rows hold longer numbers and words than the first ones: the columns Qt would make
    // of the whole table differ from those of its start.
    for (int i = 0; i < 600; ++i)
        table += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td></tr>")
                     .arg(qint64(i) * i * i * 1000)
                     .arg(lks::epub::testbook::Paragraph(3, i).left(20 + i / 10))
                     .arg(QString(i / 40 + 1, QChar('w')));
    table += "</tbody></table>";
    // Short first rows; a long name and a long word (with an id, beside a hidden cell) only
    // further down.
    QString named = "<table border=\"1\">";
    for (int i = 0; i < 1000; ++i)
        named += QStringLiteral("<tr><td%1>%2</td><td%3>%4</td><td>%5</td></tr>")
                     .arg(i == 400 ? QStringLiteral(" style=\"display:none\"") : QString())
                     .arg(i)
                     .arg(i == 400 ? QStringLiteral(" id=\"wide\"") : QString())
                     .arg(i < kTableSampleRows ? QStringLiteral("x")
                          : i == 400           ? QStringLiteral("ROMAN NUMERAL FOUR HUNDRED")
                                               : QStringLiteral("ROMAN NUMERAL %1").arg(i))
                     .arg(i == 300 ? QString(24, QChar('m')) : QStringLiteral("ab"));
    named += "</table><p id=\"after\">after</p>";
    // Codes of one length, one of them further down much wider than those above it.
    QString codes = "<table border=\"1\">";
    for (int i = 0; i < 1500; ++i)
        codes += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td></tr>")
                     .arg(i)
                     .arg(i == 700 ? "MWMW" : "lili")
                     .arg(lks::epub::testbook::Paragraph(5, i).left(40));
    codes += "</table>";
    // A ragged table: its first row a cell fewer, the last column widest further down.
    QString ragged = "<table border=\"1\">";
    for (int i = 0; i < 1000; ++i)
        ragged += QStringLiteral("<tr><td>%1</td><td>%2</td>%3</tr>")
                      .arg(i)
                      .arg(lks::epub::testbook::Paragraph(6, i).left(30))
                      .arg(i == 0 ? QString()
                                  : QStringLiteral("<td>%1</td>").arg(QString(i / 50 + 1, 'w')));
    ragged += "</table>";
    const struct {
        const char* name;
        QString body;
    } cases[] = {
        {"endnotes", notes},
        {"endnotes in a list", listed},
        {"a long table", table},
        {"a long table widest further down", named},
        {"a long table with a wider code of the same length further down", codes},
        {"a long ragged table", ragged},
        {"sections", sections},
        {"unclosed style elements", styles},
        // A sheet at the end that sets every paragraph's margins and hides one kind: the start
        // needs it to be laid out the same.
        {"a sheet the chapter has only at its end",
         "<div class=\"wrap\"><p class=\"gone\">HIDDEN</p>" + wrapped +
             "</div><style>p.n{margin-top:40px;margin-bottom:3px} .gone{display:none}</style>"},
    };
    epubtest::Books books;
    for (const auto& c : cases) {
        auto package = OpenBook(books, "long.epub", SmallBookEntries({Chapter(c.body)}, kNav));
        ASSERT_TRUE(package) << c.name;
        const std::unique_ptr<CChapterDocument> start =
            CChapterDocument::MakePrefix(package, 0, SmallPage(), 20000);
        ASSERT_TRUE(start) << c.name;
        EXPECT_TRUE(start->IsPrefix());
        CChapterDocument whole(package, 0, SmallPage());
        EXPECT_LT(start->characterCount(), whole.characterCount() / 2) << c.name;
        ASSERT_GE(start->SettledPages(), 3) << c.name;
        for (int page = 0; page < start->SettledPages(); ++page) {
            ASSERT_TRUE(whole.HasPage(page + 1)) << c.name;
            EXPECT_EQ(start->PageStart(page), whole.PageStart(page)) << c.name << " " << page;
            EXPECT_EQ(start->PageEnd(page), whole.PageEnd(page)) << c.name << " " << page;
        }
        const int end = start->PageEnd(start->SettledPages() - 1);
        EXPECT_EQ(start->toRawText().left(end), whole.toRawText().left(end)) << c.name;
        EXPECT_FALSE(start->toRawText().contains("HIDDEN")) << c.name;
        const QVector<double> edges = LongTableEdges(whole);
        if (edges.isEmpty())
            continue;
        EXPECT_EQ(LongTableEdges(*start), edges) << c.name;
        const QVector<double> free = FreeLongTableEdges(whole);
        ASSERT_EQ(free.size(), edges.size()) << c.name;
        for (int k = 0; k < edges.size(); ++k)
            EXPECT_NEAR(edges[k], free[k], 2.0) << c.name << " edge " << k;
        if (whole.Anchors().contains("after")) {
            EXPECT_EQ(whole.Anchors().value("wide"),
                      whole.toRawText().indexOf(QStringLiteral("ROMAN NUMERAL FOUR")));
            EXPECT_EQ(whole.Anchors().value("after"), whole.toRawText().indexOf("after"));
            EXPECT_FALSE(whole.toRawText().contains(QChar(kSampleRowMark)));
            EXPECT_EQ(whole.toRawText().count("ROMAN NUMERAL FOUR"), 1);
        }
    }
    // A chapter too short to pay for a start of its own, told by its size in the book.
    const QByteArray shortChapter = Chapter(Repeat("<p>%1</p>", 3000));
    auto package = OpenBook(books, "short.epub", SmallBookEntries({shortChapter}, kNav));
    ASSERT_TRUE(package);
    EXPECT_EQ(package->Size("OEBPS/c1.xhtml"), shortChapter.size());
    EXPECT_EQ(package->Size("OEBPS/none.xhtml"), -1);
    EXPECT_FALSE(CChapterDocument::MakePrefix(package, 0, SmallPage(), 20000));
    EXPECT_FALSE(
        CChapterDocument::MakePrefix(package, 0, SmallPage(), shortChapter.size() / 2 + 1));
    EXPECT_TRUE(CChapterDocument::MakePrefix(package, 0, SmallPage(), 2000));
    // A long table whose first rows give one column no cell of its own: Qt would set that
    // column from the rows it has, which differ between the start and the whole chapter.
    const QString spanned =
        "<table>" +
        Repeat("<tr><td>%1</td><td colspan=\"2\">" + QString(60, 'x') + " y</td></tr>",
               kTableSampleRows + 300) +
        "</table>";
    auto loose = OpenBook(books, "loose.epub", SmallBookEntries({Chapter(spanned)}, kNav));
    ASSERT_TRUE(loose);
    ASSERT_GT(ChapterCut(QString::fromUtf8(Chapter(spanned)), 4000), 0);
    EXPECT_FALSE(CChapterDocument::MakePrefix(loose, 0, SmallPage(), 4000));
    // A long table whose widest row has a broken row tag (a stray byte): Qt reads the copy made
    // for measuring into a table of its own, which goes, and no start is cut in such a table.
    QString broken = "<table border=\"1\">";
    for (int i = 0; i < 1500; ++i)
        broken += i == 700 ? QStringLiteral("<tr\x01x><td>%1</td><td>%2</td><td>x</td></tr>")
                                 .arg(i)
                                 .arg(QString(30, QChar('W')))
                           : QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td></tr>")
                                 .arg(i)
                                 .arg(QStringLiteral("word%1 ").arg(i).repeated(3 + i % 5))
                                 .arg(QString(1 + i / 100, QChar('w')));
    broken += "</table>";
    auto replaced = OpenBook(books, "replaced.epub", SmallBookEntries({Chapter(broken)}, kNav));
    ASSERT_TRUE(replaced);
    ASSERT_GT(ChapterCut(QString::fromUtf8(Chapter(broken)), 20000), 0);
    EXPECT_FALSE(CChapterDocument::MakePrefix(replaced, 0, SmallPage(), 20000));
    CChapterDocument mended(replaced, 0, SmallPage());
    EXPECT_FALSE(mended.toRawText().contains(QChar(kSampleRowMark)));
}

// A chapter mostly of long tables is laid out in one pass when its end is asked for: its
// pages, lines and content stay those of Qt's own layout in steps.
TEST(EpubMarkup, ChapterOfLongTablesLaysOutAsInSteps)
{
    QString rows;
    for (int i = 0; i < 400; ++i)
        rows += QStringLiteral("<tr><td>%1</td><td>%2</td></tr>")
                    .arg(i)
                    .arg(lks::epub::testbook::Paragraph(4, i).left(30 + i % 40));
    const struct {
        const char* name;
        QString body;
    } cases[] = {
        {"a table alone, in a body with margins",
         "<style>body{margin:30px 12px} td{padding:3px}</style><table border=\"1\">" + rows +
             "</table>"},
        {"text around a table",
         "<h1>Title</h1><p>Before.</p><table>" + rows + "</table><p>After.</p><p>End.</p>"},
    };
    epubtest::Books books;
    for (const auto& c : cases) {
        auto package = OpenBook(books, "tables.epub", SmallBookEntries({Chapter(c.body)}, kNav));
        ASSERT_TRUE(package) << c.name;
        CChapterDocument chapter(package, 0, SmallPage());
        const int pages = chapter.PageOfOffset(chapter.characterCount() - 1) + 1;
        EXPECT_GT(pages, 10) << c.name;
        // The same chapter laid out in Qt's steps: its first page asked for first.
        CChapterDocument steps(package, 0, SmallPage());
        ASSERT_TRUE(steps.HasPage(0));
        EXPECT_EQ(steps.PageStarts(), chapter.PageStarts()) << c.name;
        EXPECT_EQ(steps.toHtml(), chapter.toHtml()) << c.name;
        QTextBlock mine = chapter.begin();
        int blocks = 0;
        for (QTextBlock theirs = steps.begin(); theirs.isValid(); theirs = theirs.next()) {
            ASSERT_TRUE(mine.isValid()) << c.name;
            ASSERT_EQ(chapter.documentLayout()->blockBoundingRect(mine),
                      steps.documentLayout()->blockBoundingRect(theirs))
                << c.name << " block " << blocks;
            ASSERT_EQ(mine.layout()->lineCount(), theirs.layout()->lineCount()) << c.name;
            mine = mine.next();
            ++blocks;
        }
        EXPECT_FALSE(mine.isValid()) << c.name;
        EXPECT_EQ(chapter.PageCount(), pages) << c.name;
    }
}

// Rules only an absent class could match never reach Qt, which would match every element (and
// its ancestors) against each of them; everything else stays as written.
TEST(EpubMarkup, RulesForClassesTheChapterLacksAreDroppedTable)
{
    const struct {
        const char* name;
        QString css;
        QSet<QString> classes;
        QString kept;
    } cases[] = {
        {"an absent class", ".a{x:1} .b{y:2}", {"a"}, ".a{x:1}"},
        {"one selector of a group may match", "p.b, .a span{x:1}", {"a"}, "p.b, .a span{x:1}"},
        {"every class of a selector is needed", "div .b .a{x:1}p{y:2}", {"a"}, "p{y:2}"},
        {"letter case", ".Big{x:1}", {"big"}, ".Big{x:1}"},
        {"names with dashes and digits", ".x-1_2{x:1}.x-1{y:2}", {"x-1_2"}, ".x-1_2{x:1}"},
        {"a comment goes with its rule", "/* b */ .b{x:1} p{y:2}", {}, " p{y:2}"},
        {"at-rules stay",
         "@media screen{.b{x:1}}@font-face{src:url(f.ttf)}",
         {},
         "@media screen{.b{x:1}}@font-face{src:url(f.ttf)}"},
        {"selectors beyond this reading stay",
         ".b:not(.a){x:1}[class~=b]{y:2}",
         {},
         ".b:not(.a){x:1}[class~=b]{y:2}"},
        {"a brace in a string", "a{content:'}'} .b{y:2}", {}, "a{content:'}'}"},
        {"a rule never closed", ".b{color:red", {}, ".b{color:red"},
        {"a pseudo element", ".b::first-line{x:1}", {}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(DropUnusedRules(c.css, c.classes), c.kept) << c.name;

    // What the chapter's elements name, hidden ones included, in any letter case.
    MarkupStats stats;
    RewriteChapterMarkup(
        "<body><p class=\"One  two\">x</p><div hidden class='Three'>y</div></body>", {}, &stats);
    EXPECT_EQ(stats.setClasses, QSet<QString>({"one", "two", "three"}));
    epubtest::Books books;
    auto package = OpenBook(books, "classes.epub", SmallBookEntries({Chapter("")}, kNav));
    ASSERT_TRUE(package);
    const QString html = PrepareChapterHtml(
        Chapter("<p class=\"used\">x</p>", "<style>.used{color:red} .unused{color:blue}</style>"),
        "OEBPS/ch1.xhtml", *package, SmallPage());
    EXPECT_TRUE(html.contains(".used{color:red}")) << html.toStdString();
    EXPECT_FALSE(html.contains(".unused")) << html.toStdString();
}

// A linked sheet's @import brings in the imported sheet, found against the importing one.
TEST(EpubMarkup, ImportedStyleSheetsApply)
{
    auto entries = SmallBookEntries(
        {Chapter("<p class=\"gone\">HIDDEN</p><p class=\"big\">SHOWN</p>",
                 "<link rel=\"stylesheet\" href=\"css/book.css\"/>")},
        kNav);
    entries.append(
        {"OEBPS/css/book.css", QByteArray("@import url(\"../shared/base.css\");\np{margin:0}")});
    entries.append(
        {"OEBPS/shared/base.css", QByteArray(".gone{display:none} .big{font-size:2em}")});
    epubtest::Books books;
    auto package = std::make_shared<CEpubPackage>();
    ASSERT_EQ(package->Open(books.Write("import.epub", entries)), OpenResult::Ok);
    CChapterDocument doc(package, 0, SmallPage());
    EXPECT_EQ(doc.toPlainText().trimmed(), "SHOWN");
    EXPECT_EQ(doc.begin().begin().fragment().charFormat().property(QTextFormat::FontPixelSize),
              36);
}

// A picture floated beside text keeps it beside only where the text has a usable column left;
// a painting floated across most of the page made a column of a few pixels with words broken
// letter by letter.
TEST(EpubMarkup, FloatedPicturesLeaveTextAUsableColumnTable)
{
    const QString words = QStringLiteral("Words long enough to run beside the picture. ").repeated(8);
    const struct {
        const char* name;
        QString img;
        bool beside;  // the text's first line runs beside the picture
    } cases[] = {
        {"a wide picture by its align", "<img align=\"right\" src=\"p.png\" width=\"380\"/>", false},
        {"a wide picture by a sheet's rule", "<img class=\"f\" src=\"p.png\"/>", false},
        {"a narrow picture by its align", "<img align=\"left\" src=\"p.png\" width=\"120\"/>", true},
        {"a narrow picture by a sheet's rule", "<img class=\"f\" src=\"p.png\" width=\"90\"/>", true},
    };
    epubtest::Books books;
    for (const auto& c : cases) {
        auto entries = SmallBookEntries(
            {Chapter("<p>" + c.img + words + "</p>", "<style>img.f{float:right}</style>")}, kNav);
        entries.append({"OEBPS/p.png", lks::epub::testbook::PngImage(360, 200)});
        auto package = OpenBook(books, "float.epub", entries);
        ASSERT_TRUE(package) << c.name;
        CChapterDocument doc(package, 0, SmallPage());
        doc.PageCount();
        const QTextBlock block = doc.begin();
        ASSERT_TRUE(block.layout() && block.layout()->lineCount() > 1) << c.name;
        // The narrowest line the text was given: beside the picture, or the whole column.
        double narrowest = 1e9;
        for (int i = 0; i < block.layout()->lineCount(); ++i)
            narrowest = qMin(narrowest, block.layout()->lineAt(i).width());
        const double column = SmallPage().sizePage.width();
        if (c.beside) {
            EXPECT_LT(narrowest, column - 80) << c.name;
            EXPECT_GT(narrowest, column / 2) << c.name;
        } else {
            EXPECT_GE(narrowest, column - 1) << c.name;
        }
    }
}
