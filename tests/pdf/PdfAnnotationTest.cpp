// Annotations through the page and annotation calls, with "annotations changed" each time.
#include <gtest/gtest.h>

#include <QImage>
#include <QSignalSpy>

#include "PdfTestSupport.h"

using namespace lks::pdf;
using namespace pdftest;

TEST(PdfAnnotations, CreateListChangeAndRemoveEachType)
{
    auto view = MakeView();
    ASSERT_TRUE(view->OpenFile(StandardFixture(), QString()));
    QSignalSpy changes(view.get(), &COrvexPDFSDK::AnnotationsChanged);
    // Each pass adds one annotation to page 1 and removes it at the end, so every type starts on
    // an empty page.
    for (const char* type : {"Note", "Highlight", "Image"}) {
        SCOPED_TRACE(type);
        // The spy is cleared each pass so its counts cover only this type.
        changes.clear();
        auto page = view->GetPage(1);
        ASSERT_TRUE(page);
        auto annot = page->AddAnnotation(nullptr, type, 10.5f, 300.25f, 120.f, 280.f);
        ASSERT_TRUE(annot);
        // Adding counts as one change.
        EXPECT_EQ(changes.count(), 1);
        EXPECT_EQ(annot->GetType(), type);

        // A second page object of the same page sees the same annotation.
        auto again = view->GetPage(1);
        ASSERT_EQ(again->GetAnnotationCount(), 1);
        EXPECT_EQ(again->GetAnnotation(0), annot);
        EXPECT_EQ(again->GetAnnotationIndex(annot), 0);
        EXPECT_EQ(again->GetAnnotation(1), nullptr);
        // Page 0 sees none of page 1's annotations.
        EXPECT_EQ(view->GetPage(0)->GetAnnotationCount(), 0);

        float l, t, r, b;
        EXPECT_EQ(annot->GetRect(&l, &t, &r, &b), 0);
        EXPECT_FLOAT_EQ(l, 10.5f);
        EXPECT_FLOAT_EQ(t, 300.25f);
        EXPECT_FLOAT_EQ(r, 120.f);
        EXPECT_FLOAT_EQ(b, 280.f);

        // Every change through the calls is reported once; setting the same value is no change.
        annot->SetContents(QStringLiteral("내용 text"));
        annot->SetColor(0x123456);
        annot->SetOpacity(40);
        annot->SetAuthor("Larkspire");
        annot->SetSubject("subject");
        annot->SetLocked(true);
        // 1 for the add plus 6 setters gives 7.
        EXPECT_EQ(changes.count(), 7);
        annot->SetContents(QStringLiteral("내용 text"));
        annot->SetColor(0x123456);
        EXPECT_EQ(changes.count(), 7);
        EXPECT_EQ(annot->GetContents(), QStringLiteral("내용 text"));
        EXPECT_EQ(annot->GetColor(), 0x123456);
        EXPECT_EQ(annot->GetOpacity(), 40);
        EXPECT_EQ(annot->GetAuthor(), "Larkspire");
        EXPECT_EQ(annot->GetSubject(), "subject");
        EXPECT_TRUE(annot->GetLocked());
        EXPECT_EQ(annot->SetPopupOpen(false), 0);

        EXPECT_EQ(page->RemoveAnnotation(annot), 0);
        // 7 + 1 for the removal gives 8, which also shows that SetPopupOpen reported no change.
        EXPECT_EQ(changes.count(), 8);
        EXPECT_EQ(page->GetAnnotationCount(), 0);
        EXPECT_EQ(page->GetAnnotationIndex(annot), -1);
        // Removing twice, or changing the removed object, changes nothing and reports nothing.
        EXPECT_EQ(page->RemoveAnnotation(annot), -1);
        annot->SetContents("late");
        EXPECT_EQ(changes.count(), 8);
    }
}

