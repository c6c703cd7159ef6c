/*
 * Checks the linked picture resources of the viewer and reader programs: bitmap and PNG sizes by
 * resource number, strips whose width splits into equal frames, the red outside of shaped windows,
 * the keyed radio mark, and the raw pixel copies stored beside the PNGs. SetResourceProgram
 * chooses whose resources LoadBitmapResource answers for, so the resource tests set it first. The
 * reader test switches back to the viewer before it ends, which leaves the viewer selected for
 * whatever runs after it. The last two tests round-trip EncodeRawPicture and DecodeRawPicture and
 * feed the decoder broken headers that it must refuse.
 */
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QtEndian>

#include "KitTestUtil.h"
#include "common/controls/KitResources.h"
#include "common/controls/res/RawPicture.h"

using namespace lks::kit;

namespace {
// One expected picture: its resource number and the width and height in pixels it must load with.
struct Art {
    int id;
    int w;
    int h;
};
}  // namespace

TEST(Artwork, ViewerBitmapsHaveTheirSizes)
{
    SetResourceProgram("viewer");
    for (const Art& a :
         {Art{140, 700, 66},  Art{162, 700, 23},  Art{173, 138, 24}, Art{172, 96, 21},
          Art{199, 96, 21},   Art{171, 112, 22},  Art{186, 216, 49}, Art{254, 495, 236},
          Art{215, 320, 160}, Art{219, 388, 22},  Art{217, 388, 22}, Art{216, 388, 22},
          Art{218, 388, 22},  Art{260, 110, 173}, Art{263, 120, 10}, Art{264, 20, 10},
          Art{265, 10, 170},  Art{266, 20, 10},   Art{267, 10, 20},  Art{268, 10, 170},
          Art{269, 120, 10},  Art{168, 189, 14},  Art{148, 39, 14},  Art{139, 39, 14},
          Art{158, 66, 75},   Art{159, 66, 75},   Art{258, 66, 75},  Art{259, 66, 75},
          Art{294, 75, 25},   Art{144, 81, 24},   Art{143, 81, 24},  Art{181, 26, 13},
          Art{226, 300, 30},  Art{253, 400, 16},  Art{229, 500, 262}}) {
        const QImage img = LoadBitmapResource(a.id);
        // ASSERT ends the whole test at the first missing picture instead of going on to compare a
        // null image's empty size.
        ASSERT_FALSE(img.isNull()) << a.id;
        EXPECT_EQ(img.size(), QSize(a.w, a.h)) << a.id;
    }
    // Numbers 274 to 290 inclusive, seventeen pictures, share one 18 x 18 size.
    for (int i = 274; i <= 290; ++i) EXPECT_EQ(LoadBitmapResource(i).size(), QSize(18, 18)) << i;
    for (const Art& a : {Art{196, 28, 28}, Art{261, 40, 17}, Art{197, 24, 24}, Art{198, 24, 24},
                         Art{200, 63, 14}, Art{201, 63, 14}, Art{291, 24, 24}, Art{292, 24, 24}}) {
        // These come from PNG resources rather than bitmaps, and each must keep its alpha channel.
        const QImage img = LoadPngResource(a.id);
        ASSERT_FALSE(img.isNull()) << a.id;
        EXPECT_EQ(img.size(), QSize(a.w, a.h)) << a.id;
        EXPECT_TRUE(img.hasAlphaChannel()) << a.id;
    }
}

TEST(Artwork, HoverStripsHoldThreeEqualFrames)
{
    SetResourceProgram("viewer");
    for (int id : {222, 163, 170, 155, 154, 152, 153, 144, 143, 252, 223, 175, 174, 250,
                   293, 168, 169, 148, 139, 158, 159, 258, 259, 294, 161, 225, 180, 179}) {
        const QImage img = LoadBitmapResource(id);
        ASSERT_FALSE(img.isNull()) << id;
        // A strip lays its frames side by side, so a width of 81 splits into three frames of 27;
        // any remainder means the frames cannot be equal.
        EXPECT_EQ(img.width() % 3, 0) << id;
    }
    // The list view button differs between its normal and hover frames.
    const QImage list = LoadBitmapResource(144);
    // Resource 144 is 81 x 24 by the size list above, so frames are 27 wide and x 54 starts the
    // third frame; the first frame is compared with it.
    EXPECT_NE(list.copy(0, 0, 27, 24), list.copy(54, 0, 27, 24));
}

TEST(Artwork, ShapedWindowsAreRedOutsideOnly)
{
    SetResourceProgram("viewer");
    for (int id : {186, 254, 215, 229}) {
        const QImage img = LoadBitmapResource(id);
        ASSERT_FALSE(img.isNull()) << id;
        // Px gives the colour as 0xRRGGBB; two opposite corners must both be pure red.
        EXPECT_EQ(kittest::Px(img, 0, 0), 0xFF0000u) << id;
        EXPECT_EQ(kittest::Px(img, img.width() - 1, img.height() - 1), 0xFF0000u) << id;
        int red = 0;
        // The scan skips a margin of 4 rows at top and bottom and 12 columns at each side, where
        // the red outside may still reach; no pixel within it may be red.
        for (int y = 4; y < img.height() - 4; ++y)
            for (int x = 12; x < img.width() - 12; ++x) red += kittest::Px(img, x, y) == 0xFF0000u;
        EXPECT_EQ(red, 0) << id;
    }
    // The header doubles as the top bar's shape: it has no outside.
    const QImage header = LoadBitmapResource(140);
    // Every seventh pixel of the top row is sampled, and ASSERT_NE stops at the first red one.
    for (int x = 0; x < header.width(); x += 7) ASSERT_NE(kittest::Px(header, x, 0), 0xFF0000u);
}

