/*
 * Tests the skinned menu and the skinned progress bar through their static helpers, DrawItem and
 * whole-widget grabs. CSkinMenu copies a QMenu in LoadFromMenu: it keeps separators, forwards
 * triggers to the source actions and takes sub-menus from a shared pool. That pool is counted by
 * SkinMenuPoolCount, which tests reset first. Rows are 140 by 21, separators are 4 high, and a
 * one-pixel frame surrounds them. Long texts are cut using a width function passed in, here one
 * pixel per CP949 byte.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "KitTestUtil.h"
#include "common/controls/SkinMenu.h"
#include "common/controls/SkinProgress.h"

using namespace lks::kit;
using kittest::Px;
using kittest::Rgb;

namespace {
// One pixel per CP949 byte: the shortening then counts bytes.
int BytesWide(const QString& s)
{
    // Sums Cp949Bytes per character: an ASCII letter counts 1, and the tests treat each Hangul
    // syllable as 2.
    int n = 0;
    for (QChar c : s) n += CSkinMenu::Cp949Bytes(c);
    return n;
}
}  // namespace

TEST(SkinMenu, TextsOver110PixelsAreCut)
{
    // Cutting keeps characters until the width passes 110, keeps the character that crossed, then
    // appends "...". So 110 letters stay whole and 111 letters keep all 111 plus the dots.
    const QString fits(110, QLatin1Char('a'));
    EXPECT_EQ(CSkinMenu::ShortenText(fits, BytesWide), fits);
    const QString longer(111, QLatin1Char('a'));
    const QString cut = CSkinMenu::ShortenText(longer, BytesWide);
    EXPECT_TRUE(cut.endsWith(QStringLiteral("...")));
    EXPECT_EQ(cut.size(), 111 + 3);  // the character that crossed 110 stays

    const QString ascii(120, QLatin1Char('a'));
    // Both strings are 120 wide. ASCII keeps 111 characters, and Hangul keeps 56 (55 x 2 = 110,
    // and the 56th crosses). The optional avg output comes out as 1.0 with this measure.
    const QString hangul(60, QChar(0xAC00));  // 가 x 60: 120 bytes, as wide
    const QString a = CSkinMenu::ShortenText(ascii, BytesWide);
    float avg = 0;
    const QString h = CSkinMenu::ShortenText(hangul, BytesWide, &avg);
    EXPECT_FLOAT_EQ(avg, 1.0f);
    EXPECT_EQ(a.size() - 3, 111);
    EXPECT_EQ(h.size() - 3, 56);
}

TEST(SkinMenu, RowsSeparatorsAndSelection)
{
    CSkinMenu menu;
    // Rows measure 140x21 and separators 140x4, whatever the text.
    EXPECT_EQ(menu.MeasureItem(false), QSize(140, 21));
    EXPECT_EQ(menu.MeasureItem(true), QSize(140, 4));
    QMenu source;
    QAction* read = source.addAction(QStringLiteral("읽기"));
    source.addSeparator();
    source.addAction(QStringLiteral("다운로드"));
    menu.LoadFromMenu(&source);
    ASSERT_EQ(menu.actions().size(), 3);
    EXPECT_TRUE(menu.actions().at(1)->isSeparator());
    QSignalSpy fired(read, &QAction::triggered);
    // Triggering the copied action fires the source action.
    menu.actions().at(0)->trigger();
    EXPECT_EQ(fired.count(), 1);

    QImage img = kittest::Canvas(140, 4);
    {
        QPainter p(&img);
        menu.DrawItem(p, QRect(0, 0, 140, 4), menu.actions().at(1), false);
    }
    // A separator is a grey line over a white one, inset 5 pixels at each end, with the background
    // beyond.
    EXPECT_EQ(Px(img, 70, 1), Rgb(0xE0E0E0));
    EXPECT_EQ(Px(img, 70, 2), Rgb(0xFFFFFF));
    EXPECT_EQ(Px(img, 2, 1), Rgb(0xF0F0F0));  // lines start 5 pixels in
    EXPECT_EQ(Px(img, 136, 1), Rgb(0xF0F0F0));

    QImage row = kittest::Canvas(140, 21);
    {
        QPainter p(&row);
        menu.DrawItem(p, QRect(0, 0, 140, 21), menu.actions().at(0), true);
    }
    // A selected row is filled with the selection colour, and text starts at x=10, so columns 0 to
    // 8 are background only.
    EXPECT_EQ(Px(row, 2, 2), Rgb(0xD9D9D9));
    bool ink = false;
    for (int x = 10; x < 60; ++x)
        for (int y = 0; y < 21; ++y) ink = ink || qGray(row.pixel(x, y)) < 120;
    EXPECT_TRUE(ink);
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 9; ++x)
            ASSERT_EQ(Px(row, x, y), Rgb(0xD9D9D9));  // text starts 10 pixels in

    // The whole menu: its rows inside the one-pixel frame.
    menu.adjustSize();
    // The size is the rows plus a one-pixel frame on each side: 140 + 2 wide, and 21 + 4 + 21 + 2
    // = 48 high.
    EXPECT_EQ(menu.width(), 140 + 2);
    EXPECT_EQ(menu.height(), 21 + 4 + 21 + 2);
}

TEST(SkinMenu, SubMenusComeFromThePool)
{
    // Resetting the pool count makes the sub-menu land at index 0.
    SkinMenuPoolCount = 0;
    QMenu source;
    QMenu* sub = source.addMenu(QStringLiteral("정렬"));
    sub->addAction(QStringLiteral("제목"));
    CSkinMenu menu;
    // This is set before loading so the pooled sub-menu can inherit it.
    menu.m_crText = 0x450308;
    menu.LoadFromMenu(&source);
    EXPECT_EQ(SkinMenuPoolCount, 1);
    ASSERT_EQ(menu.actions().size(), 1);
    auto* copied = qobject_cast<CSkinMenu*>(menu.actions().at(0)->menu());
    ASSERT_EQ(copied, SkinMenuPool(0));
    EXPECT_EQ(copied->m_crText, 0x450308u);
    EXPECT_EQ(copied->actions().size(), 1);
}

// PositionX clamps the position into the range and scales it to the width. 50 of 100 over 95
// pixels gives 47 after truncation, below the range gives 0, and the full range gives 95.
TEST(SkinProgress, RemainderAndGradient)
{
    const WinRect r{0, 0, 95, 12};
    EXPECT_EQ(CSkinProgress::PositionX(r, 0, 100, -10), 0);
    EXPECT_EQ(CSkinProgress::PositionX(r, 0, 100, 100), 95);
    EXPECT_EQ(CSkinProgress::PositionX(r, 0, 100, 50), 47);
    CSkinProgress bar;
    bar.resize(95, 12);
    // Below the range nothing is filled: the inside shows white and the outer columns show
    // 0x5C5C5C.
    bar.m_nPos = -10;
    QImage img = kittest::Grab(&bar);
    EXPECT_EQ(Px(img, 10, 6), Rgb(0xFFFFFF));
    EXPECT_EQ(Px(img, 0, 6), Rgb(0x5C5C5C));
    EXPECT_EQ(Px(img, 94, 6), Rgb(0x5C5C5C));
    // Above the range the gradient spans the whole bar, from about 0xD2 red to about 0x7A red.
    bar.m_nPos = 150;
    img = kittest::Grab(&bar);
    EXPECT_NEAR(qRed(img.pixel(1, 6)), 0xD2, 6);   // the gradient's start colour
    EXPECT_NEAR(qRed(img.pixel(93, 6)), 0x7A, 6);  // and its end colour, nothing left over
}

TEST(SkinMenu, RowsThatOpenASubMenuShowAnArrow)
{
    SkinMenuPoolCount = 0;
    QMenu source;
    source.addMenu(QStringLiteral("내 서재    "))->addAction(QStringLiteral("업데이트"));
    source.addAction(QStringLiteral("등록해지"));
    CSkinMenu menu;
    menu.LoadFromMenu(&source);
    ASSERT_EQ(menu.actions().size(), 2);
    // Dark pixels in the row's last 20 pixels, where no text of four trailing blanks reaches.
    const auto arrowInk = [&menu](QAction* a, bool selected) {
        QImage row = kittest::Canvas(140, 21);
        {
            QPainter p(&row);
            menu.DrawItem(p, QRect(0, 0, 140, 21), a, selected);
        }
        int ink = 0;
        for (int x = 120; x < 140; ++x)
            for (int y = 0; y < 21; ++y) ink += qGray(row.pixel(x, y)) < 128;
        return ink;
    };
    EXPECT_GT(arrowInk(menu.actions().at(0), false), 6);
    EXPECT_GT(arrowInk(menu.actions().at(0), true), 6);
    EXPECT_EQ(arrowInk(menu.actions().at(1), false), 0);  // a command has none
}

TEST(SkinMenu, DrawsItsFrameAroundTheRows)
{
    QMenu source;
    source.addAction(QStringLiteral("읽기"));
    source.addAction(QStringLiteral("삭제"));
    CSkinMenu menu;
    menu.m_crItemBack = 0xFFFFFF;
    menu.m_crSelBack = 0xC0C0C0;
    menu.LoadFromMenu(&source);
    menu.adjustSize();
    // Two rows plus the frame give 142 by 44. The frame is 0x808080 on all four edges, and the
    // first row sits at (1,1).
    EXPECT_EQ(menu.size(), QSize(140 + 2, 2 * 21 + 2));
    menu.setActiveAction(menu.actions().at(1));
    const QImage img = kittest::Grab(&menu);
    for (QPoint pt : {QPoint(0, 10), QPoint(141, 10), QPoint(70, 0), QPoint(70, 43)})
        EXPECT_EQ(Px(img, pt.x(), pt.y()), Rgb(0x808080)) << pt.x() << "," << pt.y();
    EXPECT_EQ(Px(img, 3, 3), Rgb(0xFFFFFF));
    // y = 1 + 21 + 3 = 25 falls in the second row, which is active and so takes m_crSelBack.
    EXPECT_EQ(Px(img, 3, 1 + 21 + 3), Rgb(0xC0C0C0));  // the hover row
    EXPECT_EQ(menu.actionGeometry(menu.actions().at(0)).topLeft(), QPoint(1, 1));
}

TEST(SkinMenu, DisabledRowsAreDrawnGreyed)
{
    SkinMenuPoolCount = 0;
    QMenu source;
    source.addAction(QStringLiteral("글꼴/배경 설정  "))->setEnabled(false);
    source.addAction(QStringLiteral("사용안내"));
    // The sub-menu is disabled through menuAction, the action that stands for it in the parent.
    source.addMenu(QStringLiteral("회전    "))->menuAction()->setEnabled(false);
    CSkinMenu menu;
    menu.LoadFromMenu(&source);
    ASSERT_EQ(menu.actions().size(), 3);
    // The darkest pixel of the row's text.
    const auto darkest = [&menu](QAction* a) {
        QImage row = kittest::Canvas(140, 21);
        {
            QPainter p(&row);
            menu.DrawItem(p, QRect(0, 0, 140, 21), a, false);
        }
        int dark = 255;
        for (int x = 10; x < 100; ++x)
            for (int y = 0; y < 21; ++y) dark = std::min(dark, qGray(row.pixel(x, y)));
        return dark;
    };
    // Enabled text has ink darker than grey 100. Disabled commands and disabled sub-menu rows draw
    // no darker than 140.
    EXPECT_LT(darkest(menu.actions().at(1)), 100);
    EXPECT_GE(darkest(menu.actions().at(0)), 140);
    EXPECT_GE(darkest(menu.actions().at(2)), 140);
}
