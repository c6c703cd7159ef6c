#include <gtest/gtest.h>

#include "engines/pdf/PdfGeometry.h"

using namespace lks::pdf;

TEST(PdfGeometry, PdfSpaceAndTopLeftFrameRoundTrip)
{
    const QSizeF page(612, 792);
    // A line of text 300 points from the top: its top is the larger y in PDF space.
    const QRectF tl(72, 300, 200, 14);
    const PdfRect pdf = TopLeftToPdf(tl, page);
    EXPECT_DOUBLE_EQ(pdf.l, 72);
    EXPECT_DOUBLE_EQ(pdf.t, 492);
    EXPECT_DOUBLE_EQ(pdf.r, 272);
    EXPECT_DOUBLE_EQ(pdf.b, 478);
    EXPECT_GT(pdf.t, pdf.b);
    EXPECT_EQ(PdfToTopLeft(pdf, page), tl);
    // A rectangle given upside down (top below bottom) still means the same area.
    EXPECT_EQ(PdfToTopLeft(PdfRect{272, 478, 72, 492}, page), tl);
}

TEST(PdfGeometry, ViewRotationMovesCornersClockwise)
{
    const QSizeF page(100, 200);
    struct Case {
        int rotation;
        QPointF topLeftCornerGoesTo;
        QSizeF size;
    } cases[] = {{0, {0, 0}, {100, 200}},   {1, {200, 0}, {200, 100}},  {2, {100, 200}, {100, 200}},
                 {3, {0, 100}, {200, 100}}, {-1, {0, 100}, {200, 100}}, {5, {200, 0}, {200, 100}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        EXPECT_EQ(RotatedSize(page, c.rotation), c.size);
        EXPECT_EQ(RotatePoint(QPointF(0, 0), page, c.rotation), c.topLeftCornerGoesTo);
        const QPointF p(13, 171);
        EXPECT_EQ(UnrotatePoint(RotatePoint(p, page, c.rotation), page, c.rotation), p);
    }
}

TEST(PdfGeometry, ColorRefIsBlueGreenRed)
{
    EXPECT_EQ(ColorFromRef(0x0000FF), QColor(255, 0, 0));
    EXPECT_EQ(ColorFromRef(0x00FFFF), QColor(255, 255, 0));
    EXPECT_EQ(ColorToRef(QColor(0x12, 0x34, 0x56)), 0x563412);
}
