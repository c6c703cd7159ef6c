// The main window's frame as a signed-in user sees it: the text logo and the notice strip on
// their pictures, the stored sort order on the sort button, the hidden image buttons, the
// focus after collapsing the left pane, double clicks and display changes, the open-file
// filter and the add-to-shelf menu, and the top bar's theme menus.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMenu>
#include <QTimer>

#include "LibraryProgramFixture.h"
#include "common/controls/GdipButton.h"
#include "common/controls/KitResources.h"
#include "common/controls/SkinEdit.h"
#include "common/controls/ThemeMenu.h"
#include "common/controls/ThemeStatic.h"
#include "viewer/core/Shelves.h"

using namespace signintest;
using namespace lks::viewer;

namespace {

class LibraryFrame : public LibraryProgram {
protected:
    void SetUp() override
    {
        QDir(DataRoot()).removeRecursively();
        LibraryProgram::SetUp();
    }
    // The window's own picture, as drawn now.
    QImage Shot() { return m_pDlg->grab().toImage(); }
};

bool IsDark(const QColor& c)
{
    return c.red() < 90 && c.green() < 90 && c.blue() < 90;
}

}  // namespace

// A title set in the text-logo dialog is drawn black, bold and centred on its box, and the box
// keeps the header's accent line; an empty title brings the logo picture back.
TEST_F(LibraryFrame, TextLogoIsDarkCentredAndKeepsTheAccentLine)
{
    StartSignedIn(QStringLiteral("0"));
    m_pDlg->showNormal();
    m_pDlg->resize(1000, 720);
    QApplication::processEvents();
    const int cx = m_pDlg->width();
    lks::kit::CThemeStatic* logo = m_pDlg->TextLogoLine();
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->geometry(), QRect(cx / 2 - 150, 26, 300, 30));
    EXPECT_EQ(logo->m_crText, 0x000000u);
    EXPECT_EQ(logo->m_nFontHeight, 24);
    EXPECT_EQ(logo->m_bBold, 1);

    // Before any title: the header's accent line runs unbroken under the logo's box.
    const QImage before = Shot();
    const QColor accent = before.pixelColor(cx / 2 - 200, 26);
    ASSERT_GT(accent.red(), 150);
    ASSERT_LT(accent.green(), 60);

    m_pDlg->SetUserOption(QStringLiteral("title"), QStringLiteral("WWW"));
    m_pDlg->update();
    QApplication::processEvents();
    ASSERT_TRUE(logo->isVisible());
    const QImage img = Shot();
    // Dark text pixels inside the box, spread evenly about its middle; none are white.
    int dark = 0;
    int left = 300;
    int right = -1;
    for (int y = 27; y < 56; ++y) {
        for (int x = 0; x < 300; ++x) {
            const QColor c = img.pixelColor(cx / 2 - 150 + x, y);
            if (IsDark(c)) {
                ++dark;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    EXPECT_GT(dark, 60);
    EXPECT_LE(std::abs((left + right) / 2 - 150), 3) << left << ".." << right;
    // The accent line under the caption is not broken by the box.
    for (int x : {cx / 2 - 149, cx / 2, cx / 2 + 149})
        EXPECT_EQ(img.pixelColor(x, 26), accent) << x;

    // A title wider than the box ends at the last whole letter that fits: nothing of a
    // letter is cut at the box's edges.
    const QString wide = QString(30, QChar(0xAC00));  // 30 × "가"
    m_pDlg->SetUserOption(QStringLiteral("title"), wide);
    m_pDlg->update();
    QApplication::processEvents();
    const QString shown = logo->GetText();
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_LT(shown.size(), wide.size());
    EXPECT_TRUE(wide.startsWith(shown));
    const QImage cut = Shot();
    for (int y = 27; y < 56; ++y)
        for (int x : {cx / 2 - 150, cx / 2 + 149})
            EXPECT_FALSE(IsDark(cut.pixelColor(x, y))) << x << "," << y;

    // No title: the label goes and the logo picture is drawn again.
    m_pDlg->SetUserOption(QStringLiteral("title"), QString());
    m_pDlg->update();
    QApplication::processEvents();
    EXPECT_FALSE(logo->isVisible());
    const QImage logoBmp = lks::kit::LoadBitmapResource(172);
    EXPECT_EQ(Shot().pixelColor(cx / 2 - 48 + 40, 31 + 10), logoBmp.pixelColor(40, 10));
}

// The notice strip: 400 x 16 centred 20 pixels above the bottom, on its picture, 16-pixel text
// in 0x3C3C3C, and the link flag that opens the notice shown.
TEST_F(LibraryFrame, NoticeStripIsCentredAboveTheFooterOnItsPicture)
{
    StartSignedIn(QStringLiteral("0"));
    lks::kit::CThemeStatic* notice = m_pDlg->NoticeLine();
    ASSERT_NE(notice, nullptr);
    for (const QSize size : {QSize(1000, 720), QSize(1300, 900)}) {
        m_pDlg->showNormal();
        m_pDlg->resize(size);
        QApplication::processEvents();
        EXPECT_EQ(notice->geometry(),
                  QRect(m_pDlg->width() / 2 - 200, m_pDlg->height() - 20, 400, 16));
    }
    EXPECT_EQ(notice->m_nBackKind, 2);
    EXPECT_EQ(notice->m_nFontHeight, 16);
    EXPECT_EQ(notice->m_crText, 0x3C3C3Cu);
    EXPECT_EQ(notice->m_bLink, 1);
    notice->SetText(QStringLiteral("공지"));
    const QImage strip = notice->grab().toImage();
    const QImage back = lks::kit::LoadBitmapResource(253);
    EXPECT_EQ(strip.pixelColor(2, 2), back.pixelColor(2, 2));
    bool text = false;
    for (int x = 150; x < 250 && !text; ++x)
        for (int y = 0; y < 16 && !text; ++y) text = strip.pixelColor(x, y).red() < 120;
    EXPECT_TRUE(text);
}

// A stored order the program does not know leaves the button's label as it was.
TEST_F(LibraryFrame, UnknownStoredSortKeepsTheButtonLabel)
{
    StartSignedIn(QStringLiteral("7"));
    EXPECT_EQ(m_pDlg->FrameButton(1030)->m_strCaption, QStringLiteral("최근 읽은 순서"));
    m_pDlg->ApplySortOption(QStringLiteral("3"));
    EXPECT_EQ(m_pDlg->FrameButton(1030)->m_strCaption, QStringLiteral("저자"));
    m_pDlg->ApplySortOption(QStringLiteral("x"));
    EXPECT_EQ(m_pDlg->FrameButton(1030)->m_strCaption, QStringLiteral("저자"));
}

TEST_F(LibraryFrame, HiddenImageButtonsAndTheTopBarsThemeMenus)
{
    StartSignedIn(QStringLiteral("0"));
    struct Case {
        int id;
        int png;
        bool disabled;
    };
    for (const Case& c : {Case{1114, 292, true}, Case{1115, 291, false}}) {
        lks::kit::CGdipButton* found = nullptr;
        for (auto* b : m_pDlg->findChildren<lks::kit::CGdipButton*>())
            if (lks::kit::CtrlId(b) == c.id)
                found = b;
        ASSERT_NE(found, nullptr) << c.id;
        EXPECT_TRUE(found->isHidden()) << c.id;
        EXPECT_EQ(found->m_bDisabled, c.disabled ? 1 : 0) << c.id;
        EXPECT_EQ(found->m_imgStd, lks::kit::LoadPngResource(c.png)) << c.id;
    }

    // The top bar's four menus are theme menus made by the dialog base from menu 132, each on
    // its own sub-menu, and their commands reach the main window.
    CLayoutTopDlg* top = CLayoutTopDlg::Instance();
    ASSERT_NE(top, nullptr);
    const char* titles[] = {"내책장", "보기", "스토어", "설정"};
    for (int n = 0; n < 4; ++n) {
        lks::kit::CThemeMenu* menu = top->Menu(n);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->SubMenuIndex(), n);
        ASSERT_EQ(menu->Menu().sub.size(), 4u);
        EXPECT_EQ(menu->Menu().sub[size_t(n)].text, QString::fromUtf8(titles[n]));
        EXPECT_EQ(menu->m_nProperty[lks::kit::TM_ITEM_BACK], 0x373B41);
        EXPECT_EQ(menu->m_nProperty[lks::kit::TM_TEXT], 0xFFFFFF);
        EXPECT_EQ(top->MenuButton(n)->m_pMenu, static_cast<lks::kit::CPopupTarget*>(menu));
    }
    EXPECT_EQ(top->Controls(lks::kit::THEME_MENU).size(), 4u);
    int seen = 0;
    QObject::connect(top, &CLayoutTopDlg::command, [&seen](int id) { seen = id; });
    emit top->Menu(1)->themeCommand(32809);
    EXPECT_EQ(seen, 32809);
    EXPECT_FALSE(m_pDlg->m_bShelfView);  // the list view
}

// Collapsing or expanding the left pane leaves the keys with the bookshelf (or the list), so
// letters typed next never start a search.
TEST_F(LibraryFrame, CollapsingTheLeftPaneKeepsTheKeysOffTheSearchBox)
{
    StartSignedIn(QStringLiteral("0"));
    m_pDlg->activateWindow();
    QApplication::processEvents();
    CLayoutRightDlg* right = m_pApp->m_pLayoutRightDlg;
    auto typeAndCheck = [&](const char* what) {
        QWidget* focus = m_pDlg->focusWidget();
        ASSERT_NE(focus, nullptr) << what;
        EXPECT_FALSE(m_pDlg->SearchBox()->isAncestorOf(focus)) << what;
        QTest::keyClicks(focus, QStringLiteral("abc"));
        EXPECT_TRUE(m_pDlg->m_strSearch.isEmpty()) << what;
        EXPECT_FALSE(m_pDlg->m_bSearching) << what;
    };
    QTest::mouseClick(&right->m_btnHideLeft, Qt::LeftButton);
    EXPECT_TRUE(m_pDlg->m_bPaneHidden);
    EXPECT_EQ(m_pDlg->focusWidget(), View());
    typeAndCheck("collapsed");
    QTest::mouseClick(&right->m_btnShowLeft, Qt::LeftButton);
    EXPECT_FALSE(m_pDlg->m_bPaneHidden);
    EXPECT_EQ(m_pDlg->focusWidget(), View());
    typeAndCheck("expanded");

    // The list pane's own buttons keep the keys with its list.
    QTest::mouseClick(m_pDlg->FrameButton(1021), Qt::LeftButton);
    CReportDlg* report = m_pApp->m_pReportDlg;
    // Beside the list, the pane's header strip is 26 pixels high.
    {
        const QImage pane = report->grab(QRect(0, 0, 22, 40)).toImage();
        for (int x : {2, 10, 20}) {
            EXPECT_EQ(pane.pixel(x, 25) & 0xFFFFFF, 0xD3D1CCu) << x;
            EXPECT_EQ(pane.pixel(x, 26) & 0xFFFFFF, 0xF5F5F4u) << x;
        }
    }
    QTest::mouseClick(&report->m_btnHideLeft, Qt::LeftButton);
    EXPECT_TRUE(m_pDlg->m_bPaneHidden);
    EXPECT_EQ(m_pDlg->focusWidget(), report->m_pList);
    typeAndCheck("list collapsed");
}

// A double click where a press moves the window toggles maximise; on a control or a pane it
// does not. A change of the screens' size maximises and then minimises the window, once.
TEST_F(LibraryFrame, DoubleClicksOnTheFrameAndDisplayChanges)
{
    StartSignedIn(QStringLiteral("0"));
    m_pDlg->showNormal();
    m_pDlg->resize(1000, 720);
    QApplication::processEvents();
    ASSERT_FALSE(m_pDlg->isMaximized());
    struct Case {
        QPoint at;
        bool toggles;
    };
    const int cx = m_pDlg->width();
    const int cy = m_pDlg->height();
    const Case cases[] = {
        {{300, 10}, true},           // header band
        {{cx / 2 + 250, 45}, true},  // tool strip beside the logo
        {{40, cy - 10}, true},       // footer
        {{cx / 2, cy / 2}, false},   // the panes
        {{22, 44}, false},           // the list-view button
    };
    for (const Case& c : cases) {
        m_pDlg->showNormal();
        QApplication::processEvents();
        QWidget* target = m_pDlg->childAt(c.at);
        QTest::mouseDClick(target ? target : m_pDlg.get(), Qt::LeftButton, {},
                           target ? target->mapFrom(m_pDlg.get(), c.at) : c.at);
        QApplication::processEvents();
        EXPECT_EQ(m_pDlg->isMaximized(), c.toggles) << c.at.x() << "," << c.at.y();
    }
    m_pDlg->showNormal();
    QApplication::processEvents();

    int states = 0;
    QList<Qt::WindowStates> seen;
    struct Watch : QObject {
        QList<Qt::WindowStates>* seen;
        QWidget* w;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::WindowStateChange)
                *seen << w->windowState();
            return false;
        }
    } watch;
    watch.seen = &seen;
    watch.w = m_pDlg.get();
    m_pDlg->installEventFilter(&watch);
    const QSize now = QGuiApplication::primaryScreen()->virtualSize();
    EXPECT_FALSE(m_pDlg->OnDisplayChange(now));  // the size already seen: nothing
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_TRUE(m_pDlg->OnDisplayChange(now + QSize(200, 100)));
    EXPECT_TRUE(m_pDlg->isMinimized());
    ASSERT_GE(seen.size(), 2);
    EXPECT_TRUE(seen.first() & Qt::WindowMaximized);
    EXPECT_TRUE(seen.last() & Qt::WindowMinimized);
    states = int(seen.size());
    EXPECT_FALSE(m_pDlg->OnDisplayChange(now + QSize(200, 100)));  // once per new size
    EXPECT_EQ(seen.size(), states);
    m_pDlg->removeEventFilter(&watch);
    m_pDlg->showNormal();
}

