/*
 * Checks that book CSS lengths become pixels for a 20 px body font on a 500 px wide page, and that
 * a chapter document built from the test book keeps the book's styles and takes pictures only from
 * the book. It also checks that the page starts match between the chapter document, a worker
 * thread's `LayoutChapter` and lazy page-by-page measuring. Before each test, the fixture opens
 * the shared test book and sets the font, the base size and the page size. Every chapter document
 * and layout in these tests then uses those settings.
 */
#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextFragment>
#include <QUrl>

#include "EpubTestSupport.h"
#include "engines/epub/EpubChapter.h"
#include "engines/epub/EpubPackage.h"

using namespace lks::epub;

TEST(EpubCss, RelativeLengthsBecomePixels)
{
    // `contains` is a substring the converted CSS must hold. In the last row, `pxScale` 0.5 halves
    // pixel lengths: 24px gives 12px, 12pt (16px) gives 8px and 30px gives 15px. That same row
    // still turns 1em into 20px and 10% of the 500 px width into 50px.
    struct Case {
        const char* css;
        const char* contains;
        double pxScale = 1.0;  // a fixed-layout page made smaller
    };
    // Body font 20 px, page 500 px wide.
    const Case cases[] = {
        {"p { font-size: 1.5em }", "font-size:30px"},
        {"p { font-size: 150% }", "font-size:30px"},
        {"p { font-size: x-large }", "font-size:30px"},
        {"p { text-indent: 2em }", "text-indent:40px"},
        {"p { text-indent: 0 }", "text-indent:0px"},
        {"p { margin: 1em 10% 0 0 }", "margin:20px 50px 0px 0px"},
        {"p { line-height: 1.5 }", "line-height:150%"},
        {"p { font-size: 12px }", "font-size:12px"},
        {"a:hover { color: #ff0000 }", "a:hover { color: #ff0000 }"},
        {"h1 { color: red }", "h1 { color: red }"},
        // Lengths no page can hold stay within a whole number (they overflowed one).
        {"p { margin: 111111111111111111111111111111em }", "margin:1000000px"},
        {"p { text-indent: -99999999999999999999% }", "text-indent:-1000000px"},
        {"p { line-height: 99999999999999999999 }", "line-height:1000000%"},
        {"p { font-size: 24px; margin: 12pt 0 1em 10%; line-height: 30px }",
         "font-size:12px; margin:8px 0px 20px 50px; line-height:15px", 0.5},
    };
    // The second `ConvertCss` call runs only to print the converted text when a case fails.
    for (const Case& c : cases)
        EXPECT_TRUE(ConvertCss(c.css, 20, 500, {}, c.pxScale).contains(c.contains))
            << c.css << " -> " << ConvertCss(c.css, 20, 500, {}, c.pxScale).toStdString();
    // Font families the book names are dropped from its CSS, so the reader's family stays in
    // force.
    EXPECT_FALSE(
        ConvertCss("body { font-family: \"Book Serif\", serif }", 20, 500).contains("font-family"));
}

class EpubChapterLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pPackage = std::make_shared<CEpubPackage>();
        // `ASSERT` in `SetUp` stops the test before it runs if the book cannot be opened.
        ASSERT_EQ(m_pPackage->Open(m_books.Epub3()), OpenResult::Ok);
        m_settings.strFontFamily = "NanumGothic";
        // With a 20 px base, the 1.8em heading gives 36 px, the 1.5em indent gives 30 px and the
        // 0.75em note gives 15 px.
        m_settings.dBasePx = 20;
        m_settings.sizePage = QSizeF(500, 400);
    }
    epubtest::Books m_books;
    std::shared_ptr<CEpubPackage> m_pPackage;
    LayoutSettings m_settings;
};

