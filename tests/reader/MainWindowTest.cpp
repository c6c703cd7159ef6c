// The main window and the book view in this process: launch checks, title, sizes, tool bar
// and menu per book type, commands, page turns and the status line, the last-read page offer
// and the close path.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <functional>
#include <map>
#include <tuple>

#include "ReaderTestSupport.h"
#include "common/controls/AboutBoxEx.h"
#include "common/controls/HoverButton.h"
#include "common/controls/KitResources.h"
#include "common/controls/MyEditCtrl.h"
#include "common/controls/SkinEdit.h"
#include "common/controls/SkinMenu.h"
#include "common/controls/SystemMenu.h"
#include "common/controls/ThemeButton.h"
#include "common/controls/ThemeEdit.h"
#include "engines/epub/EpubCtrl.h"
#include "engines/pdf/OrvexPDFSDK.h"
#include "engines/pdf/fixtures/PdfFixtures.h"
#include "platform/MessageBox.h"
#include "platform/NamedMutex.h"
#include "platform/WindowDirectory.h"
#include "reader/CommandLine.h"
#include "reader/GotoPageDlg.h"
#include "reader/IpdFile.h"
#include "reader/LastPage.h"
#include "reader/MainDlg.h"
#include "reader/ReaderApp.h"
#include "reader/ReaderIds.h"
#include "reader/ReaderMsgBox.h"
#include "reader/ReaderTexts.h"
#include "reader/SidePanel.h"
#include "reader/ViewCtrlDlg.h"

using namespace lks::reader;
using namespace readertest;

namespace {

const QString kEpubKey = QStringLiteral("10001_50001");
const QString kPdfKey = QStringLiteral("10011_50031");

class ReaderWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartSignedInStore(&m_sim);
        QFile::remove(SettingsPath());
        QFile::remove(ContentsDir() + "/" + kEpubKey + ".ipd");
        QFile::remove(ContentsDir() + "/" + kPdfKey + ".ipd");
        qputenv("LARKSPIRE_PROBE_URL", "http://127.0.0.1:9/");
    }
    void TearDown() override
    {
        if (m_pDlg) {
            m_pDlg->hide();
            m_pDlg.reset();
        }
        CViewCtrlDlg::ReleaseInstance();
        m_sim.Stop();
        lks::platform::SetMessageBoxesClosing(false);  // a close from outside leaves it set
    }
    void Online() { qputenv("LARKSPIRE_PROBE_URL", (m_sim.BaseUrl() + "/").toUtf8()); }

    // The window for a library book (type 0 EPUB, 1 PDF) as the command line gives it.
    bool Open(const QString& key, int type, const QString& name = QStringLiteral("바람의 정원"))
    {
        const QString catalogue = key + (type == 0 ? ".epub" : ".pdf");
        m_pDlg = std::make_unique<CLarkspireTessalyManagerDlg>();
        m_pDlg->m_nContentType = type;
        m_pDlg->m_strBookPath = PlaceLibraryBook(catalogue, key);
        m_pDlg->m_strEbName = name;
        m_pDlg->m_strStackNo = key.section('_', 1);
        m_pDlg->m_strEbFileNo = key.section('_', 0, 0);
        m_pDlg->m_strFileVer = QStringLiteral("1.0");
        const bool ok = m_pDlg->OnInitDialog();
        if (ok)
            m_pDlg->show();
        return ok;
    }
    CViewCtrlDlg* View() { return CViewCtrlDlg::Instance(); }
    void WaitPaginated()
    {
        if (!View()->m_bPdfActive)
            View()->EpubCtrl()->WaitForPagination();
        QCoreApplication::processEvents();
    }

    lks::storesim::CStoreSim m_sim;
    std::unique_ptr<CLarkspireTessalyManagerDlg> m_pDlg;
};

}  // namespace

TEST(ReaderWindowRules, TitleSizesAndZoomSteps)
{
    // The title fills the room the rule gives (x 410 or 200 to cx - 200) in pixels: a title
    // of narrow letters is not cut for its number of characters, a long one is cut to fit.
    const QFontMetrics fm(CLarkspireTessalyManagerDlg::TitleFont());
    const QString narrow = QStringLiteral("Light and Lines of Iiii 1");  // 25 characters
    ASSERT_LE(fm.horizontalAdvance(narrow), 1000 - 610);
    EXPECT_EQ(CLarkspireTessalyManagerDlg::FitTitle(narrow, 1000, true, fm), narrow);
    const QString title40 = QString(40, QChar(u'가'));
    struct SCase {
        QString title;
        int cx;
        bool pdf;
    };
    // The store's title can be of any length: one of 40,000 characters (measured length by
    // length it held the first paint for minutes) is cut like any other.
    const QString huge = QString(40000, QChar(u'가'));
    const QString mixed = QStringLiteral("Light 가나다 iiii WWWW ") + QString(300, QChar(u'l'));
    for (const SCase& c :
         {SCase{title40, 1000, false}, SCase{title40, 1000, true}, SCase{title40, 1280, true},
          SCase{huge, 1280, false}, SCase{huge, 700, true}, SCase{mixed, 1000, true}}) {
        SCOPED_TRACE(c.title.size());
        const int room = c.pdf ? c.cx - 610 : c.cx - 400;
        const QString cut = CLarkspireTessalyManagerDlg::FitTitle(c.title, c.cx, c.pdf, fm);
        ASSERT_TRUE(cut.endsWith("...")) << c.cx;
        const QString kept = cut.chopped(3);
        EXPECT_FALSE(kept.isEmpty()) << c.cx;
        EXPECT_TRUE(c.title.startsWith(kept));
        EXPECT_LE(fm.horizontalAdvance(cut), room) << c.cx;
        // One character more would not fit.
        EXPECT_GT(fm.horizontalAdvance(c.title.left(kept.size() + 1) + "..."), room) << c.cx;
    }
    EXPECT_EQ(CLarkspireTessalyManagerDlg::FitTitle(title40, 2000, false, fm), title40);
    EXPECT_EQ(CLarkspireTessalyManagerDlg::FitTitle("abc", 100, true, fm), "...");

    EXPECT_EQ(CLarkspireTessalyManagerDlg::DefaultWindowSize(QRect(0, 0, 1920, 1040)),
              QSize(1166, 936));
    EXPECT_EQ(CLarkspireTessalyManagerDlg::DefaultWindowSize(QRect(0, 0, 800, 500)),
              QSize(800, 600));
    EXPECT_EQ(CLarkspireTessalyManagerDlg::StoredWindowSize(300, 200, QRect(0, 0, 1920, 1040)),
              QSize(800, 600));
    EXPECT_EQ(CLarkspireTessalyManagerDlg::StoredWindowSize(5000, 5000, QRect(0, 0, 1920, 1040)),
              QSize(1920, 1040));

    using D = CLarkspireTessalyManagerDlg;
    const std::pair<int, int> in[] = {{100, 150}, {1599, 1600}, {1600, 1600},
                                      {1, 25},    {2, 25},      {24, 25}};
    for (const auto& [from, to] : in) EXPECT_EQ(D::ZoomIn(from), to) << from;
    const std::pair<int, int> out[] = {{150, 100}, {26, 25}, {25, 25},
                                       {2, 2},     {1, 1},   {5000, 1600}};
    for (const auto& [from, to] : out) EXPECT_EQ(D::ZoomOut(from), to) << from;
}

TEST(ReaderWindowRules, WindowAsLargeAsTheWorkAreaIsCentredOnIt)
{
    using D = CLarkspireTessalyManagerDlg;
    struct Case {
        QSize size;
        QRect work;
        QPoint pos;
    } const cases[] = {
        {{1280, 900}, {0, 0, 1280, 900}, {0, 0}},  // a stored size cut to the work area
        {{1920, 1040}, {0, 40, 1920, 1040}, {0, 40}},
        {{993, 810}, {0, 0, 1280, 900}, {144, 45}},
        {{800, 600}, {1280, 0, 1024, 768}, {1392, 84}},  // a second screen on the right
    };
    for (const Case& c : cases)
        EXPECT_EQ(D::CentredWindowPos(c.size, c.work), c.pos) << c.size.width();
}

TEST(ReaderWindowRules, StatusTexts)
{
    EXPECT_EQ(CViewCtrlDlg::EpubStatusText(0, 0, 10), "1 / 10 (10%)");
    EXPECT_EQ(CViewCtrlDlg::EpubStatusText(1, 2, 10), "3~4 / 10 (30%)");
    EXPECT_EQ(CViewCtrlDlg::EpubStatusText(2, 0, 10), "1~4 / 10 (10%)");
    EXPECT_EQ(CViewCtrlDlg::EpubStatusText(0, 0, 0), "1 / 0 (0%)");
    EXPECT_EQ(CViewCtrlDlg::PdfStatusText(0, 4, 520), "5 / 520 페이지 (한페이지로 보기-연속)");
    EXPECT_EQ(CViewCtrlDlg::PdfStatusText(1, 4, 520), "5~6 / 520 (양면 보기)");
    EXPECT_EQ(CViewCtrlDlg::PdfStatusText(2, 4, 520), "5~6 / 520 페이지 (양면 보기-연속)");
}

TEST(ReaderWindowRules, StatusTextOfTheLastSpreadNamesNoPageAfterTheBook)
{
    // Layout, first page shown (from 0), page count, and the text.
    const std::tuple<int, int, int, QString> pdf[] = {
        {1, 10, 11, "11 / 11 (양면 보기)"},
        {1, 9, 11, "10~11 / 11 (양면 보기)"},
        {2, 10, 11, "11 / 11 페이지 (양면 보기-연속)"},
    };
    for (const auto& [layout, page, count, text] : pdf)
        EXPECT_EQ(CViewCtrlDlg::PdfStatusText(layout, page, count), text);
    const std::tuple<int, int, int, QString> epub[] = {
        {1, 10, 11, "11 / 11 (100%)"},
        {2, 8, 10, "9~10 / 10 (90%)"},
        {2, 9, 10, "10 / 10 (100%)"},
    };
    for (const auto& [layout, page, count, text] : epub)
        EXPECT_EQ(CViewCtrlDlg::EpubStatusText(layout, page, count), text);
}

