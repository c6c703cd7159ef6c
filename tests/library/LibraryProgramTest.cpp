// The program as a user meets it: a signed-in account against the store simulator, the main
// window with its frame, the library as cover tiles in the stored order, a download from the
// book menu and the reader's close signal.
#include <sys/inotify.h>
#include <unistd.h>

#include <QFileInfo>
#include <QMenu>
#include <QTimer>

#include "LibraryProgramFixture.h"
#include "common/controls/HoverButton.h"
#include "common/controls/SkinEdit.h"
#include "common/text/Cp949.h"
#include "viewer/core/BookActions.h"
#include "viewer/core/ViewerIds.h"
#include "viewer/windows/DragDropPictureDlg.h"
#include "viewer/windows/LayoutLeftDlg.h"
#include "viewer/windows/LayoutRightDlg.h"
#include "viewer/windows/LibraryLayout.h"
#include "viewer/windows/RefreshDlg.h"
#include "viewer/windows/ReportDlg.h"
#include "viewer/windows/SplashDlg.h"
#include "viewer/windows/SplitterDlg.h"
#include "viewer/windows/ThumbnailView.h"
#include "viewer/windows/TransparentBook.h"
#include "viewer/windows/TransparentStatic.h"

using namespace signintest;
using namespace lks::viewer;


TEST_F(LibraryProgram, SignedInLibraryShowsCoversInTheStoredOrder)
{
    BoxRecorder boxes;
    StartSignedIn(QStringLiteral("2"));
    CThumbnailView* view = View();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->SortMode(), SORT_TITLE);
    EXPECT_EQ(m_pDlg->FrameButton(1030)->m_strCaption, QStringLiteral("제목"));

    // Every book of the store, in title order by the code page's bytes.
    const auto& books = m_sim.Catalogue().books;
    ASSERT_EQ(view->ListCount(), int(books.size()));
    std::vector<std::pair<QByteArray, QString>> expected;
    for (const auto& b : books)
        expected.emplace_back(lks::text::ToCp949(b.ebFileName.trimmed()), b.Key());
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    ASSERT_EQ(view->PageKeys().size(), int(expected.size()));
    EXPECT_EQ(view->PageKeys().front(), expected.front().second);
    EXPECT_EQ(view->PageKeys().back(), expected.back().second);
    EXPECT_FALSE(view->Pager()->isVisible());  // 33 books: one page

    // The covers were fetched at sign-in and drawn on the tiles.
    CTransparentStatic* first = view->Tile(0);
    ASSERT_TRUE(first && first->isVisible());
    EXPECT_TRUE(QFileInfo::exists(m_pDlg->m_strThumbDir + QLatin1Char('/') + view->PageKeys()[0] +
                                  QStringLiteral(".jpg")));
    WAIT_TRUE((first->Book()->repaint(),
               first->Book()->m_rcDrawn.Width() > 0 &&
                   first->Book()->m_rcDrawn != lks::kit::WinRect{18, 10, 128, 183}));
}

TEST_F(LibraryProgram, BookMenuDownloadShowsTheStripThenTheDownloadedCover)
{
    BoxRecorder boxes;
    lks::storesim::SFault slow;
    slow.match = QStringLiteral("/ebook/download.do");
    slow.delayMs = 1500;
    m_sim.AddFaults({slow});
    StartSignedIn(QStringLiteral("2"));
    CThumbnailView* view = View();
    // The first EPUB of the page: the reader is not asked to open it (book-menu download).
    int pos = -1;
    for (int i = 0; i < view->PageKeys().size() && pos < 0; ++i) {
        const ST_CONTENT_INFO& b = m_pApp->m_mapLibrary[0][view->PageKeys()[i]];
        if (b.fileType.compare(QStringLiteral("epub"), Qt::CaseInsensitive) == 0 &&
            b.downCntPolicy == 0)
            pos = i;
    }
    ASSERT_GE(pos, 0);
    CTransparentStatic* tile = view->Tile(pos);
    const QString key = view->PageKeys()[pos];
    ASSERT_TRUE(tile->Book()->m_bShowArrow);

    QObject::connect(view, &CThumbnailView::menuShown, view, [](QMenu* menu) {
        QTimer::singleShot(0, menu, [menu] {
            menu->setActiveAction(menu->actions().value(0));  // "다운로드"
            QTest::keyClick(menu, Qt::Key_Return);
        });
    });
    QTest::mouseClick(tile->Book(), Qt::RightButton, {}, QPoint(70, 90));
    EXPECT_EQ(m_pDlg->m_strSelectedKey, key);
    WAIT_TRUE(tile->Book()->m_downloadBar.isVisible());
    EXPECT_FALSE(tile->Book()->m_bShowArrow);
    WAIT_TRUE(tile->Book()->m_bDownloaded && !tile->Book()->m_downloadBar.isVisible());
    EXPECT_FALSE(tile->Book()->m_bShowArrow);
    EXPECT_TRUE(QFileInfo::exists(BookFilePath(m_pDlg->m_strContentsDir, key)));
    EXPECT_TRUE(m_pApp->m_mapLibrary.Keys(1)->count(key));
    EXPECT_TRUE(boxes.Texts().filter(QStringLiteral("다운로드")).isEmpty())
        << boxes.Texts().join('|').toStdString();

    // The reader closed the book at page 5 of 10: the tile shows 7 tenths, and the book's
    // per-book file is read once for it.
    QFile ipd(IpdFilePath(m_pDlg->m_strContentsDir, key));
    ASSERT_TRUE(ipd.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ipd.write("<ebookcontent><lastpage pageno=\"5\" pagecount=\"10\"/></ebookcontent>");
    ipd.close();
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(m_pDlg->m_strContentsDir).constData(),
                                IN_OPEN | IN_CLOSE_NOWRITE),
              0);
    m_pDlg->OnCopyDataSignal();
    WAIT_TRUE(tile->ReadingProgress() == 7);
    QTest::qWait(50);
    int opens = 0;
    alignas(inotify_event) char buf[8192];
    for (ssize_t n; (n = ::read(watch, buf, sizeof buf)) > 0;) {
        for (char* p = buf; p < buf + n;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(p);
            // Each open is followed by its close, so two opens are never merged into one event.
            if ((ev->mask & IN_OPEN) && ev->len &&
                QFileInfo(ipd).fileName() == QString::fromLocal8Bit(ev->name))
                ++opens;
            p += sizeof(inotify_event) + ev->len;
        }
    }
    ::close(watch);
    EXPECT_EQ(opens, 1);
}

