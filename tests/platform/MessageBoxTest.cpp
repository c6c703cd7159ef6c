/*
 * Tests the message box layer. Two environment variables drive ShowMessageBox:
 * LARKSPIRE_MSGBOX_LOG appends one line per box, and LARKSPIRE_MSGBOX_ANSWER picks the answer. A
 * handler installed with SetMessageBoxHandler replaces the box and always runs on the GUI thread.
 * MB_ENGLISH keeps English button texts under an installed translation. MakeRoomForCaption widens
 * a short box to fit its caption.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTest>
#include <QThread>
#include <QTranslator>
#include <cstdlib>
#include <future>

#include "PlatformTestUtil.h"
#include "TestSupport.h"
#include "platform/GuiBridge.h"
#include "platform/MessageBox.h"

using namespace lks::platform;

namespace {

const char* const kExitText =
    "PC뷰어를 종료 하시겠습니까?\n\n\n공공장소(PC방, 도서관 등)에서 사용 중이었다면 반드시 "
    "\n등록해지 후 "
    "종료하시기 바랍니다. (menu->등록해지)";

}  // namespace

TEST(MessageBox, LogLinesAndScriptedAnswers)
{
    // Both variables are restored when the test ends, so later tests see the environment they
    // started with.
    lkstest::EnvGuard env{"LARKSPIRE_MSGBOX_LOG", "LARKSPIRE_MSGBOX_ANSWER"};
    const QString log = lkstest::TestFolder() + "/boxes.log";
    ::setenv("LARKSPIRE_MSGBOX_LOG", log.toLocal8Bit().constData(), 1);

    struct Case {
        const char* answer;  // nullptr: LARKSPIRE_MSGBOX_ANSWER unset
        unsigned type;
        int expected;
    };
    // With no scripted answer, the default button decides. MB_DEFBUTTON2 picks the second button,
    // so OKCANCEL gives IDCANCEL and YESNOCANCEL gives IDNO. Otherwise the first button wins.
    // Answers are matched without regard to case, as "CANCEL" shows.
    const Case cases[] = {
        {nullptr, MB_OK, IDOK},
        {nullptr, MB_OKCANCEL, IDOK},
        {nullptr, MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {nullptr, MB_YESNO | MB_ICONQUESTION, IDYES},
        {nullptr, MB_YESNO | MB_DEFBUTTON2, IDNO},
        {nullptr, MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO},
        {"cancel", MB_OKCANCEL, IDCANCEL},
        {"CANCEL", MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {"ok", MB_OKCANCEL | MB_DEFBUTTON2, IDOK},
        {"no", MB_YESNO, IDNO},
        {"yes", MB_YESNO | MB_DEFBUTTON2, IDYES},
        {"cancel", MB_YESNOCANCEL, IDCANCEL},
        // An answer the box has no button for falls back to its default button.
        {"cancel", MB_OK, IDOK},
        {"yes", MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {"maybe", MB_YESNO, IDYES},
    };
    QByteArray expectedLog;
    for (const Case& c : cases) {
        // The variable is set or unset for every case, so no answer leaks from the previous case.
        if (c.answer)
            ::setenv("LARKSPIRE_MSGBOX_ANSWER", c.answer, 1);
        else
            ::unsetenv("LARKSPIRE_MSGBOX_ANSWER");
        // ShowMessageBox takes the text first and the caption second.
        EXPECT_EQ(ShowMessageBox(QString::fromUtf8(kExitText), "tessaly PC", c.type), c.expected)
            << (c.answer ? c.answer : "(default)") << " type " << c.type;
        // Each box appends the caption, a tab, and the text with each newline written as a
        // backslash and n, then ends the line. Every case uses the same text and caption, so the
        // lines are identical.
        expectedLog +=
            "tessaly PC\t"
            "PC뷰어를 종료 하시겠습니까?\\n\\n\\n공공장소(PC방, 도서관 등)에서 사용 중이었다면 "
            "반드시 "
            "\\n등록해지 후 종료하시기 바랍니다. (menu->등록해지)\n";
    }
    // The log must hold exactly one line per case, 15 in all. TestFolder gives each test a fresh
    // folder, so no older lines are present.
    EXPECT_EQ(lkstest::ReadFile(log), expectedLog);
}

TEST(MessageBox, ReplacedHandlerRunsOnTheGuiThreadForWorkers)
{
    lkstest::EnvGuard env{"LARKSPIRE_MSGBOX_LOG"};
    struct Seen {
        QString caption, text;
        unsigned type = 0;
        QThread* thread = nullptr;
    } seen;
    // The handler receives the caption before the text, which is the reverse of ShowMessageBox.
    // Its return value becomes the box's answer.
    SetMessageBoxHandler([&](const QString& caption, const QString& text, unsigned type, QWidget*) {
        seen = {caption, text, type, QThread::currentThread()};
        return IDNO;
    });
    // Shown from a worker while the GUI thread runs its loop.
    auto answer = std::async(std::launch::async, [] {
        return ShowMessageBox(QStringLiteral("구매목록 리스트를 찾지 못했습니다."), "tessaly PC",
                              MB_YESNO);
    });
    // The worker's box is handled on this thread, so get() is called only once the future is
    // already ready.
    ASSERT_TRUE(lkstest::WaitFor(
        [&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(answer.get(), IDNO);
    EXPECT_EQ(seen.caption, "tessaly PC");
    EXPECT_EQ(seen.text, QStringLiteral("구매목록 리스트를 찾지 못했습니다."));
    EXPECT_EQ(seen.type, unsigned(MB_YESNO));
    EXPECT_EQ(seen.thread, QCoreApplication::instance()->thread());

    // On the GUI thread the handler runs at once.
    EXPECT_EQ(ShowMessageBox("x", "tessaly PC"), IDNO);
    EXPECT_EQ(seen.text, "x");

    // An empty handler restores the product one, which never blocks without a screen.
    SetMessageBoxHandler({});
    ::unsetenv("LARKSPIRE_MSGBOX_LOG");
    // With the log variable also unset, the product handler answers with the default button, here
    // Cancel, without showing anything.
    EXPECT_EQ(ShowMessageBox("offscreen", "tessaly PC", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
}

// The programs' boxes speak the installed Korean translation; a box asked for in English keeps
// English buttons under it.
TEST(MessageBox, EnglishBoxesKeepEnglishButtonsUnderTheTranslation)
{
    QTranslator korean;
    // Loads Qt's own Korean qtbase translation from the installed translations folder.
    ASSERT_TRUE(korean.load(QLocale(QLocale::Korean, QLocale::SouthKorea), QStringLiteral("qtbase"),
                            QStringLiteral("_"),
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    QCoreApplication::installTranslator(&korean);
    const QString translatedOk = QCoreApplication::translate("QPlatformTheme", "OK");
    // If the translation left "OK" unchanged, the cases below could not tell English from
    // translated buttons.
    ASSERT_NE(translatedOk, QStringLiteral("OK"));
    struct Case {
        unsigned type;
        QMessageBox::StandardButton button;
        QString text;
    };
    // Only MB_ENGLISH keeps the untranslated texts. The same box without it gets the translated
    // "OK".
    const Case cases[] = {
        {MB_OK | MB_ICONERROR | MB_ENGLISH, QMessageBox::Ok, QStringLiteral("OK")},
        {MB_OKCANCEL | MB_ENGLISH, QMessageBox::Cancel, QStringLiteral("Cancel")},
        {MB_OK | MB_ICONERROR, QMessageBox::Ok, translatedOk},
    };
    for (const Case& c : cases) {
        QMessageBox box;
        SetUpMessageBox(box, QStringLiteral("CPicture Error"), QStringLiteral("x"), c.type);
        ASSERT_NE(box.button(c.button), nullptr);
        EXPECT_EQ(box.button(c.button)->text(), c.text) << c.type;
    }
    // Removed so later tests in this process see untranslated texts.
    QCoreApplication::removeTranslator(&korean);
}

TEST(MessageBox, ShortMessageLeavesRoomForTheWholeCaption)
{
    // Caption width is measured in the bold MDI title bar font, the font the check below compares
    // against.
    QFont bold = QApplication::font("QMdiSubWindowTitleBar");
    bold.setBold(true);
    struct Case {
        const char* caption;
        const char* text;
    };
    const Case cases[] = {
        {"tessaly PC", "해지 완료 되었습니다."},
        {"LKSUninstallProc", "잘못된 실행입니다."},
        {"tessaly PC", kExitText},  // already wider than its caption needs
    };
    // As the boxes are made: caption, text, icon and buttons, then the room.
    const auto setUp = [](QMessageBox& box, const Case& c) {
        box.setWindowTitle(QString::fromUtf8(c.caption));
        box.setText(QString::fromUtf8(c.text));
        box.setIcon(QMessageBox::Warning);
        box.setStandardButtons(QMessageBox::Ok);
    };
    // Each case builds an identical box without MakeRoomForCaption, to compare sizes against.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        QMessageBox plain;
        setUp(plain, c);
        plain.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain));

        QMessageBox box;
        setUp(box, c);
        MakeRoomForCaption(box);
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        const int caption = QFontMetrics(bold).horizontalAdvance(box.windowTitle());
        // The 100 pixels beyond the caption's width allow for the title bar's icon and buttons.
        EXPECT_GE(box.width(), caption + 100);
        EXPECT_GE(box.width(), plain.width());  // a wide message keeps its width
        // Only the width may change; the height stays that of the plain box.
        EXPECT_EQ(box.height(), plain.height());
    }
}
