/*
 * Tests the two image buttons through what they draw and report. CHoverButton cuts a horizontal
 * strip of equal-width frames and shows one frame according to the mouse. CGdipButton paints a
 * main or alternate face, toggles, greys out when disabled and shows its tooltip on entry. Each
 * test builds the widget, often on a shown host, and drives it with synthetic mouse, key or enter
 * events. It then reads grabbed pixels, public state fields or the calls logged by the recording
 * hooks, so the exact colours from Frames and Solid matter.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolTip>
#include <QTest>

#include "KitTestUtil.h"
#include "common/controls/GdipButton.h"
#include "common/controls/HoverButton.h"

using namespace lks::kit;
using kittest::Px;

namespace {

// Builds a strip of count frames, each w by h, with frame f filled with the f-th colour of the
// table, so count can be at most four. For example, Frames(3, 25, 20) gives 75x20: red, green,
// blue.
QImage Frames(int count, int w, int h)
{
    const QRgb colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0x808080};
    QImage img(count * w, h, QImage::Format_RGB32);
    for (int f = 0; f < count; ++f)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) img.setPixel(f * w + x, y, colours[f]);
    return img;
}

// Fills a w by h image with c forced fully opaque, so c can be written as plain 0xRRGGBB.
QImage Solid(int w, int h, QRgb c)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(c | 0xFF000000);
    return img;
}

}  // namespace

TEST(HoverButton, FramesFollowTheMouse)
{
    QWidget host;
    host.resize(100, 60);
    auto* b = new CHoverButton(&host);
    b->move(10, 10);
    b->LoadFrameImage(Frames(3, 25, 20));
    EXPECT_EQ(b->size(), QSize(25, 20));  // one frame of a 75-pixel strip
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // While idle the button shows frame 0, which is red.
    EXPECT_EQ(Px(kittest::Grab(b), 5, 5), 0xFF0000u);
    QTest::mouseMove(b, QPoint(5, 5));
    // With the pointer over the button it shows frame 2 (blue). A press shows frame 1 (green), and
    // Leave returns it to frame 0.
    EXPECT_EQ(b->CurrentFrame(), 2);
    EXPECT_EQ(Px(kittest::Grab(b), 5, 5), 0x0000FFu);
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(Px(kittest::Grab(b), 5, 5), 0x00FF00u);
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(5, 5));
    // Leave is delivered directly, so the result does not depend on where the pointer ends up.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(b, &leave);
    EXPECT_EQ(Px(kittest::Grab(b), 5, 5), 0xFF0000u);
}

TEST(HoverButton, SingleImageAndReaderStrips)
{
    CHoverButton single;
    single.LoadFrameImage(Frames(3, 10, 10));
    // m_bSingleImage pins the frame to 0, and m_bAlternate then selects frame 1. Nothing is
    // painted, so no host is needed.
    single.m_bSingleImage = 1;
    EXPECT_EQ(single.CurrentFrame(), 0);
    single.m_bAlternate = 1;
    EXPECT_EQ(single.CurrentFrame(), 1);

    // The second constructor argument takes a four-frame strip. The button is still one frame wide
    // (10 of 40 pixels), and when disabled it shows the fourth, grey frame.
    CHoverButton reader(nullptr, true);
    reader.LoadFrameImage(Frames(4, 10, 10));
    EXPECT_EQ(reader.width(), 10);
    reader.setEnabled(false);
    EXPECT_EQ(Px(kittest::Grab(&reader), 5, 5), 0x808080u);
}

TEST(HoverButton, RefreshButtonRunsTheRefreshInsteadOfClicking)
{
    // The hooks are installed before the click so the refresh request lands in the recording list.
    kittest::ScopedHooks hooks;
    QWidget host;
    auto* b = new CHoverButton(&host);
    b->LoadFrameImage(Frames(3, 13, 14));
    // With m_bRefreshButton set, a click goes to LeftPaneRefresh, logged as "refresh", and clicked
    // is not emitted.
    b->m_bRefreshButton = 1;
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QSignalSpy clicked(b, &QAbstractButton::clicked);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_EQ(hooks.hooks.calls, (std::vector<QString>{"refresh"}));
}

TEST(GdipButton, ToggleFlipsOncePerClickAndDoubleClickCountsTwice)
{
    QWidget host;
    host.resize(60, 60);
    auto* g = new CGdipButton(&host);
    g->setGeometry(10, 10, 24, 24);
    g->SetImage(Solid(24, 24, 0xFF0000));
    g->SetAltImage(Solid(24, 24, 0x0000FF));
    g->m_bToggle = 1;
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QSignalSpy clicked(g, &QAbstractButton::clicked);
    EXPECT_EQ(Px(kittest::Grab(g), 12, 12), 0xFF0000u);
    QTest::mousePress(g, Qt::LeftButton, {}, QPoint(5, 5));
    for (int i = 0; i < 3; ++i) g->repaint();  // repaints while pressed change nothing
    QTest::mouseRelease(g, Qt::LeftButton, {}, QPoint(5, 5));
    // The release flips m_bAltState exactly once. After Leave, the grab shows the alternate blue
    // face.
    EXPECT_EQ(g->m_bAltState, 1);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(g, &leave);
    EXPECT_EQ(Px(kittest::Grab(g), 12, 12), 0x0000FFu);
    // A second full click flips the state back to 0.
    QTest::mouseClick(g, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(g->m_bAltState, 0);

    // Windows' order for a double click: down, up, double click, up.
    clicked.clear();
    // The events are built by hand so this exact sequence reaches the button. Two clicked signals
    // mean the double-click press counts as a press of its own.
    const QPointF at(5, 5), global = g->mapToGlobal(QPointF(5, 5));
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                           QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        // Releases report no buttons held, and the other events report the left button.
        QMouseEvent e(t, at, global, Qt::LeftButton,
                      t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, {});
        QApplication::sendEvent(g, &e);
    }
    EXPECT_EQ(clicked.count(), 2);
}

TEST(GdipButton, DisabledShowsTheGreyFaceWhateverTheMouseDoes)
{
    QWidget host;
    auto* g = new CGdipButton(&host);
    g->setGeometry(0, 0, 24, 24);
    g->SetImage(Solid(24, 24, 0xFF0000));
    g->m_bDisabled = 1;
    g->m_bHover = 1;
    // Disabled outranks hover and pressed: face 6 is chosen in every case.
    EXPECT_EQ(g->CurrentFace(), 6);
    g->setDown(true);
    EXPECT_EQ(g->CurrentFace(), 6);
    // The disabled face is a greyscale of the red image. Pure red weighted by 0.3 gives about 76
    // in each channel.
    const QRgb grey = kittest::Grab(g).pixel(12, 12) & 0xFFFFFF;
    EXPECT_EQ(qRed(grey), qGreen(grey));
    EXPECT_EQ(qGreen(grey), qBlue(grey));
    EXPECT_NEAR(qRed(grey), 76, 1);  // 0.3 x 255

    // Brightened maps a channel c to c*1.05 + 12.75, rounded: 100 becomes int(105 + 12.75 + 0.5) =
    // 118.
    const QImage bright = CGdipButton::Brightened(Solid(1, 1, 0x646464));
    EXPECT_NEAR(qRed(bright.pixel(0, 0)), int(100 * 1.05 + 12.75 + 0.5), 1);

    CGdipButton empty;
    empty.resize(10, 10);
    kittest::Grab(&empty);
    EXPECT_EQ(empty.m_bFacesRendered, 0);  // no image: no faces
}

// This runs once for each constructor mode. Once a click has given the button focus, Esc never
// rejects the dialog. The ordinary button sends Enter to RightPaneEnterKey and then lets the
// default OK accept the dialog. The other mode swallows Enter with no hook call.
TEST(HoverButton, EscAndEnterReachAClickedButton)
{
    kittest::ScopedHooks hooks;
    for (bool reader : {false, true}) {
        hooks.hooks.calls.clear();
        QDialog dlg;
        dlg.resize(200, 100);
        auto* ok = new QPushButton("OK", &dlg);
        ok->setGeometry(100, 60, 80, 24);
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
        auto* b = new CHoverButton(&dlg, reader);
        b->setGeometry(10, 10, 40, 20);
        QSignalSpy accepted(&dlg, &QDialog::accepted);
        QSignalSpy rejected(&dlg, &QDialog::rejected);
        dlg.show();
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 5));
        // The keys prove nothing unless the button holds focus.
        ASSERT_EQ(dlg.focusWidget(), b) << reader;
        QTest::keyClick(b, Qt::Key_Escape);
        EXPECT_EQ(rejected.count(), 0) << reader;  // swallowed
        QTest::keyClick(b, Qt::Key_Return);
        if (reader) {
            EXPECT_TRUE(hooks.hooks.calls.empty());
            EXPECT_EQ(accepted.count(), 0);  // the reader swallows Enter too
        } else {
            EXPECT_EQ(hooks.hooks.calls, std::vector<QString>{"right enter"});
            EXPECT_EQ(accepted.count(), 1);  // then it goes on to the dialog
        }
    }
}

// An enter event shows the tooltip at once. Passing false as the second argument to SetToolTipText
// keeps it from showing.
TEST(GdipButton, HoverShowsTheTooltipAtOnce)
{
    QWidget host;
    host.resize(60, 60);
    auto* g = new CGdipButton(&host);
    g->setGeometry(10, 10, 24, 24);
    g->SetToolTipText(QStringLiteral("표지 크게 보기"));
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QEnterEvent enter(QPointF(5, 5), g->mapToGlobal(QPointF(5, 5)), g->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(g, &enter);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("표지 크게 보기"));
    QToolTip::hideText();
    auto* silent = new CGdipButton(&host);
    silent->SetToolTipText(QStringLiteral("꺼짐"), false);
    QApplication::sendEvent(silent, &enter);
    // The text is checked as well, since another tooltip could be visible.
    EXPECT_FALSE(QToolTip::isVisible() && QToolTip::text() == QStringLiteral("꺼짐"));
}
