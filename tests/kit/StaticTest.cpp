/*
 * Tests the themed label, progress bar and tooltip using pixel grabs, static layout helpers and
 * synthetic events. CThemeStatic draws text in the span its margins leave and, as a link, opens
 * the hooks' current notice link. CThemeProgress picks its colours and fill end from the position.
 * CThemeToolTip treats a literal backslash-n as a line break, sizes itself to the widest line and
 * shows a shared label window on hover. InkCentreX locates drawn text by the mean x of its dark
 * pixels.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFontMetrics>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QHelpEvent>
#include <QLabel>
#include <QToolTip>

#include "KitTestUtil.h"
#include "common/controls/ThemeProgress.h"
#include "common/controls/ThemeStatic.h"
#include "common/controls/ThemeToolTip.h"

using namespace lks::kit;
using kittest::Px;
using kittest::Rgb;

namespace {

// Returns the mean x of pixels darker than grey 100, or -1 when there are none.
int InkCentreX(const QImage& img)
{
    long sum = 0, n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 100) {
                sum += x;
                ++n;
            }
    return n ? int(sum / n) : -1;
}

}  // namespace

TEST(ThemeStatic, NonPositiveMarginEdgeDrawsOverTheWholeClientArea)
{
    QWidget host;
    host.setStyleSheet("background: white");
    auto* s = new CThemeStatic(&host);
    s->setGeometry(0, 0, 200, 30);
    s->m_nFormat = 5;
    s->m_crText = 0x000000;
    s->m_nMarginLeft = 150;
    s->m_nMarginRight = -300;  // right edge below zero: the margins are ignored
    s->SetText(QStringLiteral("WWW"));
    // With a right edge below zero the text centres over all 200 pixels, near x=100.
    EXPECT_NEAR(InkCentreX(kittest::Grab(&host)), 100, 4);
    s->m_nMarginRight = 200;  // a usable rectangle from 150 to 200
    s->update();
    // With the span from 150 to 200 the text centres near 175.
    EXPECT_NEAR(InkCentreX(kittest::Grab(&host)), 175, 4);
}

TEST(ThemeStatic, ColourBackgroundIsABevel)
{
    CThemeStatic s;
    s.resize(40, 20);
    // This background kind fills with 0xFFC040 and bevels the edges: grey on the left, black on
    // the right.
    s.m_nBackKind = 1;
    const QImage img = kittest::Grab(&s);
    EXPECT_EQ(Px(img, 20, 10), Rgb(0xFFC040));
    EXPECT_EQ(Px(img, 0, 10), Rgb(0x808080));
    EXPECT_EQ(Px(img, 39, 10), Rgb(0x000000));
}

TEST(ThemeStatic, TickerOpensOnlyWebLinks)
{
    QTemporaryDir dir;
    const QString log = dir.filePath("urls.log");
    // The test reads the opened URLs back from the file named by this variable.
    qputenv("LARKSPIRE_URL_LOG", log.toLocal8Bit());
    kittest::ScopedHooks hooks;
    hooks.hooks.notices = 1;
    QWidget host;
    host.resize(420, 30);
    auto* s = new CThemeStatic(&host);
    s->setGeometry(10, 5, 400, 16);
    s->m_bLink = 1;
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QSignalSpy opened(s, &CThemeStatic::linkOpened);

    // Each of these clicks still emits linkOpened, with false as its second argument. Only the web
    // link passes true and reaches the log.
    for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "/event/123", ""}) {
        hooks.hooks.link = QString::fromLatin1(bad);
        QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(5, 5));
    }
    hooks.hooks.link = QStringLiteral("https://store.example.com/event?id=7");
    QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(opened.count(), 5);
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(opened.at(i).at(1).toBool()) << i;
    EXPECT_TRUE(opened.at(4).at(1).toBool());
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(written.contains("https://store.example.com/event?id=7"));
    EXPECT_FALSE(written.contains("passwd"));
    // Each click first brings the main window to the front.
    EXPECT_EQ(std::count(hooks.hooks.calls.begin(), hooks.hooks.calls.end(), QString("front")), 5);

    // With no notices a click emits nothing at all.
    hooks.hooks.notices = 0;
    QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(opened.count(), 5);  // no notices: nothing to open
    qunsetenv("LARKSPIRE_URL_LOG");
}

TEST(ThemeProgress, ColoursAndFillEnds)
{
    // The high colours start strictly above the threshold: 95 of 100 at 90.0 qualifies and 90 does
    // not.
    EXPECT_TRUE(CThemeProgress::UsesHighColors(0, 100, 95, 90.0));
    EXPECT_FALSE(CThemeProgress::UsesHighColors(0, 100, 90, 90.0));
    const WinRect in{1, 1, 101, 19};
    // FillEnd clamps into the rect and scales: 70 of 100 over 1 to 101 gives 1 + 70 = 71.
    EXPECT_EQ(CThemeProgress::FillEnd(in, 0, 100, -5), 1);
    EXPECT_EQ(CThemeProgress::FillEnd(in, 0, 100, 150), 101);
    EXPECT_EQ(CThemeProgress::FillEnd(in, 0, 100, 70), 71);
    EXPECT_EQ(CThemeProgress::FillEnd(in, 5, 5, 5), 1);  // no range: nothing filled

    CThemeProgress p;
    p.resize(102, 20);
    // At 95 the fill uses the high pair, one colour in the upper half and one in the lower.
    // Columns past the fill end show the remainder colour.
    p.m_nPos = 95;
    QImage img = kittest::Grab(&p);
    EXPECT_EQ(Px(img, 40, 5), Rgb(0x36B7DE));   // high upper
    EXPECT_EQ(Px(img, 40, 15), Rgb(0x03A5D5));  // high lower
    EXPECT_EQ(Px(img, 99, 10), Rgb(0x7F7F7F));  // remainder
    EXPECT_EQ(Px(img, 0, 10), Rgb(0x000000));   // border
    p.m_nPos = -5;
    img = kittest::Grab(&p);
    EXPECT_EQ(Px(img, 2, 10), Rgb(0x7F7F7F));
}

TEST(ThemeProgress, ShowsTheNumberWithItsSuffix)
{
    CThemeProgress p;
    p.resize(100, 20);
    p.m_nPos = 0;
    p.m_crRemainder = 0xFFFFFF;
    p.m_crText = 0x000000;
    const QImage blank = kittest::Grab(&p);
    // The number and its suffix appear even at 0, centred in the inner 96 pixels.
    p.m_bShowNumber = 1;
    p.m_strSuffix = QStringLiteral("%");
    p.m_nPos = 0;
    const QImage numbered = kittest::Grab(&p);
    EXPECT_NE(blank, numbered);
    EXPECT_NEAR(InkCentreX(numbered.copy(2, 2, 96, 16)), 48, 6);
}

TEST(ThemeToolTip, WidthOfTheWidestLine)
{
    const QFontMetrics fm(QToolTip::font());
    // A two-character backslash-n splits lines just as a real newline does, and a trailing empty
    // line adds no width.
    EXPECT_EQ(CThemeToolTip::WidestLine(QStringLiteral("ab\\nabcdefgh"), fm),
              fm.horizontalAdvance(QStringLiteral("abcdefgh")));
    EXPECT_EQ(CThemeToolTip::WidestLine(QStringLiteral("abcdefgh\n"), fm),
              fm.horizontalAdvance(QStringLiteral("abcdefgh")));
    CThemeToolTip tip;
    tip.SetTipText(QStringLiteral("x"));  // no owner: nothing happens
    EXPECT_FALSE(tip.HasWindow());
    QWidget owner;
    // The owner's toolTip gets real newlines, while GetTipText keeps the text as it was given.
    tip.AddToolLines(&owner, 1, QStringLiteral("첫 줄\\n두 번째 줄"), {0, 0, 10, 10});
    EXPECT_EQ(owner.toolTip(), QStringLiteral("첫 줄\n두 번째 줄"));
    EXPECT_EQ(tip.GetTipText(), QStringLiteral("첫 줄\\n두 번째 줄"));
}

TEST(ThemeToolTip, HoverShowsTheTipAtTheMeasuredWidth)
{
    QWidget owner;
    owner.resize(100, 30);
    owner.show();
    {
        CThemeToolTip tip;
        tip.AddToolLines(&owner, 1, QStringLiteral("첫 줄\\n아주 조금 더 긴 두 번째 줄"),
                         {0, 0, 100, 30});
        QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), owner.mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(&owner, &help);
        // Hovering shows the shared label 20 pixels below the pointer. Its width is the widest
        // line plus 4 plus its frame on both sides, and Leave hides it.
        QLabel* w = CThemeToolTip::TipWindow();
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->text(), QStringLiteral("첫 줄\n아주 조금 더 긴 두 번째 줄"));
        const int widest = CThemeToolTip::WidestLine(tip.GetTipText(), QFontMetrics(QToolTip::font()));
        EXPECT_EQ(tip.MaxTipWidth(), widest + 4);
        EXPECT_EQ(w->width(), widest + 4 + 2 * w->frameWidth());
        EXPECT_EQ(w->pos(), owner.mapToGlobal(QPoint(5, 25)));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&owner, &leave);
        EXPECT_FALSE(w->isVisible());
    }
    // The tool went with its tooltip: hovering shows nothing any more.
    EXPECT_TRUE(owner.toolTip().isEmpty());
}
