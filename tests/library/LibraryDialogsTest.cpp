// The small windows of the library manager on their own: the outline of shaped windows, the
// skinned message box, the waiting and splash windows, the about box and the text-logo dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "TestSupport.h"
#include "common/controls/AboutBoxEx.h"
#include "common/controls/DlgResizeWnd.h"
#include "common/controls/KitResources.h"
#include "common/controls/SkinEdit.h"
#include "common/controls/ThemeButton.h"
#include "common/controls/ThemeDialog.h"
#include "common/controls/ThemeDraw.h"
#include "platform/MessageBox.h"
#include "viewer/windows/LayoutTopDlg.h"
#include "viewer/windows/MsgBox.h"
#include "viewer/windows/ReportDlg.h"
#include "viewer/windows/SettingLogoDlg.h"
#include "viewer/windows/ShapedWindow.h"
#include "viewer/windows/SpinDlg.h"
#include "viewer/windows/SplashDlg.h"

using namespace lks::platform;

// The test uses three 8x4 images to pin the colour key. A pixel is outside the region only when it
// is exactly qRgb(255, 0, 0), so a fill one step off red at 254 counts as inside.
TEST(ShapedWindow, RegionCoversEveryPixelThatIsNotPureRed)
{
    const QRgb red = qRgb(255, 0, 0);
    QImage allRed(8, 4, QImage::Format_RGB32);
    allRed.fill(red);
    QImage noRed(8, 4, QImage::Format_RGB32);
    noRed.fill(qRgb(254, 0, 0));  // near red is inside
    QImage middle = noRed;
    middle.setPixel(3, 1, red);
    middle.setPixel(4, 1, red);
    // w and h start at 0, so the size check proves the function writes the bitmap's size even when
    // the all-red image yields an empty region.
    int w = 0, h = 0;
    EXPECT_TRUE(lks::viewer::CreateRegionFromBitmap(allRed, &w, &h).isEmpty());
    EXPECT_EQ(QSize(w, h), QSize(8, 4));
    EXPECT_EQ(lks::viewer::CreateRegionFromBitmap(noRed), QRegion(0, 0, 8, 4));
    // The middle image is the near-red one with two key pixels at (3,1) and (4,1), so only those
    // two points may fall outside.
    const QRegion r = lks::viewer::CreateRegionFromBitmap(middle);
    EXPECT_FALSE(r.contains(QPoint(3, 1)));
    EXPECT_FALSE(r.contains(QPoint(4, 1)));
    EXPECT_TRUE(r.contains(QPoint(2, 1)) && r.contains(QPoint(5, 1)));
    // Row 1 is two runs: its rectangles are (0..2) and (5..7).
    int rowRects = 0;
    // Iterating a QRegion yields its rectangles. A rectangle touches row 1 when its top is at or
    // above 1 and its bottom at or below it, so the count shows how many runs that row was split
    // into.
    for (const QRect& rect : r)
        if (rect.top() <= 1 && rect.bottom() >= 1)
            ++rowRects;
    EXPECT_EQ(rowRects, 2);
    // Magenta is the kit's transparent colour, not the outline's key.
    QImage magenta(4, 4, QImage::Format_RGB32);
    // A magenta fill must still give the full 4x4 region, because only red is left out.
    magenta.fill(qRgb(255, 0, 255));
    EXPECT_EQ(lks::viewer::CreateRegionFromBitmap(magenta), QRegion(0, 0, 4, 4));
}

namespace {

// The answer of a box that a step inside its modal loop acted on.
int RunBox(unsigned type, const QString& message, const std::function<void(CMsgBox&)>& act)
{
    // The type, caption and message are set through a static call before the box is built, so each
    // run of the helper starts from the values passed to it.
    CMsgBox::SetMsgBoxValues(type, QStringLiteral("tessaly PC"), message);
    CMsgBox box;
    // A zero-delay single shot is queued on the event loop, so act runs only once DoModal has
    // entered its modal loop. With the box as context object, the call is dropped if the box is
    // gone first.
    QTimer::singleShot(0, &box, [&] { act(box); });
    // DoModal returns the answer produced by whatever act did inside the loop.
    return box.DoModal();
}

}  // namespace