TEST_F(LibraryProgram, SearchBoxFiltersAndClearingRestores)
{
    StartSignedIn(QStringLiteral("0"));
    CThumbnailView* view = View();
    EXPECT_EQ(view->SortMode(), SORT_RECENT_READ);
    const int all = view->ListCount();
    const QString title = m_sim.Catalogue().books.front().ebFileName.trimmed();
    m_pDlg->SearchBox()->SetText(title);
    EXPECT_GE(view->ListCount(), 1);
    EXPECT_LT(view->ListCount(), all);
    EXPECT_TRUE(m_pDlg->FrameButton(1032)->isVisible());
    m_pDlg->OnBnClickedButtonSearchClear();
    EXPECT_EQ(view->ListCount(), all);
    EXPECT_FALSE(m_pDlg->FrameButton(1032)->isVisible());
}

TEST_F(LibraryProgram, FrameAndSplitterFollowTheWindowSize)
{
    BoxRecorder boxes;
    StartSignedIn(QStringLiteral("2"));
    m_pDlg->showNormal();
    m_pDlg->resize(1200, 800);
    QApplication::processEvents();
    if (m_pDlg->size() != QSize(1200, 800))
        GTEST_SKIP() << "the platform did not resize the window";
    EXPECT_EQ(m_pDlg->FrameButton(1020)->pos(), QPoint(1180, 6));
    EXPECT_EQ(m_pDlg->FrameButton(1027)->pos(), QPoint(954, 31));
    EXPECT_EQ(m_pDlg->SearchBox()->geometry(), QRect(1061, 34, 103, 18));
    EXPECT_EQ(m_pDlg->minimumSize(), QSize(860, 685));

    CSplitterDlg* splitter = m_pApp->m_pSplitterDlg;
    EXPECT_EQ(splitter->parentWidget()->geometry(), QRect(1, 67, 1198, 709));
    auto check = [&] {
        const int w = splitter->width();
        EXPECT_EQ(m_pApp->m_pLayoutLeftDlg->geometry(), QRect(-1, 0, 210, splitter->height()));
        EXPECT_EQ(splitter->GetRightFrame()->geometry(),
                  QRect(212, 0, w - 212, splitter->height()));
        EXPECT_EQ(m_pApp->m_pLayoutRightDlg->size(), splitter->GetRightFrame()->size());
        EXPECT_EQ(View()->geometry().x(), 22);
    };
    check();
    m_pDlg->resize(1000, 700);
    QApplication::processEvents();
    check();
    // Nine columns no longer fit: the tiles flow into the narrower view.
    EXPECT_EQ(View()->TilesPerRow(), (View()->viewport()->width() - 197) / 201 + 1);

    // Collapsing the left pane gives the right pane the whole frame, and back.
    m_pApp->m_pLayoutRightDlg->OnHideLeft();
    QApplication::processEvents();
    EXPECT_TRUE(m_pDlg->m_bPaneHidden);
    EXPECT_FALSE(splitter->isVisible());
    EXPECT_EQ(m_pApp->m_pLayoutRightDlg->width(), splitter->parentWidget()->width());
    m_pApp->m_pLayoutRightDlg->OnShowLeft();
    QApplication::processEvents();
    EXPECT_TRUE(splitter->isVisible());
    check();

    // Esc and Enter pressed in the panes close nothing.
    QTest::keyClick(m_pApp->m_pLayoutLeftDlg, Qt::Key_Escape);
    QTest::keyClick(splitter, Qt::Key_Return);
    QTest::keyClick(View(), Qt::Key_Escape);
    QTest::keyClick(m_pApp->m_pLayoutRightDlg, Qt::Key_Escape);
    EXPECT_FALSE(m_pDlg->IsEnded());
    EXPECT_TRUE(m_pApp->m_pLayoutLeftDlg->isVisible());
    EXPECT_TRUE(m_pApp->m_pLayoutRightDlg->isVisible());
}
