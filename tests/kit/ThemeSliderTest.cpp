/*
 * Checks the themed slider at four levels: the position-to-pixel mapping both ways, thumb geometry
 * on horizontal and vertical sliders, mouse, keyboard and painting on a shown slider, and a dialog
 * replacing a trackbar template with a slider. Pixels here are the thumb's centre on a track
 * shortened by the thumb's width, so the widget cases reuse the table's numbers.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "KitTestUtil.h"
#include "common/controls/KitResources.h"
#include "common/controls/ThemeButton.h"
#include "common/controls/ThemeDialog.h"
#include "common/controls/ThemeSlider.h"

using namespace lks::kit;
using kittest::Px;
using kittest::Rgb;

// A 220 track minus a 20 thumb leaves 200 pixels for 0..100, so 50 maps to 100 + 10 = 110. A
// position out of range, an empty range or a track shorter than the thumb gives 0.
TEST(ThemeSlider, PositionAndPointTable)
{
    struct P2X {
        int pos, minimum, maximum, length, thumb, pixel;
    };
    for (const P2X& c : {P2X{50, 0, 100, 220, 20, 110}, P2X{100, 0, 100, 220, 20, 210},
                         P2X{0, 0, 100, 220, 20, 10}, P2X{10, 10, 20, 120, 20, 10},
                         P2X{20, 10, 20, 120, 20, 110}, P2X{101, 0, 100, 220, 20, 0},
                         P2X{5, 0, 0, 220, 20, 0}, P2X{5, 0, 10, 15, 20, 0},
                         P2X{1, 0, 3, 23, 20, 11}})
        EXPECT_EQ(SliderPosToPixel(c.pos, c.minimum, c.maximum, c.length, c.thumb), c.pixel)
            << c.pos << " in " << c.minimum << ".." << c.maximum << " over " << c.length;
    // The reverse takes off the half thumb and scales back, multiplying before dividing: (12 - 10)
    // * 1000 / 4 = 500. A track exactly as long as the thumb leaves no room and yields the
    // minimum.
    struct X2P {
        int pixel, minimum, maximum, length, thumb, pos;
    };
    for (const X2P& c : {X2P{110, 0, 100, 220, 20, 50}, X2P{210, 0, 100, 220, 20, 100},
                         X2P{500, 0, 100, 220, 20, 100},   // clamped
                         X2P{-40, 0, 100, 220, 20, 0},     // clamped
                         X2P{12, 0, 1000, 24, 20, 500},    // short track: no truncation to 0
                         X2P{11, 0, 3, 23, 20, 1}, X2P{50, 0, 0, 220, 20, 0},
                         X2P{5, 0, 10, 15, 20, 0}, X2P{10, 10, 20, 20, 20, 10}})
        EXPECT_EQ(SliderPixelToPos(c.pixel, c.minimum, c.maximum, c.length, c.thumb), c.pos)
            << c.pixel << " in " << c.minimum << ".." << c.maximum << " over " << c.length;
}

TEST(ThemeSlider, ThumbFollowsPositionAndVerticalSwapsAxes)
{
    QWidget host;
    CThemeSlider h;
    h.Create(WS_CHILD_VISIBLE_TABSTOP, {0, 0, 220, 24}, &host, 1020);
    h.SetPos(50);
    // The geometry is the thumb's left edge: centre 110 minus 10 gives 100. The thumb spans the
    // full 24-pixel height.
    EXPECT_EQ(h.Thumb()->geometry(), QRect(100, 0, 20, 24));
    // No range was set, yet 500 reads back as 100, so the default maximum is 100.
    h.SetPos(500);
    EXPECT_EQ(h.GetPos(), 100);
    EXPECT_EQ(h.Thumb()->geometry(), QRect(200, 0, 20, 24));
    CThemeSlider v;
    // TBS_VERT swaps the axes: the 20-pixel thumb runs down 120 pixels and takes the slider's
    // 16-pixel width.
    v.Create(WS_CHILD_VISIBLE_TABSTOP | TBS_VERT, {0, 0, 16, 120}, &host, 1021);
    v.SetRange(10, 20);
    v.SetPos(10);
    EXPECT_EQ(v.Thumb()->geometry(), QRect(0, 0, 16, 20));
    v.SetPos(20);
    EXPECT_EQ(v.Thumb()->geometry(), QRect(0, 100, 16, 20));
}

TEST(ThemeSlider, PageClicksDragAndRelease)
{
    QWidget host;
    host.resize(240, 40);
    auto* s = new CThemeSlider(&host);
    s->Create(WS_CHILD_VISIBLE_TABSTOP, {0, 0, 220, 24}, &host, 1020);
    host.show();
    QSignalSpy notes(s, &CThemeSlider::themeNotify);
    // At 50 the thumb covers x 100..120. A click right of it adds a page and a click left of it
    // removes one, clamped at 100.
    s->m_nPage = 10;
    s->SetPos(50);
    QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(180, 10));
    EXPECT_EQ(s->GetPos(), 60);
    QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(s->GetPos(), 50);
    s->SetPos(95);
    QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(219, 10));
    EXPECT_EQ(s->GetPos(), 100);
    // Without a page step a click jumps to the point.
    s->m_nPage = 0;
    notes.clear();
    // With no page step, pixel 60 maps to (60 - 10) * 100 / 200 = 25.
    QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(60, 10));
    EXPECT_EQ(s->GetPos(), 25);
    ASSERT_EQ(notes.size(), 2);
    EXPECT_EQ(notes.at(0).at(1).toInt(), TB_POSCHANGED);
    EXPECT_EQ(notes.at(1).at(1).toInt(), TB_RELEASED);
    EXPECT_EQ(notes.at(1).at(0).toInt(), 1020);
    // Dragging the thumb: -12 while it moves, -16 once at the end, with the final position.
    notes.clear();
    CThemeButton* thumb = s->Thumb();
    // At 25 the thumb spans x 50..70, so this press grips its centre. The release at slider x 160
    // gives (160 - 10) / 2 = 75.
    QTest::mousePress(thumb, Qt::LeftButton, {}, QPoint(10, 5));
    QMouseEvent move(QEvent::MouseMove, QPointF(10 + 100, 5), thumb->mapToGlobal(QPointF(110, 5)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(thumb, &move);
    QTest::mouseRelease(thumb, Qt::LeftButton, {}, thumb->mapFromParent(QPoint(160, 5)));
    ASSERT_GE(notes.size(), 2);
    EXPECT_EQ(notes.last().at(1).toInt(), TB_RELEASED);
    int released = 0;
    for (const auto& n : notes) released += n.at(1).toInt() == TB_RELEASED;
    EXPECT_EQ(released, 1);
    EXPECT_EQ(notes.last().at(2).toInt(), s->GetPos());
    EXPECT_EQ(s->GetPos(), 75);
}

TEST(ThemeSlider, KeyboardAndLook)
{
    QWidget host;
    auto* s = new CThemeSlider(&host);
    s->Create(WS_CHILD_VISIBLE_TABSTOP, {0, 0, 220, 24}, &host, 1020);
    host.show();
    // Arrows step by 1 and stop at 0. Page keys step by 10 with m_nPage untouched. Home and End
    // jump to the ends.
    s->setFocus();
    struct Step {
        Qt::Key key;
        int pos;
    };
    for (const Step& st : {Step{Qt::Key_Right, 1}, Step{Qt::Key_Left, 0}, Step{Qt::Key_Left, 0},
                           Step{Qt::Key_PageDown, 10}, Step{Qt::Key_End, 100},
                           Step{Qt::Key_PageUp, 90}, Step{Qt::Key_Home, 0}}) {
        QTest::keyClick(s, st.key);
        EXPECT_EQ(s->GetPos(), st.pos) << st.key;
    }
    // At 100 the thumb covers x 200..220, so x 210 samples it and x 50 samples the bare track.
    s->SetPos(100);
    const QImage img = kittest::Grab(s);
    EXPECT_EQ(Px(img, 50, 12), Rgb(0xFFFFFF));   // the track's fill
    EXPECT_EQ(Px(img, 0, 12), Rgb(0xC8C8C8));    // its ring
    EXPECT_EQ(Px(img, 210, 12), Rgb(0xFBD3C1));  // the thumb at the end
}

TEST(ThemeSlider, DialogMakesSlidersAndKeepsTheTemplate)
{
    CThemeDialog dlg(131);
    dlg.BuildFromTemplate({{1030, "msctls_trackbar32", WS_VISIBLE, {5, 5, 205, 25}, {}, {}}});
    QWidget* tmpl = FindChildById(&dlg, 1030);
    int type = 0;
    // The slider takes the template's place, reports THEME_SLIDER through the out-parameter and
    // only hides the template, which tmpl still points to.
    auto* s = qobject_cast<CThemeSlider*>(dlg.CreateThemeControl(1030, {}, &type));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(type, THEME_SLIDER);
    EXPECT_FALSE(tmpl->isVisibleTo(&dlg));
    EXPECT_EQ(s->objectName(), "Slider0");
}