// For every layout and every button it shows, a fresh box is opened, its geometry checked and that
// button clicked. The returned answer must be the ID constant mapped to the clicked control.
TEST(MsgBox, FourButtonLayoutsAndTheirAnswers)
{
    struct Case {
        unsigned type;
        // Shown buttons are right-aligned in 100-pixel steps: the last sits at x 212, the one
        // before at 112, and a third at 12.
        std::vector<std::pair<int, int>> shown;  // button id, x
    } cases[] = {
        {MB_OK, {{CMsgBox::IDC_OK, 212}}},
        {MB_OKCANCEL, {{CMsgBox::IDC_OK, 112}, {CMsgBox::IDC_CANCEL, 212}}},
        {MB_YESNOCANCEL,
         {{CMsgBox::IDC_YES, 12}, {CMsgBox::IDC_NO, 112}, {CMsgBox::IDC_CANCEL, 212}}},
        {MB_YESNO, {{CMsgBox::IDC_YES, 112}, {CMsgBox::IDC_NO, 212}}},
    };
    // Maps the box's own control ids to the answer values DoModal returns.
    const std::map<int, int> answers = {{CMsgBox::IDC_OK, IDOK},
                                        {CMsgBox::IDC_CANCEL, IDCANCEL},
                                        {CMsgBox::IDC_YES, IDYES},
                                        {CMsgBox::IDC_NO, IDNO}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        for (const auto& [clicked, x] : c.shown) {
            const int answer =
                RunBox(c.type, QStringLiteral("삭제 하시겠습니까?"), [&](CMsgBox& box) {
                    EXPECT_EQ(box.size(), QSize(320, 160));
                    EXPECT_FALSE(box.mask().isEmpty());
                    // All four buttons exist for every type. Only those listed in shown are
                    // visible, and each one sits at its x with y 125 and size 97x22.
                    for (const auto& [id, result] : answers) {
                        auto it = std::find_if(c.shown.begin(), c.shown.end(),
                                               [id = id](const auto& s) { return s.first == id; });
                        lks::kit::CThemeButton* b = box.Button(id);
                        ASSERT_NE(b, nullptr);
                        EXPECT_EQ(b->isVisible(), it != c.shown.end()) << id;
                        if (it != c.shown.end()) {
                            EXPECT_EQ(b->geometry(), QRect(it->second, 125, 97, 22)) << id;
                        }
                    }
                    // The point (40,10) lies inside the 97x22 button, so the click lands on it.
                    QTest::mouseClick(box.Button(clicked), Qt::LeftButton, {}, QPoint(40, 10));
                });
            // at() throws on a missing key, and every id in shown is a key of answers.
            EXPECT_EQ(answer, answers.at(clicked)) << clicked;
        }
    }
}

// Escape, Alt+F4 and close() must all leave the box open. Return then gives the first shown
// button's answer: OK for OK layouts, YES for YES layouts.
TEST(MsgBox, EnterAnswersEscAndAltF4DoNot)
{
    struct Case {
        unsigned type;
        int enter;
    } cases[] = {{MB_OK, IDOK}, {MB_OKCANCEL, IDOK}, {MB_YESNOCANCEL, IDYES}, {MB_YESNO, IDYES}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const int answer = RunBox(c.type, QStringLiteral("확인"), [](CMsgBox& box) {
            QTest::keyClick(&box, Qt::Key_Escape);
            QTest::keyClick(&box, Qt::Key_F4, Qt::AltModifier);
            box.close();
            EXPECT_TRUE(box.isVisible());  // still asking
            QTest::keyClick(&box, Qt::Key_Return);
        });
        EXPECT_EQ(answer, c.enter);
    }
}

