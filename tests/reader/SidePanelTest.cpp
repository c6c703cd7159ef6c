// Reading data through the windows: notes, highlights, underlines and bookmarks of a PDF and an
// EPUB book made, listed in the side panel, jumped to, edited, deleted and found again after the
// reader is opened anew; the contents tree; the search page; go to page; the splitter; sharing.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QWheelEvent>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "ReaderTestSupport.h"
#include "common/controls/HoverButton.h"
#include "common/controls/SkinEdit.h"
#include "common/controls/ThemeButton.h"
#include "common/controls/ThemeEdit.h"
#include "common/net/URLEncode.h"
#include "common/text/Cp949.h"
#include "engines/epub/EpubCtrl.h"
#include "engines/epub/EpubSettingsDlg.h"
#include "engines/epub/harness/PoolHold.h"
#include "engines/epub/harness/TestBook.h"
#include "engines/pdf/OrvexPDFSDK.h"
#include "engines/pdf/fixtures/PdfFixtures.h"
#include "reader/GotoPageDlg.h"
#include "reader/IpdFile.h"
#include "reader/MainDlg.h"
#include "reader/ReaderIds.h"
#include "reader/Sharing.h"
#include "reader/SidePanel.h"
#include "reader/SplitterHost.h"
#include "reader/ViewCtrlDlg.h"

using namespace lks::reader;
using namespace readertest;

namespace {

const QString kPdfKey = QStringLiteral("20001_60001");
const QString kEpubKey = QStringLiteral("20002_60002");

class SidePanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(m_sim.Start({}, &error)) << error.toStdString();
        WriteAccount(&m_sim, "LKS", "demo", "100001");
        QFile::remove(SettingsPath());
        qputenv("LARKSPIRE_PROBE_URL", "http://127.0.0.1:9/");  // offline: no last-page offer
        m_strUrlLog = lks::platform::SystemRoot() + "/urls.log";
        QFile::remove(m_strUrlLog);
        qputenv("LARKSPIRE_URL_LOG", m_strUrlLog.toUtf8());
    }
    void TearDown() override
    {
        Close();
        qunsetenv("LARKSPIRE_URL_LOG");
        m_sim.Stop();
    }
    QString BookPath(const QString& key) { return ContentsDir() + "/" + key + ".lkb"; }
    QString IpdPath(const QString& key) { return ContentsDir() + "/" + key + ".ipd"; }
    void MakeBooks()
    {
        QFile::remove(BookPath(kPdfKey));
        QFile::remove(IpdPath(kPdfKey));
        ASSERT_TRUE(lks::pdf::fixtures::WriteStandardFixture(BookPath(kPdfKey)));
        QFile::remove(BookPath(kEpubKey));
        QFile::remove(IpdPath(kEpubKey));
        ASSERT_TRUE(lks::epub::testbook::MakeEpub3(BookPath(kEpubKey)));
    }
    bool Open(const QString& key, int type)
    {
        m_pDlg = std::make_unique<CLarkspireTessalyManagerDlg>();
        m_pDlg->m_nContentType = type;
        m_pDlg->m_strBookPath = BookPath(key);
        m_pDlg->m_strEbName = type ? "Fixture" : "Epub Three";
        m_pDlg->m_strStackNo = key.section('_', 1);
        m_pDlg->m_strEbFileNo = key.section('_', 0, 0);
        m_pDlg->m_strFileVer = "1.0";
        const bool ok = m_pDlg->OnInitDialog();
        if (ok) {
            m_pDlg->resize(1200, 800);
            m_pDlg->show();
            QApplication::setActiveWindow(m_pDlg.get());
        }
        return ok;
    }
    void Close()
    {
        if (m_pDlg) {
            m_pDlg->close();
            m_pDlg.reset();
        }
        CViewCtrlDlg::ReleaseInstance();
    }
    CViewCtrlDlg* View() { return CViewCtrlDlg::Instance(); }
    // Keys go where a user's go: to the focused widget of the active window. The window takes
    // the activation back from a popup (the rows' menu) through the event loop, later under
    // load: a key sent before that would be aimed at no focused widget and turn a page.
    void FocusOn(QWidget* w)
    {
        m_pDlg->activateWindow();
        LKS_WAIT_TRUE(QApplication::activeWindow() == m_pDlg.get());
        w->setFocus();
        LKS_WAIT_TRUE(QApplication::focusWidget() == w);
    }
    // The panel, built (hidden) if it was not yet, as the window's own get-or-create does.
    CTabCtrlDlg* Panel() { return m_pDlg->SidePanel(); }
    CTransparentListBox* Memos() { return Panel()->Memos()->List(); }
    CTransparentListBox* Marks() { return Panel()->Bookmarks()->List(); }
    QStringList Rows(CTransparentListBox* list)
    {
        QStringList rows;
        for (int i = 0; i < list->GetCount(); ++i)
            rows << list->GetText(i) + "|" + list->KindText(i) + "|" + list->PageText(i);
        return rows;
    }
    void ClickRow(CTransparentListBox* list, int row, Qt::MouseButton button = Qt::LeftButton)
    {
        const QPoint at = list->RowRect(row).center();
        QTest::mousePress(list, button, {}, at);
        QTest::mouseRelease(list, button, {}, at);
    }
    // Right-clicks a row and picks "삭제" from the menu that opens.
    void DeleteByMenu(CTransparentListBox* list, int row)
    {
        bool picked = false;
        QObject poll;
        lkstest::PollUntil(&poll, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return false;
            for (QAction* a : menu->actions())
                if (a->text() == QStringLiteral("삭제")) {
                    menu->setActiveAction(a);
                    picked = true;
                }
            QTest::keyClick(menu, Qt::Key_Return);
            return true;
        });
        ClickRow(list, row, Qt::RightButton);
        EXPECT_TRUE(picked);
    }
    QStringList Urls()
    {
        return QString::fromUtf8(ReadFile(m_strUrlLog)).split('\n', Qt::SkipEmptyParts);
    }
    QTreeWidgetItem* TreeItem(const QString& title)
    {
        const auto found =
            Panel()->Contents()->Tree()->findItems(title, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    void ClickTreeItem(const QString& title)
    {
        VividTree* tree = Panel()->Contents()->Tree();
        QTreeWidgetItem* item = TreeItem(title);
        ASSERT_TRUE(item) << title.toStdString();
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          tree->visualItemRect(item).center());
    }

    lks::storesim::CStoreSim m_sim;
    std::unique_ptr<CLarkspireTessalyManagerDlg> m_pDlg;
    QString m_strUrlLog;
};

}  // namespace

TEST_F(SidePanel, PanelAndPdfOutlineWaitUntilThePanelIsFirstWanted)
{
    // Neither the hidden panel nor the outline holds up the first page: the panel is built,
    // and the outline read into it, when the panel is first wanted, before or after the first
    // page is painted; a book read with the panel hidden never builds it.
    BoxRecorder boxes;
    MakeBooks();
    for (bool paint : {true, false}) {
        ASSERT_TRUE(Open(kPdfKey, 1)) << paint;
        EXPECT_EQ(CTabCtrlDlg::Instance(), nullptr) << paint;
        if (paint) {
            QWidget* page = View()->PdfCtrl()->viewport();
            page->repaint();
            QTest::qWait(50);  // what the first paint leaves for later has run
            EXPECT_EQ(CTabCtrlDlg::Instance(), nullptr);
        }
        m_pDlg->OnCommand(ID_LIST_CONTENTS);
        ASSERT_NE(CTabCtrlDlg::Instance(), nullptr) << paint;
        EXPECT_FALSE(m_pDlg->m_bSidePanelHidden);
        EXPECT_EQ(CTabCtrlDlg::Instance()->Contents()->Tree()->topLevelItemCount(), 2) << paint;
        ASSERT_TRUE(TreeItem("Part One")) << paint;
        Close();
    }
}

