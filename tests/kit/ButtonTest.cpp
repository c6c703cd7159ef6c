/*
 * Checks the theme button, radio and check controls by driving them with QTest mouse and key
 * events and reading back their state fields and grabbed pixels. FourFrames builds a strip whose
 * four frames differ in colour, so one grabbed pixel tells which frame was drawn. Popup records
 * where a button asks its menu to open. Most controls are created as children of a host widget,
 * which deletes them when it goes.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "KitTestUtil.h"
#include "common/controls/KitResources.h"
#include "common/controls/ThemeButton.h"
#include "common/controls/ThemeCheck.h"

using namespace lks::kit;
using kittest::Px;
using kittest::Rgb;

namespace {

// Four frames of 10 x 10: red, green, blue, grey.
QImage FourFrames()
{
    // Frames sit side by side in one 40 x 10 image, frame f starting at x = f * 10.
    QImage img(40, 10, QImage::Format_RGB32);
    const QRgb colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0x808080};
    for (int f = 0; f < 4; ++f)
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) img.setPixel(f * 10 + x, y, colours[f]);
    return img;
}

// Records each popup request: the parent widget passed and every point, in call order.
struct Popup : CPopupTarget {
    std::vector<QPoint> at;
    QWidget* parent = nullptr;
    void PopupAt(QWidget* p, const QPoint& pt) override
    {
        parent = p;
        at.push_back(pt);
    }
};

}  // namespace

TEST(ThemeButton, FaceFollowsHoverPressAndDisable)
{
    QWidget host;
    host.resize(200, 100);
    auto* b = new CThemeButton(&host);
    b->setGeometry(20, 20, 100, 40);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_EQ(Px(kittest::Grab(b), 50, 5), Rgb(0xFFC040));
    // Going by the events that set them, m_nState 1 is hover and 2 is pressed; each state paints
    // its own face colour at (50, 5).
    QTest::mouseMove(b, QPoint(50, 20));
    EXPECT_EQ(b->m_nState, 1);
    EXPECT_EQ(Px(kittest::Grab(b), 50, 5), Rgb(0xFF8000));
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(50, 20));
    EXPECT_EQ(b->m_nState, 2);
    const QImage pressed = kittest::Grab(b);
    EXPECT_EQ(Px(pressed, 50, 5), Rgb(0x40C0FF));
    EXPECT_EQ(Px(pressed, 0, 20), Rgb(0x000000));  // sunken: dark on the left
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(50, 20));
    // A release with the cursor still inside goes back to hover, not idle.
    EXPECT_EQ(b->m_nState, 1);
    b->setEnabled(false);
    EXPECT_EQ(Px(kittest::Grab(b), 50, 5), Rgb(0xC0C0C0));
    b->setEnabled(true);
    // The grab repaints first; only after it is the state read as idle, 0.
    kittest::Grab(b);
    EXPECT_EQ(b->m_nState, 0);
}

TEST(ThemeButton, DisabledBitmapShowsFrameThreeThenFrameZero)
{
    QWidget host;
    auto* b = new CThemeButton(&host);
    b->setGeometry(0, 0, 10, 10);
    b->SetBitmapImage(FourFrames());
    // Bitmap mode 1 draws faces from the strip: disabled takes frame 3, grey, and enabled idle
    // takes frame 0, red.
    b->m_nBitmapMode = 1;
    b->setEnabled(false);
    EXPECT_EQ(Px(kittest::Grab(b), 5, 5), 0x808080u);
    b->setEnabled(true);
    EXPECT_EQ(Px(kittest::Grab(b), 5, 5), 0xFF0000u);
}

TEST(ThemeButton, NotificationsComeInOrderWithIdAndPoint)
{
    QWidget host;
    host.resize(200, 100);
    auto* b = new CThemeButton(&host);
    // 1046 is the control id that both notifications carry.
    b->Create(WS_VISIBLE, {10, 10, 110, 50}, &host, 1046);
    Popup menu;
    b->m_pMenu = &menu;
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    std::vector<QString> seen;
    QObject::connect(b, &CThemeButton::themeLButtonDown, [&](int id, QPoint pt) {
        seen.push_back(QString("down %1 %2,%3").arg(id).arg(pt.x()).arg(pt.y()));
        EXPECT_TRUE(menu.at.empty());  // the menu opens after the notification
    });
    QObject::connect(b, &QAbstractButton::clicked, [&] { seen.push_back("clicked"); });
    QObject::connect(b, &CThemeButton::themeLButtonUp, [&](int id, QPoint pt) {
        seen.push_back(QString("up %1 %2,%3").arg(id).arg(pt.x()).arg(pt.y()));
    });
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(7, 9));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], "down 1046 7,9");
    EXPECT_EQ(seen[1], "clicked");
    EXPECT_EQ(seen[2], "up 1046 7,9");
    // Exactly one popup, at the button's bottom-left: x 10 and y 50 for the rectangle (10, 10,
    // 110, 50).
    ASSERT_EQ(menu.at.size(), 1u);
    EXPECT_EQ(menu.parent, &host);
    EXPECT_EQ(menu.at[0], QPoint(10, 50));  // bottom-left corner, in the parent's coordinates
}

TEST(ThemeButton, TwoLineCaptionCentresEachLineInItsHalf)
{
    QWidget host;
    auto* b = new CThemeButton(&host);
    b->setGeometry(0, 0, 120, 60);
    b->m_nFaceKind = FACE_NONE;
    b->m_crText = {0x000000, 0x000000, 0x000000, 0x000000};
    // The literal holds a backslash followed by n, not a newline character, and the caption is
    // expected to break into two lines there.
    b->SetText(QStringLiteral("WWW\\nWWW"));
    host.setStyleSheet("background: white");
    const QImage img = kittest::Grab(&host);
    // Finds the first and last rows in [top, bottom) that hold a pixel darker than grey 100; the
    // midpoint of that ink must lie within 3 rows of each half's centre, 15 and 45 in a 60-high
    // button.
    auto inkRows = [&](int top, int bottom) {
        int first = -1, last = -1;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < 120; ++x)
                if (qGray(img.pixel(x, y)) < 100) {
                    if (first < 0)
                        first = y;
                    last = y;
                }
        return std::pair{first, last};
    };
    const auto [t1, b1] = inkRows(0, 30);
    const auto [t2, b2] = inkRows(30, 60);
    ASSERT_GE(t1, 0);
    ASSERT_GE(t2, 0);
    EXPECT_NEAR((t1 + b1) / 2.0, 15, 3);
    EXPECT_NEAR((t2 + b2) / 2.0, 45, 3);
}

TEST(ThemeRadio, ClickingOneUnchecksTheRestOfItsGroup)
{
    QWidget host;
    host.resize(300, 40);
    CThemeRadio* r[3];
    for (int i = 0; i < 3; ++i) {
        r[i] = new CThemeRadio(&host);
        // Ids 1033, 1034 and 1035; all three start checked so that the click has two others to
        // clear.
        r[i]->Create(WS_VISIBLE, {i * 100, 0, i * 100 + 90, 20}, &host, 1033 + i);
        r[i]->m_bChecked = 1;
    }
    // A different m_nGroup from the three radios; it is never created through Create.
    auto* other = new CThemeRadio(&host);  // another group keeps its state
    other->m_nGroup = 1;
    other->m_bChecked = 1;
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // uncheckPosted fires once for each sibling to clear, with its id; the clearing itself waits
    // for the event loop, hence processEvents before the checks.
    QSignalSpy posted(r[1], &CThemeRadio::uncheckPosted);
    QTest::mouseClick(r[1], Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_EQ(posted.count(), 2);
    EXPECT_EQ(posted.at(0).at(0).toInt(), 1033);
    EXPECT_EQ(posted.at(1).at(0).toInt(), 1035);
    QCoreApplication::processEvents();
    EXPECT_TRUE(r[1]->GetCheck());
    EXPECT_FALSE(r[0]->GetCheck());
    EXPECT_FALSE(r[2]->GetCheck());
    EXPECT_TRUE(other->GetCheck());
}

TEST(ThemeRadio, BitmapMarkSetsTheBoxAndShowsTheCheckedHalf)
{
    // Left half red for the unchecked look, right half green for the checked one.
    QImage mark(26, 13, QImage::Format_RGB32);
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 26; ++x) mark.setPixel(x, y, x < 13 ? 0xFF0000 : 0x00FF00);
    QWidget host;
    auto* r = new CThemeRadio(&host);
    r->setGeometry(0, 0, 100, 13);
    r->m_nFaceKind = FACE_NONE;
    r->SetMarkBitmap(mark);
    // Setting the mark takes the box size from it: 13, the size of each half.
    EXPECT_EQ(r->m_nBoxSize, 13);
    EXPECT_EQ(Px(kittest::Grab(r), 6, 6), 0xFF0000u);
    r->m_bChecked = 1;
    EXPECT_EQ(Px(kittest::Grab(r), 6, 6), 0x00FF00u);
    // x 12 is the last column of the 13-pixel box, so the whole box shows the checked half.
    EXPECT_EQ(Px(kittest::Grab(r), 12, 6), 0x00FF00u);
}

TEST(ThemeRadio, DefaultBitmapComesFromTheArtwork)
{
    CThemeRadio r;
    EXPECT_TRUE(r.LoadDefaultBitmap());
    EXPECT_EQ(r.m_nMarkKind, 2);
    EXPECT_EQ(r.m_nBoxSize, 13);
}

TEST(ThemeCheck, PushLikeCheckedShowsThePressedFrameWithoutABox)
{
    QWidget host;
    auto* c = new CThemeCheck(&host);
    // BS_PUSHLIKE makes the check draw as a button face with no box.
    c->Create(WS_VISIBLE | BS_PUSHLIKE, {0, 0, 40, 10}, &host, 1);
    c->m_nFaceKind = FACE_BITMAP;
    c->m_bmpFace = FourFrames();
    c->m_nBitmapMode = 1;
    EXPECT_EQ(Px(kittest::Grab(c), 2, 5), 0xFF0000u);  // frame 0, no box at the left
    c->m_bChecked = 1;
    EXPECT_EQ(Px(kittest::Grab(c), 2, 5), 0x0000FFu);  // frame of state 2 while idle
}

TEST(ThemeCheck, ClickInsideFlipsTheCheck)
{
    QWidget host;
    host.resize(200, 40);
    auto* c = new CThemeCheck(&host);
    c->Create(WS_VISIBLE, {0, 0, 150, 20}, &host, 1);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(5, 10));
    EXPECT_TRUE(c->GetCheck());
    // The drawn cross appears in the mark colour.
    const QImage img = kittest::Grab(c);
    bool mark = false;
    // The cross may be anywhere in the area from 4 to 15 on both axes.
    for (int y = 4; y < 16; ++y)
        for (int x = 4; x < 16; ++x) mark = mark || (img.pixel(x, y) & 0xFFFFFF) == Rgb(0x450308);
    EXPECT_TRUE(mark);
    QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(5, 10));
    EXPECT_FALSE(c->GetCheck());
}

TEST(ThemeButton, ReaderBuildSwallowsEnterAndEsc)
{
    QWidget host;
    auto* b = new CThemeButton(&host);
    // Reader defaults set a font height of 16 and leave Enter and Escape without effect.
    b->UseReaderDefaults();
    EXPECT_EQ(b->m_nFontHeight, 16);
    b->setGeometry(0, 0, 50, 20);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    b->setFocus();
    QSignalSpy clicked(b, &QAbstractButton::clicked);
    QTest::keyClick(b, Qt::Key_Return);
    QTest::keyClick(b, Qt::Key_Escape);
    QTest::keyClick(b, Qt::Key_Space);
    EXPECT_EQ(clicked.count(), 1);  // only the space bar presses it
}