// Font metrics first prove the text is wider than the body rectangle. They then show that wrapping
// keeps it within the body's width on more than one line.
TEST(MsgBox, LongHangulTextWrapsInsideTheBody)
{
    const QString text = QStringLiteral(
        "공공장소(PC방, 도서관 등)에서 사용 중이었다면 반드시 등록해지 후 종료하시기 바랍니다. "
        "가나다라마바사아자차카타파하가나다라마바사아자차카타파하");
    const QFont font = lks::kit::MakeKitFont(QStringLiteral("맑은 고딕"), 14, false);
    const QFontMetrics fm(font);
    const QRect body = CMsgBox::BodyRect();
    // ASSERT stops the test if the text fits on one line, since the wrap checks below would then
    // prove nothing.
    ASSERT_GT(fm.horizontalAdvance(text), body.width());
    // TextWrapAnywhere may break inside a word, so the long runs without spaces still fit the
    // width.
    const QRect wrapped = fm.boundingRect(body, Qt::TextWrapAnywhere, text);
    EXPECT_LE(wrapped.width(), body.width());
    EXPECT_GT(wrapped.height(), fm.height());  // more than one line
    // The box paints it without a failure and closes on its button.
    EXPECT_EQ(RunBox(MB_OK, text,
                     [](CMsgBox& box) {
                         // repaint paints at once, so the drawing of the wrapped text runs before
                         // the click closes the box.
                         box.repaint();
                         QTest::mouseClick(box.Button(CMsgBox::IDC_OK), Qt::LeftButton, {},
                                           QPoint(40, 10));
                     }),
              IDOK);
}

// The splash and the spinner are singletons taken with GetInstance and freed with ReleaseInstance.
// Keys and close() leave each one shown; only its Show call with false hides it.
TEST(SmallWindows, SplashShowsItsArtworkAndStaysOnKeys)
{
    CSplashDlg* splash = CSplashDlg::GetInstance();
    splash->ShowSplashWindow(true);
    EXPECT_EQ(splash->windowTitle(), QStringLiteral("Larkspire PC Viewer"));
    EXPECT_EQ(splash->size(), QSize(495, 236));
    EXPECT_FALSE(splash->Bitmap().isNull());
    EXPECT_FALSE(splash->mask().isEmpty());
    const QImage shown = splash->grab().toImage();
    // Not a blank card: the artwork's accent and the band are there.
    EXPECT_NE(shown.pixelColor(247, 75), shown.pixelColor(30, 30));
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Escape)})
        QTest::keyClick(splash, Qt::Key(key));
    QTest::keyClick(splash, Qt::Key_F4, Qt::AltModifier);
    // close() is refused, so the visibility check below still sees the splash.
    splash->close();
    EXPECT_TRUE(splash->isVisible());
    splash->ShowSplashWindow(false);
    EXPECT_FALSE(splash->isVisible());
    CSplashDlg::ReleaseInstance();

    CSpinDlg* spin = CSpinDlg::GetInstance();
    // The title tracks every SetText. Changing the text and setting it back checks both
    // directions.
    spin->SetText(QStringLiteral("잠시만 기다려 주세요..."));
    spin->ShowSpinWindow(true);
    // Its title is the text it shows, as the window list names it.
    EXPECT_EQ(spin->windowTitle(), QStringLiteral("잠시만 기다려 주세요..."));
    spin->SetText(QStringLiteral("동기화 중입니다."));
    EXPECT_EQ(spin->windowTitle(), QStringLiteral("동기화 중입니다."));
    // Restoring the first text lets the edit checks below compare against it.
    spin->SetText(QStringLiteral("잠시만 기다려 주세요..."));
    EXPECT_EQ(spin->size(), QSize(216, 49));
    EXPECT_EQ(spin->TextEdit()->text(), QStringLiteral("잠시만 기다려 주세요..."));
    // The edit spans the full 216 width from y 17 down to the bottom: 17 + 32 = 49, the window's
    // height.
    EXPECT_EQ(spin->TextEdit()->geometry(), QRect(0, 17, 216, 32));
    EXPECT_FALSE(spin->TextEdit()->isEnabled());
    spin->close();
    EXPECT_TRUE(spin->isVisible());
    spin->ShowSpinWindow(false);
    EXPECT_FALSE(spin->isVisible());
    CSpinDlg::ReleaseInstance();
}

