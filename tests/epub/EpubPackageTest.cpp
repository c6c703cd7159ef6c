/*
 * Unit tests for CEpubPackage that open small EPUB archives built on the fly and check what the
 * package exposes: hrefs resolved against a base path, the title, the spine and its media types,
 * the contents list with depths and targets, and the reading direction and layout flags. Each book
 * comes from epubtest::Books, which writes it into its own directory, so every test builds its
 * books fresh. The broken and hostile books check which OpenResult each kind of damage yields, and
 * that entry names reaching outside the book are never used.
 */
#include <gtest/gtest.h>

#include "EpubTestSupport.h"
#include "engines/epub/EpubPackage.h"

using lks::epub::CEpubPackage;
using lks::epub::OpenResult;

TEST(EpubPackage, ResolveHrefKeepsEveryPathInsideTheBook)
{
    struct Case {
        const char* base;
        const char* href;
        const char* expected;
    };
    // Expected results: the href is taken relative to the base's folder, a fragment is dropped,
    // percent escapes are decoded, and an empty base takes the href as a path from the root. Any
    // href that climbs above the root (also when encoded or written with backslashes), is
    // absolute, names a drive, or carries a scheme must give an empty string.
    const Case cases[] = {
        {"OEBPS/ch1.xhtml", "images/a.png", "OEBPS/images/a.png"},
        {"OEBPS/text/ch1.xhtml", "../styles/b.css", "OEBPS/styles/b.css"},
        {"OEBPS/ch1.xhtml", "./ch2.xhtml#s1", "OEBPS/ch2.xhtml"},
        {"OEBPS/ch1.xhtml", "#s1", "OEBPS/ch1.xhtml"},
        {"OEBPS/ch1.xhtml", "a%20b.png", "OEBPS/a b.png"},
        {"", "OEBPS/content.opf", "OEBPS/content.opf"},
        {"OEBPS/ch1.xhtml", "../../etc/passwd", ""},
        {"OEBPS/ch1.xhtml", "%2e%2e/%2e%2e/etc/passwd", ""},
        {"OEBPS/ch1.xhtml", "/etc/passwd", ""},
        {"OEBPS/ch1.xhtml", "..\\..\\x", ""},
        {"OEBPS/ch1.xhtml", "file:///etc/passwd", ""},
        {"OEBPS/ch1.xhtml", "http://example.com/a.png", ""},
        {"OEBPS/ch1.xhtml", "javascript:alert(1)", ""},
        {"OEBPS/ch1.xhtml", "C:/Windows/win.ini", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CEpubPackage::ResolveHref(c.base, c.href), QString(c.expected)) << c.href;
}

TEST(EpubPackage, OpensEpub3WithNestedNavContents)
{
    epubtest::Books books;
    CEpubPackage package;
    ASSERT_EQ(package.Open(books.Epub3()), OpenResult::Ok);
    EXPECT_EQ(package.Title(), "Sample Three");
    // ASSERT rather than EXPECT, because SpinePath(1) below needs a second spine item to exist.
    ASSERT_EQ(package.SpineCount(), 3);
    EXPECT_EQ(package.SpinePath(1), "OEBPS/ch2.xhtml");

    struct Row {
        const char* title;
        int depth;
        int kind;
        int spine;
        const char* fragment;
    };
    // The landmarks nav is not contents; the web link is kind 1.
    const Row expected[] = {{"Chapter One", 0, 2, 0, ""},      {"First Section", 1, 2, 0, "s1"},
                            {"Second Section", 1, 2, 0, "s2"}, {"The End", 2, 2, 2, "end"},
                            {"제2장 봄", 0, 2, 1, ""},         {"Chapter Three", 0, 2, 2, ""},
                            {"Author's site", 0, 1, -1, ""}};
    // The size is checked first so that indexing expected[i] in the loop stays in range.
    ASSERT_EQ(package.Toc().size(), int(std::size(expected)));
    for (int i = 0; i < package.Toc().size(); ++i) {
        const auto& e = package.Toc()[i];
        EXPECT_EQ(e.strTitle, QString::fromUtf8(expected[i].title)) << i;
        EXPECT_EQ(e.nDepth, expected[i].depth) << i;
        EXPECT_EQ(e.nKind, expected[i].kind) << i;
        EXPECT_EQ(e.nSpine, expected[i].spine) << i;
        EXPECT_EQ(e.strFragment, QString(expected[i].fragment)) << i;
    }
    EXPECT_EQ(package.Toc().last().strTarget, "https://example.com/author");
}

TEST(EpubPackage, OpensEpub2WithNcxDepths)
{
    epubtest::Books books;
    CEpubPackage package;
    ASSERT_EQ(package.Open(books.Epub2()), OpenResult::Ok);
    QList<int> depths;
    QStringList titles;
    for (const auto& e : package.Toc()) {
        depths << e.nDepth;
        titles << e.strTitle;
    }
    // Depths come from the NCX nesting: two nested levels under the first entry, then back to the
    // top for the last two entries.
    EXPECT_EQ(depths, QList<int>({0, 1, 2, 0, 0}));
    EXPECT_EQ(titles.at(3), QString::fromUtf8("제2장 봄"));
    // The fifth entry's target carries a fragment, and that fragment is kept apart from the path.
    EXPECT_EQ(package.Toc().at(4).strFragment, "c3");
}

TEST(EpubPackage, ContentsDepthNeverRisesByMoreThanOne)
{
    // A list item without a title whose nested list holds the next entry: two levels at once.
    QVector<lks::epub::testbook::Entry> entries = lks::epub::testbook::Epub3Entries();
    // Only the nav document is swapped out; the rest of the EPUB 3 sample stays as it is.
    for (auto& e : entries) {
        if (e.strName == "OEBPS/nav.xhtml")
            e.data =
                R"(<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops"><body>
<nav epub:type="toc"><ol><li><a href="ch1.xhtml">One</a></li>
<li><ol><li><ol><li><a href="ch2.xhtml">Deep</a></li></ol></li></ol></li>
<li><a href="ch3.xhtml">Three</a></li></ol></nav></body></html>)";
    }
    epubtest::Books books;
    CEpubPackage package;
    ASSERT_EQ(package.Open(books.Write("jump.epub", entries)), OpenResult::Ok);
    // The list items with no link of their own add no entry, so only One, Deep and Three remain.
    ASSERT_EQ(package.Toc().size(), 3);
    EXPECT_EQ(package.Toc()[0].nDepth, 0);
    // Deep is nested two lists below One, but it is expected at depth 1, one level deeper than the
    // entry before it.
    EXPECT_EQ(package.Toc()[1].nDepth, 1);
    EXPECT_EQ(package.Toc()[2].nDepth, 0);
}