TEST_F(ReaderWindow, LaunchChecks)
{
    BoxRecorder boxes;
    // Check 1: no book or no name.
    m_pDlg = std::make_unique<CLarkspireTessalyManagerDlg>();
    EXPECT_FALSE(m_pDlg->OnInitDialog());
    // A library book whose numbers are not digits is refused the same way.
    m_pDlg = std::make_unique<CLarkspireTessalyManagerDlg>();
    m_pDlg->m_strBookPath = "/x/1_2.lkb";
    m_pDlg->m_strEbName = "n";
    m_pDlg->m_strStackNo = "2&puid=x";
    m_pDlg->m_strEbFileNo = "1";
    EXPECT_FALSE(m_pDlg->OnInitDialog());
    // Check 3: the interface table lacks a code the reader needs.
    QByteArray xml = ReadFile(InstallDir() + "/Interface.xml");
    QByteArray broken = xml;
    broken.replace("PCVIEWER_0036", "PCVIEWER_9936");
    ASSERT_TRUE(WriteFile(InstallDir() + "/Interface.xml", broken));
    EXPECT_FALSE(Open(kEpubKey, 0));
    ASSERT_TRUE(WriteFile(InstallDir() + "/Interface.xml", xml));
    // Check 2: no local settings.
    QFile::remove(DataRoot() + "/Localsettings.xml");
    EXPECT_FALSE(Open(kEpubKey, 0));
    const QStringList texts = boxes.Texts();
    ASSERT_EQ(texts.size(), 4);
    EXPECT_EQ(texts[0], QString::fromUtf8(kTextOnlyFromLibrary));
    EXPECT_EQ(texts[1], QString::fromUtf8(kTextOnlyFromLibrary));
    EXPECT_EQ(texts[2], QString::fromUtf8(kTextFilesMissing));
    EXPECT_EQ(texts[3], QString::fromUtf8(kTextRegisterFirst));
    // The data folders exist even though the launch failed.
    EXPECT_TRUE(QFileInfo(DataRoot() + "/log").isDir());
}

