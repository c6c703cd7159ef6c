/*
 * Exercises several kit pieces: the busy indicator's stepping motions, lit blocks and timer, the
 * resize tracker's hit codes, clamped rectangles and fallback dragging, the deferred caption move,
 * and picture loading through CPics and CGdiPlusBitmapResource. Motions are checked on copies of
 * BusyStepper; the control itself is driven by messages and read back through its state and
 * grabbed pixels. The picture test installs a message box handler to catch error boxes and removes
 * it at the end.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "KitTestUtil.h"
#include "TestSupport.h"
#include "common/controls/BusyProgressCtrl.h"
#include "common/controls/DlgResizeWnd.h"
#include "common/controls/GdiPlusBitmapResource.h"
#include "common/controls/Pics.h"
#include "platform/MessageBox.h"

using namespace lks::kit;
using kittest::Px;

namespace {
// Takes the stepper by value so the caller's copy is not advanced, and returns the start position
// followed by the position after each step, steps + 1 values in all.
std::vector<int> Steps(BusyStepper s, int steps)
{
    std::vector<int> out{s.position};
    for (int i = 0; i < steps; ++i) {
        s.Advance();
        out.push_back(s.position);
    }
    return out;
}
}  // namespace

TEST(BusyIndicator, MotionSequences)
{
    BusyStepper bounce;
    // The default motion bounces: 0 up to 9 takes nine steps, and the last three come back down to
    // 6.
    EXPECT_EQ(Steps(bounce, 12), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 8, 7, 6}));
    BusyStepper back;
    back.position = 1;
    back.direction = -1;
    // Starting at 1 and heading down, the turn happens at 0.
    EXPECT_EQ(Steps(back, 3), (std::vector<int>{1, 0, 1, 2}));
    BusyStepper wrap;
    wrap.motion = 2;
    // Motion 2 wraps from 9 to 0 instead of turning.
    EXPECT_EQ(Steps(wrap, 11), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1}));
    BusyStepper reverse;
    reverse.motion = 4;
    reverse.Restart();
    reverse.Advance();  // restart sits on the span; the first step shows 9
    // Motion 4 counts down from 9 and wraps back to 9 after 0.
    EXPECT_EQ(Steps(reverse, 10), (std::vector<int>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 9}));
}

TEST(BusyIndicator, ReadingBarLightsPositionBlocks)
{
    QWidget host;
    auto* b = new CKCBusyProgressCtrl(&host);
    // A 65 x 5 bar with range 0 to 10 has ten blocks; pixel x 2 falls in the first block and x 62
    // in the last.
    b->Create(WS_VISIBLE, {0, 0, 65, 5}, &host, 0);
    b->SendMessage(UM_BUSY_RANGE, 0, 10);
    b->SendMessage(UM_BUSY_MODE, 2);
    b->SendMessage(UM_BUSY_MOTION, 2);
    b->SendMessage(UM_BUSY_BKCOLOR, 0xFFFFFF);
    // Colours are given in blue-green-red byte order: 0x0000FF fills red, which Px reads back as
    // 0xFF0000.
    b->SendMessage(UM_BUSY_HIFILLCOLOR, 0x0000FF);
    b->SendMessage(UM_BUSY_POS, 0);
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(b->IsBlockLit(i));
    EXPECT_EQ(Px(kittest::Grab(b), 2, 2), 0xFFFFFFu);
    b->SendMessage(UM_BUSY_POS, 10);
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(b->IsBlockLit(i));
    const QImage full = kittest::Grab(b);
    EXPECT_EQ(Px(full, 2, 2), 0xFF0000u);
    EXPECT_EQ(Px(full, 62, 2), 0xFF0000u);
    // Position 3 of 10 lights blocks 0 to 2 only.
    b->SendMessage(UM_BUSY_POS, 3);
    EXPECT_TRUE(b->IsBlockLit(2));
    EXPECT_FALSE(b->IsBlockLit(3));
}

TEST(BusyIndicator, SteppingRunsOnATimerAndOnlyInBusyMode)
{
    CKCBusyProgressCtrl b;
    b.resize(100, 10);
    b.SendMessage(UM_BUSY_MODE, 2);
    // Mode 2 is the reading bar used above; a start there does not step.
    b.SendMessage(UM_BUSY_START, 0);
    EXPECT_FALSE(b.IsStepping());

    CKCBusyProgressCtrl busy;
    busy.resize(100, 10);
    busy.SendMessage(UM_BUSY_INTERVAL, 5);
    busy.SendMessage(UM_BUSY_START, 0);
    busy.SendMessage(UM_BUSY_START, 0);  // replaces the stepping, one timer
    EXPECT_TRUE(busy.IsStepping());
    // Waits up to 10 seconds for at least three timer steps.
    LKS_WAIT_TRUE_MS(busy.m_step.position >= 3, 10000);
    busy.SendMessage(UM_BUSY_STOP, 0);
    EXPECT_FALSE(busy.IsStepping());
    const int stopped = busy.m_step.position;
    // After a stop, 30 ms of event processing must leave the position where it stopped.
    QTest::qWait(30);
    EXPECT_EQ(busy.m_step.position, stopped);
    busy.SendMessage(UM_BUSY_START, 0);
    // Destroying a stepping control is safe: the timer dies with it.
}

TEST(ResizeTracker, HitCodesAndClampedRectangles)
{
    const WinRect w{100, 100, 300, 200};
    // Borders are 7 wide. Going by these cases, 0 is inside, 5 the top-left corner, 3 the right
    // edge and 8 the bottom-right corner, and the far corner point (300, 200) still counts.
    EXPECT_EQ(HitTestRect(w, 150, 150, 7), 0);
    EXPECT_EQ(HitTestRect(w, 103, 103, 7), 5);
    EXPECT_EQ(HitTestRect(w, 300, 200, 7), 8);
    EXPECT_EQ(HitTestRect(w, 295, 150, 7), 3);
    // A default SizeLimits; the cases below show a minimum width of 50 and no maximum reached at a
    // width of 4000.
    const SizeLimits lim;
    // The right edge dragged far left stops at the minimum width; the left edge stays.
    EXPECT_EQ(CalcTrackRect(w, 3, 300, 150, 120, 150, lim), (WinRect{100, 100, 150, 200}));
    // Top-left moves both near edges; bottom-right neither.
    EXPECT_EQ(CalcTrackRect(w, 5, 100, 100, 90, 80, lim), (WinRect{90, 80, 300, 200}));
    // After the hit code come the press point and the current point; the dragged edges move by
    // their difference, here 20 right and 30 down.
    EXPECT_EQ(CalcTrackRect(w, 8, 300, 200, 320, 230, lim), (WinRect{100, 100, 320, 230}));
    // Hit code 0 leaves the rectangle unchanged.
    EXPECT_EQ(CalcTrackRect(w, 0, 300, 200, 320, 230, lim), w);
    // Dragging 4700 to the right gives a width of 4000, still inside the limits.
    EXPECT_EQ(CalcTrackRect(w, 8, 300, 200, 5000, 210, lim), (WinRect{100, 100, 4100, 210}));
    // Dragging the corner to (130, 130) would leave a width of 30, which is raised to the minimum
    // 50.
    EXPECT_EQ(CalcTrackRect(w, 8, 300, 200, 130, 130, lim).Width(), 50);
}

// A press on a caption moves the window only once it has gone the drag distance with the button
// held: the small shake of a double click moves nothing.
TEST(ResizeTracker, CaptionMoveStartsOnlyPastTheDragDistance)
{
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.setGeometry(100, 100, 400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPoint press(200, 110);
    // Cases are built from the system drag distance so they hold whatever it is set to; d above 1
    // keeps a 1-pixel move below it.
    const int d = QApplication::startDragDistance();
    ASSERT_GT(d, 1);
    struct Case {
        QPoint to;
        Qt::MouseButtons buttons;
        bool starts;
    };
    // A move of exactly d along one axis starts the move, and (1, 1) stays under it; with no
    // button held nothing starts, even past the distance.
    for (const Case& c : {Case{press + QPoint(1, 0), Qt::LeftButton, false},  // a 1-px shake
                          Case{press + QPoint(1, 1), Qt::LeftButton, false},
                          Case{press + QPoint(d, 0), Qt::LeftButton, true},
                          Case{press + QPoint(0, -d), Qt::LeftButton, true},
                          Case{press + QPoint(d, 0), Qt::NoButton, false}}) {  // released first
        // A fresh tracker for each case, so a move started in one case cannot carry over into the
        // next.
        CDeferredMove move;
        move.Press(press);
        EXPECT_EQ(move.Move(&window, c.to, c.buttons), c.starts) << c.to.x() << "," << c.to.y();
    }
}

TEST(Pictures, UnreadablePicturesAreReportedAfterTheLoadAndDrawAPlaceholder)
{
    QStringList boxes;
    // Catches each box instead of showing it; caption and flags are the same every time, so only
    // the text differs between cases.
    lks::platform::SetMessageBoxHandler([&](const QString& caption, const QString& text,
                                            unsigned type, QWidget*) {
        EXPECT_EQ(caption, QStringLiteral("CPicture Error"));
        EXPECT_EQ(type,
                  lks::platform::MB_OK | lks::platform::MB_ICONERROR | lks::platform::MB_ENGLISH);
        boxes << text;
        return lks::platform::IDOK;
    });
    QTemporaryDir dir;
    QFile junk(dir.filePath("junk.jpg"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture");
    junk.close();
    QFile huge(dir.filePath("huge.png"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // One byte over kMaxPictureBytes; the file is only resized, so its contents do not matter.
    ASSERT_TRUE(huge.resize(kMaxPictureBytes + 1));
    huge.close();
    QFile declared(dir.filePath("declared.png"));
    ASSERT_TRUE(declared.open(QIODevice::WriteOnly));
    declared.write(lkstest::PngHeaderOnly(8200, 8200));  // just over 64 Mpixel, 1 byte each
    declared.close();
    QFile missing(dir.filePath("missing.jpg"));
    // Opening the absent file fills errorString with the platform's text, which the load must
    // report word for word; the comma operator does the open and reads the text in one expression.
    const QString missingText = (missing.open(QIODevice::ReadOnly), missing.errorString());

    // The file error's own text, the memory text, and nothing for bytes of no known format.
    const struct {
        QString path;
        QString box;
    } cases[] = {
        {missing.fileName(), missingText},
        {huge.fileName(), QString::fromLatin1(CPics::kTextNoMemory)},
        {declared.fileName(), QString::fromLatin1(CPics::kTextNoMemory)},
        {junk.fileName(), QString()},
    };
    for (const auto& c : cases) {
        boxes.clear();
        CPics pics;
        // Each failure leaves width 0, and the box is queued rather than shown, so the list stays
        // empty until events run.
        EXPECT_FALSE(pics.OpenFile(c.path));
        EXPECT_EQ(pics.m_nWidth, 0);
        EXPECT_TRUE(boxes.isEmpty()) << "shown inside the load, which may run from a paint";
        // Running events lets the queued box through.
        QCoreApplication::processEvents();
        EXPECT_EQ(boxes, c.box.isEmpty() ? QStringList() : QStringList{c.box})
            << c.path.toStdString();

        QImage canvas = kittest::Canvas(60, 80);
        {
            QPainter p(&canvas);
            // Draw reports failure but still paints a placeholder, so the canvas differs from a
            // fresh one.
            EXPECT_FALSE(pics.Draw(&p, {0, 0, 60, 80}));
        }
        EXPECT_NE(canvas, kittest::Canvas(60, 80));  // the placeholder
    }

    CPics pics;
    QImage small(30, 20, QImage::Format_RGB32);
    small.fill(Qt::red);
    ASSERT_TRUE(small.save(dir.filePath("cover.png")));
    EXPECT_TRUE(pics.OpenFile(dir.filePath("cover.png")));
    EXPECT_EQ(pics.m_nWidth, 30);
    EXPECT_EQ(pics.m_nHeight, 20);
    // 2540 himetric units are one inch, which is 96 pixels at 96 dots per inch.
    EXPECT_EQ(CPics::HimetricToPixels(2540), 96);
    // An empty handler removes the catch for later tests.
    lks::platform::SetMessageBoxHandler({});
}

TEST(Pictures, PngResourcesByNumber)
{
    CGdiPlusBitmapResource png;
    ASSERT_TRUE(png.LoadPng(196));
    EXPECT_EQ(png.Image().size(), QSize(28, 28));
    // A number with no resource fails and leaves nothing loaded, even after the earlier success.
    EXPECT_FALSE(png.LoadPng(99999));
    EXPECT_FALSE(png.IsLoaded());
}

TEST(ResizeTracker, RefusedSystemResizeFallsBackToTheTrackerWithinLimits)
{
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.setGeometry(100, 100, 400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Border width 7, as in the hit tests; the limits give a minimum of 300 x 200 and a maximum of
    // 600 x 500.
    CMyDlgResizeWnd tracker(&window, 7);
    tracker.m_limits = {300, 200, 600, 500};
    struct Case {
        int zone;
        QPoint from, to;
        QRect want;
    };
    // The cases run in order on one window, so each starts from the size the last one left: 400 x
    // 300, then 450 x 320, then 300 x 200, then 600 x 500.
    for (const Case& c :
         {Case{8, {499, 399}, {549, 419}, {100, 100, 450, 320}},     // bottom-right grows
          Case{8, {549, 419}, {200, 150}, {100, 100, 300, 200}},     // the minimum holds
          Case{8, {399, 299}, {1200, 1200}, {100, 100, 600, 500}},   // the maximum holds
          Case{1, {100, 300}, {150, 300}, {150, 100, 550, 500}}}) {  // left edge moves the left
        // Offscreen the window system refuses startSystemResize, as many X11 managers do.
        ASSERT_TRUE(tracker.Press(&window, c.zone, c.from));
        EXPECT_TRUE(tracker.IsTracking());
        EXPECT_TRUE(tracker.Move(&window, c.to));
        // The tracker shows itself while dragging and hides again on release; the window's new
        // geometry is checked after the release.
        EXPECT_TRUE(tracker.isVisible());
        EXPECT_TRUE(tracker.Release(&window, c.to));
        EXPECT_FALSE(tracker.isVisible());
        EXPECT_EQ(window.geometry(), c.want) << c.zone;
    }
    // Zone 0 is no border, so press, move and release all refuse and nothing is tracked.
    EXPECT_FALSE(tracker.Press(&window, 0, {5, 5}));
    EXPECT_FALSE(tracker.Move(&window, {5, 5}));
    EXPECT_FALSE(tracker.Release(&window, {5, 5}));
}
