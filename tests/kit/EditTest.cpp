#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "KitTestUtil.h"
#include "TestSupport.h"
#include "common/controls/Cp949TextEdit.h"
#include "common/controls/KitResources.h"
#include "common/controls/LBEditorWnd.h"
#include "common/controls/SkinEdit.h"
#include "common/controls/ThemeEdit.h"
#include "common/controls/TransparentListBox.h"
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

namespace {

// Lowest row holding dark ink, or -1.
int InkBottom(const QImage& img)
{
    for (int y = img.height() - 1; y >= 0; --y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 128)
                return y;
    return -1;
}

// Darkest grey of the picture.
int Darkest(const QImage& img)
{
    int least = 255;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) least = std::min(least, qGray(img.pixel(x, y)));
    return least;
}

}  // namespace

// The inner edit sits at (b, b + 2) and, like a single-line Windows edit, shows its text with
// the cell starting at its top row; the cell is the font height. The search box's 14-pixel text
// used to come out as a 14-pixel em (16-pixel cell) and sit low in its 18-pixel box, and a taller
// edit centred its text instead of writing it on the top row.
TEST(SkinEdit, TextCellStartsOnTheInnerEditsTopRow)
{
    struct Case {
        bool skin;
        WinRect rect;
        int border;
        int fontHeight;
    };
    for (const Case& c :
         {Case{true, {0, 0, 103, 18}, 1, 14}, Case{true, {0, 0, 160, 30}, 2, 14},
          Case{false, {0, 0, 216, 18}, 1, 12}, Case{false, {0, 0, 216, 26}, 1, 12}}) {
        QWidget host;
        host.resize(c.rect.Width(), c.rect.Height());
        QLineEdit* inner = nullptr;
        QWidget* box = nullptr;
        if (c.skin) {
            auto* e = new CSkinEdit(&host);
            e->m_nAlign = 0;
            e->m_crText = 0x000000;
            e->m_crBorderLT = e->m_crBorderRB = 0xFFFFFF;
            e->m_nBorderWidth = c.border;
            e->m_nFontHeight = c.fontHeight;
            e->Create(WS_VISIBLE, c.rect, &host, 22002);
            e->SetText(QStringLiteral("HHHH"));
            inner = e->InnerEdit();
            box = e;
        } else {
            auto* e = new CThemeEdit(&host);
            e->m_crText = 0x000000;
            e->m_crBorderLT = e->m_crBorderRB = 0xFFFFFF;
            e->m_nBorderWidth = c.border;
            e->m_nFontHeight = c.fontHeight;
            e->Create(WS_VISIBLE, c.rect, &host, 1046);
            e->SetText(QStringLiteral("HHHH"));
            inner = e->InnerEdit();
            box = e;
        }
        inner->setFocusPolicy(Qt::NoFocus);  // no text cursor in the picture
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        const int innerTop = c.border + 2;
        EXPECT_EQ(inner->geometry().top(), innerTop);
        const QFont font = inner->font();
        // The named face's cell is the font height: "맑은 고딕" 4/3 em, "돋움" one em.
        EXPECT_EQ(font.pixelSize(),
                  c.skin ? int(std::lround(c.fontHeight * 3.0 / 4.0)) : c.fontHeight);

        // The same letters written with their cell on the inner edit's top row.
        QImage want = kittest::Canvas(c.rect.Width(), c.rect.Height());
        {
            QPainter p(&want);
            p.setFont(font);
            p.setPen(Qt::black);
            p.drawText(QPoint(c.border + 4, innerTop + QFontMetrics(font).ascent()),
                       QStringLiteral("HHHH"));
        }
        const QImage got = kittest::Grab(box);
        EXPECT_EQ(InkBottom(got), InkBottom(want))
            << (c.skin ? "skin" : "theme") << " edit " << c.rect.Height() << " high";
        EXPECT_LT(InkBottom(got), c.rect.Height() - c.border) << "inside the frame";
    }
}