TEST_F(ReaderWindow, EpubBookOpensWithItsToolbarMenuAndPages)
{
    BoxRecorder boxes;
    ASSERT_TRUE(Open(kEpubKey, 0));
    CViewCtrlDlg* view = View();
    ASSERT_TRUE(view->m_bDocumentOpen);
    EXPECT_FALSE(view->m_bPdfActive);
    EXPECT_EQ(m_pDlg->WindowTitleText(), QStringLiteral("바람의 정원 - LARKSPIRE"));
    EXPECT_TRUE(lks::platform::FindWindowByTitle(m_pDlg->WindowTitleText()));
    EXPECT_EQ(view->m_nEpubLayout, 1);  // no settings.xml: two pages
    EXPECT_EQ(view->m_strIpdPath, ContentsDir() + "/" + kEpubKey + ".ipd");
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('|').toStdString();

    // EPUB tool bar: font button shown, PDF tools hidden, go-to-page at 150.
    EXPECT_TRUE(m_pDlg->Button(IDC_TB_FONT)->isVisible());
    EXPECT_EQ(m_pDlg->Button(IDC_TB_FONT)->x(), 122);
    EXPECT_EQ(m_pDlg->Button(IDC_TB_GOTO)->x(), 150);
    for (int id : {IDC_TB_HAND, IDC_TB_ZOOM_IN, IDC_TB_FIT_PAGE, IDC_TB_UNDERLINE, 1020, 1131})
        EXPECT_FALSE(m_pDlg->Button(id)->isVisible()) << id;
    EXPECT_TRUE(m_pDlg->Button(IDC_TB_REVIEW)->isEnabled());
    // Menu: zoom, rotation, notes and the PDF tools off; font on.
    EXPECT_TRUE(m_pDlg->SubMenu("보기    ")->menuAction()->isEnabled());
    EXPECT_FALSE(m_pDlg->SubMenu("확대/축소    ")->menuAction()->isEnabled());
    EXPECT_FALSE(m_pDlg->SubMenu("회전    ")->menuAction()->isEnabled());
    EXPECT_FALSE(m_pDlg->MenuAction(ID_LAYOUT_FOUR)->isEnabled());
    EXPECT_TRUE(m_pDlg->MenuAction(ID_FONT_BACKGROUND)->isEnabled());
    EXPECT_TRUE(m_pDlg->MenuAction(ID_WRITE_REVIEW)->isEnabled());

    WaitPaginated();
    const int pages = view->GetPageCount();
    ASSERT_GT(pages, 4);
    // Keys as the user presses them; the status line follows.
    m_pDlg->activateWindow();
    QApplication::setActiveWindow(m_pDlg.get());
    QTest::keyClick(view->EpubCtrl(), Qt::Key_Right);
    LKS_WAIT_TRUE(view->GetCurrentPage() == 2);
    EXPECT_EQ(m_pDlg->StatusText(), CViewCtrlDlg::EpubStatusText(1, 2, pages));
    QTest::keyClick(view->EpubCtrl(), Qt::Key_End);
    LKS_WAIT_TRUE(view->GetCurrentPage() >= pages - 2);
    QTest::keyClick(view->EpubCtrl(), Qt::Key_Home);
    LKS_WAIT_TRUE(view->GetCurrentPage() == 0);
    // The wheel turned towards the user shows the next page, away the previous one.
    QWheelEvent down(QPointF(300, 300), m_pDlg->mapToGlobal(QPointF(300, 300)), QPoint(),
                     QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->EpubCtrl(), &down);
    EXPECT_EQ(view->GetCurrentPage(), 2);
    QWheelEvent up(QPointF(300, 300), m_pDlg->mapToGlobal(QPointF(300, 300)), QPoint(),
                   QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->EpubCtrl(), &up);
    EXPECT_EQ(view->GetCurrentPage(), 0);
    QTest::keyClick(view->EpubCtrl(), Qt::Key_Escape);
    EXPECT_TRUE(m_pDlg->isVisible());  // Escape never closes the reader
    // Menu commands and the go-to operation.
    m_pDlg->OnCommand(ID_NEXT_PAGE);
    EXPECT_EQ(view->GetCurrentPage(), 2);
    m_pDlg->OnCommand(ID_PREV_PAGE);
    EXPECT_EQ(view->GetCurrentPage(), 0);
    view->GoToPage(4);
    EXPECT_EQ(view->GetCurrentPage(), 4);
    m_pDlg->OnCommand(ID_LAST_PAGE);
    EXPECT_GE(view->GetCurrentPage(), pages - 2);
    m_pDlg->OnCommand(ID_FIRST_PAGE);
    EXPECT_EQ(view->GetCurrentPage(), 0);

    // The layout button goes back to one page and the choice is kept.
    QTest::mouseClick(m_pDlg->Button(IDC_TB_NEXT_LAYOUT), Qt::LeftButton);
    EXPECT_EQ(view->m_nEpubLayout, 0);
    EXPECT_EQ(GetUserSettingsXML(SettingsPath()).nEpubLayout, 0);
    QTest::mouseClick(m_pDlg->Button(IDC_TB_NEXT_LAYOUT), Qt::LeftButton);
    EXPECT_EQ(view->m_nEpubLayout, 1);
    // Four pages is not an EPUB layout.
    m_pDlg->OnCommand(ID_LAYOUT_FOUR);
    EXPECT_EQ(view->m_nEpubLayout, 1);
    // PDF-only commands do nothing here.
    m_pDlg->OnCommand(ID_ZOOM_IN);
    m_pDlg->OnCommand(ID_SEND_SNS);
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

TEST_F(ReaderWindow, PdfBookOpensWithItsToolbarZoomRotationAndLayouts)
{
    BoxRecorder boxes;
    ASSERT_TRUE(Open(kPdfKey, 1, "별빛 물리학"));
    CViewCtrlDlg* view = View();
    ASSERT_TRUE(view->m_bDocumentOpen);
    ASSERT_TRUE(view->m_bPdfActive);
    lks::pdf::COrvexPDFSDK* pdf = view->PdfCtrl();
    EXPECT_EQ(pdf->GetZoom(), 2);
    for (int id : {IDC_TB_HAND, IDC_TB_TEXT_SELECT, IDC_TB_SNS, IDC_TB_NOTE, IDC_TB_HIGHLIGHT,
                   IDC_TB_ZOOM_IN, IDC_TB_ZOOM_OUT, IDC_TB_FIT_WIDTH, IDC_TB_FIT_PAGE, 1020, 1131})
        EXPECT_TRUE(m_pDlg->Button(id)->isVisible()) << id;
    EXPECT_FALSE(m_pDlg->Button(IDC_TB_FONT)->isVisible());
    EXPECT_FALSE(m_pDlg->Button(IDC_TB_UNDERLINE)->isVisible());
    EXPECT_EQ(m_pDlg->Button(IDC_TB_GOTO)->x(), 374);
    EXPECT_TRUE(m_pDlg->SubMenu("확대/축소    ")->menuAction()->isEnabled());
    EXPECT_TRUE(m_pDlg->MenuAction(ID_LAYOUT_FOUR)->isEnabled());
    EXPECT_FALSE(m_pDlg->MenuAction(ID_FONT_BACKGROUND)->isEnabled());

    // Zoom through the tool bar: zoom-in goes on from the scale shown, so one step in from fit
    // width makes the page larger; zoom-out in a fit mode changes nothing.
    using D = CLarkspireTessalyManagerDlg;
    const int fitWidth = pdf->PageRectInView(0).width();
    const int shown = D::ShownZoom(pdf);
    EXPECT_GT(shown, 25);
    QTest::mouseClick(m_pDlg->Button(IDC_TB_ZOOM_IN), Qt::LeftButton);
    EXPECT_EQ(pdf->GetZoom(), D::ZoomIn(shown));
    EXPECT_GT(pdf->PageRectInView(0).width(), fitWidth);
    QTest::mouseClick(m_pDlg->Button(IDC_TB_ZOOM_IN), Qt::LeftButton);
    EXPECT_EQ(pdf->GetZoom(), D::ZoomIn(D::ZoomIn(shown)));
    QTest::mouseClick(m_pDlg->Button(IDC_TB_ZOOM_OUT), Qt::LeftButton);
    EXPECT_EQ(pdf->GetZoom(), D::ZoomIn(shown));
    for (const int fit : {IDC_TB_FIT_WIDTH, IDC_TB_FIT_PAGE}) {
        QTest::mouseClick(m_pDlg->Button(fit), Qt::LeftButton);
        const int mode = pdf->GetZoom();
        EXPECT_EQ(mode, fit == IDC_TB_FIT_WIDTH ? 2 : 1);
        const QRect fitted = pdf->PageRectInView(0);
        QTest::mouseClick(m_pDlg->Button(IDC_TB_ZOOM_OUT), Qt::LeftButton);
        EXPECT_EQ(pdf->GetZoom(), mode) << fit;
        EXPECT_EQ(pdf->PageRectInView(0), fitted) << fit;
    }
    QTest::mouseClick(m_pDlg->Button(IDC_TB_FIT_WIDTH), Qt::LeftButton);
    EXPECT_EQ(pdf->GetZoom(), 2);
    m_pDlg->OnCommand(ID_ROTATE_CCW);
    EXPECT_EQ(pdf->GetRotation(), 3);
    m_pDlg->OnCommand(ID_ROTATE_CW);
    EXPECT_EQ(pdf->GetRotation(), 0);
    // Tools.
    QTest::mouseClick(m_pDlg->Button(IDC_TB_TEXT_SELECT), Qt::LeftButton);
    EXPECT_EQ(pdf->CurrentTool(), lks::pdf::COrvexPDFSDK::Tool::SelectText);
    QTest::mouseClick(m_pDlg->Button(IDC_TB_NOTE), Qt::LeftButton);
    EXPECT_EQ(pdf->CurrentTool(), lks::pdf::COrvexPDFSDK::Tool::Note);
    QTest::mouseClick(m_pDlg->Button(IDC_TB_HIGHLIGHT), Qt::LeftButton);
    EXPECT_EQ(pdf->CurrentTool(), lks::pdf::COrvexPDFSDK::Tool::Highlight);
    QTest::mouseClick(m_pDlg->Button(IDC_TB_HAND), Qt::LeftButton);
    EXPECT_EQ(pdf->CurrentTool(), lks::pdf::COrvexPDFSDK::Tool::Hand);
    // Sending with nothing selected.
    QTest::mouseClick(m_pDlg->Button(IDC_TB_SNS), Qt::LeftButton);
    EXPECT_TRUE(boxes.Has(QString::fromUtf8(kTextNoSelection)));

    // Layout button: 0 -> 1 -> 2 -> 0, each kept in settings.xml.
    for (int want : {1, 2, 0}) {
        QTest::mouseClick(m_pDlg->Button(IDC_TB_NEXT_LAYOUT), Qt::LeftButton);
        EXPECT_EQ(view->m_nPdfLayout, want);
        EXPECT_EQ(GetUserSettingsXML(SettingsPath()).nPdfLayout, want);
    }

    // Pages and the status line.
    const int pages = view->GetPageCount();
    ASSERT_GT(pages, 3);
    m_pDlg->OnCommand(ID_NEXT_PAGE);
    LKS_WAIT_TRUE(view->GetCurrentPage() == 1);
    LKS_WAIT_TRUE(m_pDlg->StatusText() == CViewCtrlDlg::PdfStatusText(0, 1, pages));
    m_pDlg->OnCommand(ID_LAST_PAGE);
    LKS_WAIT_TRUE(view->GetCurrentPage() == pages - 1);
    view->GoToPage(2);
    LKS_WAIT_TRUE(view->GetCurrentPage() == 2);
    // Every page change keeps the page in the per-book file.
    LKS_WAIT_TRUE(IpdLastPage(view->m_strIpdPath) == 2);
}

TEST_F(ReaderWindow, FirstPaintLogTimesThePaintThatDrawsThePage)
{
    // The start-up benchmark times the open up to this line: the paint it marks must be the
    // one that draws the page, not one that leaves it blank.
    const QString log = lks::platform::SystemRoot() + "/first-paint.log";
    for (int type : {1, 0}) {
        QFile::remove(log);
        qputenv("LARKSPIRE_FIRST_PAINT_LOG", log.toLocal8Bit());
        ASSERT_TRUE(Open(type ? kPdfKey : kEpubKey, type)) << type;
        m_pDlg->resize(1000, 800);
        QElapsedTimer t;
        t.start();
        while (!QFile::exists(log) && t.elapsed() < 10000) QTest::qWait(10);
        qunsetenv("LARKSPIRE_FIRST_PAINT_LOG");
        const QList<QByteArray> fields = ReadFile(log).trimmed().split(' ');
        ASSERT_EQ(fields.size(), 3) << type;
        EXPECT_GT(fields[0].toLongLong(), 0) << type;
        EXPECT_EQ(fields[1], "1") << type;
        const QList<QByteArray> size = fields[2].split('x');
        ASSERT_EQ(size.size(), 2);
        EXPECT_GT(size[0].toInt(), 100) << type;
        EXPECT_GT(size[1].toInt(), 100) << type;
        // One line: later paints are not logged.
        QTest::qWait(50);
        EXPECT_EQ(ReadFile(log).count('\n'), 1) << type;
        if (type) {
            lks::pdf::COrvexPDFSDK* pdf = View()->PdfCtrl();
            EXPECT_TRUE(pdf->PagesDrawnInLastPaint());
        }
        m_pDlg->hide();
        m_pDlg.reset();
        CViewCtrlDlg::ReleaseInstance();
    }
}

TEST_F(ReaderWindow, PdfBookFileIsRewrittenAfterTheFirstPageNotBefore)
{
    // Opening a PDF book rewrites its per-book file from what was read back; that synced write
    // waits until the first page is on screen, and is never lost when no paint comes.
    const QString ipd = ContentsDir() + "/" + kPdfKey + ".ipd";
    for (bool paint : {true, false}) {
        QFile::remove(ipd);
        ASSERT_TRUE(Open(kPdfKey, 1)) << paint;
        EXPECT_FALSE(QFileInfo::exists(ipd)) << paint;
        if (paint)
            LKS_WAIT_TRUE(QFileInfo::exists(ipd));
        else
            View()->CloseDocument();
        EXPECT_EQ(IpdLastPage(ipd), 0) << paint;
        m_pDlg->hide();
        m_pDlg.reset();
        CViewCtrlDlg::ReleaseInstance();
    }
}

TEST_F(ReaderWindow, StoredSizeMinimiseAndTitle)
{
    ASSERT_TRUE(SetUserSettingsXML(SettingsPath(), {0, 0, 900, 650}));
    ASSERT_TRUE(Open(kEpubKey, 0, QString(40, QChar(u'나'))));
    EXPECT_EQ(m_pDlg->size(), QSize(900, 650)
                                  .boundedTo(m_pDlg->screen()->availableGeometry().size())
                                  .expandedTo(QSize(800, 600)));
    EXPECT_EQ(View()->m_nEpubLayout, 0);
    m_pDlg->resize(1000, 700);
    EXPECT_EQ(m_pDlg->PaintedTitle(), CLarkspireTessalyManagerDlg::FitTitle(
                                          QString(40, QChar(u'나')), 1000, false,
                                          QFontMetrics(CLarkspireTessalyManagerDlg::TitleFont())));
    EXPECT_TRUE(m_pDlg->PaintedTitle().endsWith("..."));
    LKS_WAIT_TRUE(GetUserSettingsXML(SettingsPath()).nWidth == 1000);
    // Minimising keeps the last real size.
    m_pDlg->showMinimized();
    QCoreApplication::processEvents();
    EXPECT_EQ(GetUserSettingsXML(SettingsPath()).nWidth, 1000);
}

TEST_F(ReaderWindow, TheWindowSizeIsWrittenWhenItChangesAndNotAtEveryStart)
{
    // A file as the window would write it, with a mark the window never writes: the start
    // at the stored size must leave it as it is (a write syncs the disk before the first page).
    const QSize size = QSize(900, 650)
                           .boundedTo(QGuiApplication::primaryScreen()->availableGeometry().size())
                           .expandedTo(QSize(800, 600));
    ASSERT_TRUE(SetUserSettingsXML(SettingsPath(), {0, 0, size.width(), size.height()}));
    const QByteArray stored = ReadFile(SettingsPath()) + "<!-- kept -->";
    ASSERT_TRUE(WriteFile(SettingsPath(), stored));
    ASSERT_TRUE(Open(kEpubKey, 0));
    ASSERT_EQ(m_pDlg->size(), size);
    QTest::qWait(700);
    EXPECT_EQ(ReadFile(SettingsPath()), stored);

    // A drag's many steps end in one write of the last size; a close right after a resize
    // still keeps it.
    for (int w = 1; w <= 60; ++w) m_pDlg->resize(size.width() + w, size.height());
    EXPECT_EQ(ReadFile(SettingsPath()), stored) << "written at every step of the drag";
    m_pDlg->resize(1000, 700);
    m_pDlg->close();
    const SUserSettings back = GetUserSettingsXML(SettingsPath());
    EXPECT_EQ(back.nWidth, 1000);
    EXPECT_EQ(back.nHeight, 700);
}

// Maximising keeps the normal size in settings.xml: a reader closed maximised opens next time
// at that size, not as a normal window as large as the screen that restore cannot shrink. So
// does a reader minimised, resized meanwhile and closed.
TEST_F(ReaderWindow, AReaderClosedMaximisedKeepsItsNormalSize)
{
    QSize work, normal;
    for (bool minimise : {false, true}) {
        SCOPED_TRACE(minimise ? "minimised" : "maximised");
        ASSERT_TRUE(Open(kEpubKey, 0));
        work = m_pDlg->screen()->availableGeometry().size();
        // A normal size other than the maximised one, whatever the screen's size.
        normal = work == QSize(900, 700) ? QSize(1000, 760) : QSize(900, 700);
        m_pDlg->resize(normal);
        LKS_WAIT_TRUE(GetUserSettingsXML(SettingsPath()).nWidth == normal.width());
        if (minimise) {
            // A display added: the window is shown maximised and then minimised, and its new
            // size arrives while it is minimised.
            m_pDlg->showMinimized();
            LKS_WAIT_TRUE(m_pDlg->isMinimized());
            // Resized while minimised, and closed before anything else happens.
            m_pDlg->resize(normal + QSize(40, 30));
        } else {
            QTest::mouseClick(m_pDlg->Button(IDC_MAXIMIZE), Qt::LeftButton);
            LKS_WAIT_TRUE(m_pDlg->isMaximized() && m_pDlg->size() != normal);
            QTest::qWait(700);  // past the settings write that follows a size change
        }
        m_pDlg->close();
        const SUserSettings stored = GetUserSettingsXML(SettingsPath());
        EXPECT_EQ(QSize(stored.nWidth, stored.nHeight), normal);
        m_pDlg.reset();
        CViewCtrlDlg::ReleaseInstance();
    }

    // Opened again: a normal window at the stored size (as far as the screen allows), and a
    // maximise and restore return to it.
    ASSERT_TRUE(Open(kEpubKey, 0));
    EXPECT_FALSE(m_pDlg->isMaximized());
    EXPECT_EQ(m_pDlg->size(), normal.boundedTo(work).expandedTo(QSize(800, 600)));
    m_pDlg->resize(normal);
    QTest::mouseClick(m_pDlg->Button(IDC_MAXIMIZE), Qt::LeftButton);
    LKS_WAIT_TRUE(m_pDlg->isMaximized());
    QTest::mouseClick(m_pDlg->Button(IDC_RESTORE), Qt::LeftButton);
    LKS_WAIT_TRUE(!m_pDlg->isMaximized() && m_pDlg->size() == normal);
    m_pDlg->close();
    const SUserSettings stored = GetUserSettingsXML(SettingsPath());
    EXPECT_EQ(QSize(stored.nWidth, stored.nHeight), normal);
}

TEST_F(ReaderWindow, ThePanelButtonsHaveTheirPicturesWhenTheViewIsMadeFirst)
{
    // As the program starts: no window of the reader has chosen its resources yet.
    lks::kit::SetResourceProgram(QStringLiteral("viewer"));
    CViewCtrlDlg* view = CViewCtrlDlg::GetInstance();
    for (lks::kit::CHoverButton* b : {view->ShowButton(), view->HideButton()}) {
        EXPECT_FALSE(b->m_bmpStrip.isNull());
        EXPECT_GT(b->m_nFrameWidth, 0);
    }
}

TEST_F(ReaderWindow, SidePanelButtonsAndMainMenuButton)
{
    ASSERT_TRUE(Open(kEpubKey, 0));
    CViewCtrlDlg* view = View();
    EXPECT_TRUE(m_pDlg->m_bSidePanelHidden);
    EXPECT_TRUE(view->ShowButton()->isVisible());
    EXPECT_FALSE(view->HideButton()->isVisible());
    QTest::mouseClick(view->ShowButton(), Qt::LeftButton);
    EXPECT_FALSE(m_pDlg->m_bSidePanelHidden);
    EXPECT_TRUE(view->HideButton()->isVisible());
    EXPECT_LT(view->width(), m_pDlg->FrameBox()->width());
    QTest::mouseClick(view->HideButton(), Qt::LeftButton);
    EXPECT_TRUE(m_pDlg->m_bSidePanelHidden);
    EXPECT_EQ(view->width(), m_pDlg->FrameBox()->width());
    // The list commands show the panel.
    m_pDlg->OnCommand(ID_LIST_CONTENTS);
    EXPECT_FALSE(m_pDlg->m_bSidePanelHidden);

    // The main-menu button opens the menu; choosing "다음 페이지" turns the page.
    WaitPaginated();
    bool shown = false;
    int zoomEnabled = -1, viewEnabled = -1;
    QObject poll;
    lkstest::PollUntil(&poll, [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        shown = popup != nullptr;
        if (!popup)
            return false;
        // The shown copy keeps the state of every level: for an EPUB book the view menu is on
        // and its zoom sub-menu off.
        for (QAction* a : popup->actions()) {
            if (a->text() != QStringLiteral("보기    ") || !a->menu())
                continue;
            viewEnabled = a->isEnabled();
            for (QAction* b : a->menu()->actions())
                if (b->text() == QStringLiteral("확대/축소    "))
                    zoomEnabled = b->isEnabled();
        }
        popup->close();
        return true;
    });
    QTest::mouseClick(m_pDlg->Button(IDC_MAIN_MENU), Qt::LeftButton);
    EXPECT_TRUE(shown);
    EXPECT_EQ(viewEnabled, 1);
    EXPECT_EQ(zoomEnabled, 0);
    // Caption buttons.
    QTest::mouseClick(m_pDlg->Button(IDC_MAXIMIZE), Qt::LeftButton);
    EXPECT_TRUE(m_pDlg->m_bMaximized);
    EXPECT_TRUE(m_pDlg->Button(IDC_RESTORE)->isVisibleTo(m_pDlg.get()));
    QTest::mouseClick(m_pDlg->Button(IDC_RESTORE), Qt::LeftButton);
    EXPECT_FALSE(m_pDlg->m_bMaximized);
    QTest::mouseClick(m_pDlg->Button(IDC_MINIMIZE), Qt::LeftButton);
    // Show the library with no manager running: the installed one is started, by its path
    // and an argument list (here a script that notes it ran).
    const QString started = lks::platform::SystemRoot() + "/manager-started";
    QFile::remove(started);
    const QString manager = InstallDir() + "/Larkspire PC Viewer";
    ASSERT_TRUE(WriteFile(manager, "#!/bin/sh\necho \"$#\" > '" + started.toUtf8() + "'\n"));
    QFile::setPermissions(manager, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QTest::mouseClick(m_pDlg->Button(IDC_TB_LIBRARY), Qt::LeftButton);
    LKS_WAIT_TRUE(ReadFile(started).trimmed() == "0");
    QFile::remove(manager);
    // Review and user guide go to the browser (logged).
    const QString urls = lks::platform::SystemRoot() + "/urls.log";
    qputenv("LARKSPIRE_URL_LOG", urls.toUtf8());
    QFile::remove(urls);
    QTest::mouseClick(m_pDlg->Button(IDC_TB_REVIEW), Qt::LeftButton);
    m_pDlg->OnCommand(ID_USER_GUIDE);
    const QByteArray logged = ReadFile(urls);
    EXPECT_TRUE(logged.contains("&ebFileNo=10001")) << logged.constData();
    EXPECT_TRUE(logged.contains("PCVIEWER") || logged.count('\n') == 2) << logged.constData();
}

TEST_F(ReaderWindow, AboutBoxFromTheMenuAndTheWindowMenu)
{
    ASSERT_TRUE(Open(kEpubKey, 0));
    WaitPaginated();
    const int page = View()->GetCurrentPage();
    int readerBoxes = 0;
    QObject poll;
    const auto closeAboutBox = [&] {
        lkstest::PollUntil(&poll, [&readerBoxes] {
            auto* about = qobject_cast<CAboutBoxEx*>(QApplication::activeModalWidget());
            if (!about)
                return false;
            readerBoxes += about->IsReaderBox();
            about->reject();
            return true;
        });
    };
    closeAboutBox();
    m_pDlg->OnCommand(ID_ABOUT);
    EXPECT_EQ(readerBoxes, 1);

    // Alt+Space opens the window menu; its last item is the about box.
    QStringList items;
    QObject::connect(
        m_pDlg->SystemMenu(), &lks::kit::CSystemMenu::menuShown, m_pDlg.get(), [&](QMenu* shown) {
            for (QAction* a : shown->actions()) items << a->text();
            QTimer::singleShot(0, shown, [shown] { QTest::keyClick(shown, Qt::Key_A); });
        });
    closeAboutBox();
    QTest::keyClick(m_pDlg.get(), Qt::Key_Space, Qt::AltModifier);
    EXPECT_EQ(readerBoxes, 2);
    ASSERT_FALSE(items.isEmpty());
    EXPECT_EQ(items.last(), QString::fromUtf8(CAboutBoxEx::kMenuText));
    // Alt+Space turned no page.
    EXPECT_EQ(View()->GetCurrentPage(), page);
}

TEST_F(ReaderWindow, ExitCommandEndsQuietlyAndTheCloseButtonTakesTheClosePath)
{
    BoxRecorder boxes;
    // A global-store account: the manager's window still has its one title.
    ASSERT_TRUE(m_sim.RegisterDevice("globaldemo", kPuid));
    WriteAccount(&m_sim, "USA", "globaldemo", "200001");
    lks::platform::CWindowEndpoint manager;
    ASSERT_TRUE(manager.Register("tessaly PC"));
    std::vector<QByteArray> signalsSeen;
    int activations = 0;
    QObject::connect(&manager, &lks::platform::CWindowEndpoint::copyDataReceived,
                     [&](quint64, const QByteArray& d) { signalsSeen.push_back(d); });
    QObject::connect(&manager, &lks::platform::CWindowEndpoint::activateRequested,
                     [&] { ++activations; });
    Online();
    // GLOBAL_USER keeps this account's books.
    const QString contents = DataRoot() + "/ebook/GLOBAL_USER/globaldemo/Contents";
    const QString book = contents + "/" + kPdfKey + ".lkb";
    const QString ipd = contents + "/" + kPdfKey + ".ipd";
    QFile::remove(book);
    QFile::remove(ipd);
    ASSERT_TRUE(QFile::copy(CatalogueBook(kPdfKey + ".pdf"), book));
    auto open = [&] {
        m_pDlg = std::make_unique<CLarkspireTessalyManagerDlg>();
        m_pDlg->m_nContentType = 1;
        m_pDlg->m_strBookPath = book;
        m_pDlg->m_strEbName = "별빛 물리학";
        m_pDlg->m_strStackNo = "50031";
        m_pDlg->m_strEbFileNo = "10011";
        const bool ok = m_pDlg->OnInitDialog();
        m_pDlg->show();
        return ok;
    };
    auto savesSent = [&] {
        QStringList sent;
        for (const auto& r : m_sim.Requests())
            if (r.code == QLatin1String("PCVIEWER_0036"))
                sent << QString::fromLatin1(r.query);
        return sent;
    };
    ASSERT_TRUE(open());
    EXPECT_EQ(InterfaceAddress(m_pDlg->m_interface, "PCVIEWER_0037"),
              m_sim.InterfaceUrl("PCVIEWER_0037", "USA"));

    // Show the library activates the manager's window.
    QTest::mouseClick(m_pDlg->Button(IDC_TB_LIBRARY), Qt::LeftButton);
    LKS_WAIT_TRUE(activations == 1);

    // "프로그램 종료": nothing to the store, no signal to the library, the page kept here.
    CViewCtrlDlg* view = View();
    view->GoToPage(3);
    LKS_WAIT_TRUE(view->GetCurrentPage() == 3);
    m_sim.ClearRequests();
    bool done = false;
    QObject::connect(m_pDlg.get(), &CLarkspireTessalyManagerDlg::closePathDone,
                     [&] { done = true; });
    m_pDlg->MenuAction(ID_EXIT)->trigger();
    EXPECT_FALSE(m_pDlg->isVisible());
    EXPECT_EQ(IpdLastPage(ipd), 3);
    EXPECT_FALSE(lks::platform::FindWindowByTitle("별빛 물리학 - LARKSPIRE"));
    QTest::qWait(200);  // a signal or a request would have arrived by now
    EXPECT_FALSE(done);
    EXPECT_TRUE(signalsSeen.empty());
    EXPECT_TRUE(savesSent().isEmpty());
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('|').toStdString();
    m_pDlg.reset();
    CViewCtrlDlg::ReleaseInstance();

    // The close button: the page to the store, then the close signal to the library.
    ASSERT_TRUE(open());
    LKS_WAIT_TRUE(View()->GetCurrentPage() == 3);  // from the per-book file
    View()->GoToPage(5);
    LKS_WAIT_TRUE(View()->GetCurrentPage() == 5);
    QObject::connect(m_pDlg.get(), &CLarkspireTessalyManagerDlg::closePathDone,
                     [&] { done = true; });
    QTest::mouseClick(m_pDlg->Button(IDC_CLOSE), Qt::LeftButton);
    LKS_WAIT_TRUE(done && signalsSeen.size() == 1);
    EXPECT_EQ(signalsSeen[0], QByteArray("10011_50031"));
    EXPECT_EQ(IpdLastPage(ipd), 5);
    ASSERT_EQ(savesSent().size(), 1);
    EXPECT_TRUE(savesSent()[0].contains("&readPageCnt=6&")) << savesSent()[0].toStdString();
    EXPECT_FALSE(m_pDlg->isVisible());
}

TEST_F(ReaderWindow, SlowStoreHoldsNeitherTheWindowNorItsFirstPage)
{
    // The last-read page is asked for once the first page is on screen, and on a worker: a
    // store that takes its time keeps nothing waiting, and its answer still brings the offer.
    QStringList asked;
    lks::platform::SetMessageBoxHandler(
        [&](const QString&, const QString& text, unsigned, QWidget*) {
            asked << text;
            return int(lks::platform::IDNO);
        });
    Online();
    const SLastPageQuery q{kPuid, "100001", "50031", "10011", "1.0"};
    QByteArray reply;
    ASSERT_EQ(BoundedGet(SaveLastPageUrl(m_sim.InterfaceUrl("PCVIEWER_0036"), q, {0, 8, 7}), 5000,
                         &reply),
              1);
    QString error;
    ASSERT_TRUE(m_sim.AddFaults("PCVIEWER_0037 delay=1500", &error)) << error.toStdString();
    m_sim.ClearRequests();
    auto lastPageQueries = [this] {
        int n = 0;
        for (const auto& r : m_sim.Requests()) n += r.code == QLatin1String("PCVIEWER_0037");
        return n;
    };
    ASSERT_TRUE(Open(kPdfKey, 1, "별빛 물리학"));
    EXPECT_EQ(lastPageQueries(), 0);  // nothing is asked before the page shows
    EXPECT_TRUE(m_pDlg->OfferPending());
    LKS_WAIT_TRUE(lastPageQueries() == 1);
    // While the store takes its time, the window is up with its page and turns pages.
    EXPECT_TRUE(m_pDlg->isVisible());
    EXPECT_TRUE(View()->PdfCtrl()->PagesDrawnInLastPaint());
    EXPECT_TRUE(m_pDlg->OfferPending());
    QTest::keyClick(View()->PdfCtrl()->viewport(), Qt::Key_Right);
    EXPECT_EQ(View()->GetCurrentPage(), 1);
    EXPECT_TRUE(asked.isEmpty());
    LKS_WAIT_TRUE(!m_pDlg->OfferPending());
    EXPECT_EQ(asked, QStringList{QString::fromUtf8(kTextGoToLastPage)});
    lks::platform::SetMessageBoxHandler({});
}

TEST_F(ReaderWindow, OpenMyFileSavesTheLibraryBookAndHonoursOtherReaders)
{
    BoxRecorder boxes;
    Online();
    ASSERT_TRUE(Open(kEpubKey, 0));
    m_sim.ClearRequests();
    const QString local = lks::platform::SystemRoot() + "/내 파일.pdf";
    QFile::remove(local);
    ASSERT_TRUE(QFile::copy(CatalogueBook("sample.pdf"), local));

    ASSERT_TRUE(m_pDlg->OpenMyFilePath(local));
    CViewCtrlDlg* view = View();
    EXPECT_TRUE(view->m_bDocumentOpen && view->m_bPdfActive);
    EXPECT_FALSE(m_pDlg->m_bLibraryBook);
    EXPECT_EQ(m_pDlg->WindowTitleText(), QStringLiteral("내 파일.pdf - LARKSPIRE"));
    EXPECT_TRUE(lks::platform::FindWindowByTitle("내 파일.pdf - LARKSPIRE"));
    EXPECT_FALSE(lks::platform::FindWindowByTitle("바람의 정원 - LARKSPIRE"));
    EXPECT_FALSE(m_pDlg->Button(IDC_TB_REVIEW)->isEnabled());
    EXPECT_FALSE(m_pDlg->MenuAction(ID_WRITE_REVIEW)->isEnabled());
    EXPECT_TRUE(m_pDlg->Button(IDC_TB_ZOOM_IN)->isVisible());
    int saves = 0;
    for (const auto& r : m_sim.Requests()) saves += r.code == QLatin1String("PCVIEWER_0036");
    EXPECT_EQ(saves, 1);  // the library book's position went to the store first

    // This reader now holds the file: another reader cannot take it.
    lks::platform::CNamedMutex other;
    EXPECT_FALSE(other.Create(BookMutexName({}, {}, local)));

    // A file that another reader holds is not opened a second time.
    const QString busy = lks::platform::SystemRoot() + "/busy.epub";
    QFile::remove(busy);
    ASSERT_TRUE(QFile::copy(CatalogueBook(kEpubKey + ".epub"), busy));
    lks::platform::CNamedMutex holder;
    ASSERT_TRUE(holder.Create(BookMutexName({}, {}, busy)));
    EXPECT_FALSE(m_pDlg->OpenMyFilePath(busy));
    EXPECT_TRUE(boxes.Has(QString::fromUtf8(kTextFileInUse)));
    EXPECT_EQ(m_pDlg->WindowTitleText(), QStringLiteral("내 파일.pdf - LARKSPIRE"));
    EXPECT_TRUE(view->m_bPdfActive);
    // One whose window is up elsewhere is brought forward instead.
    holder.Release();
    lks::platform::CWindowEndpoint elsewhere;
    int activations = 0;
    QObject::connect(&elsewhere, &lks::platform::CWindowEndpoint::activateRequested,
                     [&] { ++activations; });
    ASSERT_TRUE(elsewhere.Register("busy.epub - LARKSPIRE"));
    EXPECT_FALSE(m_pDlg->OpenMyFilePath(busy));
    LKS_WAIT_TRUE(activations == 1);
    EXPECT_TRUE(view->m_bPdfActive);
}

TEST_F(ReaderWindow, PdfOfferComparesThePerBookFilesPage)
{
    QStringList asked;
    int ownerShown = 0;
    lks::platform::SetMessageBoxHandler(
        [&](const QString&, const QString& text, unsigned, QWidget* owner) {
            asked << text;
            // The question stands on the reader's window, which is on screen by then.
            ownerShown += owner == m_pDlg.get() && owner->isVisible();
            return int(lks::platform::IDYES);
        });
    Online();
    const QString ipd = ContentsDir() + "/" + kPdfKey + ".ipd";
    const SLastPageQuery q{kPuid, "100001", "50031", "10011", "1.0"};
    QByteArray reply;
    struct SCase {
        int serverRead;  // readPageCnt on the store
        bool ask;
        int page;  // where the book is afterwards
    };
    // The per-book file holds page index 4.
    for (const SCase& c : {SCase{5, false, 4}, SCase{7, true, 6}}) {
        SCOPED_TRACE(c.serverRead);
        asked.clear();
        ASSERT_TRUE(WriteIpdLastPage(ipd, 4, 8));
        ASSERT_EQ(BoundedGet(
                      SaveLastPageUrl(m_sim.InterfaceUrl("PCVIEWER_0036"), q, {0, 8, c.serverRead}),
                      5000, &reply),
                  1);
        ASSERT_TRUE(Open(kPdfKey, 1, "별빛 물리학"));
        EXPECT_EQ(View()->m_nIpdLastPage, 4);
        LKS_WAIT_TRUE(!m_pDlg->OfferPending());
        EXPECT_EQ(asked.size(), c.ask ? 1 : 0);
        EXPECT_EQ(ownerShown, c.ask ? 1 : 0);
        ownerShown = 0;
        LKS_WAIT_TRUE(View()->GetCurrentPage() == c.page);
        m_pDlg->hide();
        m_pDlg.reset();
        CViewCtrlDlg::ReleaseInstance();
    }
    lks::platform::SetMessageBoxHandler({});
}

TEST_F(ReaderWindow, EpubOfferOnlyWhenThePlacesDifferAndWithoutWaitingForTheWholeBook)
{
    QStringList asked;
    int ownerShown = 0;
    lks::platform::SetMessageBoxHandler(
        [&](const QString&, const QString& text, unsigned, QWidget* owner) {
            asked << text;
            ownerShown += owner == m_pDlg.get() && owner->isVisible();
            return int(lks::platform::IDYES);
        });
    Online();
    auto sentPositions = [&] {
        QStringList sent;
        for (const auto& r : m_sim.Requests())
            if (r.code == QLatin1String("PCVIEWER_0036"))
                sent << QString::fromLatin1(r.query).section("&fileSeq=", 1).section("&curr", 0, 0);
        return sent;
    };
    // Closing sends this reader's place to the store.
    auto closeReader = [&] {
        m_pDlg->close();
        m_pDlg.reset();
        CViewCtrlDlg::ReleaseInstance();
        asked.clear();
        ownerShown = 0;
    };

    // Read into a chapter, on a page past its first, and close: the store gets the place.
    ASSERT_TRUE(Open(kEpubKey, 0));
    WaitPaginated();
    lks::epub::CEpubCtrl* epub = View()->EpubCtrl();
    int a = 0, b = 0, c = 0;
    for (int page = 1; page < View()->GetPageCount() && c == 0; ++page) {
        View()->GoToPage(page);
        ASSERT_EQ(epub->GetCurrentPosition(&a, &b, &c, 1), 0);
    }
    ASSERT_GT(c, 0) << "the book needs a chapter of more than one page";
    const int page = View()->GetCurrentPage();
    m_sim.ClearRequests();
    QTest::mouseClick(m_pDlg->Button(IDC_CLOSE), Qt::LeftButton);
    LKS_WAIT_TRUE(sentPositions().size() == 1);
    EXPECT_EQ(sentPositions()[0],
              QStringLiteral("%1&totalPageCnt=%2&readPageCnt=%3").arg(a).arg(b).arg(c + 1));

    // The same PC at the same size: the place converts back to the same page, no question.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        closeReader();
        ASSERT_TRUE(Open(kEpubKey, 0));
        WaitPaginated();
        LKS_WAIT_TRUE(!m_pDlg->OfferPending());
        EXPECT_TRUE(asked.isEmpty()) << asked.join('|').toStdString();
        EXPECT_EQ(View()->GetCurrentPage(), page);
    }

    // Another device read further: the first page shows at once and the window is not held
    // until the whole book is laid out; the question comes when it is, in front of the window.
    closeReader();
    const SLastPageQuery q{kPuid, "100001", "50001", "10001", "1.0"};
    QByteArray reply;
    ASSERT_EQ(BoundedGet(SaveLastPageUrl(m_sim.InterfaceUrl("PCVIEWER_0036"), q, {a + 1, 1, 1}),
                         5000, &reply),
              1);
    ASSERT_TRUE(Open(kEpubKey, 0));
    epub = View()->EpubCtrl();
    EXPECT_FALSE(epub->IsPaginated());
    EXPECT_TRUE(m_pDlg->OfferPending());
    EXPECT_TRUE(asked.isEmpty());
    LKS_WAIT_TRUE(asked.size() == 1);
    EXPECT_EQ(asked[0], QString::fromUtf8(kTextGoToLastPage));
    EXPECT_EQ(ownerShown, 1);
    // Yes: the next chapter, at the same place in it (a one-page place: the middle).
    int seq = 0, total = 0, at = 0;
    ASSERT_EQ(epub->GetCurrentPosition(&seq, &total, &at, 1), 0);
    EXPECT_EQ(seq, a + 1);
    EXPECT_EQ(at, total / 2);
    EXPECT_GT(View()->GetCurrentPage(), page);
    lks::platform::SetMessageBoxHandler({});
}

// A damaged per-book file is told while the store's answer comes in and the book is laid out:
// the notice is read first and the question asked after it, never one box over the other.
TEST_F(ReaderWindow, TheKeptAsideNoticeIsReadBeforeTheLastPageQuestion)
{
    Online();
    // Another device read the next chapter.
    const SLastPageQuery q{kPuid, "100001", "50001", "10001", "1.0"};
    QByteArray reply;
    ASSERT_EQ(BoundedGet(SaveLastPageUrl(m_sim.InterfaceUrl("PCVIEWER_0036"), q, {1, 1, 1}), 5000,
                         &reply),
              1);
    const QString ipd = ContentsDir() + "/" + kEpubKey + ".ipd";
    QFile::remove(ipd + ".broken");
    ASSERT_TRUE(WriteFile(ipd, "<ebookcontent><epubmemos><memo type=\"Note\""));
    const QString notice =
        QStringLiteral("메모와 책갈피 파일을 읽을 수 없어 따로 보관했습니다.\n") +
        QDir::toNativeSeparators(ipd + ".broken");
    const QString question = QString::fromUtf8(kTextGoToLastPage);
    QStringList seen;
    lks::platform::SetMessageBoxHandler(
        [&](const QString&, const QString& text, unsigned, QWidget*) {
            seen << "open: " + text;
            if (text == notice) {
                // Read slowly: the store answers and the book is laid out meanwhile.
                lkstest::WaitFor([&] {
                    bool asked = false;
                    for (const auto& r : m_sim.Requests())
                        asked = asked || r.code == QLatin1String("PCVIEWER_0037");
                    return asked && View() && View()->EpubCtrl()->IsPaginated();
                });
                QTest::qWait(300);
            }
            seen << "closed: " + text;
            return int(lks::platform::IDNO);
        });
    m_sim.ClearRequests();
    ASSERT_TRUE(Open(kEpubKey, 0));
    LKS_WAIT_TRUE(seen.size() == 4);
    EXPECT_EQ(seen, (QStringList{"open: " + notice, "closed: " + notice, "open: " + question,
                                 "closed: " + question}));
    lks::platform::SetMessageBoxHandler({});
}

// On the PC that sent the page, reopening asks nothing, whatever the panel, the layout or the
// window state was when the book closed: the store's position maps back to the character the
// book itself reopens at, not to the middle of a page of another size.
TEST_F(ReaderWindow, EpubReopenedOnThisPcAsksNothingWhateverThePanelLayoutOrWindow)
{
    BoxRecorder boxes;  // a question would be answered with neither yes nor no
    Online();
    auto reopen = [&] {
        m_pDlg->close();
        m_pDlg.reset();
        CViewCtrlDlg::ReleaseInstance();
        ASSERT_TRUE(Open(kEpubKey, 0));
        WaitPaginated();
        LKS_WAIT_TRUE(!m_pDlg->OfferPending());
    };
    ASSERT_TRUE(Open(kEpubKey, 0));
    WaitPaginated();
    ASSERT_EQ(View()->m_nEpubLayout, 1);
    const int pages = View()->GetPageCount();
    ASSERT_GT(pages, 8);
    // Closed with the panel shown (a narrower view), reopened with it hidden; every place of
    // the book, in both layouts.
    for (int page = 1; page < pages; ++page) {
        SCOPED_TRACE(page);
        m_pDlg->OnCommand(page % 2 ? ID_LAYOUT_ONE : ID_LAYOUT_TWO);
        m_pDlg->OnCommand(ID_LIST_CONTENTS);
        ASSERT_FALSE(m_pDlg->m_bSidePanelHidden);
        WaitPaginated();
        View()->GoToPage(page);
        reopen();
        EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('|').toStdString();
        if (HasFailure())
            break;
    }

    // Layout changes, a bookmark jump from the panel and a maximise, closed maximised.
    m_pDlg->resize(1000, 760);
    View()->GoToPage(pages / 2);
    View()->ToggleBookmark();
    View()->GoToPage(1);
    m_pDlg->OnCommand(ID_LAYOUT_ONE);
    m_pDlg->OnCommand(ID_LIST_BOOKMARK);
    WaitPaginated();
    CTransparentListBox* marks = m_pDlg->SidePanel()->Bookmarks()->List();
    ASSERT_EQ(marks->GetCount(), 1);
    QTest::mouseClick(marks, Qt::LeftButton, {}, marks->RowRect(0).center());
    m_pDlg->OnCommand(ID_LAYOUT_TWO);
    QTest::mouseClick(m_pDlg->Button(IDC_MAXIMIZE), Qt::LeftButton);
    LKS_WAIT_TRUE(m_pDlg->isMaximized());
    WaitPaginated();
    reopen();
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('|').toStdString();
}

// The panel's show and hide buttons give way to each other under the pointer: the keyboard
// focus they held goes back to the book, not on to the search box, so the page keys still
// turn pages.
TEST_F(ReaderWindow, PageKeysStillTurnPagesAfterThePanelAndCaptionButtons)
{
    ASSERT_TRUE(Open(kEpubKey, 0));
    WaitPaginated();
    CViewCtrlDlg* view = View();
    m_pDlg->activateWindow();
    QApplication::setActiveWindow(m_pDlg.get());
    // The keyboard focus is not in the search box, and the page key turns the page.
    auto ExpectPageKeyTurnsThePage = [&] {
        QWidget* focus = QApplication::focusWidget();
        EXPECT_FALSE(focus && m_pDlg->SearchBox()->isAncestorOf(focus));
        const int page = view->GetCurrentPage();
        QTest::keyClick(focus ? focus : m_pDlg.get(), Qt::Key_Right);
        LKS_WAIT_TRUE(view->GetCurrentPage() > page);
    };
    for (lks::kit::CHoverButton* button : {view->ShowButton(), view->HideButton()}) {
        SCOPED_TRACE(button == view->ShowButton() ? "show" : "hide");
        QTest::mouseClick(button, Qt::LeftButton);
        LKS_WAIT_TRUE(view->EpubCtrl()->IsPaginated());
        ExpectPageKeyTurnsThePage();
    }
    // The panel's tabs: the one clicked is disabled to mark it, which would pass its focus on.
    QTest::mouseClick(view->ShowButton(), Qt::LeftButton);
    LKS_WAIT_TRUE(view->EpubCtrl()->IsPaginated());
    CTabCtrlDlg* tabs = m_pDlg->SidePanel();
    ASSERT_NE(tabs, nullptr);
    for (int tab : {CTabCtrlDlg::kMemos, CTabCtrlDlg::kSearch, CTabCtrlDlg::kContents}) {
        SCOPED_TRACE(tab);
        QTest::mouseClick(tabs->TabButton(tab), Qt::LeftButton);
        ASSERT_FALSE(tabs->TabButton(tab)->isEnabled());
        ExpectPageKeyTurnsThePage();
    }
    // The caption's maximise and restore buttons: each hides for the other when clicked.
    for (int id : {IDC_MAXIMIZE, IDC_RESTORE}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(m_pDlg->Button(id)->isVisible());
        QTest::mouseClick(m_pDlg->Button(id), Qt::LeftButton);
        ASSERT_FALSE(m_pDlg->Button(id)->isVisible());
        LKS_WAIT_TRUE(view->EpubCtrl()->IsPaginated());
        ExpectPageKeyTurnsThePage();
    }
}

TEST_F(ReaderWindow, ShowingTheSidePanelKeepsTheFirstCharacterOfTheEpubPage)
{
    ASSERT_TRUE(Open(kEpubKey, 0));
    WaitPaginated();
    CViewCtrlDlg* view = View();
    lks::epub::CEpubCtrl* epub = view->EpubCtrl();
    // In both layouts, a few pages in: the page that shows with the panel (and after it)
    // still holds what began the page before.
    for (int layout : {0, 1}) {
        m_pDlg->OnCommand(layout == 0 ? ID_LAYOUT_ONE : ID_LAYOUT_TWO);
        WaitPaginated();
        for (int page : {3, 7}) {
            SCOPED_TRACE(QStringLiteral("layout %1 page %2").arg(layout).arg(page).toStdString());
            view->GoToPage(page);
            const QString before = epub->VisibleText().simplified().left(30);
            ASSERT_FALSE(before.isEmpty());
            for (lks::kit::CHoverButton* button : {view->ShowButton(), view->HideButton()}) {
                QTest::mouseClick(button, Qt::LeftButton);
                LKS_WAIT_TRUE(epub->IsPaginated());
                QCoreApplication::processEvents();
                EXPECT_TRUE(epub->VisibleText().simplified().contains(before))
                    << before.toStdString() << " | "
                    << epub->VisibleText().simplified().left(80).toStdString();
            }
        }
    }
}

TEST_F(ReaderWindow, OpenMyFileMenuShowsTheFileDialog)
{
    ASSERT_TRUE(Open(kEpubKey, 0));
    bool seen = false;
    QStringList filters;
    QObject poll;
    lkstest::PollUntil(&poll, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d != m_pDlg.get()) {
                seen = true;
                if (auto* combo = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
                    for (int i = 0; i < combo->count(); ++i) filters << combo->itemText(i);
                d->reject();
            }
        return seen;
    });
    m_pDlg->MenuAction(ID_OPEN_MY_FILE)->trigger();
    EXPECT_TRUE(seen);
    EXPECT_EQ(filters, QStringList{QStringLiteral("eBook Files (*.epub;*.pdf)")});
    EXPECT_TRUE(m_pDlg->m_bLibraryBook);  // cancelled: the book stays
    EXPECT_EQ(m_pDlg->WindowTitleText(), QStringLiteral("바람의 정원 - LARKSPIRE"));
}