TEST_F(SidePanel, PdfAnnotationsAndBookmarksLiveThroughTheListsAndTheFile)
{
    BoxRecorder boxes;
    MakeBooks();
    ASSERT_TRUE(Open(kPdfKey, 1));
    CViewCtrlDlg* view = View();
    lks::pdf::COrvexPDFSDK* pdf = view->PdfCtrl();
    ASSERT_TRUE(view->m_bDocumentOpen);
    m_pDlg->OnCommand(ID_LIST_MEMO);
    EXPECT_FALSE(m_pDlg->m_bSidePanelHidden);
    EXPECT_EQ(Panel()->CurrentPage(), CTabCtrlDlg::kMemos);
    EXPECT_EQ(Memos()->GetCount(), 0);
    EXPECT_EQ(Memos()->EmptyText(), QStringLiteral("메모/하이라이트가 없습니다."));
    // The first refresh wrote the file once the page was painted: the page alone.
    LKS_WAIT_TRUE(IpdLastPage(IpdPath(kPdfKey)) == 0);
    EXPECT_FALSE(ReadFile(IpdPath(kPdfKey)).contains("annotations"));

    // A highlight made with the tool: a drag over "Beta page" on page 1.
    pdf->GoToPage(1);
    LKS_WAIT_TRUE(pdf->GetCurrentPage() == 1);
    QTest::mouseClick(m_pDlg->Button(IDC_TB_HIGHLIGHT), Qt::LeftButton);
    const QSizeF beta(420, 595);
    const QPoint from = pdf->PdfPointToView(1, QPointF(48, beta.height() - 58)).toPoint();
    const QPoint to = pdf->PdfPointToView(1, QPointF(118, beta.height() - 58)).toPoint();
    QTest::mousePress(pdf->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(pdf->viewport(), to);
    QTest::mouseRelease(pdf->viewport(), Qt::LeftButton, {}, to);
    LKS_WAIT_TRUE(Memos()->GetCount() == 1);
    EXPECT_TRUE(Memos()->GetText(0).startsWith("Beta")) << Memos()->GetText(0).toStdString();
    EXPECT_EQ(Memos()->KindText(0), QStringLiteral("하이라이트"));
    EXPECT_EQ(Memos()->PageText(0), QStringLiteral("2 페이지"));

    // A note and an underline as the tools make them, on pages 0 and 2.
    m_pDlg->OnCommand(ID_TOOL_UNDERLINE);
    EXPECT_EQ(pdf->CurrentTool(), lks::pdf::COrvexPDFSDK::Tool::Underline);
    auto under = pdf->GetPage(2)->AddAnnotation(nullptr, "Underline", 100, 500, 250, 490);
    under->SetContents("Gamma landscape");
    auto note = pdf->GetPage(0)->AddAnnotation(nullptr, "Note", 300, 700, 320, 680);
    note->SetColor(0x00FFFF);
    note->SetContents("첫 메모 ]]> 끝");
    LKS_WAIT_TRUE(Memos()->GetCount() == 3);
    EXPECT_EQ(Rows(Memos()), (QStringList{"첫 메모 ]]> 끝|메모|1 페이지",
                                          Memos()->GetText(1) + "|하이라이트|2 페이지",
                                          "Gamma landscape|밑줄|3 페이지"}));

    // Bookmarks from the tool bar on pages 2 and 0; the list shows the start of the page.
    pdf->GoToPage(2);
    LKS_WAIT_TRUE(pdf->GetCurrentPage() == 2);
    QTest::mouseClick(m_pDlg->Button(IDC_TB_BOOKMARK), Qt::LeftButton);
    pdf->GoToPage(0);
    LKS_WAIT_TRUE(pdf->GetCurrentPage() == 0);
    m_pDlg->OnCommand(ID_BOOKMARK_TOGGLE);
    ASSERT_EQ(Marks()->GetCount(), 2);
    EXPECT_TRUE(Marks()->GetText(0).startsWith("Alpha")) << Marks()->GetText(0).toStdString();
    EXPECT_EQ(Marks()->PageText(1), QStringLiteral("3 페이지"));
    EXPECT_LE(Marks()->GetText(0).size(), 50);

    // Jumps: the bookmark on page 3, then the underline.
    Panel()->OnBookmarkTab();
    ClickRow(Marks(), 1);
    LKS_WAIT_TRUE(pdf->GetCurrentPage() == 2);
    Panel()->OnMemoTab();
    ClickRow(Memos(), 1);
    LKS_WAIT_TRUE(pdf->GetCurrentPage() == 1);

    // Editing the note: a double click on its row opens the page's own note editor; the list
    // and the file follow.
    QTest::mouseDClick(Memos(), Qt::LeftButton, {}, Memos()->RowRect(0).center());
    ASSERT_TRUE(pdf->NoteEditor());
    EXPECT_EQ(pdf->NoteEditor()->toPlainText(), QStringLiteral("첫 메모 ]]> 끝"));
    // Typed as a user types: a blank in the note is a blank, not a page turn.
    const int pageBefore = pdf->GetCurrentPage();
    FocusOn(pdf->NoteEditor());
    pdf->NoteEditor()->clear();
    QTest::keyClicks(pdf->NoteEditor(), "edited ");
    // What the store's CP949 cannot carry is refused as it is typed.
    lkstest::TypeText(pdf->NoteEditor(), QStringLiteral("😀"));
    QTest::keyClicks(pdf->NoteEditor(), "note");
    EXPECT_EQ(pdf->GetCurrentPage(), pageBefore);
    QTest::keyClick(pdf->NoteEditor(), Qt::Key_Return, Qt::ControlModifier);
    LKS_WAIT_TRUE(Memos()->GetText(0) == QStringLiteral("edited note"));
    SIpdData data;
    ASSERT_EQ(LoadIpdData(IpdPath(kPdfKey), &data), IpdLoad::Loaded);
    ASSERT_EQ(data.arrAnnotations.size(), 3u);
    EXPECT_EQ(data.arrAnnotations[0].strContents, QStringLiteral("edited note"));
    EXPECT_EQ(data.arrAnnotations[2].strType, QStringLiteral("Underline"));
    EXPECT_EQ(data.arrBookmarks.size(), 2u);

    // Deleting: a right click on a row that is not selected deletes that row.
    Memos()->SetCurSel(1);
    DeleteByMenu(Memos(), 2);
    LKS_WAIT_TRUE(Memos()->GetCount() == 2);
    EXPECT_EQ(Memos()->KindText(1), QStringLiteral("하이라이트"));
    // The arrow keys move through the list (the page follows) instead of turning pages.
    FocusOn(Memos());
    Memos()->SetCurSel(0);
    QTest::keyClick(Memos(), Qt::Key_Down);
    EXPECT_EQ(Memos()->GetCurSel(), 1);
    LKS_WAIT_TRUE(pdf->GetCurrentPage() == 1);
    // The Delete key on a selected bookmark; with none selected it does nothing.
    Panel()->OnBookmarkTab();
    Marks()->SetCurSel(-1);
    FocusOn(Marks());
    QTest::keyClick(Marks(), Qt::Key_Delete);
    EXPECT_EQ(Marks()->GetCount(), 2);
    Marks()->SetCurSel(0);
    QTest::keyClick(Marks(), Qt::Key_Delete);
    LKS_WAIT_TRUE(Marks()->GetCount() == 1);
    // Toggling on a page that has one removes it.
    pdf->GoToPage(2);
    LKS_WAIT_TRUE(pdf->GetCurrentPage() == 2);
    // (the remaining bookmark is page 3's; add page 1's again through the menu for the reopen)
    pdf->GoToPage(1);
    LKS_WAIT_TRUE(pdf->GetCurrentPage() == 1);
    m_pDlg->OnCommand(ID_BOOKMARK_TOGGLE);
    LKS_WAIT_TRUE(Marks()->GetCount() == 2);
    m_pDlg->OnCommand(ID_BOOKMARK_TOGGLE);
    LKS_WAIT_TRUE(Marks()->GetCount() == 1);
    m_pDlg->OnCommand(ID_BOOKMARK_TOGGLE);
    LKS_WAIT_TRUE(Marks()->GetCount() == 2);
    const QStringList memosBefore = Rows(Memos());
    const QStringList marksBefore = Rows(Marks());

    // Closed and opened again: everything is back, read from the per-book file.
    Close();
    ASSERT_TRUE(Open(kPdfKey, 1));
    m_pDlg->OnCommand(ID_LIST_BOOKMARK);
    EXPECT_EQ(Rows(Memos()), memosBefore);
    EXPECT_EQ(Rows(Marks()), marksBefore);
    EXPECT_EQ(View()->PdfCtrl()->GetPage(0)->GetAnnotation(0)->GetAuthor(),
              QStringLiteral("Larkspire"));
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('|').toStdString();
}

// Opening a book never rewrites its per-book file; entries the book cannot show (a page past
// its end, a rectangle that is no number) are kept in a copy before the first write that would
// drop them.
TEST_F(SidePanel, OpeningKeepsThePdfFileAndAWriteThatHoldsLessKeepsACopy)
{
    BoxRecorder boxes;
    MakeBooks();
    QFile::remove(IpdPath(kPdfKey) + ".broken");
    const auto note = [](const char* type, int page, const char* l, const char* text) {
        return QStringLiteral(
                   "<annotation type=\"%1\" pageno=\"%2\" l=\"%3\" t=\"700\" "
                   "r=\"90\" b=\"680\" color=\"65535\" opacity=\"100\"><Author>"
                   "<![CDATA[Larkspire]]></Author><Subject><![CDATA[]]></Subject>"
                   "<Contents><![CDATA[%4]]></Contents></annotation>")
            .arg(QLatin1String(type))
            .arg(page)
            .arg(QLatin1String(l), QString::fromUtf8(text));
    };
    const QByteArray original = lks::text::ToCp949(
        QStringLiteral("<?xml version=\"1.0\" encoding=\"euc-kr\" ?>\n<ebookcontent>"
                       "<lastpage pageno=\"1\" pagecount=\"3\" /><annotations>") +
        note("Note", 0, "10", "남는 메모") + note("Note", 99, "10", "past the end") +
        note("Highlight", 1, "nan", "no rectangle") +
        QStringLiteral("</annotations></ebookcontent>\n"));
    ASSERT_TRUE(WriteFile(IpdPath(kPdfKey), original));

    ASSERT_TRUE(Open(kPdfKey, 1));
    EXPECT_EQ(View()->m_nIpdLastPage, 1);
    LKS_WAIT_TRUE(View()->PdfCtrl()->GetCurrentPage() == 1);
    QTest::qWait(200);  // the page event of the restored page has run
    EXPECT_EQ(ReadFile(IpdPath(kPdfKey)), original);
    EXPECT_FALSE(QFile::exists(IpdPath(kPdfKey) + ".broken"));

    // The first change writes the file from what the book shows: the copy comes first.
    m_pDlg->OnCommand(ID_LIST_MEMO);
    EXPECT_EQ(Rows(Memos()).size(), 1);
    View()->ToggleBookmark();
    LKS_WAIT_TRUE(QFile::exists(IpdPath(kPdfKey) + ".broken"));
    EXPECT_EQ(ReadFile(IpdPath(kPdfKey) + ".broken"), original);
    SIpdData data;
    ASSERT_EQ(LoadIpdData(IpdPath(kPdfKey), &data), IpdLoad::Loaded);
    ASSERT_EQ(data.arrAnnotations.size(), 1u);
    EXPECT_EQ(data.arrAnnotations[0].strContents, QStringLiteral("남는 메모"));
    EXPECT_EQ(data.arrBookmarks.size(), 1u);
    // Nothing is left to lose: the next write keeps no second copy.
    View()->ToggleBookmark();
    LKS_WAIT_TRUE(LoadIpdData(IpdPath(kPdfKey), &data) == IpdLoad::Loaded &&
                  data.arrBookmarks.empty());
    EXPECT_FALSE(QFile::exists(IpdPath(kPdfKey) + ".broken-2"));
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('|').toStdString();
}

// A damaged per-book file (for a PDF book one nested past every bound, as the store could plant
// it; for an EPUB book one cut short) is moved aside at open, the user is told where it went,
// and the book opens with a new file.
TEST_F(SidePanel, ADamagedFileIsMovedAsideAndToldWithItsPath)
{
    const QByteArray deep =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ebookcontent>"
        "<lastpage pageno=\"1\" pagecount=\"3\"/><x>" +
        QByteArray("<a>").repeated(200000) + QByteArray("</a>").repeated(200000) +
        "</x></ebookcontent>";
    const QByteArray cut =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ebookcontent>"
        "<epubmemos><memo type=\"Note\" spine=\"1\"";
    const struct {
        QString key;
        int type;
        QByteArray bytes;
    } cases[] = {{kPdfKey, 1, deep}, {kEpubKey, 0, cut}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        BoxRecorder boxes;
        MakeBooks();
        const QString aside = IpdPath(c.key) + ".broken";
        QFile::remove(aside);
        ASSERT_TRUE(WriteFile(IpdPath(c.key), c.bytes));
        ASSERT_TRUE(Open(c.key, c.type));
        EXPECT_EQ(ReadFile(aside), c.bytes);
        LKS_WAIT_TRUE(boxes.Texts().size() == 1);
        EXPECT_EQ(boxes.Texts()[0],
                  QStringLiteral("메모와 책갈피 파일을 읽을 수 없어 따로 보관했습니다.\n") +
                      QDir::toNativeSeparators(aside));
        if (c.type == 1) {
            // A new file, written once the first page is on screen.
            LKS_WAIT_TRUE(IpdLastPage(IpdPath(c.key)) == 0);
            EXPECT_LT(QFileInfo(IpdPath(c.key)).size(), 1000);
        }
        Close();
        EXPECT_EQ(ReadFile(aside), c.bytes);
        EXPECT_TRUE(ReadFile(IpdPath(c.key)).contains("<ebookcontent"));
        EXPECT_EQ(boxes.Texts().size(), 1);
    }
}

TEST_F(SidePanel, PdfContentsSearchGoToPageAndSplitter)
{
    BoxRecorder boxes;
    MakeBooks();
    // A broken per-book file is kept aside and the book still opens.
    ASSERT_TRUE(WriteFile(IpdPath(kPdfKey), "<ebookcontent><lastpage pageno="));
    QFile::remove(IpdPath(kPdfKey) + ".broken");
    ASSERT_TRUE(Open(kPdfKey, 1));
    EXPECT_EQ(ReadFile(IpdPath(kPdfKey) + ".broken"),
              QByteArray("<ebookcontent><lastpage pageno="));
    // Rewritten once the first page is on screen.
    LKS_WAIT_TRUE(IpdLastPage(IpdPath(kPdfKey)) == 0);
    lks::pdf::COrvexPDFSDK* pdf = View()->PdfCtrl();

    // Contents: the outline with its nesting, not expanded; a click shows the entry's page.
    m_pDlg->OnCommand(ID_LIST_CONTENTS);
    VividTree* tree = Panel()->Contents()->Tree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "Part One");
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(TreeItem("Section 1.2.1")->parent()->text(0), "Chapter 1.2");
    EXPECT_FALSE(tree->topLevelItem(0)->isExpanded());
    ClickTreeItem("Part Two");
    LKS_WAIT_TRUE(pdf->GetCurrentPage() == 2);
    tree->expandAll();
    ClickTreeItem("Chapter 1.2");
    LKS_WAIT_TRUE(pdf->GetCurrentPage() == 1);

    // Search from the side panel: hits with their text around, a click shows the hit.
    Panel()->OnSearchTab();
    CSearchDlg* search = Panel()->Search();
    search->Edit()->InnerEdit()->setText("  needle ");
    QTest::mouseClick(search->SearchButton(), Qt::LeftButton);
    CTransparentListBox* hits = search->List();
    LKS_WAIT_TRUE(!pdf->IsSearching() && hits->GetCount() == 3);
    // The hit comes early in the row, with a word before it and the text after it.
    EXPECT_TRUE(hits->GetText(0).startsWith("second needle")) << hits->GetText(0).toStdString();
    EXPECT_EQ(hits->PageText(2), QStringLiteral("2 페이지"));
    EXPECT_TRUE(search->ClearButton()->isVisible());
    EXPECT_FALSE(search->SearchButton()->isVisible());
    EXPECT_EQ(m_pDlg->SearchBox()->InnerEdit()->text(), "needle");
    ClickRow(hits, 2);
    LKS_WAIT_TRUE(pdf->GetCurrentPage() == 1);
    ClickRow(hits, 0);
    LKS_WAIT_TRUE(pdf->GetCurrentPage() == 0);
    QTest::mouseClick(search->ClearButton(), Qt::LeftButton);
    EXPECT_EQ(hits->GetCount(), 0);
    EXPECT_TRUE(search->SearchButton()->isVisible());
    EXPECT_FALSE(search->ClearButton()->isVisible());
    EXPECT_TRUE(m_pDlg->SearchBox()->InnerEdit()->text().isEmpty());
    // With no rows to clear, only the texts go: the buttons stay as they are.
    search->Edit()->InnerEdit()->setText("nowhere");
    QTest::mouseClick(search->SearchButton(), Qt::LeftButton);
    LKS_WAIT_TRUE(!pdf->IsSearching());
    ASSERT_EQ(hits->GetCount(), 0);
    ASSERT_TRUE(search->ClearButton()->isVisible());
    QTest::mouseClick(search->ClearButton(), Qt::LeftButton);
    EXPECT_TRUE(search->ClearButton()->isVisible());
    EXPECT_FALSE(search->SearchButton()->isVisible());
    EXPECT_TRUE(search->Edit()->InnerEdit()->text().isEmpty());
    EXPECT_TRUE(m_pDlg->SearchBox()->InnerEdit()->text().isEmpty());
    // A blank text changes nothing; the main window's box searches through the same page.
    search->Edit()->InnerEdit()->setText("   ");
    QTest::keyClick(search->Edit()->InnerEdit(), Qt::Key_Return);
    EXPECT_EQ(hits->GetCount(), 0);
    m_pDlg->SearchBox()->InnerEdit()->setText("Gamma");
    QTest::mouseClick(m_pDlg->Button(IDC_SEARCH_BUTTON), Qt::LeftButton);
    LKS_WAIT_TRUE(!pdf->IsSearching() && hits->GetCount() == 1);
    EXPECT_EQ(search->Edit()->InnerEdit()->text(), "Gamma");

    // Go to page: out of range is refused with the range message in OK and on Enter alike.
    int runs = 0;
    m_pDlg->m_fnRunGotoPage = [&](CGotoPageDlg& dlg) {
        ++runs;
        EXPECT_EQ(dlg.m_nPageCount, 3);
        EXPECT_EQ(dlg.Edit()->GetText(), "1");  // the current page + 1
        dlg.show();
        dlg.Edit()->InnerEdit()->setText("4");
        QTest::keyClick(dlg.Edit()->InnerEdit(), Qt::Key_Return);
        EXPECT_EQ(dlg.result(), 0);
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(dlg.Edit()->GetText(), "1");
        dlg.Edit()->InnerEdit()->setText("4");
        QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(dlg.Edit()->GetText(), "1");
        dlg.Edit()->InnerEdit()->setText("3");
        QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
        return dlg.result();
    };
    QTest::mouseClick(m_pDlg->Button(IDC_TB_GOTO), Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    LKS_WAIT_TRUE(pdf->GetCurrentPage() == 2);
    // The broken file was told when the book opened, then the range, twice.
    const QString range = QStringLiteral("입력범위가 올바르지 않습니다. 입력범위 : [ 1 ~ 3 ] ");
    EXPECT_EQ(
        boxes.Texts(),
        (QStringList{QStringLiteral("메모와 책갈피 파일을 읽을 수 없어 따로 보관했습니다.\n") +
                         QDir::toNativeSeparators(IpdPath(kPdfKey) + ".broken"),
                     range, range}));

    // Selected text of the PDF to the share page, with the book's number.
    pdf->GoToPage(1);
    LKS_WAIT_TRUE(pdf->GetCurrentPage() == 1);
    QTest::mouseClick(m_pDlg->Button(IDC_TB_TEXT_SELECT), Qt::LeftButton);
    const QPoint from = pdf->PdfPointToView(1, QPointF(48, 595 - 58)).toPoint();
    const QPoint to = pdf->PdfPointToView(1, QPointF(80, 595 - 58)).toPoint();
    QTest::mousePress(pdf->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(pdf->viewport(), to);
    QTest::mouseRelease(pdf->viewport(), Qt::LeftButton, {}, to);
    const QString selected = pdf->GetSelectedText();
    ASSERT_TRUE(selected.startsWith("Beta")) << selected.toStdString();
    QTest::mouseClick(m_pDlg->Button(IDC_TB_SNS), Qt::LeftButton);
    ASSERT_FALSE(Urls().isEmpty());
    EXPECT_EQ(Urls().last(),
              m_sim.InterfaceUrl("PCVIEWER_0033", "LKS") + "&ebFileNo=20001&text=" +
                  QString::fromLatin1(lks::net::CURLEncode().Encode(lks::text::ToCp949(selected))));

    // The splitter: dragged by its bar, held at its limits, kept in settings.xml.
    CSplitterHost* splitter = m_pDlg->Splitter();
    const int w = splitter->width();
    EXPECT_EQ(splitter->BarX(), CSplitterHost::kStartBar);
    EXPECT_EQ(Panel()->width(), 204);
    auto drag = [&](int x) {
        QTest::mousePress(splitter, Qt::LeftButton, {}, QPoint(splitter->BarX(), 100));
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 100), splitter->mapToGlobal(QPointF(x, 100)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(splitter, &move);
        QTest::mouseRelease(splitter, Qt::LeftButton, {}, QPoint(x, 100));
    };
    drag(320);
    EXPECT_EQ(splitter->BarX(), 320);
    EXPECT_EQ(Panel()->width(), 318);
    EXPECT_EQ(View()->width(), w - 322);
    EXPECT_EQ(GetUserSettingsXML(SettingsPath()).nPanelWidth, 320);
    drag(w - 10);
    EXPECT_EQ(splitter->BarX(), w - 590);
    drag(20);
    EXPECT_EQ(splitter->BarX(), 205);
    drag(300);
    Close();
    ASSERT_TRUE(Open(kPdfKey, 1));
    m_pDlg->OnCommand(ID_LIST_CONTENTS);
    EXPECT_EQ(m_pDlg->Splitter()->BarX(), 300);
    EXPECT_EQ(Panel()->width(), 298);
}

// A click on a row takes the book there and leaves the keyboard focus on the panel's page:
// the page keys must then turn the book's pages, while a list that has the focus keeps its own.
TEST_F(SidePanel, PageKeysTurnPagesAfterARowOfThePanelIsClicked)
{
    MakeBooks();
    ASSERT_TRUE(Open(kPdfKey, 1));
    lks::pdf::COrvexPDFSDK* pdf = View()->PdfCtrl();
    auto pageKeyTurnsThePage = [&] {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        const int page = pdf->GetCurrentPage();
        QTest::keyClick(focus, Qt::Key_Right);
        LKS_WAIT_TRUE(pdf->GetCurrentPage() == page + 1);
    };

    m_pDlg->OnCommand(ID_LIST_CONTENTS);
    ClickTreeItem("Part One");
    LKS_WAIT_TRUE(pdf->GetCurrentPage() == 0);
    {
        SCOPED_TRACE("contents");
        pageKeyTurnsThePage();
    }

    Panel()->OnSearchTab();
    CSearchDlg* search = Panel()->Search();
    search->Edit()->InnerEdit()->setText("needle");
    QTest::mouseClick(search->SearchButton(), Qt::LeftButton);
    CTransparentListBox* hits = search->List();
    LKS_WAIT_TRUE(!pdf->IsSearching() && hits->GetCount() == 3);
    ClickRow(hits, 0);
    LKS_WAIT_TRUE(pdf->GetCurrentPage() == 0);
    {
        SCOPED_TRACE("search");
        pageKeyTurnsThePage();
    }

    // Down aimed at the list itself moves its selection, which shows that row's hit (on the
    // first page, as the row above) rather than turning the book's page.
    ASSERT_EQ(pdf->GetCurrentPage(), 1);
    hits->setFocus();
    QTest::keyClick(hits, Qt::Key_Down);
    EXPECT_EQ(hits->GetCurSel(), 1);
    LKS_WAIT_TRUE(pdf->GetCurrentPage() == 0);
}

TEST_F(SidePanel, EpubContentsMemosBookmarksSearchAndSharing)
{
    BoxRecorder boxes;
    MakeBooks();
    ASSERT_TRUE(Open(kEpubKey, 0));
    CViewCtrlDlg* view = View();
    lks::epub::CEpubCtrl* epub = view->EpubCtrl();
    epub->WaitForPagination();
    LKS_WAIT_TRUE(TreeItem("The End") &&
                  TreeItem("The End")->data(0, VividTree::PageRole).toInt() > 0);
    m_pDlg->OnCommand(ID_LIST_CONTENTS);

    // Contents from the nav document: nesting kept, everything expanded.
    VividTree* tree = Panel()->Contents()->Tree();
    ASSERT_EQ(tree->topLevelItemCount(), 4);
    EXPECT_EQ(TreeItem("The End")->parent()->text(0), "Second Section");
    EXPECT_TRUE(TreeItem("Second Section")->isExpanded());
    const int endPage = TreeItem("The End")->data(0, VividTree::PageRole).toInt();
    ClickTreeItem("The End");
    LKS_WAIT_TRUE(epub->GetCurrentPage() / 2 == (endPage - 1) / 2);
    // A web entry opens in the browser and leaves the book where it is.
    const int before = epub->GetCurrentPage();
    ClickTreeItem("Author's site");
    EXPECT_EQ(Urls(), QStringList{"https://example.com/author"});
    EXPECT_EQ(epub->GetCurrentPage(), before);

    // Only web addresses leave the reader: an entry naming a local file opens nothing.
    QTreeWidgetItem local(QStringList{"local"});
    local.setData(0, VividTree::KindRole, 1);
    local.setData(0, VividTree::TargetRole, "file:///etc/passwd");
    Panel()->Contents()->OnSelChanged(&local);
    EXPECT_EQ(Urls().size(), 1);

    // A highlight and a note on chapter 2's text, a bookmark on the first page. The note is
    // typed in the control's own editor, which refuses what the store's CP949 cannot carry.
    QObject poll;
    lkstest::PollUntil(&poll, [] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        auto* edit = dlg ? dlg->findChild<QPlainTextEdit*>() : nullptr;
        if (!edit)
            return false;
        lkstest::TypeText(edit, QStringLiteral("봄😀 메모"));
        dlg->accept();
        return true;
    });
    view->GoToPage(0);
    ASSERT_TRUE(epub->SelectRange(0, 0, 12));
    ASSERT_TRUE(epub->AddMemoFromSelection(false));
    ASSERT_TRUE(epub->SelectRange(1, 0, 8));
    ASSERT_TRUE(epub->AddMemoFromSelection(true));
    LKS_WAIT_TRUE(Memos()->GetCount() == 2);
    EXPECT_EQ(Memos()->KindText(0), QStringLiteral("하이라이트"));
    EXPECT_EQ(Memos()->GetText(1), QStringLiteral("봄 메모"));
    EXPECT_EQ(Memos()->KindText(1), QStringLiteral("메모"));
    view->GoToPage(0);
    QTest::mouseClick(m_pDlg->Button(IDC_TB_BOOKMARK), Qt::LeftButton);
    LKS_WAIT_TRUE(Marks()->GetCount() == 1);
    EXPECT_EQ(Marks()->PageText(0), QStringLiteral("1 페이지"));

    // Jump to the note's page; a double click edits the note (a highlight has no text of its own).
    m_pDlg->OnCommand(ID_LIST_MEMO);
    QString shownToEditor;
    epub->SetNoteEditor([&](QWidget*, QString* text) {
        shownToEditor = *text;
        *text = QStringLiteral("고친 봄 메모");
        return true;
    });
    QTest::mouseDClick(Memos(), Qt::LeftButton, {}, Memos()->RowRect(0).center());
    EXPECT_TRUE(shownToEditor.isEmpty());
    QTest::mouseDClick(Memos(), Qt::LeftButton, {}, Memos()->RowRect(1).center());
    EXPECT_EQ(shownToEditor, QStringLiteral("봄 메모"));
    LKS_WAIT_TRUE(Memos()->GetText(1) == QStringLiteral("고친 봄 메모"));
    const int notePage = Memos()->GetMemo(1)->page;
    ClickRow(Memos(), 1);
    LKS_WAIT_TRUE(epub->GetCurrentPage() / 2 == notePage / 2);

    // Search from the main window's box: the panel turns to its search page with the hits.
    m_pDlg->SearchBox()->InnerEdit()->setText("Chapter");
    FocusOn(m_pDlg->SearchBox()->InnerEdit());
    QTest::keyClick(m_pDlg->SearchBox()->InnerEdit(), Qt::Key_Return);
    LKS_WAIT_TRUE(Panel()->Search()->List()->GetCount() > 0);
    EXPECT_EQ(Panel()->CurrentPage(), CTabCtrlDlg::kSearch);
    EXPECT_TRUE(view->m_bSearchHasResults);
    EXPECT_TRUE(Panel()->Search()->ClearButton()->isVisible());
    const int last = Panel()->Search()->List()->GetCount() - 1;
    const int hitPage = int(Panel()->Search()->List()->GetItemData(last));
    ClickRow(Panel()->Search()->List(), last);
    LKS_WAIT_TRUE(epub->GetCurrentPage() / 2 == hitPage / 2);

    // Sharing from the selection menu: the share page with the book's number, the dictionary.
    ASSERT_TRUE(epub->SelectRange(1, 0, 5));
    const QString picked = epub->SelectedText();
    for (QAction* a : epub->SelectionMenu()->actions())
        if (a->text() == QStringLiteral("공유") || a->text() == QStringLiteral("사전"))
            a->trigger();
    const QStringList urls = Urls();
    ASSERT_EQ(urls.size(), 3);
    EXPECT_EQ(urls[1],
              ShareAddress(ShareTarget::Dictionary, ShareHost(ShareTarget::Dictionary), picked));
    EXPECT_EQ(urls[2],
              m_sim.InterfaceUrl("PCVIEWER_0033", "LKS") + "&ebFileNo=20002&text=" +
                  QString::fromLatin1(lks::net::CURLEncode().Encode(lks::text::ToCp949(picked))));

    // Deleting the highlight with the menu; the rest comes back after a new start.
    DeleteByMenu(Memos(), 0);
    LKS_WAIT_TRUE(Memos()->GetCount() == 1);
    Close();
    ASSERT_TRUE(Open(kEpubKey, 0));
    View()->EpubCtrl()->WaitForPagination();
    LKS_WAIT_TRUE(Memos()->GetCount() == 1 && Marks()->GetCount() == 1);
    EXPECT_EQ(Memos()->GetText(0), QStringLiteral("고친 봄 메모"));
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('|').toStdString();
}

// A search runs while the window goes on: its rows come in batches as the engine finds them.
TEST_F(SidePanel, SearchRowsArriveInBatchesWhileTheWindowGoesOn)
{
    MakeBooks();
    // "the" about a hundred times on each of 400 pages: tens of thousands of hits.
    ASSERT_TRUE(lks::pdf::fixtures::WriteBookPdf(BookPath(kPdfKey), 400));
    ASSERT_TRUE(Open(kPdfKey, 1));
    lks::pdf::COrvexPDFSDK* pdf = View()->PdfCtrl();
    CTransparentListBox* hits = Panel()->Search()->List();
    QSignalSpy finished(pdf, &lks::pdf::COrvexPDFSDK::SearchFinished);
    const auto search = [&](const QString& text) {
        m_pDlg->SearchBox()->InnerEdit()->setText(text);
        QTest::mouseClick(m_pDlg->Button(IDC_SEARCH_BUTTON), Qt::LeftButton);
    };
    // What the list holds at each turn of the event loop while the search runs.
    std::vector<int> seen;
    QTimer turns;
    turns.setInterval(1);
    QObject::connect(&turns, &QTimer::timeout, [&] { seen.push_back(hits->GetCount()); });
    turns.start();
    search("the");
    ASSERT_TRUE(finished.wait(60000));
    turns.stop();
    const int total = finished.takeFirst().at(0).toInt();
    ASSERT_GT(total, 20000);
    LKS_WAIT_TRUE(hits->GetCount() == total);
    std::vector<int> partial;
    for (int n : seen)
        if (n > 0 && n < total && (partial.empty() || partial.back() != n))
            partial.push_back(n);
    EXPECT_GE(partial.size(), 2u) << "rows seen while the search ran";
    // The last row is drawn like any other: its text and its page.
    hits->SetCurSel(total - 1);
    EXPECT_TRUE(hits->GetText(total - 1).contains("the", Qt::CaseInsensitive));
    EXPECT_EQ(hits->PageText(total - 1), QStringLiteral("400 페이지"));
    ClickRow(hits, hits->GetCurSel());
    LKS_WAIT_TRUE(pdf->GetCurrentPage() == 399);
}

// A new search, the clear button and closing the book each end the search under way, in a PDF
// and an EPUB book alike: no batch of the earlier search reaches the list afterwards.
TEST_F(SidePanel, ANewSearchClearingAndClosingEndTheSearchUnderWay)
{
    MakeBooks();
    // Common words in long books: each search runs long enough to be ended part way.
    ASSERT_TRUE(lks::pdf::fixtures::WriteBookPdf(BookPath(kPdfKey), 400));
    ASSERT_TRUE(lks::epub::testbook::MakeLongBook(BookPath(kEpubKey), 60, 400));
    const struct {
        QString key;
        int type;
        QString rare;
    } cases[] = {{kPdfKey, 1, "grandmother"}, {kEpubKey, 0, "ribbon"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        ASSERT_TRUE(Open(c.key, c.type));
        lks::pdf::COrvexPDFSDK* pdf = View()->PdfCtrl();
        lks::epub::CEpubCtrl* epub = View()->EpubCtrl();
        if (c.type == 0)
            epub->WaitForPagination();
        int finished = 0, found = 0;
        QObject counter;
        QObject::connect(pdf, &lks::pdf::COrvexPDFSDK::SearchFinished, &counter, [&](int n) {
            ++finished;
            found = n;
        });
        QObject::connect(epub, &lks::epub::CEpubCtrl::SearchFinished, &counter, [&] {
            ++finished;
            found = epub->GetSearchResultCount();
        });
        const auto searching = [&] { return c.type ? pdf->IsSearching() : epub->IsSearching(); };
        CTransparentListBox* hits = Panel()->Search()->List();
        const auto search = [&](const QString& text) {
            m_pDlg->SearchBox()->InnerEdit()->setText(text);
            QTest::mouseClick(m_pDlg->Button(IDC_SEARCH_BUTTON), Qt::LeftButton);
        };

        // A new search while one runs lists only its own hits.
        search("the");
        LKS_WAIT_TRUE(hits->GetCount() > 0);
        ASSERT_TRUE(searching());
        finished = 0;
        search(c.rare);
        LKS_WAIT_TRUE(finished == 1);
        const int rare = found;
        ASSERT_GT(rare, 0);
        LKS_WAIT_TRUE(hits->GetCount() == rare);
        QTest::qWait(50);  // nothing of the old search still comes in
        ASSERT_EQ(hits->GetCount(), rare);
        for (int row = 0; row < rare; ++row)
            ASSERT_TRUE(hits->GetText(row).contains(c.rare, Qt::CaseInsensitive)) << row;

        // So does clearing the search page.
        search("the");
        LKS_WAIT_TRUE(hits->GetCount() > 0);
        ASSERT_TRUE(searching());
        QTest::mouseClick(Panel()->Search()->ClearButton(), Qt::LeftButton);
        EXPECT_FALSE(searching());
        QTest::qWait(50);
        EXPECT_EQ(hits->GetCount(), 0);

        // Closing the book ends the search under way and its rows go.
        finished = 0;
        search("the");
        LKS_WAIT_TRUE(hits->GetCount() > 0);
        ASSERT_TRUE(searching());
        View()->CloseDocument();
        EXPECT_FALSE(searching());
        QTest::qWait(50);
        EXPECT_EQ(hits->GetCount(), 0);
        EXPECT_EQ(finished, 0);
        Close();
    }
}

// A search asked for while the book is still being paged does not wait for it: its hits are
// listed, with their pages, once the pages are counted.
TEST_F(SidePanel, EpubSearchBeforeThePagesAreCountedListsThemOnceTheyAre)
{
    MakeBooks();
    ASSERT_TRUE(lks::epub::testbook::MakeLongBook(BookPath(kEpubKey), 60, 120));
    ASSERT_TRUE(Open(kEpubKey, 0));
    lks::epub::CEpubCtrl* epub = View()->EpubCtrl();
    QSignalSpy finished(epub, &lks::epub::CEpubCtrl::SearchFinished);
    // Every layout thread held while the paging is under way, so that it cannot end while the
    // search is asked for; a watchdog lets them go should the search wait for the paging. The
    // search also shows the hidden side panel, which keeps the page in view across the new
    // width: neither may wait.
    m_pDlg->HideSidePanel(true);
    lks::epub::testbook::CPoolHold hold(lks::epub::PaginationPool(), 10000);
    ASSERT_TRUE(hold.Held());
    ASSERT_FALSE(epub->IsPaginated());
    m_pDlg->SearchBox()->InnerEdit()->setText("river");
    QTest::mouseClick(m_pDlg->Button(IDC_SEARCH_BUTTON), Qt::LeftButton);
    hold.Done();
    EXPECT_FALSE(hold.LetGoByWatchdog()) << "the search waited for the paging";
    EXPECT_FALSE(m_pDlg->m_bSidePanelHidden);
    ASSERT_TRUE(finished.wait(60000));
    CTransparentListBox* hits = Panel()->Search()->List();
    LKS_WAIT_TRUE(hits->GetCount() == epub->GetSearchResultCount());
    ASSERT_GT(hits->GetCount(), 100);
    EXPECT_TRUE(View()->m_bSearchHasResults);
    const int last = hits->GetCount() - 1;
    EXPECT_TRUE(hits->GetText(last).contains("river", Qt::CaseInsensitive));
    const qint64 page = hits->GetItemData(last);
    ASSERT_GT(page, 0);
    EXPECT_EQ(hits->PageText(last), QStringLiteral("%1 페이지").arg(page + 1));
    hits->SetCurSel(last);
    ClickRow(hits, last);
    LKS_WAIT_TRUE(epub->GetCurrentPage() == page);
}

TEST_F(SidePanel, SearchRowsShowTheHitWithTextOnBothSides)
{
    MakeBooks();
    struct SCase {
        QString key;
        int type;
        QString needle;
    };
    for (const SCase& c :
         {SCase{kPdfKey, 1, "needle"}, SCase{kEpubKey, 0, QStringLiteral("바람")}}) {
        SCOPED_TRACE(c.needle.toStdString());
        ASSERT_TRUE(Open(c.key, c.type));
        if (c.type == 0)
            View()->EpubCtrl()->WaitForPagination();
        m_pDlg->SearchBox()->InnerEdit()->setText(c.needle);
        QTest::mouseClick(m_pDlg->Button(IDC_SEARCH_BUTTON), Qt::LeftButton);
        CTransparentListBox* hits = Panel()->Search()->List();
        LKS_WAIT_TRUE(hits->GetCount() > 0);
        // The row's text is drawn from x 5 of the list in its 15-pixel font and cut at its
        // right edge: the whole hit must lie in what is drawn.
        QFont font(QStringLiteral("맑은 고딕"));
        font.setPixelSize(15);
        const QFontMetrics fm(font);
        int withTextBefore = 0, withTextAfter = 0;
        for (int row = 0; row < hits->GetCount(); ++row) {
            const QString text = hits->GetText(row);
            const int at = int(text.indexOf(c.needle, 0, Qt::CaseInsensitive));
            ASSERT_GE(at, 0) << text.toStdString();
            EXPECT_LE(5 + fm.horizontalAdvance(text.left(at + c.needle.size())), hits->width())
                << text.toStdString();
            withTextBefore += at > 0;
            withTextAfter += text.size() > at + c.needle.size();
        }
        EXPECT_GT(withTextBefore, 0);
        EXPECT_GT(withTextAfter, 0);
        Close();
    }
}

TEST_F(SidePanel, BrowserActionsSayWhenNoBrowserShowsThePage)
{
    BoxRecorder boxes;
    MakeBooks();
    ASSERT_TRUE(Open(kEpubKey, 0));
    CViewCtrlDlg* view = View();
    const std::vector<std::function<void(const QString&)>> actions = {
        [view](const QString& t) { view->SendTextToSns(t); },
        [view](const QString& t) { view->LookUpDictionary(t); },
        [view](const QString& t) { view->WebSearch(t); },
        [view](const QString& t) { view->WebSearch2(t); },
    };
    const QString noBrowser =
        QStringLiteral("웹 브라우저를 실행할 수 없습니다.\n기본 웹 브라우저 설정을 확인해 주세요.");
    // The page opens: nothing to say.
    for (const auto& action : actions) action(QStringLiteral("봄 바람"));
    EXPECT_EQ(Urls().size(), 4);
    EXPECT_TRUE(boxes.Texts().isEmpty());
    // Nothing can show it (the address log is a folder here): each action says so.
    const QString folder = lks::platform::SystemRoot() + "/no-browser";
    QDir().mkpath(folder);
    qputenv("LARKSPIRE_URL_LOG", folder.toUtf8());
    for (const auto& action : actions) action(QStringLiteral("봄 바람"));
    EXPECT_EQ(boxes.Texts(), QStringList({noBrowser, noBrowser, noBrowser, noBrowser}));
    for (const viewertest::ShownBox& b : boxes.Boxes())
        EXPECT_EQ(b.caption, QStringLiteral("tessaly PC"));
}

TEST_F(SidePanel, WheelTurnsPagesOverBothBooksInEveryLayout)
{
    MakeBooks();
    auto wheel = [](QWidget* target, int steps) {
        const QPoint at(target->width() / 2, target->height() / 2);
        // Towards the user is a negative angle.
        QWheelEvent e(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120 * steps), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &e);
    };
    struct SCase {
        int type;
        int layoutCommand;
        int step;  // pages one wheel step moves
    };
    const SCase cases[] = {{1, ID_LAYOUT_ONE, 1},
                           {1, ID_LAYOUT_TWO, 2},
                           {1, ID_LAYOUT_FOUR, 2},
                           {0, ID_LAYOUT_ONE, 1},
                           {0, ID_LAYOUT_TWO, 2}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(
            QStringLiteral("type %1 layout %2").arg(c.type).arg(c.layoutCommand).toStdString());
        ASSERT_TRUE(Open(c.type ? kPdfKey : kEpubKey, c.type));
        CViewCtrlDlg* view = View();
        if (c.type == 0)
            view->EpubCtrl()->WaitForPagination();
        m_pDlg->OnCommand(c.layoutCommand);
        if (c.type == 0)
            view->EpubCtrl()->WaitForPagination();
        view->GoToPage(0);
        LKS_WAIT_TRUE(view->GetCurrentPage() == 0);
        QWidget* target = c.type ? view->PdfCtrl()->viewport() : view->EpubCtrl();
        QScrollBar* bar = c.type ? view->PdfCtrl()->verticalScrollBar() : nullptr;
        const int scroll = bar ? bar->value() : 0;
        wheel(target, 1);
        LKS_WAIT_TRUE(view->GetCurrentPage() == c.step);
        wheel(target, -1);
        LKS_WAIT_TRUE(view->GetCurrentPage() == 0);
        if (bar) {
            EXPECT_EQ(bar->value(), scroll);  // turned, not scrolled part way
        }
        Close();
    }
}

TEST_F(SidePanel, PressOnTheSplitterEndsTheEpubSelection)
{
    MakeBooks();
    ASSERT_TRUE(Open(kEpubKey, 0));
    lks::epub::CEpubCtrl* epub = View()->EpubCtrl();
    epub->WaitForPagination();
    m_pDlg->OnCommand(ID_LIST_CONTENTS);
    View()->GoToPage(0);
    ASSERT_TRUE(epub->SelectRange(0, 0, 12));
    ASSERT_FALSE(epub->SelectedText().isEmpty());
    CSplitterHost* splitter = m_pDlg->Splitter();
    QTest::mousePress(splitter, Qt::LeftButton, {}, QPoint(splitter->BarX(), 50));
    EXPECT_TRUE(epub->SelectedText().isEmpty());
    QTest::mouseRelease(splitter, Qt::LeftButton, {}, QPoint(splitter->BarX(), 50));
}

TEST_F(SidePanel, EpubTypefaceSizeAndColourAreKeptForTheUser)
{
    MakeBooks();
    // The install folder as the build lays it out: the book font of the EPUB view.
    const QString installed = qEnvironmentVariable("LKS_BIN_DIR") + "/fonts/LARKSPIRE_MJ43.ttf";
    ASSERT_TRUE(QFileInfo::exists(installed)) << installed.toStdString();
    QDir().mkpath(InstallDir() + "/fonts");
    QFile::remove(InstallDir() + "/fonts/LARKSPIRE_MJ43.ttf");
    ASSERT_TRUE(QFile::copy(installed, InstallDir() + "/fonts/LARKSPIRE_MJ43.ttf"));
    QFile::remove(DataRoot() + "/ebook/USER/demo/Myebook/epubview.xml");

    ASSERT_TRUE(Open(kEpubKey, 0));
    lks::epub::CEpubCtrl* epub = View()->EpubCtrl();
    const QStringList offered = epub->OfferedFamilies();
    ASSERT_GE(offered.size(), 2);
    EXPECT_EQ(epub->FontFamily(), offered[0]);  // the book font is the default
    // The dialog: another typeface, two steps larger, the second colour.
    int runs = 0;
    epub->SetSettingsRunner([&](lks::epub::CEpubSettingsDlg& dlg) {
        ++runs;
        EXPECT_EQ(dlg.FontBox()->currentText(), offered[0]);
        dlg.FontBox()->setCurrentIndex(1);
        QTest::mouseClick(dlg.LargerButton(), Qt::LeftButton);
        QTest::mouseClick(dlg.LargerButton(), Qt::LeftButton);
        QTest::mouseClick(dlg.ColourButton(1), Qt::LeftButton);
        return true;
    });
    m_pDlg->OnCommand(ID_FONT_BACKGROUND);
    ASSERT_EQ(runs, 1);
    const QColor chosen = lks::epub::CEpubSettingsDlg::Colours()[1];
    EXPECT_EQ(epub->FontFamily(), offered[1]);
    EXPECT_EQ(epub->FontScale(), 120);
    EXPECT_EQ(epub->BackgroundColour(), chosen);
    EXPECT_EQ(m_pDlg->m_crEpubBackground,
              unsigned(chosen.red() | chosen.green() << 8 | chosen.blue() << 16));

    // The next start (a new view, the host handing its defaults again) shows the same.
    Close();
    ASSERT_TRUE(Open(kEpubKey, 0));
    epub = View()->EpubCtrl();
    EXPECT_EQ(epub->FontFamily(), offered[1]);
    EXPECT_EQ(epub->FontScale(), 120);
    EXPECT_EQ(epub->BackgroundColour(), chosen);
    // Cancelled: nothing changes.
    epub->SetSettingsRunner([](lks::epub::CEpubSettingsDlg& dlg) {
        dlg.FontBox()->setCurrentIndex(0);
        return false;
    });
    m_pDlg->OnCommand(ID_FONT_BACKGROUND);
    EXPECT_EQ(epub->FontFamily(), offered[1]);
}

TEST(SidePanelControls, TreeBackgroundModesAndItemIcon)
{
    VividTree tree;
    tree.resize(200, 120);
    const QSize size(200, 120);
    // Mode 1: a horizontal gradient between the two colours.
    tree.m_nBackgroundMode = 1;
    tree.m_crGradientFrom = QColor(255, 0, 0);
    tree.m_crGradientTo = QColor(0, 0, 255);
    QImage img = tree.PaintBackground(size);
    EXPECT_GT(QColor(img.pixel(1, 60)).red(), 240);
    EXPECT_GT(QColor(img.pixel(198, 60)).blue(), 240);
    EXPECT_EQ(img.pixel(100, 5), img.pixel(100, 110));  // the same on every row
    // Mode 0: the bitmap, tiled or stretched; without one, nothing is painted.
    QImage bitmap(10, 10, QImage::Format_RGB32);
    bitmap.fill(Qt::black);
    for (int x = 0; x < 5; ++x)
        for (int y = 0; y < 10; ++y) bitmap.setPixel(x, y, qRgb(0, 255, 0));
    tree.m_nBackgroundMode = 0;
    img = tree.PaintBackground(size);
    EXPECT_EQ(qAlpha(img.pixel(100, 60)), 0);
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
    tree.SetBackgroundBitmap(bitmap);
    img = tree.PaintBackground(size);
    EXPECT_EQ(QColor(img.pixel(12, 3)), QColor(0, 255, 0));  // second tile, left half
    EXPECT_EQ(QColor(img.pixel(17, 3)), QColor(Qt::black));  // its right half
    tree.m_bStretchBitmap = true;
    img = tree.PaintBackground(size);
    EXPECT_EQ(QColor(img.pixel(40, 60)), QColor(0, 255, 0));  // one picture over the width
    EXPECT_EQ(QColor(img.pixel(160, 60)), QColor(Qt::black));
    // Mode 2: solid.
    tree.m_nBackgroundMode = 2;
    EXPECT_EQ(QColor(tree.PaintBackground(size).pixel(150, 100)), QColor(245, 245, 244));

    // The item icon is drawn 18 pixels left of the text of an item without children only.
    auto* parent = new QTreeWidgetItem(&tree, QStringList{"Part"});
    auto* leaf = new QTreeWidgetItem(parent, QStringList{"Chapter"});
    auto* top = new QTreeWidgetItem(&tree, QStringList{"Notes"});
    tree.expandAll();
    QPixmap red(16, 16);
    red.fill(QColor(220, 0, 0));
    tree.SetItemIcon(QIcon(red));
    EXPECT_FALSE(tree.GetItemIcon(leaf).isNull());
    tree.show();
    const QImage shot = tree.viewport()->grab().toImage();
    auto iconAt = [&](QTreeWidgetItem* item) {
        const QRect r = tree.visualItemRect(item);
        return QColor(shot.pixel(r.left() - 10, r.center().y())) == QColor(220, 0, 0);
    };
    EXPECT_TRUE(iconAt(leaf));
    EXPECT_TRUE(iconAt(top));
    EXPECT_FALSE(iconAt(parent));
}

// A text longer than its row, in the lists and in the contents tree alike (a PDF outline or an
// EPUB contents entry), runs on to the row's right edge and is cut there, as a clipped line is;
// it is not shortened with an ellipsis that stops short of the edge.
TEST(SidePanelControls, LongTextsAreClippedAtTheRowsEdge)
{
    const QString text(200, QLatin1Char('M'));
    struct SShot {
        QImage image;
        QRect band;  // the text line's upper half, where "M" has ink and "..." has none
        int right;   // the last column text may be drawn in
    };
    const struct {
        const char* name;
        std::function<SShot()> shoot;
    } cases[] = {
        {"list",
         [&] {
             CTransparentListBox list;
             list.resize(220, 200);
             list.m_crText = Qt::black;
             list.AddItem(text, 0);
             const QRect r = list.RowRect(0);
             return SShot{list.grab().toImage(), QRect(r.left(), r.top() + 5, r.width(), 9),
                          r.right()};
         }},
        {"tree",
         [&] {
             VividTree tree;
             tree.resize(220, 200);
             tree.m_nBackgroundMode = 2;
             auto* parent = new QTreeWidgetItem(&tree, QStringList{"Part"});
             auto* leaf = new QTreeWidgetItem(parent, QStringList{text});
             tree.expandAll();
             tree.show();
             const QRect r = tree.visualItemRect(leaf);
             return SShot{tree.viewport()->grab().toImage(),
                          QRect(r.left(), r.top(), r.width(), r.height() / 2), r.right()};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SShot shot = c.shoot();
        int rightmost = -1;
        for (int x = shot.band.left(); x <= shot.band.right(); ++x)
            for (int y = shot.band.top(); y <= shot.band.bottom(); ++y)
                if (QColor(shot.image.pixel(x, y)).lightness() < 160)
                    rightmost = std::max(rightmost, x);
        EXPECT_GT(rightmost, shot.band.left() + 20);
        // Within a letter's gap of the edge; an ellipsis would end the ink a letter earlier.
        EXPECT_GE(rightmost, shot.right - 8);
    }
}

// The row text's shadow, when the list has it on, is drawn under the text in its colour (white
// while the list is disabled), moved by its offset right and down.
TEST(SidePanelControls, RowShadowFollowsTheAppearance)
{
    const struct {
        const char* name;
        bool on;
        bool enabled;
        int offset;
        QColor expected;  // invalid: no shadow
    } cases[] = {
        {"on", true, true, 3, QColor(220, 0, 0)},
        {"another offset", true, true, 6, QColor(220, 0, 0)},
        {"off", false, true, 3, QColor()},
        {"on, disabled list", true, false, 3, QColor(Qt::white)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTransparentListBox list;
        list.resize(220, 200);
        list.SetAppearance(QStringLiteral("맑은 고딕"), Qt::black, Qt::black, c.on,
                           QColor(220, 0, 0), c.offset);
        list.AddItem(QStringLiteral("MMMM"), 0);
        list.setEnabled(c.enabled);
        const QImage shot = list.grab().toImage();
        const QRect r = list.RowRect(0);
        // The text line and the band below it that the shadow reaches, left of the page number.
        QRect text, shadow;
        for (int x = r.left(); x < r.right() - 100; ++x)
            for (int y = r.top(); y < r.top() + 23 + c.offset; ++y) {
                const QColor px(shot.pixel(x, y));
                if (px.red() < 160 && px.green() < 160 && px.blue() < 160)
                    text |= QRect(x, y, 1, 1);
                const bool isShadow = c.expected == Qt::white
                                          ? px.red() > 252 && px.green() > 252 && px.blue() > 252
                                          : px.red() > 150 && px.green() < 90 && px.blue() < 90;
                if (isShadow)
                    shadow |= QRect(x, y, 1, 1);
            }
        ASSERT_FALSE(text.isEmpty());
        if (!c.expected.isValid()) {
            EXPECT_TRUE(shadow.isEmpty());
            continue;
        }
        ASSERT_FALSE(shadow.isEmpty());
        EXPECT_NEAR(shadow.right(), text.right() + c.offset, 1);
        EXPECT_NEAR(shadow.bottom(), text.bottom() + c.offset, 1);
    }
}

// The focus alone makes no row current (the contents page would take the book to its first
// entry); a click on that first row afterwards is still a choice.
TEST(SidePanelControls, TreeTakingTheFocusChoosesNoRow)
{
    QWidget window;
    window.resize(300, 200);
    QLineEdit before(&window);
    auto* tree = new VividTree(&window);
    tree->setGeometry(0, 30, 300, 170);
    for (const char* title : {"One", "Two"}) new QTreeWidgetItem(tree, QStringList{title});
    int chosen = 0;
    QObject::connect(tree, &QTreeWidget::currentItemChanged, [&](QTreeWidgetItem* item) {
        if (item)
            ++chosen;
    });
    window.show();
    QApplication::setActiveWindow(&window);
    tree->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    ASSERT_TRUE(tree->hasFocus());
    EXPECT_EQ(chosen, 0);
    EXPECT_EQ(tree->currentItem(), nullptr);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      tree->visualItemRect(tree->topLevelItem(0)).center());
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
}
