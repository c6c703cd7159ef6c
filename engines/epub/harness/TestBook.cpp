/*
 * Builds EPUB archives for tests and the harness from generated content. Small generators produce
 * the XHTML chapters, stylesheet, package document, navigation files and a PNG figure. The
 * *Entries functions gather these as lists of archive paths and bytes, and WriteZip writes such a
 * list with libzip, storing "mimetype" uncompressed. MakeEpub3, MakeEpub2 and MakeLongBook chain
 * the two. PackageEntries and SmallBookEntries let a test supply its own package document or
 * chapters.
 */
#include "engines/epub/harness/TestBook.h"

#include <zip.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>

namespace lks::epub::testbook {

namespace {

// Points readers at OEBPS/content.opf, which every builder here places at that path.
const char* kContainer =
    R"(<?xml version="1.0"?>
<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">
  <rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles>
</container>)";

// Gives the headings, paragraphs and the small, big and centre classes used by the chapters sizes
// in em and percent, so text size settings change them in proportion.
const char* kCss = R"(body { font-size: 100%; margin: 0 }
h1 { font-size: 1.8em; text-align: center; margin-top: 1em; margin-bottom: 1.5em; font-family: "Book Serif", serif }
h2 { font-size: 140%; margin-top: 1.2em; margin-bottom: 0.6em }
p { text-indent: 1.5em; margin: 0; line-height: 1.5; text-align: justify }
p.first { text-indent: 0 }
.small { font-size: 0.75em; color: #555555 }
.big { font-size: 150% }
.centre { text-align: center; text-indent: 0 }
)";

// The multi-argument arg replaces %1, %2 and %3 in one pass, so a % sequence inside the title or
// body is left as written. The head links the shared stylesheet and holds a script that, if it
// runs, sets the document title to "ran".
QByteArray Xhtml(const QString& title, const QString& body, bool korean = false)
{
    return QString(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE html>
<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops" lang="%3">
<head><title>%1</title><link rel="stylesheet" type="text/css" href="styles/book.css"/>
<script type="text/javascript">document.title = "ran";</script></head>
<body>%2</body></html>)")
        .arg(title, body, korean ? "ko" : "en")
        .toUtf8();
}

// A heading and 40 paragraphs, with the first paragraph unindented. Section headings with ids s1
// and s2 come before paragraphs 14 and 30, which are the anchors the navigation points to. The
// closing note links to ch3.xhtml#end, to a web address and to a local file address.
QString Chapter1()
{
    QString body = "<h1 id=\"c1\">Chapter One</h1><p class=\"first\">" + Paragraph(1, 0) + "</p>";
    for (int i = 1; i < 40; ++i) {
        if (i == 14)
            body += "<h2 id=\"s1\">First Section</h2>";
        if (i == 30)
            body += "<h2 id=\"s2\">Second Section</h2>";
        body += "<p>" + Paragraph(1, i) + "</p>";
    }
    body +=
        "<p class=\"small\">A small closing note. <a href=\"ch3.xhtml#end\">To the end</a> "
        "<a href=\"https://example.com/more\">on the web</a> "
        "<a href=\"file:///etc/passwd\">local file</a></p>";
    return body;
}

// A Korean chapter with the figure and its caption followed by 12 Korean paragraphs. The last
// paragraph holds two images whose sources lie outside the book: a relative path climbing above
// its root, and a remote address.
QString Chapter2()
{
    QString body =
        "<h1 id=\"c2\">제2장 봄</h1>"
        "<p class=\"centre\"><img src=\"images/figure.png\" alt=\"그림\"/></p>"
        "<p class=\"centre small\">그림 1. 꽃이 핀 들판</p>";
    for (int i = 0; i < 12; ++i) body += "<p>" + Paragraph(2, i, true) + "</p>";
    body += "<p><img src=\"../../../etc/hostile.png\"/><img src=\"http://example.com/x.png\"/></p>";
    return body;
}

// Ends with the element whose id "end" is the target of chapter one's link and of the navigation.
QString Chapter3()
{
    QString body = "<h1 id=\"c3\">Chapter Three</h1>";
    for (int i = 0; i < 8; ++i) body += "<p>" + Paragraph(3, i) + "</p>";
    body += "<p id=\"end\" class=\"big\">The End.</p>";
    return body;
}

// Arguments: %1 is the version, which is also used in the identifier (for example "test-3.0"); %2
// is the title; %3 adds manifest items; %4 adds toc="ncx" to the spine only for EPUB 2; %5 holds
// the spine's itemrefs.
QByteArray Opf(bool epub3, const QString& manifestExtra, const QString& spine)
{
    return QString(R"(<?xml version="1.0" encoding="UTF-8"?>
<package xmlns="http://www.idpf.org/2007/opf" version="%1" unique-identifier="id">
  <metadata xmlns:dc="http://purl.org/dc/elements/1.1/">
    <dc:title>%2</dc:title><dc:identifier id="id">test-%1</dc:identifier><dc:language>ko</dc:language>
  </metadata>
  <manifest>
    <item id="css" href="styles/book.css" media-type="text/css"/>
    <item id="fig" href="images/figure.png" media-type="image/png"/>
    <item id="ch1" href="ch1.xhtml" media-type="application/xhtml+xml"/>
    <item id="ch2" href="ch2.xhtml" media-type="application/xhtml+xml"/>
    <item id="ch3" href="ch3.xhtml" media-type="application/xhtml+xml"/>
    %3
  </manifest>
  <spine%4>%5</spine>
</package>)")
        .arg(epub3 ? "3.0" : "2.0", epub3 ? "Sample Three" : "Sample Two", manifestExtra,
             epub3 ? "" : " toc=\"ncx\"", spine)
        .toUtf8();
}

}  // namespace