// A disabled edit writes in the system grey, not in its owner's text colour (the
// deregistration dialog shows its disabled user id this way).
TEST(ThemeEdit, DisabledTextIsGrey)
{
    for (bool skin : {false, true}) {
        for (bool enabled : {true, false}) {
            QWidget host;
            host.resize(220, 30);
            QWidget* box;
            if (skin) {
                auto* e = new CSkinEdit(&host);
                e->m_crText = 0x000000;
                e->Create(WS_VISIBLE, {0, 0, 216, 26}, &host, 22002);
                e->SetText(QStringLiteral("reader01"));
                box = e;
            } else {
                auto* e = new CThemeEdit(&host);
                e->m_crText = 0x000000;
                e->m_crBorderLT = e->m_crBorderRB = 0xFFFFFF;
                e->Create(WS_VISIBLE, {0, 0, 216, 26}, &host, 1046);
                e->SetText(QStringLiteral("reader01"));
                box = e;
            }
            box->setEnabled(enabled);
            host.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
            // Inside the frame only: the text's darkest pixel.
            const QImage text = kittest::Grab(box).copy(3, 3, 200, 20);
            if (enabled)
                EXPECT_LT(Darkest(text), 80) << (skin ? "skin" : "theme");
            else
                EXPECT_GE(Darkest(text), qGray(kittest::Rgb(kGrayText)) - 8)
                    << (skin ? "skin" : "theme");
        }
    }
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
    CTransparentListBox* list;
    QLineEdit* other;
    ShelfFixture()
    {
        hooks.hooks.shelfCount = 2;
        hooks.hooks.shelfKeys = {QStringLiteral("소설_1"), QStringLiteral("만화_책_2")};
        list = new CTransparentListBox(&host);
        list->setGeometry(0, 0, 200, 120);
        list->m_nListKind = LIST_SHELVES;
        for (const char* row : {" 소설", " 만화_책", " 기타"})
            list->AddItem(QString::fromUtf8(row), 0, true);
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

// The editor has no border (only child, visible and want-return): a framed line edit over a
// row one or two pixels taller than the row cut off the bottom of the name.
TEST(ShelfEditor, NameIsDrawnWholeFromTheTopRow)
{
    ShelfFixture f;
    Activate(f.host);
    auto* ed = new CLBEditorWnd(f.list);
    ASSERT_TRUE(ed->Edit(1));
    ed->setCursorPosition(0);
    ed->releaseMouse();
    EXPECT_FALSE(ed->hasFrame());
    const QFont font = ed->font();
    QImage want = kittest::Canvas(ed->width(), ed->height());
    {
        QPainter p(&want);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QPoint(20, QFontMetrics(font).ascent()), QStringLiteral("HHHH"));
    }
    ed->setText(QStringLiteral("HHHH"));
    QPalette pal = ed->palette();
    pal.setColor(QPalette::Text, Qt::black);
    pal.setColor(QPalette::Base, Qt::white);
    ed->setPalette(pal);
    ed->setFocusPolicy(Qt::NoFocus);
    ed->clearFocus();
    const QImage got = kittest::Grab(ed);
    EXPECT_EQ(InkBottom(got), InkBottom(want));
    EXPECT_LT(InkBottom(got), ed->height() - 1);
    ed->EndEdit(false);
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
    EXPECT_EQ(f.list->GetText(1), QStringLiteral(" 새 책장"));
    EXPECT_EQ(f.list->GetCurSel(), 1);
    const auto& c = f.hooks.hooks.calls;
    EXPECT_NE(std::find(c.begin(), c.end(), QString("name 새 책장")), c.end());
    EXPECT_EQ(c.back(), "write");
    EXPECT_EQ(std::count(c.begin(), c.end(), QString("write")), 1);
    LKS_WAIT_TRUE(guard.isNull());  // the editor deletes itself
}

// The editor sits over its row as the list shows it: a row below the visible ones is scrolled
// up first, and the list's scroll bar is not covered.
TEST(ShelfEditor, OpensOverItsRowScrolledIntoView)
{
    ShelfFixture f;
    for (const char* row : {" 여행", " 잡지", " 고전"})
        f.list->AddItem(QString::fromUtf8(row), 0, true);
    Activate(f.host);
    auto* ed = new CLBEditorWnd(f.list);
    ASSERT_TRUE(ed->Edit(5));
    ed->releaseMouse();
    EXPECT_EQ(f.list->GetTopIndex(), 2);  // rows 2 to 5 of 30 pixels in 120
    const WinRect row = f.list->GetRowRect(5);
    EXPECT_EQ(row, (WinRect{0, 90, 200 - 12, 120}));
    EXPECT_EQ(ed->geometry(), QRect(QPoint(9, 89), QPoint(200 - 12 + 1 - 7 - 1, 120)));
    EXPECT_EQ(ed->text(), QStringLiteral(" 고전"));
    // However often the list paints, nothing of the row's own text shows beside the editor.
    for (int round = 0; round < 2; ++round) {
        const QImage shot = kittest::Grab(f.list);
        for (int x = 0; x < 9; ++x)
            for (int y = 92; y < 118; ++y)
                ASSERT_EQ(shot.pixel(x, y) & 0xFFFFFF, 0xF5F5F4u) << x << "," << y;
    }
    ed->setText(QStringLiteral("고전 문학"));
    QTest::keyClick(ed, Qt::Key_Return);
    EXPECT_EQ(f.list->GetText(5), QStringLiteral(" 고전 문학"));
    EXPECT_EQ(f.list->GetCount(), 6);
    EXPECT_EQ(f.list->GetCurSel(), 5);
    EXPECT_EQ(f.list->m_nEditRow, -1);
}

// myfolder.xml keeps the names in CP949: what the code page lacks is refused as it is typed or
// pasted, instead of showing here and coming back as "?".
TEST(ShelfEditor, RefusesCharactersTheShelfFileCannotHold)
{
    const struct {
        QString typed;
        QString pasted;
        QString kept;
    } cases[] = {
        {QStringLiteral("여행 A"), QString(), QStringLiteral("여행 A")},
        {QStringLiteral("여😀행"), QString(), QStringLiteral("여행")},  // a surrogate pair
        {QStringLiteral("Ça va"), QString(), QStringLiteral("a va")},
        {QStringLiteral("책"), QStringLiteral("장 😀"), QStringLiteral("책")},  // a paste, whole
        {QStringLiteral("책"), QStringLiteral("장 똠"), QStringLiteral("책장 똠")},
        {QStringLiteral("왜?"), QString(), QStringLiteral("왜?")},  // the code page has "?"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        ShelfFixture f;
        Activate(f.host);
        auto* ed = new CLBEditorWnd(f.list);
        ASSERT_TRUE(ed->Edit(2));
        ed->releaseMouse();
        ed->clear();
        lkstest::TypeText(ed, c.typed);
        if (!c.pasted.isEmpty())
            ed->insert(c.pasted);
        EXPECT_EQ(ed->text(), c.kept);
        QTest::keyClick(ed, Qt::Key_Return);
        EXPECT_EQ(f.list->GetText(2), QLatin1Char(' ') + c.kept);
    }
}

// Notes go to the store in CP949: the multi-line note edit refuses what the code page lacks as
// it is typed, pasted or composed, a paste whole, as the shelf-name edit does; "?" is a
// character like any other.
TEST(NoteEdit, RefusesCharactersTheStoreCannotCarry)
{
    const struct {
        QString typed;
        QString pasted;
        QString composed;
        QString kept;
    } cases[] = {
        {QStringLiteral("메모 왜?"), QString(), QString(), QStringLiteral("메모 왜?")},
        {QStringLiteral("메😀모"), QString(), QString(), QStringLiteral("메모")},
        {QStringLiteral("Ça va"), QString(), QString(), QStringLiteral("a va")},
        {QStringLiteral("책"), QStringLiteral("장 😀"), QString(), QStringLiteral("책")},
        {QStringLiteral("책"), QStringLiteral("장\n똠"), QString(), QStringLiteral("책장\n똠")},
        {QStringLiteral("책"), QString(), QStringLiteral("😀"), QStringLiteral("책")},
        {QStringLiteral("책"), QString(), QStringLiteral("장"), QStringLiteral("책장")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString() + "|" + c.pasted.toStdString() + "|" +
                     c.composed.toStdString());
        lks::kit::CCp949TextEdit edit;
        edit.show();
        lkstest::TypeText(&edit, c.typed);
        if (!c.pasted.isEmpty()) {
            QApplication::clipboard()->setText(c.pasted);
            edit.paste();
        }
        if (!c.composed.isEmpty()) {
            QInputMethodEvent commit;
            commit.setCommitString(c.composed);
            QApplication::sendEvent(&edit, &commit);
        }
        EXPECT_EQ(edit.toPlainText(), c.kept);
    }

    // The box around it gives the text out on OK only.
    for (bool ok : {true, false}) {
        SCOPED_TRACE(ok);
        QObject poll;
        lkstest::PollUntil(&poll, [ok] {
            auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            auto* edit = dlg ? dlg->findChild<QPlainTextEdit*>() : nullptr;
            if (!edit)
                return false;
            EXPECT_EQ(edit->toPlainText(), QStringLiteral("전"));
            lkstest::TypeText(edit, QStringLiteral("😀후"));
            ok ? dlg->accept() : dlg->reject();
            return true;
        });
        QString text = QStringLiteral("전");
        EXPECT_EQ(lks::kit::EditCp949Text(nullptr, QStringLiteral("메모"),
                                          QStringLiteral("메모 내용"), &text),
                  ok);
        EXPECT_EQ(text, ok ? QStringLiteral("전후") : QStringLiteral("전"));
    }
}

TEST(ShelfEditor, EscCancelsButShelvesAreStillWritten)
{
    ShelfFixture f;
    Activate(f.host);
    auto* ed = new CLBEditorWnd(f.list);
    ASSERT_TRUE(ed->Edit(0));
    ed->setText("바뀐 이름");
    QTest::keyClick(ed, Qt::Key_Escape);
    EXPECT_EQ(f.list->GetText(0), QStringLiteral(" 소설"));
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
    EXPECT_EQ(f.list->GetText(2), QStringLiteral(" 여행"));
}

TEST(ShelfEditor, RowOutsideTheListFails)
{
    ShelfFixture f;
    auto* ed = new CLBEditorWnd(f.list);
    QPointer<CLBEditorWnd> guard(ed);
    EXPECT_FALSE(ed->Edit(5));
    LKS_WAIT_TRUE(guard.isNull());
    // No rename is under way: the main window's mark is not left set (it blocks the keys).
    ASSERT_FALSE(f.hooks.hooks.calls.empty());
    EXPECT_EQ(f.hooks.hooks.calls.back(), "renaming off");
    EXPECT_EQ(
        std::count(f.hooks.hooks.calls.begin(), f.hooks.hooks.calls.end(), QString("pane on")), 0);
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
    EXPECT_EQ(f.list->GetText(0), QStringLiteral(" 고전"));
}

TEST(ThemeEdit, NotificationsAndContainerStylesReachTheInnerEdit)
{
    QWidget host;
    host.resize(200, 100);
    auto* e = new CThemeEdit(&host);
    e->Create(WS_VISIBLE | ES_NUMBER | ES_RIGHT, {0, 0, 60, 22}, &host, 1046);
    host.show();
    std::vector<int> codes;
    QObject::connect(e, &CThemeEdit::notify, [&](int id, int code) {
        EXPECT_EQ(id, 1046);
        codes.push_back(code);
    });
    QLineEdit* inner = e->InnerEdit();
    EXPECT_TRUE(inner->alignment() & Qt::AlignRight);
    QTest::keyClicks(inner, QStringLiteral("12a3"));
    EXPECT_EQ(inner->text(), "123");  // ES_NUMBER takes digits only
    EXPECT_EQ(codes,
              (std::vector<int>{EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE}));
    codes.clear();
    inner->setMaxLength(3);
    QTest::keyClick(inner, Qt::Key_4);
    EXPECT_EQ(inner->text(), "123");
    EXPECT_EQ(codes, std::vector<int>{EN_MAXTEXT});

    struct Case {
        unsigned style;
        bool password, readOnly;
        Qt::Alignment align;
        QString typed;
    };
    for (const Case& c : {Case{ES_PASSWORD, true, false, Qt::AlignLeft, "aB"},
                          Case{ES_READONLY | ES_CENTER, false, true, Qt::AlignHCenter, ""},
                          Case{ES_UPPERCASE, false, false, Qt::AlignLeft, "AB"},
                          Case{ES_LOWERCASE, false, false, Qt::AlignLeft, "ab"}}) {
        auto* x = new CThemeEdit(&host);
        x->Create(WS_VISIBLE | c.style, {0, 30, 80, 52}, &host, 1047);
        QLineEdit* in = x->InnerEdit();
        EXPECT_EQ(in->echoMode() == QLineEdit::Password, c.password) << c.style;
        EXPECT_EQ(in->isReadOnly(), c.readOnly) << c.style;
        EXPECT_EQ(in->alignment() & Qt::AlignHorizontal_Mask, c.align) << c.style;
        QTest::keyClicks(in, QStringLiteral("aB"));
        EXPECT_EQ(in->text(), c.typed) << c.style;
        delete x;
    }
}

// The scroll and space notices: EN_HSCROLL when the text moves sideways in the box (typing past
// its right edge, going home again), EN_VSCROLL for a wheel turn over it, EN_ERRSPACE when a
// text is cut to the edit's limit.
TEST(ThemeEdit, ScrollAndSpaceNotifications)
{
    QWidget host;
    host.resize(200, 60);
    auto* e = new CThemeEdit(&host);
    e->Create(WS_VISIBLE, {0, 0, 60, 22}, &host, 1041);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));  // the edit settles its scroll when drawn
    std::vector<int> codes;
    QObject::connect(e, &CThemeEdit::notify, [&](int, int code) {
        if (code != EN_UPDATE && code != EN_CHANGE)
            codes.push_back(code);
    });
    CBaseEdit* inner = e->InnerEdit();
    auto count = [&](int code) { return int(std::count(codes.begin(), codes.end(), code)); };

    // A short text fits: nothing scrolls.
    QTest::keyClicks(inner, QStringLiteral("ab"));
    inner->repaint();
    EXPECT_EQ(count(EN_HSCROLL), 0);
    // Past the right edge the text moves left once it is drawn.
    QTest::keyClicks(inner, QStringLiteral("cdefghijklmnopqrstuvwxyz0123456789"));
    inner->repaint();
    EXPECT_GT(inner->FirstVisibleChar(), 0);
    EXPECT_EQ(count(EN_HSCROLL), 1);
    inner->repaint();  // drawn again without a move: no new notice
    EXPECT_EQ(count(EN_HSCROLL), 1);
    QTest::keyClick(inner, Qt::Key_Home);
    inner->repaint();
    EXPECT_EQ(inner->FirstVisibleChar(), 0);
    EXPECT_EQ(count(EN_HSCROLL), 2);

    QWheelEvent wheel(QPointF(10, 10), inner->mapToGlobal(QPointF(10, 10)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(inner, &wheel);
    EXPECT_EQ(count(EN_VSCROLL), 1);

    inner->setMaxLength(5);
    e->SetText(QStringLiteral("12345"));
    EXPECT_EQ(count(EN_ERRSPACE), 0);
    e->SetText(QStringLiteral("1234567"));
    EXPECT_EQ(count(EN_ERRSPACE), 1);
    EXPECT_EQ(e->GetText(), QStringLiteral("12345"));
}