TEST_F(ReaderWindow, EpubPageShownWithThePanelComesBackWhenThePanelHides)
{
    ASSERT_TRUE(Open(kEpubKey, 0));
    WaitPaginated();
    CViewCtrlDlg* view = View();
    lks::epub::CEpubCtrl* epub = view->EpubCtrl();
    view->GoToPage(4);
    ASSERT_EQ(view->GetCurrentPage(), 4);
    // Showing the panel remembers page 4; one page event (the re-layout's) keeps it pending;
    // after hiding the panel the next page event goes back there.
    QTest::mouseClick(view->ShowButton(), Qt::LeftButton);
    EXPECT_TRUE(view->m_bRestorePending);
    EXPECT_EQ(view->m_nRestorePage, 4);
    emit epub->PageShown(4);
    QTest::mouseClick(view->HideButton(), Qt::LeftButton);
    EXPECT_TRUE(view->m_bRestoreArmed);
    epub->GoToPage(8);  // its page event brings page 4 back
    EXPECT_EQ(view->GetCurrentPage(), 4);
    EXPECT_FALSE(view->m_bRestorePending);

    // Two page events while the panel shows: the reader moved on, nothing is restored.
    QTest::mouseClick(view->ShowButton(), Qt::LeftButton);
    emit epub->PageShown(4);
    emit epub->PageShown(4);
    EXPECT_FALSE(view->m_bRestorePending);
    QTest::mouseClick(view->HideButton(), Qt::LeftButton);
    EXPECT_FALSE(view->m_bRestoreArmed);
    epub->GoToPage(8);
    EXPECT_EQ(view->GetCurrentPage(), 8);
}