// ProductLine gives a different version string for each flag value. The box then runs modally
// until its child named IDOK is clicked, which accepts it.
TEST(SmallWindows, AboutBoxNamesTheVersionAndClosesWithOk)
{
    EXPECT_EQ(CAboutBoxEx::ProductLine(false), QStringLiteral("Larkspire Tessaly PC뷰어 1.2.05"));
    EXPECT_EQ(CAboutBoxEx::ProductLine(true), QStringLiteral("Larkspire Tessaly PC뷰어 1.2.03"));
    CAboutBoxEx about;
    EXPECT_EQ(about.windowTitle(), QStringLiteral("tessaly PC 정보"));
    // Queued with zero delay, the paint and click run inside exec's loop.
    QTimer::singleShot(0, &about, [&] {
        about.repaint();
        about.findChild<QPushButton*>(QStringLiteral("IDOK"))->click();
    });
    EXPECT_EQ(about.exec(), QDialog::Accepted);
}

// The push buttons of the skinned dialogs are the theme dialog's own replacements of their
// template's buttons, named in the order they are made.
TEST(SmallWindows, PushButtonsComeFromTheTemplateWithTheirNames)
{
    // Lists each themed control as "name id". A control that is not a CThemeButton shows as "?",
    // so a wrong type fails the comparison instead of crashing.
    const auto buttons = [](const lks::kit::CThemeDialog& dlg) {
        QStringList out;
        for (const auto& w : dlg.Controls(lks::kit::THEME_BUTTON)) {
            auto* b = qobject_cast<lks::kit::CThemeButton*>(w.data());
            out << (b ? QStringLiteral("%1 %2").arg(b->m_strName).arg(lks::kit::CtrlId(b))
                      : QStringLiteral("?"));
        }
        return out;
    };
    CMsgBox box;
    // The order follows creation order, so the message box's four buttons are named Btn0 to Btn3.
    EXPECT_EQ(buttons(box), (QStringList{"Btn0 1046", "Btn1 1045", "Btn2 1047", "Btn3 1048"}));
    CResultDlg result;
    EXPECT_EQ(buttons(result), QStringList{"Btn0 1058"});
    // The layout dialog is a singleton and is released at the end of the test.
    CLayoutTopDlg* top = CLayoutTopDlg::GetInstance();
    EXPECT_EQ(buttons(*top), (QStringList{"Btn0 1003", "Btn1 1004", "Btn2 1005", "Btn3 1006",
                                          "Btn4 1012", "Btn5 1013"}));
    // Each replaced the template's button in its place, and only that: the resize tracker,
    // also numbered 1012, stays.
    const auto& made = top->Controls(lks::kit::THEME_BUTTON);
    // ASSERT guards the indexing below: without six buttons, made[5] would be out of range.
    ASSERT_EQ(made.size(), 6u);
    // The fifth and sixth buttons are 26x26 and side by side: 490 + 26 = 516.
    EXPECT_EQ(made[4]->geometry(), QRect(490, 12, 26, 26));
    EXPECT_EQ(made[5]->geometry(), QRect(516, 12, 26, 26));
    // No QPushButton remains, so every template button was replaced.
    EXPECT_TRUE(top->findChildren<QPushButton*>().isEmpty());
    // Exactly one resize tracker exists, and it is the one the dialog holds in m_pTracker.
    ASSERT_EQ(top->findChildren<lks::kit::CDlgResizeWnd*>().size(), 1);
    EXPECT_EQ(top->findChildren<lks::kit::CDlgResizeWnd*>().front(), top->m_pTracker);
    CLayoutTopDlg::ReleaseInstance();
}

