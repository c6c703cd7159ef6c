// The generated demo catalogue's PDF books, read with the PDF engine's document class.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <set>

#include "engines/pdf/PdfDocument.h"
#include "tools/store-sim/SimCatalogue.h"
#include "tools/store-sim/StoreSim.h"

using lks::pdf::CPdfDocument;
using lks::pdf::PdfOutlineItem;

namespace {

// Keeps only the outline entries whose nDepth is 0, in their original order. For example, entries
// at depths 0, 1, 1, 0 give two items.
std::vector<PdfOutlineItem> TopLevel(const std::vector<PdfOutlineItem>& items)
{
    std::vector<PdfOutlineItem> out;
    for (const auto& item : items)
        if (item.nDepth == 0)
            out.push_back(item);
    return out;
}

}  // namespace

// Loads the catalogue from its default folder and opens every book whose fileType is "pdf" with
// the PDF engine. SCOPED_TRACE labels each failure with the file it came from.
TEST(StoreSimCataloguePdf, EveryPdfLoadsWithItsPagesAndOutline)
{
    lks::storesim::SSimCatalogue c;
    QString error;
    ASSERT_TRUE(
        lks::storesim::LoadCatalogue(lks::storesim::CStoreSim::DefaultCatalogueDir(), &c, &error))
        << error.toStdString();
    int pdfs = 0;
    for (const lks::storesim::SSimBook& b : c.books) {
        if (b.fileType != "pdf")
            continue;
        ++pdfs;
        SCOPED_TRACE(b.file.toStdString());
        const auto doc = CPdfDocument::Open(c.dir + "/" + b.file, QString());
        ASSERT_TRUE(doc);
        EXPECT_GE(doc->PageCount(), 8);
        const auto outline = doc->Outline();
        EXPECT_GE(TopLevel(outline).size(), 3u);
        // Asserted before outline[1] is indexed, so a short outline stops this book's checks
        // instead of reading past the end.
        ASSERT_GE(outline.size(), 2u);
        EXPECT_EQ(outline[1].nDepth, 1);  // nested entries
        EXPECT_TRUE(outline[0].strTitle.startsWith("제1장"));
    }
    // Requires at least five PDFs, so a catalogue with no PDF books cannot pass by skipping the
    // loop.
    EXPECT_GE(pdfs, 5);
}

TEST(StoreSimCataloguePdf, SamplePdfHasKoreanTextSizesOutlineAndARotatedPage)
{
    const QString dir = lks::storesim::CStoreSim::DefaultCatalogueDir() + "/fixtures/";
    const auto doc = CPdfDocument::Open(dir + "sample.pdf", QString());
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->PageCount(), 12);
    EXPECT_TRUE(doc->PageText(0)->strText.contains(QString("한국어 문서 견본")));
    EXPECT_TRUE(doc->PageText(5)->strText.contains(QRegularExpression("[가-힣]")));
    // Each page size is stored as a pair (short side, long side) in rounded points, so a page
    // turned on its side counts as the same size as the page upright.
    std::set<std::pair<int, int>> sizes;
    for (int i = 0; i < doc->PageCount(); ++i) {
        const QSizeF s = doc->PageSize(i);
        sizes.insert(
            {qRound(std::min(s.width(), s.height())), qRound(std::max(s.width(), s.height()))});
    }
    EXPECT_GE(sizes.size(), 3u);  // A4, A5, Letter, B5
    QFile file(dir + "sample.pdf");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The raw file bytes are searched for the rotation entry, because the engine reports only the
    // size that results from it.
    EXPECT_TRUE(file.readAll().contains("/Rotate 90"));
    // The page is A5 (420 x 595 points) lying on its side.
    EXPECT_NEAR(doc->PageSize(2).width(), 595, 1);
    EXPECT_NEAR(doc->PageSize(2).height(), 420, 1);
    const auto top = TopLevel(doc->Outline());
    ASSERT_EQ(top.size(), 4u);
    EXPECT_EQ(top[1].nPage, 3);

    const auto large = CPdfDocument::Open(dir + "large.pdf", QString());
    ASSERT_TRUE(large);
    // large.pdf is only opened and its pages counted here.
    EXPECT_GE(large->PageCount(), 500);
}