TEST_F(ReaderWindow, SearchBoxEnterAndSearchButton)
{
    ASSERT_TRUE(Open(kEpubKey, 0));
    WaitPaginated();
    lks::epub::CEpubCtrl* epub = View()->EpubCtrl();
    QLineEdit* box = m_pDlg->SearchBox()->InnerEdit();
    // The button with nothing typed, or the cue text, searches nothing.
    QTest::mouseClick(m_pDlg->Button(IDC_SEARCH_BUTTON), Qt::LeftButton);
    box->setText(QString::fromUtf8(kSearchCue));
    QTest::mouseClick(m_pDlg->Button(IDC_SEARCH_BUTTON), Qt::LeftButton);
    EXPECT_TRUE(m_pDlg->m_bSidePanelHidden);
    EXPECT_EQ(epub->GetSearchResultCount(), 0);
    // Enter in the box: the side panel shows and the book is searched.
    box->setText(QStringLiteral("  바람 "));
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_FALSE(m_pDlg->m_bSidePanelHidden);
    LKS_WAIT_TRUE(epub->GetSearchResultCount() > 0);
    EXPECT_TRUE(m_pDlg->isVisible());  // Enter never ends the dialog
    // Page keys typed into the box stay text.
    const int page = View()->GetCurrentPage();
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_EQ(View()->GetCurrentPage(), page);
    // The button searches what the box holds.
    QTest::mouseClick(View()->HideButton(), Qt::LeftButton);
    box->setText(QStringLiteral("정원"));
    QTest::mouseClick(m_pDlg->Button(IDC_SEARCH_BUTTON), Qt::LeftButton);
    EXPECT_FALSE(m_pDlg->m_bSidePanelHidden);
    LKS_WAIT_TRUE(epub->GetSearchResultCount() > 0);
}

