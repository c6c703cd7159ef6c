// A book opened ahead while the program starts: taken by the view only when it is the same
// file, unchanged, opened the same way; dropped otherwise.
#include <gtest/gtest.h>

#include <QFile>
#include <functional>

#include "PdfTestSupport.h"
#include "engines/pdf/PdfOpenAhead.h"
#include "engines/pdf/fixtures/PdfFixtures.h"

using namespace lks::pdf;
using namespace pdftest;

namespace {

// A book of its own for one case: the cases change it.
QString FreshBook(const QString& name, int nPages)
{
    const QString path = TempDir() + "/" + name;
    QFile::remove(path);
    EXPECT_TRUE(QFile::copy(BookFixture(nPages), path));
    return path;
}

}  // namespace

TEST(PdfOpenAhead, TakenOnlyForTheSameUnchangedFileOpenedTheSameWay)
{
    const QString other = FreshBook("other.pdf", 3);
    const QString font = TempDir() + "/font.bin";  // only compared: these books draw no CJK text
    {
        QFile f(font);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    struct Case {
        const char* name;
        std::function<void(const QString& path)> between;  // after the start, before the take
        QString strOpened;                                 // empty: the book itself
        QString strPassword;
        bool bTaken;
    };
    const std::vector<Case> cases = {
        {"same file", [](const QString&) {}, {}, {}, true},
        {"rewritten since",
         [](const QString& path) { ASSERT_TRUE(fixtures::WriteBookPdf(path, 5)); },
         {},
         {},
         false},
        {"another file", [](const QString&) {}, other, {}, false},
        {"another CJK font file",
         [&](const QString&) { CPdfDocument::SetCjkFontFile(font); },
         {},
         {},
         false},
        {"a password", [](const QString&) {}, {}, "secret", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = FreshBook("ahead.pdf", 7);
        CPdfDocument::SetCjkFontFile(QString());
        CPdfOpenAhead::Start(path);
        EXPECT_TRUE(CPdfOpenAhead::Pending());
        c.between(path);
        const auto doc =
            CPdfOpenAhead::Take(c.strOpened.isEmpty() ? path : c.strOpened, c.strPassword);
        EXPECT_FALSE(CPdfOpenAhead::Pending());
        EXPECT_EQ(bool(doc), c.bTaken);
        if (doc) {
            // Read on this thread now, from the document the other thread opened.
            EXPECT_EQ(doc->PageCount(), 7);
            EXPECT_TRUE(doc->PageText(6)->strText.contains("Page 7"));
        }
        // Taken once only.
        EXPECT_FALSE(CPdfOpenAhead::Take(path, QString()));
    }
    CPdfDocument::SetCjkFontFile(QString());
}

TEST(PdfOpenAhead, TheViewPaintsTheSamePageFromTheBookOpenedAheadAndOpensAChangedOneAnew)
{
    const QString path = FreshBook("view-ahead.pdf", 7);
    auto view = MakeView(500, 400);
    auto shoot = [&] {
        EXPECT_TRUE(view->OpenFile(path, QString()));
        view->SetLayoutMode(1, 1);
        view->SetZoom(kZoomFitWidth);
        return Snapshot(*view);
    };
    const QImage opened = shoot();
    view->CloseFile();

    CPdfOpenAhead::Start(path);
    const QImage ahead = shoot();
    EXPECT_FALSE(CPdfOpenAhead::Pending());
    EXPECT_EQ(view->GetPageCount(), 7);
    EXPECT_EQ(ahead, opened);
    EXPECT_TRUE(view->GetPageText(6).contains("Page 7"));
    view->CloseFile();

    // Rewritten after the start: the view reads the file as it is now.
    CPdfOpenAhead::Start(path);
    ASSERT_TRUE(fixtures::WriteBookPdf(path, 4));
    EXPECT_TRUE(view->OpenFile(path, QString()));
    EXPECT_FALSE(CPdfOpenAhead::Pending());
    EXPECT_EQ(view->GetPageCount(), 4);
}

TEST(PdfOpenAhead, DroppedWorkLeavesNothingBehind)
{
    CPdfOpenAhead::Start(FreshBook("dropped.pdf", 3));
    CPdfOpenAhead::Drop();
    EXPECT_FALSE(CPdfOpenAhead::Pending());
    EXPECT_FALSE(CPdfOpenAhead::Take(TempDir() + "/dropped.pdf", QString()));
    // A second start replaces the first.
    CPdfOpenAhead::Start(FreshBook("first.pdf", 3));
    CPdfOpenAhead::Start(FreshBook("second.pdf", 3));
    EXPECT_FALSE(CPdfOpenAhead::Take(TempDir() + "/first.pdf", QString()));
    CPdfOpenAhead::Start(TempDir() + "/second.pdf");
    EXPECT_TRUE(CPdfOpenAhead::Take(TempDir() + "/second.pdf", QString()));
}
