#include <gtest/gtest.h>

#include "TestSupport.h"

#include <QDialog>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "KitTestUtil.h"
#include "common/controls/KitResources.h"
#include "common/controls/LBEditorWnd.h"
#include "common/controls/SkinEdit.h"
#include "common/controls/ThemeEdit.h"
#include "platform/MessageBox.h"

using namespace lks::kit;

namespace {

void Activate(QWidget& w)
{
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

}  // namespace

TEST(SkinEdit, SearchBoxReportsFocusChangesAndFocusLossOnce)
{
    kittest::ScopedHooks hooks;
    QWidget host;
    host.resize(300, 60);
    auto* other = new QLineEdit(&host);
    other->setGeometry(150, 5, 100, 20);
    auto* box = new CSkinEdit(&host);
    box->Create(WS_VISIBLE, {5, 5, 108, 23}, &host, 22002);
    box->m_bSearchBox = 1;
    box->SetText(QString::fromUtf8(kSearchCue));
    Activate(host);
    QSignalSpy notes(box, &CSkinEdit::notify);
    hooks.hooks.calls.clear();

    QTest::mouseClick(box->InnerEdit(), Qt::LeftButton, {}, QPoint(10, 8));
    ASSERT_GE(hooks.hooks.calls.size(), 2u);
    EXPECT_EQ(hooks.hooks.calls[0], "suppress");
    EXPECT_EQ(hooks.hooks.calls[1], "msg 0x851");
    ASSERT_GE(notes.count(), 1);
    EXPECT_EQ(notes.at(0).at(0).toInt(), 22002);
    EXPECT_EQ(notes.at(0).at(1).toInt(), EN_SETFOCUS);

    hooks.hooks.calls.clear();
    box->SetText(QString());  // the main window empties the cue
    QTest::keyClicks(box->InnerEdit(), "ab");
    EXPECT_EQ(hooks.hooks.calls, (std::vector<QString>{"msg 0x852", "msg 0x852", "msg 0x852"}));

    hooks.hooks.calls.clear();
    other->setFocus();
    EXPECT_EQ(hooks.hooks.calls, (std::vector<QString>{"msg 0x853"}));
    box->InnerEdit()->setFocus();  // a focus without a click is not a search focus
    other->setFocus();
    EXPECT_EQ(hooks.hooks.calls, (std::vector<QString>{"msg 0x853"}));
}

TEST(SkinEdit, EnterSearchesTabAndEscClear)
{
    kittest::ScopedHooks hooks;
    QWidget host;
    auto* box = new CSkinEdit(&host);
    box->Create(WS_VISIBLE, {5, 5, 108, 23}, &host, 22002);
    Activate(host);
    box->InnerEdit()->setFocus();
    hooks.hooks.calls.clear();
    QTest::keyClick(box->InnerEdit(), Qt::Key_Return);
    QTest::keyClick(box->InnerEdit(), Qt::Key_Escape);
    QTest::keyClick(box->InnerEdit(), Qt::Key_Tab);
    ASSERT_GE(hooks.hooks.calls.size(), 3u);
    EXPECT_EQ(hooks.hooks.calls[0], "enter");
    EXPECT_EQ(hooks.hooks.calls[1], "clear");
    EXPECT_EQ(hooks.hooks.calls[2], "clear");
}

TEST(ThemeEdit, EscRestoresTheStartTextAndEnterPressesNoDefaultButton)
{
    QDialog dlg;
    auto* ok = new QPushButton("OK", &dlg);
    ok->setDefault(true);
    ok->setGeometry(100, 60, 60, 24);
    bool pressed = false;
    QObject::connect(ok, &QPushButton::clicked, [&] { pressed = true; });
    auto* edit = new CThemeEdit(&dlg);
    edit->Create(WS_VISIBLE, {90, 20, 306, 38}, &dlg, 1046);
    dlg.resize(320, 100);
    Activate(dlg);
    edit->InnerEdit()->setFocus();
    QTest::keyClicks(edit->InnerEdit(), "someone");
    QTest::keyClick(edit->InnerEdit(), Qt::Key_Escape);
    EXPECT_EQ(edit->GetText(), QString());
    EXPECT_EQ(edit->InnerEdit()->m_nLastKey, 27);
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_TRUE(dlg.isVisible());

    edit->InnerEdit()->setFocus();
    QTest::keyClicks(edit->InnerEdit(), "id");
    QTest::keyClick(edit->InnerEdit(), Qt::Key_Return);
    EXPECT_FALSE(pressed);
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(edit->InnerEdit()->m_nLastKey, 13);
    EXPECT_EQ(edit->GetText(), "id");

    edit->InnerEdit()->setFocus();
    QTest::keyClick(edit->InnerEdit(), Qt::Key_Tab);
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(edit->InnerEdit()->m_nLastKey, 9);
}

TEST(ThemeEdit, RangeMessages)
{
    EXPECT_EQ(CThemeEdit::RangeMessage("12345", 0, 0, false), QString());
    EXPECT_EQ(CThemeEdit::RangeMessage("100", 1, 100, false), QString());
    EXPECT_EQ(CThemeEdit::RangeMessage("1", 1, 100, true), QString());
    EXPECT_EQ(
        CThemeEdit::RangeMessage("100.5", 1, 100, false),
        QStringLiteral("입력범위가 올바르지 않습니다. 입력범위 : [ 1.000000 ~ 100.000000 ] "));
    EXPECT_EQ(CThemeEdit::RangeMessage("100.5", 1, 100, true),
              QStringLiteral("입력범위가 올바르지 않습니다. 입력범위 : [ 1 ~ 100 ] "));
    EXPECT_FALSE(CThemeEdit::RangeMessage("abc", 1, 100, true).isEmpty());  // no number reads as 0
    EXPECT_EQ(CThemeEdit::RangeMessage(" +5x", 1, 100, true), QString());
}

TEST(ThemeEdit, RangeViolationShowsTheBoxAndResetsToTheMinimum)
{
    std::vector<std::pair<QString, QString>> boxes;
    lks::platform::SetMessageBoxHandler(
        [&](const QString& caption, const QString& text, unsigned, QWidget*) {
            boxes.emplace_back(caption, text);
            return lks::platform::IDOK;
        });
    QWidget host;
    auto* other = new QLineEdit(&host);
    other->setGeometry(0, 40, 50, 20);
    auto* edit = new CThemeEdit(&host);
    edit->Create(WS_VISIBLE, {0, 0, 100, 24}, &host, 1);
    edit->m_dMin = 1;
    edit->m_dMax = 100;
    edit->m_bIntRange = 1;
    Activate(host);
    QSignalSpy notes(edit, &CThemeEdit::notify);
    edit->InnerEdit()->setFocus();
    edit->SetText("250");
    other->setFocus();
    LKS_WAIT_TRUE(boxes.size() == 1);
    EXPECT_EQ(boxes[0].first, "tessaly PC");
    EXPECT_EQ(edit->GetText(), "1");
    EXPECT_TRUE(edit->InnerEdit()->hasFocus());
    bool killFocusSeen = false;
    for (const auto& n : notes) killFocusSeen = killFocusSeen || n.at(1).toInt() == EN_KILLFOCUS;
    EXPECT_TRUE(killFocusSeen);
    lks::platform::SetMessageBoxHandler({});
}

namespace {

struct ShelfFixture {
    kittest::ScopedHooks hooks;
    QWidget host;
    QListWidget* list;
    QLineEdit* other;
    ShelfFixture()
    {
        hooks.hooks.shelfCount = 2;
        hooks.hooks.shelfKeys = {QStringLiteral("소설_1"), QStringLiteral("만화_책_2")};
        list = new QListWidget(&host);
        list->setGeometry(0, 0, 200, 120);
        list->addItems(
            {QStringLiteral(" 소설"), QStringLiteral(" 만화_책"), QStringLiteral(" 기타")});
        other = new QLineEdit(&host);
        other->setGeometry(0, 130, 100, 20);
        host.resize(220, 160);
    }
};

}  // namespace

TEST(ShelfEditor, NameComesFromTheShelfKey)
{
    EXPECT_EQ(CLBEditorWnd::ShelfNameForEdit("만화_책_2", " 만화"), "만화_책");
    EXPECT_EQ(CLBEditorWnd::ShelfNameForEdit("", "  기타 "), "기타");
    EXPECT_EQ(CLBEditorWnd::ShelfNameForEdit("", "   "), "새 책장");
}

TEST(ShelfEditor, EnterCommitsBlanksAsNewShelf)
{
    ShelfFixture f;
    Activate(f.host);
    auto* ed = new CLBEditorWnd(f.list);
    ASSERT_TRUE(ed->Edit(1));
    EXPECT_EQ(ed->text(), QStringLiteral(" 만화_책"));
    ed->setText("   ");
    QPointer<CLBEditorWnd> guard(ed);
    QTest::keyClick(ed, Qt::Key_Return);
    EXPECT_EQ(f.list->item(1)->text(), QStringLiteral(" 새 책장"));
    EXPECT_EQ(f.list->currentRow(), 1);
    const auto& c = f.hooks.hooks.calls;
    EXPECT_NE(std::find(c.begin(), c.end(), QString("name 새 책장")), c.end());
    EXPECT_EQ(c.back(), "write");
    EXPECT_EQ(std::count(c.begin(), c.end(), QString("write")), 1);
    LKS_WAIT_TRUE(guard.isNull());  // the editor deletes itself
}

TEST(ShelfEditor, EscCancelsButShelvesAreStillWritten)
{
    ShelfFixture f;
    Activate(f.host);
    auto* ed = new CLBEditorWnd(f.list);
    ASSERT_TRUE(ed->Edit(0));
    ed->setText("바뀐 이름");
    QTest::keyClick(ed, Qt::Key_Escape);
    EXPECT_EQ(f.list->item(0)->text(), QStringLiteral(" 소설"));
    const auto& c = f.hooks.hooks.calls;
    EXPECT_EQ(std::count(c.begin(), c.end(), QString("write")),
              1);  // the commit after Esc is ignored
    EXPECT_EQ(
        std::find_if(c.begin(), c.end(), [](const QString& s) { return s.startsWith("name"); }),
        c.end());
    EXPECT_NE(std::find(c.begin(), c.end(), QString("renaming off")), c.end());
}

TEST(ShelfEditor, FocusLossCommits)
{
    ShelfFixture f;
    Activate(f.host);
    auto* ed = new CLBEditorWnd(f.list);
    ASSERT_TRUE(ed->Edit(2));
    ed->setText(" 여행 ");
    ed->releaseMouse();
    f.other->setFocus();
    EXPECT_EQ(f.list->item(2)->text(), QStringLiteral(" 여행"));
}

TEST(ShelfEditor, RowOutsideTheListFails)
{
    ShelfFixture f;
    auto* ed = new CLBEditorWnd(f.list);
    QPointer<CLBEditorWnd> guard(ed);
    EXPECT_FALSE(ed->Edit(5));
    LKS_WAIT_TRUE(guard.isNull());
}

TEST(ShelfEditor, ClickOutsideCommits)
{
    ShelfFixture f;
    Activate(f.host);
    auto* ed = new CLBEditorWnd(f.list);
    ASSERT_TRUE(ed->Edit(0));
    ed->setText(" 고전");
    // The editor holds the mouse, so a click elsewhere reaches it outside its rectangle.
    QTest::mouseClick(ed, Qt::LeftButton, {}, QPoint(ed->width() + 20, ed->height() + 40));
    EXPECT_EQ(f.list->item(0)->text(), QStringLiteral(" 고전"));
}