// Starts with a "[chapter.n]" tag, then four sentences chosen by (chapter·7 + n·3 + i) mod pool
// size. For example, chapter 1, n = 0 gives English sentences 1, 2, 3, 4 of six, and chapter 2, n
// = 0 in Korean gives sentences 4, 0, 1, 2 of five.
QString Paragraph(int chapter, int n, bool korean)
{
    static const QStringList en = {
        "The river ran slowly past the old mill, carrying leaves from the hills above.",
        "Nobody in the village remembered when the bridge had last been painted.",
        "She counted the steps twice before she trusted the number she had written down.",
        "In the evening the wind turned, and the smell of rain came in through the window.",
        "He kept the letters in a tin box under the stairs, tied with a green ribbon.",
        "Every map of the valley showed the same road, and every road was a little wrong."};
    static const QStringList ko = {
        "강물은 언덕에서 떨어진 나뭇잎을 싣고 오래된 물레방아 곁을 천천히 흘러갔다.",
        "마을 사람들 가운데 다리를 마지막으로 칠한 때를 기억하는 이는 아무도 없었다.",
        "그녀는 적어 둔 숫자를 믿기 전에 계단을 두 번 세었다.",
        "저녁이 되자 바람이 방향을 바꾸었고 창문으로 비 냄새가 들어왔다.",
        "그는 편지들을 초록 리본으로 묶어 계단 아래 깡통 상자에 넣어 두었다."};
    const QStringList& pool = korean ? ko : en;
    QString text = QString("[%1.%2] ").arg(chapter).arg(n);
    // The trailing space after the fourth sentence is removed by trimmed().
    for (int i = 0; i < 4; ++i) text += pool[(chapter * 7 + n * 3 + i) % pool.size()] + ' ';
    return text.trimmed();
}

// Fills the image blue, paints a green band over the lower third and a yellow disc. For 480 × 300,
// the band starts at y = 200 and the disc is centred at (360, 75) with radius 48. The result is
// encoded as PNG in memory.
QByteArray PngImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(120, 170, 220));
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 160, 80));
    p.drawRect(0, height * 2 / 3, width, height / 3);
    p.setBrush(QColor(250, 220, 60));
    p.drawEllipse(QPoint(width * 3 / 4, height / 4), width / 10, width / 10);
    p.end();
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

// Deletes any file at the path first, then creates the archive. A failed entry is skipped and the
// return becomes false, but the rest are still written. A failed close discards the archive and
// returns false.
bool WriteZip(const QString& path, const QVector<Entry>& entries, bool storeAll)
{
    QFile::remove(path);
    int error = 0;
    zip_t* archive =
        zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    // Buffers must live until zip_close.
    QVector<QByteArray> keep;
    keep.reserve(entries.size());
    bool ok = true;
    for (const Entry& e : entries) {
        // zip_source_buffer is given freep 0, so libzip does not take the bytes; this copy keeps
        // them reachable until zip_close reads them.
        keep.append(e.data);
        zip_source_t* source = zip_source_buffer(archive, keep.last().constData(),
                                                 zip_uint64_t(keep.last().size()), 0);
        const zip_int64_t index = source ? zip_file_add(archive, e.strName.toUtf8().constData(),
                                                        source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8)
                                         : -1;
        if (index < 0) {
            // libzip takes ownership of a source only when zip_file_add succeeds, so a source that
            // was not added is freed here.
            if (source)
                zip_source_free(source);
            ok = false;
            continue;
        }
        // "mimetype" is always stored uncompressed, as the EPUB container format requires;
        // storeAll stores every entry that way.
        if (storeAll || e.strName == "mimetype")
            zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        return false;
    }
    return ok;
}