TEST(PdfAnnotations, BadCallsAreRefused)
{
    auto view = MakeView();
    ASSERT_TRUE(view->OpenFile(StandardFixture(), QString()));
    EXPECT_EQ(view->GetPage(-1), nullptr);
    // The fixture has pages 0 to 2, so -1 and 3 are out of range.
    EXPECT_EQ(view->GetPage(3), nullptr);
    auto page = view->GetPage(0);
    // An empty type or a NaN coordinate gives no annotation.
    EXPECT_EQ(page->AddAnnotation(nullptr, "", 0, 1, 1, 0), nullptr);
    EXPECT_EQ(page->AddAnnotation(nullptr, "Note", qQNaN(), 1, 1, 0), nullptr);
    EXPECT_EQ(page->RemoveAnnotation(nullptr), -1);
    EXPECT_EQ(page->GetAnnotationIndex(nullptr), -1);
    // An annotation of another page is not this page's.
    auto other = view->GetPage(1)->AddAnnotation(nullptr, "Note", 1, 30, 21, 10);
    EXPECT_EQ(page->GetAnnotationIndex(other), -1);
    EXPECT_EQ(page->RemoveAnnotation(other), -1);
    // A picture that is missing or not an image keeps the annotation as it was.
    EXPECT_NE(other->SetImage(TempDir() + "/missing.bmp"), 0);
    EXPECT_TRUE(other->Picture().isNull());

    // Page objects outlive their document without harm.
    view->CloseFile();
    // After CloseFile the old page object reports no annotations, refuses new ones, and the
    // annotation reports itself detached.
    EXPECT_EQ(page->GetAnnotationCount(), 0);
    EXPECT_EQ(page->AddAnnotation(nullptr, "Note", 1, 30, 21, 10), nullptr);
    EXPECT_FALSE(other->IsAttached());
}

TEST(PdfAnnotations, BookmarkSitsAtTheTopRightInPdfSpace)
{
    auto view = MakeView(700, 700);
    ASSERT_TRUE(view->OpenFile(StandardFixture(), QString()));
    view->SetLayoutMode(0, 1);
    view->SetZoom(kZoomFitPage);
    for (int pageNo : {0, 1, 2}) {
        SCOPED_TRACE(pageNo);
        view->GoToPage(pageNo);
        // Made the way the reader's bookmark toggle makes it.
        const float w = view->GetPageWidth(pageNo), h = view->GetPageHeight(pageNo);
        // PDF space has y growing upward. With page width w and height h, this gives left w-37.75,
        // top h-1, right w-1 and bottom h-58.75: a 36.75 by 57.75 box inset 1 point from the top
        // and right edges.
        auto mark = view->GetPage(pageNo)->AddAnnotation(nullptr, "Image", w - 36.75f - 1, h - 1,
                                                         w - 1, h - 57.75f - 1);
        ASSERT_TRUE(mark);
        mark->SetColor(0xFFFFFF);
        float l, t, r, b;
        mark->GetRect(&l, &t, &r, &b);
        // Top stays above bottom, so the rectangle is not flipped into view order.
        EXPECT_GT(t, b);
        EXPECT_FLOAT_EQ(t, h - 1);

        const QRect page = view->PageRectInView(pageNo);
        const QRectF shown = view->PdfRectToView(pageNo, mark->Rect());
        const double s = view->Scale();
        // In the view the 1-point inset becomes s pixels. The 1.5 pixel tolerance covers rounding
        // to whole pixels.
        EXPECT_NEAR(shown.right(), page.left() + page.width() - s, 1.5);
        EXPECT_NEAR(shown.top(), page.top() + s, 1.5);
        EXPECT_NEAR(shown.width(), 36.75 * s, 1.5);
        EXPECT_NEAR(shown.height(), 57.75 * s, 1.5);
        // Without a picture it still shows: a red ribbon where the page would be white.
        const QImage shot = Snapshot(*view);
        // The sample point is a quarter of the height above the centre, inside the ribbon drawn
        // when there is no picture.
        const QColor c = shot.pixel(shown.center().toPoint() - QPoint(0, int(shown.height() / 4)));
        EXPECT_GT(c.red(), 150);
        EXPECT_LT(c.green(), 100);
    }
}

TEST(PdfAnnotations, BookmarkPictureIsDrawn)
{
    const QString bmp = TempDir() + "/bookmark.bmp";
    // A solid blue 49x77 picture, so any pixel inside the drawn rectangle should be exactly blue.
    QImage img(49, 77, QImage::Format_RGB32);
    img.fill(QColor(0, 0, 255));
    ASSERT_TRUE(img.save(bmp, "BMP"));
    auto view = MakeView(700, 700);
    ASSERT_TRUE(view->OpenFile(StandardFixture(), QString()));
    view->SetZoom(kZoomFitPage);
    auto mark = view->GetPage(0)->AddAnnotation(nullptr, "Image", 500, 700, 560, 600);
    // The spy starts after the annotation is added, so it counts only the SetImage change.
    QSignalSpy changes(view.get(), &COrvexPDFSDK::AnnotationsChanged);
    EXPECT_EQ(mark->SetImage(bmp), 0);
    EXPECT_EQ(changes.count(), 1);
    const QImage shot = Snapshot(*view);
    EXPECT_EQ(QColor(shot.pixel(view->PdfRectToView(0, mark->Rect()).center().toPoint())),
              QColor(0, 0, 255));
}