TEST(Artwork, RadioMarkIsKeyedAndHasTwoHalves)
{
    SetResourceProgram("viewer");
    const QImage mark = LoadBitmapResource(181);
    // The top-left pixel carries the magenta key colour.
    EXPECT_EQ(kittest::Px(mark, 0, 0), 0xFF00FFu);
    // The mark is 26 x 13 by the size list, two 13 x 13 halves that must differ.
    EXPECT_NE(mark.copy(0, 0, 13, 13), mark.copy(13, 0, 13, 13));
}

TEST(Artwork, ReaderResourcesAreSeparate)
{
    SetResourceProgram("reader");
    for (const Art& a :
         {Art{131, 700, 66}, Art{130, 700, 23}, Art{129, 170, 24}, Art{147, 112, 22},
          Art{188, 300, 22}, Art{169, 17, 38}, Art{170, 17, 26}, Art{171, 17, 38}, Art{172, 17, 38},
          Art{195, 17, 26}, Art{173, 17, 38}, Art{154, 200, 23}, Art{136, 68, 14}, Art{164, 36, 9},
          Art{165, 197, 23}, Art{160, 9, 9}, Art{161, 9, 9}}) {
        const QImage img = LoadBitmapResource(a.id);
        ASSERT_FALSE(img.isNull()) << a.id;
        EXPECT_EQ(img.size(), QSize(a.w, a.h)) << a.id;
    }
    // Reader strips have four frames.
    for (int id : {153, 152, 154, 136, 164}) EXPECT_EQ(LoadBitmapResource(id).width() % 4, 0) << id;
    EXPECT_NE(LoadBitmapResource(170).size(), QSize(3, 22));  // not the viewer's separator
    // Restores the viewer as the selected program so tests run after this one read the viewer's
    // resources.
    SetResourceProgram("viewer");
}

TEST(Artwork, StoredPixelsAreThePicturesThemselves)
{
    // Every picture kept as pixels beside its PNG reads exactly as the PNG does: the programs
    // take the pixels, anything else (an icon, a test) may still read the PNG.
    int checked = 0;
    // Walks every resource under :/res, subfolders included; each .png.raw file is paired with the
    // PNG of the same name, since chopped(4) turns a.png.raw into a.png.
    QDirIterator it(":/res", QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString raw = it.next();
        if (!raw.endsWith(".png.raw"))
            continue;
        const QString png = raw.chopped(4);
        QFile f(raw);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << raw.toStdString();
        const QByteArray bytes = f.readAll();
        const QImage fromPixels = lks::art::DecodeRawPicture(bytes.constData(), bytes.size());
        const QImage fromPng(png);
        ASSERT_FALSE(fromPixels.isNull()) << raw.toStdString();
        EXPECT_EQ(fromPixels.format(), fromPng.format()) << raw.toStdString();
        EXPECT_EQ(fromPixels, fromPng) << raw.toStdString();
        ++checked;
    }
    // More than 100 pairs must be found; a count at or below that means the pictures were not
    // linked into the test.
    EXPECT_GT(checked, 100) << "the programs' pictures are linked in";
}

TEST(Artwork, StoredPixelsThatAreNotWholeAreRefused)
{
    QImage alpha(5, 3, QImage::Format_ARGB32);  // lines of 20 bytes
    alpha.fill(QColor(10, 20, 30, 40));
    // One distinct pixel in the last corner makes a decode that drops or shifts the final pixel
    // show up as a mismatch.
    alpha.setPixel(4, 2, qRgba(1, 2, 3, 4));
    QImage rgb(7, 2, QImage::Format_RGB32);
    rgb.fill(Qt::red);
    for (const QImage& img : {alpha, rgb}) {
        const QByteArray bytes = lks::art::EncodeRawPicture(img);
        EXPECT_EQ(lks::art::DecodeRawPicture(bytes.constData(), bytes.size()), img);
    }
    const QByteArray good = lks::art::EncodeRawPicture(alpha);
    // Returns a copy of the good encoding with one 32-bit little-endian header field overwritten
    // at the given byte offset.
    auto withField = [&](int offset, quint32 value) {
        QByteArray b = good;
        qToLittleEndian(value, b.data() + offset);
        return b;
    };
    struct SCase {
        const char* what;
        QByteArray bytes;
    };
    // Each case must decode to a null image. Going by the offsets used, bytes 0 to 7 hold the
    // magic, 8 the width, 12 the height, 16 the QImage format and 20 the line length, so 24 bytes
    // is a header with no pixels, and a line length of 24 disagrees with the 20 bytes a 5-pixel
    // ARGB32 line takes.
    for (const SCase& c :
         {SCase{"empty", QByteArray()}, SCase{"header only", good.left(24)},
          SCase{"last line short", good.chopped(1)},
          SCase{"another magic", QByteArray("LKSRAW2").append('\0') + good.mid(8)},
          SCase{"zero width", withField(8, 0)}, SCase{"huge height", withField(12, 0x7fffffff)},
          SCase{"a colour table format", withField(16, QImage::Format_Indexed8)},
          SCase{"no such format", withField(16, 9999)},
          SCase{"lines of another length", withField(20, 24)}})
        EXPECT_TRUE(lks::art::DecodeRawPicture(c.bytes.constData(), c.bytes.size()).isNull())
            << c.what;
    // A colour table is not kept, so such a picture is not stored as pixels at all.
    EXPECT_TRUE(
        lks::art::EncodeRawPicture(alpha.convertToFormat(QImage::Format_Indexed8)).isEmpty());
}