// The EPUB 3 sample. Its nav nests the table of contents three levels deep, ends with an external
// link, and adds a landmarks nav whose entry is not part of the contents. "mimetype" comes first
// in the list, so it is also first in the archive.
QVector<Entry> Epub3Entries()
{
    const QString nav = R"(<?xml version="1.0" encoding="UTF-8"?>
<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops"><head><title>Contents</title></head>
<body><nav epub:type="toc" id="toc"><h1>Contents</h1><ol>
<li><a href="ch1.xhtml">Chapter One</a><ol>
  <li><a href="ch1.xhtml#s1">First Section</a></li>
  <li><a href="ch1.xhtml#s2">Second Section</a><ol><li><a href="ch3.xhtml#end">The End</a></li></ol></li>
</ol></li>
<li><a href="ch2.xhtml">제2장 봄</a></li>
<li><a href="ch3.xhtml">Chapter Three</a></li>
<li><a href="https://example.com/author">Author's site</a></li>
</ol></nav>
<nav epub:type="landmarks"><ol><li><a href="ch2.xhtml">Not contents</a></li></ol></nav></body></html>)";
    return {
        {"mimetype", "application/epub+zip"},
        {"META-INF/container.xml", kContainer},
        {"OEBPS/content.opf",
         Opf(true,
             "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" "
             "properties=\"nav\"/>",
             "<itemref idref=\"ch1\"/><itemref idref=\"ch2\"/><itemref idref=\"ch3\"/>")},
        {"OEBPS/nav.xhtml", nav.toUtf8()},
        {"OEBPS/styles/book.css", kCss},
        {"OEBPS/images/figure.png", PngImage(480, 300)},
        {"OEBPS/ch1.xhtml", Xhtml("Chapter One", Chapter1())},
        {"OEBPS/ch2.xhtml", Xhtml("제2장", Chapter2(), true)},
        {"OEBPS/ch3.xhtml", Xhtml("Chapter Three", Chapter3())},
    };
}

// The EPUB 2 sample has the same chapters but an NCX with nested navPoints instead of a nav
// document. Its last entry points at the #c3 anchor rather than at the file.
QVector<Entry> Epub2Entries()
{
    const QString ncx = R"(<?xml version="1.0" encoding="UTF-8"?>
<ncx xmlns="http://www.daisy.org/z3986/2005/ncx/" version="2005-1"><head/><docTitle><text>Sample Two</text></docTitle>
<navMap>
<navPoint id="n1" playOrder="1"><navLabel><text>Chapter One</text></navLabel><content src="ch1.xhtml"/>
  <navPoint id="n2" playOrder="2"><navLabel><text>First Section</text></navLabel><content src="ch1.xhtml#s1"/>
    <navPoint id="n3" playOrder="3"><navLabel><text>Second Section</text></navLabel><content src="ch1.xhtml#s2"/></navPoint>
  </navPoint>
</navPoint>
<navPoint id="n4" playOrder="4"><navLabel><text>제2장 봄</text></navLabel><content src="ch2.xhtml"/></navPoint>
<navPoint id="n5" playOrder="5"><navLabel><text>Chapter Three</text></navLabel><content src="ch3.xhtml#c3"/></navPoint>
</navMap></ncx>)";
    return {
        {"mimetype", "application/epub+zip"},
        {"META-INF/container.xml", kContainer},
        {"OEBPS/content.opf",
         Opf(false, "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>",
             "<itemref idref=\"ch1\"/><itemref idref=\"ch2\"/><itemref idref=\"ch3\"/>")},
        {"OEBPS/toc.ncx", ncx.toUtf8()},
        {"OEBPS/styles/book.css", kCss},
        {"OEBPS/images/figure.png", PngImage(480, 300)},
        {"OEBPS/ch1.xhtml", Xhtml("Chapter One", Chapter1())},
        {"OEBPS/ch2.xhtml", Xhtml("제2장", Chapter2(), true)},
        {"OEBPS/ch3.xhtml", Xhtml("Chapter Three", Chapter3())},
    };
}