// A close from outside (SIGTERM, the library manager, the uninstall tool) while a dialog ran
// its own loop closed the window and left the program in that loop, with the dialog on screen.
TEST_F(ReaderWindow, CloseFromOutsideWhileADialogIsOpenEndsTheDialogAndTheWindow)
{
    BoxRecorder boxes;
    ASSERT_TRUE(Open(kEpubKey, 0));
    WaitPaginated();
    bool returned = false;
    bool rescued = false;  // the dialog had to be ended by the test, or the test would hang
    QTimer::singleShot(5000, m_pDlg.get(), [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dlg = qobject_cast<CGotoPageDlg*>(w); dlg && dlg->isVisible())
                rescued = true, dlg->done(QDialog::Rejected);
    });
    QTimer::singleShot(0, m_pDlg.get(), [&] {
        QTimer::singleShot(200, m_pDlg.get(), [&] {
            ASSERT_NE(QApplication::activeModalWidget(), m_pDlg.get());
            m_pDlg->close();
        });
        m_pDlg->OnGotoPage();
        returned = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return returned; }, 10000));
    EXPECT_FALSE(rescued);
    EXPECT_FALSE(m_pDlg->isVisible());
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<CGotoPageDlg*>(w) && w->isVisible());
}

TEST_F(ReaderWindow, GotoPageEscCancelsAndEnterTellsTheRange)
{
    BoxRecorder boxes;
    ASSERT_TRUE(Open(kEpubKey, 0));
    WaitPaginated();
    const QString range = QStringLiteral("입력범위가 올바르지 않습니다. 입력범위 : [ 1 ~ %1 ] ")
                              .arg(View()->GetPageCount());
    int result = -1;
    m_pDlg->m_fnRunGotoPage = [&](CGotoPageDlg& dlg) {
        dlg.show();
        QApplication::setActiveWindow(&dlg);
        // "페이지 번호:" ends left of the box and starts inside the group box's frame, whatever
        // face stands in for the dialog's.
        const QRect label =
            CGotoPageDlg::LabelRect(QFontMetrics(CGotoPageDlg::LabelFont(dlg.font())));
        EXPECT_LT(label.right(), dlg.Edit()->x());
        EXPECT_GE(label.left(), CGotoPageDlg::kLabelMinLeft);
        // Even with a face much wider than the dialog's own.
        QFont wide = dlg.font();
        wide.setLetterSpacing(QFont::PercentageSpacing, 130);
        EXPECT_GE(CGotoPageDlg::LabelRect(QFontMetrics(CGotoPageDlg::LabelFont(wide))).left(),
                  CGotoPageDlg::kLabelMinLeft);
        // Enter with a page past the end: the range message, as "이동" gives it.
        dlg.Edit()->InnerEdit()->setText("99");
        QTest::keyClick(dlg.Edit()->InnerEdit(), Qt::Key_Return);
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(boxes.Texts(), QStringList{range});
        // Esc: closed without a word, the box as it was.
        dlg.Edit()->InnerEdit()->setText("0");
        QTest::keyClick(dlg.Edit()->InnerEdit(), Qt::Key_Escape);
        EXPECT_FALSE(dlg.isVisible());
        QCoreApplication::processEvents();  // a check on the focus leaving would run now
        EXPECT_EQ(dlg.Edit()->GetText(), "0");
        result = dlg.result();
        return dlg.result();
    };
    View()->GoToPage(2);
    const int page = View()->GetCurrentPage();
    m_pDlg->OnCommand(ID_GOTO_PAGE);
    EXPECT_EQ(result, int(QDialog::Rejected));
    EXPECT_EQ(boxes.Texts(), QStringList{range});
    EXPECT_EQ(View()->GetCurrentPage(), page);
}