// A drag on the window's border resizes it (here by the kit's tracker: the offscreen window
// system has no resize of its own), and the end of the drag is written to the daily log.
TEST_F(LibraryFrame, ABorderDragResizesTheWindowAndLogsItsEnd)
{
    SetRegValue(QStringLiteral("WriteLog"), QStringLiteral("true"));
    StartSignedIn(QStringLiteral("0"));
    m_pDlg->showNormal();
    m_pDlg->resize(1000, 720);
    QApplication::processEvents();
    const auto send = [this](QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons) {
        QMouseEvent ev(type, QPointF(at), QPointF(m_pDlg->mapToGlobal(at)),
                       type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                       Qt::NoModifier);
        QApplication::sendEvent(m_pDlg.get(), &ev);
    };
    const QPoint corner(m_pDlg->width() - 2, m_pDlg->height() - 2);
    ASSERT_EQ(m_pDlg->childAt(corner), nullptr);
    send(QEvent::MouseButtonPress, corner, Qt::LeftButton);
    send(QEvent::MouseMove, corner + QPoint(60, 40), Qt::LeftButton);
    EXPECT_FALSE(LogText().contains(QStringLiteral("] OnLButtonUp\r\n")));
    send(QEvent::MouseButtonRelease, corner + QPoint(60, 40), Qt::NoButton);
    EXPECT_EQ(m_pDlg->size(), QSize(1060, 760));
    EXPECT_EQ(LogText().count(QStringLiteral("] OnLButtonUp\r\n")), 1);
    // A plain click on the header is no resize.
    send(QEvent::MouseButtonPress, QPoint(300, 10), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPoint(300, 10), Qt::NoButton);
    EXPECT_EQ(LogText().count(QStringLiteral("] OnLButtonUp\r\n")), 1);
    SetRegValue(QStringLiteral("WriteLog"), QStringLiteral("false"));
}