TEST(SmallWindows, TextLogoDialogLabelIsBlack)
{
    lks::viewer::TextMap options;
    CSettingLogoDlg dlg(options, {});
    const QImage shot = dlg.grab().toImage();
    // Scans x 25 to 89 and y 40 to 64 of the grab for the darkest grey level.
    int darkest = 255;
    for (int y = 40; y < 65; ++y)
        for (int x = 25; x < 90; ++x) darkest = std::min(darkest, qGray(shot.pixel(x, y)));
    // Drawn in black, the label's strokes are far darker than the dialog's grey texts (0x3C).
    EXPECT_LT(darkest, 0x3C / 2);
}

// Each case gives the stored text, the check state to set, the typed text and the text expected to
// be stored after OK.
TEST(SmallWindows, TextLogoDialogStoresTrimmedTextOrNothing)
{
    struct Case {
        QString before;
        bool check;
        QString typed;
        QString stored;
    } cases[] = {
        {QString(), true, QStringLiteral("  우리 집 서재  "), QStringLiteral("우리 집 서재")},
        {QString(), true, QStringLiteral("   "), QString()},  // blanks only: no text logo
        {QStringLiteral("옛 로고"), false, QString(), QString()},
        // Option.xml is CP949: the edit refuses, as they are typed, the letters it has no code
        // for, instead of keeping them until the next start shows them as "?".
        {QString(), true, QStringLiteral("Ça 😀 로고"), QStringLiteral("a  로고")},
        {QString(), true, QStringLiteral(" 😀 "), QString()},
        {QString(), true, QStringLiteral("왜? 로고"), QStringLiteral("왜? 로고")},  // it has "?"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        lks::viewer::TextMap options{{QStringLiteral("title"), c.before}};
        int applied = 0;
        // The callback counts applications; OK must call it exactly once.
        CSettingLogoDlg dlg(options, [&] { ++applied; });
        // The dialog opens with the stored state.
        EXPECT_EQ(dlg.UseCheck()->isChecked(), !c.before.isEmpty());
        EXPECT_EQ(dlg.TextEdit()->isEnabled(), !c.before.isEmpty());
        EXPECT_EQ(dlg.TextEdit()->GetText(), c.before);
        dlg.UseCheck()->setChecked(c.check);
        // Toggling the check box enables or disables the edit to match.
        EXPECT_EQ(dlg.TextEdit()->isEnabled(), c.check);
        if (c.check) {
            // The edit is cleared, then the text is typed into its inner edit key by key, so input
            // filtering applies as typing happens.
            dlg.TextEdit()->SetText(QString());
            lkstest::TypeText(dlg.TextEdit()->InnerEdit(), c.typed);
        }
        // OK writes the option and runs the callback.
        dlg.findChild<QPushButton*>(QStringLiteral("IDOK"))->click();
        EXPECT_EQ(options[QStringLiteral("title")], c.stored);
        EXPECT_EQ(applied, 1);
        // Reopened, the check box follows what was stored.
        CSettingLogoDlg again(options, {});
        EXPECT_EQ(again.UseCheck()->isChecked(), !c.stored.isEmpty());
    }
    // Cancel changes nothing.
    lks::viewer::TextMap options{{QStringLiteral("title"), QStringLiteral("그대로")}};
    // The check box is switched off before Cancel, so the unchanged option shows that Cancel
    // discards edits.
    CSettingLogoDlg dlg(options, {});
    dlg.UseCheck()->setChecked(false);
    dlg.findChild<QPushButton*>(QStringLiteral("IDCANCEL"))->click();
    EXPECT_EQ(options[QStringLiteral("title")], QStringLiteral("그대로"));
}