TEST_F(ReaderWindow, SearchBoxShowsItsCueAndMenusShowWholeTexts)
{
    ASSERT_TRUE(Open(kEpubKey, 0));
    QLineEdit* box = m_pDlg->SearchBox()->InnerEdit();
    ASSERT_TRUE(qobject_cast<lks::kit::CMyEditCtrl*>(box));
    EXPECT_EQ(lks::kit::CtrlId(box), 1002);
    EXPECT_EQ(box->text(), QString::fromUtf8(kSearchCue));
    auto focus = [box](QEvent::Type type) {
        QFocusEvent e(type, Qt::MouseFocusReason);
        QApplication::sendEvent(box, &e);
    };
    focus(QEvent::FocusIn);
    EXPECT_TRUE(box->text().isEmpty());  // the cue goes when the box gets the focus
    focus(QEvent::FocusOut);
    EXPECT_EQ(box->text(), QString::fromUtf8(kSearchCue));  // and comes back on an empty box
    box->setText(QStringLiteral("바람"));
    focus(QEvent::FocusIn);
    focus(QEvent::FocusOut);
    EXPECT_EQ(box->text(), QStringLiteral("바람"));  // a typed text stays
    // The cue itself is not searched for.
    box->setText(QString::fromUtf8(kSearchCue));
    QTest::mouseClick(m_pDlg->Button(IDC_SEARCH_BUTTON), Qt::LeftButton);
    EXPECT_TRUE(m_pDlg->m_bSidePanelHidden);

    // The main menu as it opens: every row as wide as its whole text, in every sub-menu.
    lks::kit::SkinMenuPoolCount = 0;
    lks::kit::CSkinMenu menu;
    menu.m_bShorten = false;
    menu.LoadFromMenu(m_pDlg->MainMenu());
    std::function<void(QMenu*)> check = [&](QMenu* m) {
        auto* skin = qobject_cast<lks::kit::CSkinMenu*>(m);
        ASSERT_TRUE(skin);
        EXPECT_FALSE(skin->m_bShorten) << m->title().toStdString();
        const QFontMetrics fm(skin->font());
        for (QAction* a : m->actions()) {
            if (a->isSeparator())
                continue;
            EXPECT_GE(skin->MeasureItem(false).width(), 10 + fm.horizontalAdvance(a->text()))
                << a->text().toStdString();
            if (a->menu())
                check(a->menu());
        }
    };
    check(&menu);
}

TEST_F(ReaderWindow, DisplayChangeShowsTheWindowMaximisedThenMinimised)
{
    ASSERT_TRUE(Open(kEpubKey, 0));
    const QSize now(m_pDlg->m_cxVirtualScreen, m_pDlg->m_cyVirtualScreen);
    m_pDlg->OnDisplayChange(now);  // the same screens: nothing
    EXPECT_FALSE(m_pDlg->isMinimized());
    m_pDlg->OnDisplayChange(now + QSize(1280, 0));  // a display added beside
    EXPECT_EQ(m_pDlg->m_cxVirtualScreen, now.width() + 1280);
    EXPECT_TRUE(m_pDlg->isMinimized());
    m_pDlg->showNormal();
}

TEST_F(ReaderWindow, EpubPositionIsExactBeforeTheWholeBookIsLaidOut)
{
    // A place past a chapter's first page, left by an earlier session.
    ASSERT_TRUE(Open(kEpubKey, 0));
    WaitPaginated();
    lks::epub::CEpubCtrl* epub = View()->EpubCtrl();
    int a = 0, b = 0, c = 0;
    for (int page = 1; page < View()->GetPageCount() && c == 0; ++page) {
        View()->GoToPage(page);
        ASSERT_EQ(epub->GetCurrentPosition(&a, &b, &c, 1), 0);
    }
    ASSERT_GT(c, 0);
    m_pDlg->close();
    m_pDlg.reset();
    CViewCtrlDlg::ReleaseInstance();

    // Opened again: the position is the same before and after the whole book is paged.
    ASSERT_TRUE(Open(kEpubKey, 0));
    epub = View()->EpubCtrl();
    ASSERT_FALSE(epub->IsPaginated());
    int a1 = 0, b1 = 0, c1 = 0;
    ASSERT_EQ(epub->GetCurrentPosition(&a1, &b1, &c1, 1), 0);
    EXPECT_EQ(std::tuple(a1, b1, c1), std::tuple(a, b, c));
    WaitPaginated();
    ASSERT_EQ(epub->GetCurrentPosition(&a1, &b1, &c1, 1), 0);
    EXPECT_EQ(std::tuple(a1, b1, c1), std::tuple(a, b, c));
}

TEST_F(ReaderWindow, EpubOfferWithTheLibrarysPerBookFileAsksNothingOnThisPc)
{
    // The library writes the per-book file from the store's data: only the page number, no
    // place of the EPUB control. Until the book is paged that page's chapter is unknown.
    QStringList asked;
    lks::platform::SetMessageBoxHandler(
        [&](const QString&, const QString& text, unsigned, QWidget*) {
            asked << text;
            return int(lks::platform::IDNO);
        });
    const QString ipd = ContentsDir() + "/" + kEpubKey + ".ipd";
    const QByteArray libraryFile =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<ebookcontent><lastpage pageno=\"9\" pagecount=\"24\"/></ebookcontent>";
    ASSERT_TRUE(WriteFile(ipd, libraryFile));
    ASSERT_TRUE(Open(kEpubKey, 0));
    lks::epub::CEpubCtrl* epub = View()->EpubCtrl();
    ASSERT_FALSE(epub->IsPaginated());
    // Asked before the book is paged, the control still names the page's place.
    int a = 0, b = 0, c = 0;
    ASSERT_EQ(epub->GetCurrentPosition(&a, &b, &c, 1), 0);
    WaitPaginated();
    int a2 = 0, b2 = 0, c2 = 0;
    ASSERT_EQ(epub->GetCurrentPosition(&a2, &b2, &c2, 1), 0);
    EXPECT_EQ(std::tuple(a, b, c), std::tuple(a2, b2, c2));
    EXPECT_GT(a, 0);  // not the book's first chapter
    const int page = View()->GetCurrentPage();
    m_pDlg->hide();
    m_pDlg.reset();
    CViewCtrlDlg::ReleaseInstance();

    // The store holds that place (this PC sent it); the library rewrote the file again.
    Online();
    const SLastPageQuery q{kPuid, "100001", "50001", "10001", "1.0"};
    QByteArray reply;
    ASSERT_EQ(BoundedGet(SaveLastPageUrl(m_sim.InterfaceUrl("PCVIEWER_0036"), q, {a, b, c + 1}),
                         5000, &reply),
              1);
    ASSERT_TRUE(WriteFile(ipd, libraryFile));
    ASSERT_TRUE(Open(kEpubKey, 0));
    WaitPaginated();
    LKS_WAIT_TRUE(!m_pDlg->OfferPending());
    EXPECT_TRUE(asked.isEmpty()) << asked.join('|').toStdString();
    EXPECT_EQ(View()->GetCurrentPage(), page);
    lks::platform::SetMessageBoxHandler({});
}