// Chapters are named with three-digit numbers, for example chap007.xhtml. Every fifth paragraph (i
// % 5 == 4) is Korean, and the package and nav are appended after all chapters, once their lists
// are complete.
QVector<Entry> LongBookEntries(int chapters, int paragraphs)
{
    QString manifest, spine, nav;
    QVector<Entry> entries = {{"mimetype", "application/epub+zip"},
                              {"META-INF/container.xml", kContainer},
                              {"OEBPS/styles/book.css", kCss}};
    for (int c = 1; c <= chapters; ++c) {
        const QString name = QString("chap%1.xhtml").arg(c, 3, 10, QChar('0'));
        manifest += QString("<item id=\"c%1\" href=\"%2\" media-type=\"application/xhtml+xml\"/>")
                        .arg(QString::number(c), name);
        spine += QString("<itemref idref=\"c%1\"/>").arg(c);
        nav += QString("<li><a href=\"%1\">Chapter %2</a></li>").arg(name, QString::number(c));
        QString body = QString("<h1>Chapter %1</h1>").arg(c);
        for (int i = 0; i < paragraphs; ++i) body += "<p>" + Paragraph(c, i, i % 5 == 4) + "</p>";
        entries.append({"OEBPS/" + name, Xhtml(QString("Chapter %1").arg(c), body)});
    }
    manifest +=
        "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" "
        "properties=\"nav\"/>";
    const QByteArray opf = QString(R"(<?xml version="1.0" encoding="UTF-8"?>
<package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="id">
<metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>Long Book</dc:title><dc:identifier id="id">long</dc:identifier></metadata>
<manifest><item id="css" href="styles/book.css" media-type="text/css"/>%1</manifest><spine>%2</spine></package>)")
                               .arg(manifest, spine)
                               .toUtf8();
    entries.append({"OEBPS/content.opf", opf});
    entries.append(
        {"OEBPS/nav.xhtml", QString("<html xmlns=\"http://www.w3.org/1999/xhtml\" "
                                    "xmlns:epub=\"http://www.idpf.org/2007/ops\"><body><nav "
                                    "epub:type=\"toc\"><ol>%1</ol></nav></body></html>")
                                .arg(nav)
                                .toUtf8()});
    return entries;
}

// These write the matching entry list using the header's default for storeAll.
bool MakeEpub3(const QString& path)
{
    return WriteZip(path, Epub3Entries());
}

bool MakeEpub2(const QString& path)
{
    return WriteZip(path, Epub2Entries());
}

bool MakeLongBook(const QString& path, int chapters, int paragraphs)
{
    return WriteZip(path, LongBookEntries(chapters, paragraphs));
}

}  // namespace lks::epub::testbook

namespace lks::epub::testbook {

// The minimum container around a package document that the caller supplies, with no content files.
QVector<Entry> PackageEntries(const QByteArray& opf)
{
    return {{"mimetype", "application/epub+zip"},
            {"META-INF/container.xml", kContainer},
            {"OEBPS/content.opf", opf}};
}

// Chapter i (0-based) becomes OEBPS/c{i+1}.xhtml with manifest id c{i+1}, in spine order. The
// caller supplies the nav document's bytes.
QVector<Entry> SmallBookEntries(const QVector<QByteArray>& chapters, const QByteArray& nav)
{
    QString manifest, spine;
    for (int i = 0; i < chapters.size(); ++i) {
        manifest += QStringLiteral(
                        "<item id=\"c%1\" href=\"c%1.xhtml\" "
                        "media-type=\"application/xhtml+xml\"/>")
                        .arg(i + 1);
        spine += QStringLiteral("<itemref idref=\"c%1\"/>").arg(i + 1);
    }
    const QByteArray opf = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="id">
<metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>Small</dc:title>
<dc:identifier id="id">small</dc:identifier></metadata>
<manifest><item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>%1</manifest>
<spine>%2</spine></package>)")
                               .arg(manifest, spine)
                               .toUtf8();
    QVector<Entry> entries = {{"mimetype", "application/epub+zip"},
                              {"META-INF/container.xml", kContainer},
                              {"OEBPS/content.opf", opf},
                              {"OEBPS/nav.xhtml", nav}};
    for (int i = 0; i < chapters.size(); ++i)
        entries.append({QStringLiteral("OEBPS/c%1.xhtml").arg(i + 1), chapters[i]});
    return entries;
}

}  // namespace lks::epub::testbook