TEST(EpubPackage, BrokenBooksFailWithoutCrashing)
{
    epubtest::Books books;
    struct Case {
        QString path;
        OpenResult expected;
    };
    // A sound book with one part replaced (an empty name leaves the entry out).
    const QByteArray opf = R"(<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf"
version="3.0"><metadata/><manifest><item id="c1" href="c1.xhtml"
media-type="application/xhtml+xml"/></manifest><spine><itemref idref="c1"/></spine></package>)";
    // Builds a book from the minimal package above plus one page. Every entry named part is
    // removed, then part is added back with data, unless data is null.
    auto book = [&](const QString& name, const QString& part, const QByteArray& data) {
        QVector<lks::epub::testbook::Entry> entries = lks::epub::testbook::PackageEntries(opf);
        entries.append({"OEBPS/c1.xhtml", QByteArray("<html><body><p>x</p></body></html>")});
        // The loop walks backwards so that remove(i) never shifts an entry that has not been
        // checked yet.
        for (qsizetype i = entries.size() - 1; i >= 0; --i)
            if (entries[i].strName == part)
                entries.remove(i);
        // A null QByteArray only removes the part. A string literal, even a short one, replaces
        // it.
        if (!data.isNull())
            entries.append({part, data});
        return books.Write(name, entries);
    };
    // Keeps "<spine>" plus five more characters, so the package ends in the middle of its first
    // itemref tag.
    QByteArray cutOpf = opf.left(opf.indexOf("<spine>") + 12);
    QByteArray noSpine = opf;
    // The spine now refers to an id that the manifest does not have, so no spine item is left.
    noSpine.replace("idref=\"c1\"", "idref=\"missing\"");
    // A rootfile path above the root counts as no container at all. A rootfile without a media
    // type is still accepted.
    const Case cases[] = {
        {books.Dir() + "/none.epub", OpenResult::NoFile},
        {books.Damaged(), OpenResult::BadZip},
        {books.MissingOpf(), OpenResult::NoPackage},
        {book("sound.epub", "OEBPS/c1.xhtml", "<html><body><p>y</p></body></html>"),
         OpenResult::Ok},
        {book("no-container.epub", "META-INF/container.xml", QByteArray()),
         OpenResult::NoContainer},
        {book("container-without-package.epub", "META-INF/container.xml",
              "<container><rootfiles><rootfile full-path=\"../up.opf\" "
              "media-type=\"application/oebps-package+xml\"/></rootfiles></container>"),
         OpenResult::NoContainer},
        {book("container-with-an-untyped-rootfile.epub", "META-INF/container.xml",
              "<container><rootfiles><rootfile full-path=\"OEBPS/content.opf\"/></rootfiles>"
              "</container>"),
         OpenResult::Ok},
        {book("container-not-xml.epub", "META-INF/container.xml", "\x89PNG\r\n"),
         OpenResult::NoContainer},
        {book("package-cut-short.epub", "OEBPS/content.opf", cutOpf), OpenResult::NoPackage},
        {book("package-not-a-package.epub", "OEBPS/content.opf", "<html><body/></html>"),
         OpenResult::NoPackage},
        {book("spine-of-unknown-items.epub", "OEBPS/content.opf", noSpine), OpenResult::NoSpine},
    };
    for (const Case& c : cases) {
        // A new package for each case, so that no state from an earlier Open carries over.
        CEpubPackage package;
        EXPECT_EQ(package.Open(c.path), c.expected) << c.path.toStdString();
    }
    CEpubPackage truncated;
    // Only "not Ok" is expected, since the result depends on where the half-length cut falls in
    // the archive.
    EXPECT_NE(truncated.Open(books.Truncated()), OpenResult::Ok);
}