// A book that cannot be opened (a download cut short, a zero-filled file, a PDF that wants a
// password) used to leave a blank window without a word: the window stays, and a message says
// the book cannot be opened, with the advice to download a library book again (not for a
// password, which a new download keeps).
TEST_F(ReaderWindow, BookThatCannotBeOpenedIsToldAndTheWindowStays)
{
    QTemporaryDir dir;
    const QString plainPdf = dir.path() + "/plain.pdf";
    ASSERT_TRUE(lks::pdf::fixtures::WriteBookPdf(plainPdf, 3));
    const auto truncate = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadWrite) && f.resize(f.size() / 2);
    };
    const struct {
        const char* name;
        int type;
        bool library;
        bool mine;  // chosen with "내 파일 열기" while a library book is open
        std::function<bool(const QString&)> write;
    } cases[] = {
        {"truncated EPUB", 0, true, false, truncate},
        {"zero-filled EPUB", 0, false, false,
         [](const QString& path) {
             QFile f(path);
             const qint64 size = f.size();
             return f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                    f.write(QByteArray(size, '\0')) == size;
         }},
        {"password PDF", 1, true, false,
         [&](const QString& path) {
             QFile::remove(path);
             return lks::pdf::fixtures::WriteEncryptedCopy(plainPdf, path, "secret");
         }},
        // The library cannot download a file of this PC again, whatever book it replaced.
        {"own truncated EPUB over a library book", 0, false, true, truncate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList boxes;
        lks::platform::SetMessageBoxHandler(
            [&](const QString& caption, const QString& text, unsigned, QWidget*) {
                EXPECT_EQ(caption, QString::fromUtf8(kCaption));
                boxes << text;
                return int(lks::platform::IDOK);
            });
        const QString key = c.type == 0 ? kEpubKey : kPdfKey;
        m_pDlg = std::make_unique<CLarkspireTessalyManagerDlg>();
        m_pDlg->m_nContentType = c.mine ? 1 : c.type;
        m_pDlg->m_strBookPath = c.mine
                                    ? PlaceLibraryBook(kPdfKey + ".pdf", kPdfKey)
                                    : PlaceLibraryBook(key + (c.type == 0 ? ".epub" : ".pdf"), key);
        QString bad = m_pDlg->m_strBookPath;
        if (c.mine) {
            bad = dir.path() + (c.type == 0 ? "/mine.epub" : "/mine.pdf");
            QFile::remove(bad);
            ASSERT_TRUE(QFile::copy(CatalogueBook(key + (c.type == 0 ? ".epub" : ".pdf")), bad));
        }
        ASSERT_TRUE(c.write(bad));
        m_pDlg->m_strEbName = QStringLiteral("바람의 정원");
        m_pDlg->m_strStackNo = c.library || c.mine ? key.section('_', 1) : QString();
        m_pDlg->m_strEbFileNo = key.section('_', 0, 0);
        ASSERT_TRUE(m_pDlg->OnInitDialog());
        m_pDlg->show();
        if (c.mine) {
            ASSERT_TRUE(View()->m_bDocumentOpen);
            ASSERT_TRUE(m_pDlg->m_bLibraryBook);
            EXPECT_FALSE(m_pDlg->OpenMyFilePath(bad));
        }
        LKS_WAIT_TRUE(!boxes.isEmpty());
        QTest::qWait(30);
        EXPECT_EQ(boxes.size(), 1);
        const char* expected = c.type == 1 ? kTextCannotOpenLocked
                               : c.library ? kTextCannotOpenLibraryBook
                                           : kTextCannotOpenBook;
        EXPECT_EQ(boxes.value(0), QString::fromUtf8(expected));
        EXPECT_FALSE(View()->m_bDocumentOpen);
        EXPECT_TRUE(m_pDlg->isVisible());
        m_pDlg->hide();
        m_pDlg.reset();
        CViewCtrlDlg::ReleaseInstance();
        lks::platform::SetMessageBoxHandler({});
    }
}

// Esc is swallowed wherever it is aimed in the view, the note being written included: the
// editor stays open with what was typed, and the window stays.
TEST_F(ReaderWindow, EscInTheNoteEditorIsSwallowedLikeEveryEscInTheView)
{
    ASSERT_TRUE(Open(kPdfKey, 1, "별빛 물리학"));
    lks::pdf::COrvexPDFSDK* pdf = View()->PdfCtrl();
    m_pDlg->activateWindow();
    QApplication::setActiveWindow(m_pDlg.get());
    QTest::mouseClick(m_pDlg->Button(IDC_TB_NOTE), Qt::LeftButton);
    const int before = pdf->GetPage(0)->GetAnnotationCount();
    QTest::mouseClick(pdf->viewport(), Qt::LeftButton, {},
                      pdf->PdfPointToView(0, QPointF(200, 400)).toPoint());
    ASSERT_TRUE(pdf->NoteEditor());
    QTest::keyClicks(pdf->NoteEditor(), "draft");
    QTest::keyClick(pdf->NoteEditor(), Qt::Key_Escape);
    ASSERT_TRUE(pdf->NoteEditor());
    EXPECT_EQ(pdf->NoteEditor()->toPlainText(), QStringLiteral("draft"));
    EXPECT_EQ(pdf->GetPage(0)->GetAnnotationCount(), before + 1);
    EXPECT_TRUE(m_pDlg->isVisible());
    QTest::keyClick(pdf->NoteEditor(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(pdf->NoteEditor(), nullptr);
    EXPECT_EQ(pdf->GetPage(0)->GetAnnotation(before)->GetContents(), QStringLiteral("draft"));
}

TEST_F(ReaderWindow, CtrlCCopiesTheTextSelectedInThePdfBook)
{
    ASSERT_TRUE(Open(kPdfKey, 1, "별빛 물리학"));
    lks::pdf::COrvexPDFSDK* pdf = View()->PdfCtrl();
    m_pDlg->activateWindow();
    QApplication::setActiveWindow(m_pDlg.get());
    QApplication::clipboard()->setText("before");
    QTest::mouseClick(m_pDlg->Button(IDC_TB_TEXT_SELECT), Qt::LeftButton);
    const QRect page = pdf->PageRectInView(0);
    const QPoint from = page.topLeft() + QPoint(page.width() / 10, page.height() / 10);
    const QPoint to = page.center();
    QTest::mousePress(pdf->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(pdf->viewport(), to);
    QTest::mouseRelease(pdf->viewport(), Qt::LeftButton, {}, to);
    const QString selected = pdf->GetSelectedText();
    ASSERT_FALSE(selected.trimmed().isEmpty());
    pdf->setFocus();
    QTest::keyClick(pdf, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), selected);
    // Nothing selected: the clipboard keeps what it had.
    QApplication::clipboard()->setText("before");
    QTest::mouseClick(pdf->viewport(), Qt::LeftButton, {}, to);
    ASSERT_TRUE(pdf->GetSelectedText().isEmpty());
    QTest::keyClick(pdf, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
}

// The reader's skinned message box: the buttons of each box type in their places and their
// answers; Enter and Esc leave it open; a press off the buttons drags it by the mouse's way.
TEST(ReaderMsgBox, ButtonsKeysAndDragging)
{
    using lks::reader::CReaderMsgBox;
    using namespace lks::platform;
    lks::kit::SetResourceProgram(QStringLiteral("reader"));  // as the reader's windows set it
    const struct {
        unsigned type;
        std::map<int, int> shown;  // button id -> x
        int click;
        int answer;
    } cases[] = {
        {MB_OK, {{CReaderMsgBox::IDC_OK, 212}}, CReaderMsgBox::IDC_OK, IDOK},
        {MB_OKCANCEL,
         {{CReaderMsgBox::IDC_OK, 112}, {CReaderMsgBox::IDC_CANCEL, 212}},
         CReaderMsgBox::IDC_CANCEL,
         IDCANCEL},
        {MB_YESNOCANCEL,
         {{CReaderMsgBox::IDC_YES, 12},
          {CReaderMsgBox::IDC_NO, 112},
          {CReaderMsgBox::IDC_CANCEL, 212}},
         CReaderMsgBox::IDC_NO,
         IDNO},
        {MB_YESNO,
         {{CReaderMsgBox::IDC_YES, 112}, {CReaderMsgBox::IDC_NO, 212}},
         CReaderMsgBox::IDC_YES,
         IDYES},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        CReaderMsgBox::SetMsgBoxValues(c.type, QStringLiteral("tessaly PC"),
                                       QStringLiteral("삭제 하시겠습니까?"));
        CReaderMsgBox box;
        QTimer::singleShot(0, &box, [&] {
            ASSERT_TRUE(box.isVisible());
            EXPECT_EQ(box.size(), QSize(320, 160));
            for (int id : {CReaderMsgBox::IDC_OK, CReaderMsgBox::IDC_CANCEL, CReaderMsgBox::IDC_YES,
                           CReaderMsgBox::IDC_NO}) {
                const auto it = c.shown.find(id);
                EXPECT_EQ(box.Button(id)->isVisible(), it != c.shown.end()) << id;
                if (it != c.shown.end()) {
                    EXPECT_EQ(box.Button(id)->geometry(), QRect(it->second, 125, 97, 22)) << id;
                }
            }
            for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
                QTest::keyClick(&box, key);
            EXPECT_TRUE(box.isVisible());
            const QPoint before = box.pos();
            QTest::mousePress(&box, Qt::LeftButton, {}, QPoint(150, 50));
            QMouseEvent move(QEvent::MouseMove, QPointF(180, 30), box.mapToGlobal(QPointF(180, 30)),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&box, &move);
            QTest::mouseRelease(&box, Qt::LeftButton, {}, QPoint(180, 30));
            EXPECT_EQ(box.pos(), before + QPoint(30, -20));
            QTest::mouseClick(box.Button(c.click), Qt::LeftButton, {}, QPoint(40, 10));
        });
        EXPECT_EQ(box.DoModal(), c.answer);
    }
}

// Start-up makes the one skinned message box before anything draws text; it waits hidden,
// even when the program then ends at once (here: not started by the library).
TEST(ReaderMsgBox, MadeOnceAtStartUp)
{
    lks::platform::SetMessageBoxHandler(
        [](const QString&, const QString&, unsigned, QWidget*) { return lks::platform::IDOK; });
    lks::reader::CLarkspireTessalyManagerApp app;
    bool made = false;
    app.m_fnBeforeText = [&] { made = app.m_pMsgBox && app.m_pMsgBox->isHidden(); };
    EXPECT_EQ(app.Run({}), 0);
    EXPECT_TRUE(made);
    lks::platform::SetMessageBoxHandler({});
}
