// The library manager and the reader together: a double-click on a downloaded tile starts the
// real reader for the book; closing the reader sends the close signal, and the tile's reading
// progress follows the page the reader closed at.
#include <QFileInfo>

#include "../library/LibraryProgramFixture.h"
#include "platform/WindowDirectory.h"
#include "reader/LastPage.h"
#include "viewer/core/BookActions.h"
#include "viewer/core/ViewerIds.h"
#include "viewer/windows/DragDropPictureDlg.h"
#include "viewer/windows/LayoutLeftDlg.h"
#include "viewer/windows/LayoutRightDlg.h"
#include "viewer/windows/ReportDlg.h"
#include "viewer/windows/SplashDlg.h"
#include "viewer/windows/SplitterDlg.h"
#include "viewer/windows/ThumbnailView.h"
#include "viewer/windows/TransparentBook.h"
#include "viewer/windows/TransparentStatic.h"

using namespace signintest;
using namespace lks::viewer;

namespace {

class ManagerAndReader : public LibraryProgram {
protected:
    void TearDown() override
    {
        for (const QString& t : m_arrTitles) lks::platform::PostCloseByTitle(t);
        for (const QString& t : m_arrTitles)
            WaitFor([&] { return !lks::platform::FindWindowByTitle(t); }, 10000);
        qunsetenv("LARKSPIRE_MSGBOX_LOG");
        qunsetenv("LARKSPIRE_MSGBOX_ANSWER");
        LibraryProgram::TearDown();
    }

    // The signed-in manager with its panes, as its application object starts it.
    void StartSignedIn()
    {
        LibraryProgram::StartSignedIn(QStringLiteral("0"));
        // The reader is the one this build made.
        m_pDlg->BookActions()->SetProgramDir(lkstest::BinDir());
    }

    // Downloads the book through the manager (without opening it) and gives back its tile.
    CTransparentStatic* Downloaded(const QString& key)
    {
        CThumbnailView* view = m_pDlg->ThumbnailView();
        const int pos = int(view->PageKeys().indexOf(key));
        if (pos < 0) {
            ADD_FAILURE() << "no tile for " << key.toStdString();
            return nullptr;
        }
        m_pDlg->BookActions()->SetNoOpenAfterDownload(true);
        m_pDlg->BookActions()->OnSingleOnly(key);
        // The relayout after the download may move the book: its tile is looked up by key.
        auto tileOf = [&]() -> CTransparentStatic* {
            const int i = int(view->PageKeys().indexOf(key));
            return i < 0 ? nullptr : view->Tile(i);
        };
        if (!WaitFor([&] { return tileOf() && tileOf()->Book()->m_bDownloaded; }, kWaitMs)) {
            ADD_FAILURE() << "not downloaded: " << key.toStdString() << " at " << pos << " errors "
                          << m_pDlg->BookActions()->DownloadErrors().size();
            return nullptr;
        }
        WaitFor([&] { return m_pDlg->BookActions()->RunningDownloads() == 0; }, kWaitMs);
        return tileOf();
    }

    // Another device read this book up to (fileSeq, total, readPageCnt).
    void ServerPosition(const QString& key, lks::reader::SPosition pos)
    {
        const lks::reader::SLastPageQuery q{kPuid, "100001", key.section('_', 1),
                                            key.section('_', 0, 0), "1.0"};
        QByteArray reply;
        ASSERT_EQ(lks::reader::BoundedGet(
                      lks::reader::SaveLastPageUrl(m_sim.InterfaceUrl("PCVIEWER_0036"), q, pos),
                      5000, &reply),
                  1);
    }

    void OpenCloseAndCheckProgress(const QString& key, lks::reader::SPosition other)
    {
        BoxRecorder boxes;
        StartSignedIn();
        CTransparentStatic* tile = Downloaded(key);
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->ReadingProgress(), 0);
        // Since the download, another device read further.
        ServerPosition(key, other);
        const ST_CONTENT_INFO book = m_pApp->m_mapLibrary[0][key];
        const QString title = book.ebFileName + " - LARKSPIRE";
        m_arrTitles << title;

        // The reader answers "yes" to the offer of the other device's page.
        const QString boxLog = lks::platform::SystemRoot() + "/reader-boxes.log";
        QFile::remove(boxLog);
        qputenv("LARKSPIRE_MSGBOX_LOG", boxLog.toUtf8());
        qputenv("LARKSPIRE_MSGBOX_ANSWER", "yes");
        QTest::mouseDClick(tile->Book(), Qt::LeftButton, {}, QPoint(70, 90));
        WAIT_TRUE(lks::platform::FindWindowByTitle(title));
        EXPECT_TRUE(WaitFor(
            [&] {
                return QString::fromUtf8(viewertest::ReadAll(boxLog))
                    .contains(QStringLiteral("다른 기기에서 마지막으로 읽은 페이지로"));
            },
            10000))
            << viewertest::ReadAll(boxLog).constData();

        // Closing the reader: the close signal arrives and the tile shows the progress.
        ASSERT_TRUE(lks::platform::PostCloseByTitle(title));
        WAIT_TRUE(!lks::platform::FindWindowByTitle(title));
        WAIT_TRUE(m_pDlg->ThumbnailView()->PageKeys().indexOf(key) >= 0 &&
                  m_pDlg->ThumbnailView()
                          ->Tile(int(m_pDlg->ThumbnailView()->PageKeys().indexOf(key)))
                          ->ReadingProgress() > 0);
        EXPECT_TRUE(QFileInfo::exists(IpdFilePath(m_pDlg->m_strContentsDir, key)));
        int saved = 0;
        for (const auto& r : m_sim.Requests()) saved += r.code == QLatin1String("PCVIEWER_0036");
        EXPECT_GE(saved, 2);  // ours above and the reader's at close
    }

    QStringList m_arrTitles;
};

}  // namespace

TEST_F(ManagerAndReader, EpubFromDoubleClickToCloseSignal)
{
    const QString key = QStringLiteral("10001_50001");
    OpenCloseAndCheckProgress(key, {2, 6, 4});
}

TEST_F(ManagerAndReader, PdfFromDoubleClickToCloseSignal)
{
    const QString key = QStringLiteral("10011_50031");
    OpenCloseAndCheckProgress(key, {0, 8, 6});
}