TEST(EpubPackage, HostileEntryNamesAreNeverUsed)
{
    epubtest::Books books;
    CEpubPackage package;
    ASSERT_EQ(package.Open(books.Hostile()), OpenResult::Ok);
    // The spine items that point above the root or at an absolute path are dropped.
    ASSERT_EQ(package.SpineCount(), 3);
    EXPECT_EQ(package.SpinePath(0), "OEBPS/ch1.xhtml");
    // The archive does hold an entry literally named "../evil.xhtml", yet it must be neither found
    // nor read.
    EXPECT_FALSE(package.Exists("../evil.xhtml"));
    EXPECT_FALSE(package.Exists("/abs.xhtml"));
    EXPECT_TRUE(package.Read("../evil.xhtml").isEmpty());
    EXPECT_TRUE(package.Exists("evil.xhtml"));  // an ordinary name at the root is fine
}

// Each rule of reading the spine, with the case that breaks it: a lost, repeated or
// misplaced item changes every later page number.
TEST(EpubPackage, SpineEntriesTable)
{
    // The trailing fields have defaults, so cases that do not test media types, direction or
    // layout can leave them out.
    const struct {
        const char* name;
        const char* manifest;
        const char* spine;
        const char* spineAttributes;
        const char* metadata;
        QStringList expected;  // spine paths below OEBPS/, in order; empty: the open fails
        const char* types = "";
        bool rtl = false;
        bool fixed = false;
    } cases[] = {
        {"reading order, not manifest order",
         R"(<item id="b" href="b.xhtml" media-type="application/xhtml+xml"/><item id="a" href="a.xhtml" media-type="application/xhtml+xml"/>)",
         R"(<itemref idref="a"/><itemref idref="b"/>)",
         "",
         "",
         {"a.xhtml", "b.xhtml"}},
        {"unknown idref and missing file are skipped",
         R"(<item id="a" href="a.xhtml" media-type="application/xhtml+xml"/><item id="gone" href="gone.xhtml" media-type="application/xhtml+xml"/>)",
         R"(<itemref idref="nosuch"/><itemref idref="a"/><itemref idref="gone"/>)",
         "",
         "",
         {"a.xhtml"}},
        {"an item listed twice is read once",
         R"(<item id="a" href="a.xhtml" media-type="application/xhtml+xml"/><item id="b" href="b.xhtml" media-type="application/xhtml+xml"/>)",
         R"(<itemref idref="a"/><itemref idref="b"/><itemref idref="a"/>)",
         "",
         "",
         {"a.xhtml", "b.xhtml"}},
        {"non-linear items keep their place",
         R"(<item id="a" href="a.xhtml" media-type="application/xhtml+xml"/><item id="b" href="b.xhtml" media-type="application/xhtml+xml"/>)",
         R"(<itemref idref="b" linear="no"/><itemref idref="a"/>)",
         "",
         "",
         {"b.xhtml", "a.xhtml"}},
        {"unshowable type takes its fallback chain",
         R"(<item id="x" href="x.bin" media-type="application/x-odd" fallback="y"/><item id="y" href="y.bin" media-type="application/x-odder" fallback="a"/><item id="a" href="a.xhtml" media-type="application/xhtml+xml"/>)",
         R"(<itemref idref="x"/>)",
         "",
         "",
         {"a.xhtml"}},
        {"a fallback cycle ends",
         R"(<item id="x" href="x.bin" media-type="application/x-odd" fallback="y"/><item id="y" href="y.bin" media-type="application/x-odd" fallback="x"/><item id="a" href="a.xhtml" media-type="application/xhtml+xml"/>)",
         R"(<itemref idref="x"/><itemref idref="a"/>)",
         "",
         "",
         {"a.xhtml"}},
        {"pictures and drawings are pages",
         R"(<item id="p" href="p.png" media-type="image/png"/><item id="s" href="s.svg" media-type="image/svg+xml"/>)",
         R"(<itemref idref="p"/><itemref idref="s"/>)",
         "",
         "",
         {"p.png", "s.svg"},
         "image/png image/svg+xml"},
        {"no showable item: not a book",
         R"(<item id="x" href="x.bin" media-type="application/x-odd"/>)",
         R"(<itemref idref="x"/>)",
         "",
         "",
         {}},
        {"right-to-left page progression",
         R"(<item id="a" href="a.xhtml" media-type="application/xhtml+xml"/>)",
         R"(<itemref idref="a"/>)",
         R"(page-progression-direction="rtl")",
         "",
         {"a.xhtml"},
         "",
         true},
        {"fixed layout",
         R"(<item id="a" href="a.xhtml" media-type="application/xhtml+xml"/>)",
         R"(<itemref idref="a"/>)",
         "",
         R"(<meta property="rendition:layout">pre-paginated</meta>)",
         {"a.xhtml"},
         "",
         false,
         true},
        {"fixed layout, older meta",
         R"(<item id="a" href="a.xhtml" media-type="application/xhtml+xml"/>)",
         R"(<itemref idref="a"/>)",
         "",
         R"(<meta name="fixed-layout" content="true"/>)",
         {"a.xhtml"},
         "",
         false,
         true},
    };
    using lks::epub::testbook::Entry;
    const QByteArray page =
        "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>x</p></body></html>";
    for (const auto& c : cases) {
        // The %1 to %4 placeholders take, in order, the metadata extras, the manifest items, the
        // spine attributes and the itemrefs.
        const QByteArray opf =
            QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="id">
<metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>S</dc:title><dc:identifier id="id">s</dc:identifier>%1</metadata>
<manifest>%2</manifest><spine %3>%4</spine></package>)")
                .arg(QString::fromUtf8(c.metadata), QString::fromUtf8(c.manifest),
                     QString::fromUtf8(c.spineAttributes), QString::fromUtf8(c.spine))
                .toUtf8();
        QVector<Entry> entries = lks::epub::testbook::PackageEntries(opf);
        // All cases share the same files. gone.xhtml is deliberately absent, so its manifest item
        // points at nothing.
        entries += {{"OEBPS/a.xhtml", page},
                    {"OEBPS/b.xhtml", page},
                    {"OEBPS/x.bin", "odd"},
                    {"OEBPS/y.bin", "odder"},
                    {"OEBPS/p.png", lks::epub::testbook::PngImage(20, 20)},
                    {"OEBPS/s.svg",
                     "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"9\" height=\"9\"/>"}};
        epubtest::Books books;
        CEpubPackage package;
        const OpenResult result = package.Open(books.Write("spine.epub", entries));
        // An empty expected list marks a book with nothing showable, whose open must fail with any
        // non-Ok result.
        if (c.expected.isEmpty()) {
            EXPECT_NE(result, OpenResult::Ok) << c.name;
            continue;
        }
        ASSERT_EQ(result, OpenResult::Ok) << c.name;
        QStringList spine, types;
        for (int i = 0; i < package.SpineCount(); ++i) {
            // Drops the six-character "OEBPS/" prefix so the paths compare with the short names in
            // the table.
            spine << package.SpinePath(i).mid(QString("OEBPS/").size());
            types << package.SpineType(i);
            // SpineIndexOf must invert SpinePath for every index; a repeated item would break
            // this.
            EXPECT_EQ(package.SpineIndexOf(package.SpinePath(i)), i) << c.name;
        }
        EXPECT_EQ(spine, c.expected) << c.name;
        // An empty types string means the case does not check media types.
        if (*c.types) {
            EXPECT_EQ(types.join(' '), QString::fromUtf8(c.types)) << c.name;
        }
        EXPECT_EQ(package.IsRightToLeft(), c.rtl) << c.name;
        EXPECT_EQ(package.IsFixedLayout(), c.fixed) << c.name;
    }
}