TEST_F(EpubChapterLayout, BookCssIsAppliedAsTheAuthorMeantIt)
{
    CChapterDocument doc(m_pPackage, 0, m_settings);
    QTextBlock heading = doc.begin();
    EXPECT_EQ(heading.text(), "Chapter One");
    EXPECT_EQ(heading.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(heading.begin().fragment().charFormat().font().pixelSize(), 36);  // 1.8em

    QTextBlock first = heading.next();
    EXPECT_DOUBLE_EQ(first.blockFormat().textIndent(), 0);  // p.first
    QTextBlock body = first.next();
    EXPECT_DOUBLE_EQ(body.blockFormat().textIndent(), 30);  // 1.5em
    EXPECT_EQ(body.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignJustify);
    EXPECT_EQ(body.begin().fragment().charFormat().font().family(), "NanumGothic");

    bool sawSmall = false;
    // The closing note's block is found by its text rather than by position, so extra blocks
    // before it do not break the check.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        if (b.text().startsWith("A small closing note"))
            sawSmall = b.begin().fragment().charFormat().font().pixelSize() == 15;  // 0.75em
    }
    EXPECT_TRUE(sawSmall);
    // The script in the head is neither run nor shown.
    EXPECT_FALSE(doc.toRawText().contains("document.title"));
    EXPECT_GT(doc.PageCount(), 2);
}

TEST_F(EpubChapterLayout, ImagesComeOnlyFromTheBook)
{
    CChapterDocument doc(m_pPackage, 1, m_settings);
    bool sawImage = false;
    // The outer loop stops at the first block that holds a picture fragment.
    for (QTextBlock b = doc.begin(); b.isValid() && !sawImage; b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it)
            sawImage |= it.fragment().charFormat().isImageFormat();
    }
    EXPECT_TRUE(sawImage);
    // The figure is looked up by its book-relative name, as the chapter's markup names it.
    const QImage figure =
        doc.resource(QTextDocument::ImageResource, QUrl("images/figure.png")).value<QImage>();
    ASSERT_FALSE(figure.isNull());
    EXPECT_LE(figure.width(), 500);  // scaled to the page width (480 fits)
    // A name outside the book gives an empty picture, never nothing: handed nothing, Qt's layout
    // would read the name from the local disk.
    for (const char* name : {"../../../etc/hostile.png", "file:///etc/passwd",
                             "http://example.com/x.png", "/etc/passwd"}) {
        const QVariant picture = doc.resource(QTextDocument::ImageResource, QUrl(name));
        ASSERT_TRUE(picture.canConvert<QImage>()) << name;
        const QImage image = picture.value<QImage>();
        // The placeholder for each refused name is a single fully transparent pixel.
        EXPECT_EQ(image.size(), QSize(1, 1)) << name;
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << name;
    }
    EXPECT_TRUE(doc.toRawText().contains(QString::fromUtf8("강물은")));
}

TEST_F(EpubChapterLayout, PagesCoverTheTextInOrderAndMatchAcrossThreads)
{
    CChapterDocument doc(m_pPackage, 0, m_settings);
    const QVector<int>& starts = doc.PageStarts();
    // The two bounds allow `PageStarts` to have exactly one entry fewer than Qt's page count, or
    // the same number.
    ASSERT_LE(starts.size(), doc.pageCount());  // a trailing margin may add an empty page
    ASSERT_GE(starts.size(), doc.pageCount() - 1);
    EXPECT_EQ(starts.first(), 0);
    EXPECT_TRUE(std::is_sorted(starts.begin(), starts.end()));
    // Mapping each page's start offset back through `PageOfOffset` must give that same page index.
    for (int p = 0; p < doc.PageCount(); ++p) EXPECT_EQ(doc.PageOfOffset(doc.PageStart(p)), p);

    // A worker thread lays out the same chapter to the same pages.
    ChapterInfo info;
    // The worker gets its own layout from the shared package; `join` comes before the comparison
    // so that `info` is fully written.
    std::thread worker([&] { info = LayoutChapter(m_pPackage, 0, m_settings); });
    worker.join();
    EXPECT_EQ(info.arrPageStarts, starts);

    // Measured lazily, page by page as the view asks, the pages are the same.
    CChapterDocument lazy(m_pPackage, 0, m_settings);
    QVector<int> asked;
    // `HasPage` drives the lazy measuring and turns false past the last page, which ends the loop.
    for (int p = 0; lazy.HasPage(p); ++p) asked.append(lazy.PageStart(p));
    EXPECT_EQ(asked, starts);
    // The last page start must map to the last page index, even when pages are measured lazily.
    EXPECT_EQ(lazy.PageOfOffset(starts.last()), starts.size() - 1);
    EXPECT_TRUE(info.mapAnchors.contains("s2"));
    // `mapAnchors` holds text offsets, so "s2", which comes later in the chapter, must map after
    // "s1".
    EXPECT_GT(info.mapAnchors.value("s2"), info.mapAnchors.value("s1"));
    EXPECT_EQ(info.strText, doc.toRawText());
}