// The open-file dialog reads "eBook Files (*.epub;*.pdf)" and still lists both kinds; the
// add-to-shelf items carry their four trailing blanks.
TEST_F(LibraryFrame, OpenFileFilterAndAddToShelfItems)
{
    StartSignedIn(QStringLiteral("0"));
    QStringList filters;
    QStringList listed;
    const QString dir = lks::platform::SystemRoot() + QStringLiteral("/books");
    ASSERT_TRUE(QDir().mkpath(dir));
    for (const char* name : {"a.epub", "b.pdf", "c.txt"}) {
        QFile f(dir + QLatin1Char('/') + QString::fromLatin1(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QObject pollDialog;
    lkstest::PollUntil(&pollDialog, [&] {
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dlg)
            return false;
        if (auto* combo = dlg->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
            for (int i = 0; i < combo->count(); ++i) filters << combo->itemText(i);
        dlg->setDirectory(dir);
        // The folder is read in the background: wait for its rows, then read them.
        auto* poll = new QTimer(dlg);
        auto* waited = new QElapsedTimer;
        waited->start();
        QObject::connect(poll, &QTimer::timeout, dlg, [&, dlg, poll, waited] {
            auto* view = dlg->findChild<QAbstractItemView*>(QStringLiteral("listView"));
            const int rows = view ? view->model()->rowCount(view->rootIndex()) : 0;
            if (rows < 2 && waited->elapsed() < 10000)
                return;
            poll->stop();
            delete waited;
            for (int r = 0; view && r < rows; ++r)
                listed << view->model()->index(r, 0, view->rootIndex()).data().toString();
            dlg->reject();
        });
        poll->start(50);
        return true;
    });
    m_pDlg->OnMainCommand(1034);
    EXPECT_EQ(filters, QStringList{QStringLiteral("eBook Files (*.epub;*.pdf)")});
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"a.epub", "b.pdf"}));

    ASSERT_EQ(m_pDlg->Shelves()->Create(QStringLiteral("소설")), CShelves::Done);
    m_pDlg->FillAddToShelfMenu(m_pDlg->Shelves()->Names());
    QMenu* add = nullptr;
    for (QMenu* m : m_pDlg->findChildren<QMenu*>())
        if (m->title().startsWith(QStringLiteral("내 책장에 추가")))
            add = m;
    ASSERT_NE(add, nullptr);
    ASSERT_FALSE(add->actions().isEmpty());
    EXPECT_EQ(add->actions().last()->text(), QStringLiteral("소설    "));
}
