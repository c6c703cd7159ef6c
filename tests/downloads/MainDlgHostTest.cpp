// The download code inside the program: the main window's tables and folders and the
// application's book lists, as CMainDlgLibraryHost hands them over.
#include <gtest/gtest.h>

#include <QFileInfo>

#include "DownloadTestHost.h"
#include "TestSupport.h"
#include "viewer/core/BookActions.h"
#include "viewer/core/MainDlgLibraryHost.h"
#include "viewer/core/OrvexBooksReaderApp.h"
#include "viewer/core/OrvexBooksReaderDlg.h"

using namespace lks::viewer;

// Runs a download and two deletes through CMainDlgLibraryHost over a real application and dialog.
// It checks that the book's key moves between the application's lists, and that the store's
// answers reach the user.
TEST(MainDlgHost, DownloadAndDeleteMoveTheApplicationsRecords)
{
    dltest::CStoreFixture f;
    QString error;
    ASSERT_TRUE(f.Start(dltest::DefaultBooks(), &error)) << error.toStdString();

    // The probe goes to the simulator.
    qputenv("LARKSPIRE_PROBE_URL", (f.m_sim.BaseUrl() + QStringLiteral("/")).toUtf8());
    COrvexBooksReaderApp app;
    COrvexBooksReaderDlg dlg;
    dlg.InitErrorCode();
    dlg.m_mapLocalInfo[QStringLiteral("puid")] = f.m_host.Puid();
    dlg.m_mapLocalInfo[QStringLiteral("memberNo")] = f.m_host.MemberNo();
    dlg.m_strContentsDir = f.m_host.ContentsDir();
    dlg.m_strMyebookDir = f.m_host.MyebookDir();
    // The dialog gets the fixture's interface URLs, device id and folders. Each book goes into
    // record map 0 with its key in list 2, as not downloaded.
    for (const auto& [code, url] : f.m_host.m_mapInterface) dlg.m_mapInterface[code] = url;
    for (const auto& [key, facts] : f.m_host.m_mapBooks) {
        ST_CONTENT_INFO info;
        info.ebFileNo = facts.ebFileNo;
        info.stackNo = facts.stackNo;
        info.ebFileName = facts.ebFileName;
        info.fileType = facts.fileType;
        info.fileVer = facts.fileVer;
        info.downloadUrl = facts.downloadUrl;
        info.prdNm = QStringLiteral("title ") + key;
        app.m_mapLibrary[0][key] = info;
        app.m_mapLibrary.Keys(2)->insert(key);
    }

    CMainDlgLibraryHost host(&dlg);
    // The actions take the application's download lock as well as the host.
    CBookActions actions(host, &app.m_csDownload);
    const QString key = QStringLiteral("1234_5678");
    actions.SetNoOpenAfterDownload(true);
    actions.OnSingleOnly(key);
    // The download runs on a worker, so nothing below may be checked before it ends.
    ASSERT_TRUE(dltest::WaitForWorkers());

    ASSERT_TRUE(actions.HasDownloadInfo(key));
    EXPECT_EQ(actions.DownloadInfo().at(key).completed, 1);
    {
        // The lists are read under the application's library lock.
        std::lock_guard<std::recursive_mutex> lock(app.m_csLibrary);
        ASSERT_EQ(app.m_mapLibrary.Keys(1)->count(key), 1u);
        EXPECT_EQ(app.m_mapLibrary.Keys(2)->count(key), 0u);
        const ST_CONTENT_INFO& book = app.m_mapLibrary[0][key];
        EXPECT_EQ(book.firstDate, actions.DownloadInfo().at(key).firstDate);
        EXPECT_EQ(book.lastDate, book.firstDate);
        // List 1's record must be the same object as the one in map 0, not a copy.
        EXPECT_EQ(app.m_mapLibrary.Record(1, key), &book);
    }
    EXPECT_TRUE(QFileInfo::exists(BookFilePath(dlg.m_strContentsDir, key)));
    EXPECT_TRUE(QFileInfo::exists(IpdFilePath(dlg.m_strContentsDir, key)));

    // The delete request carries the window's device id and member number; a refusal shows the
    // window's own text for the code.
    std::vector<QString> texts;
    // Every box is answered OK: first the delete's confirmation, then the error.
    lks::platform::SetMessageBoxHandler(
        [&](const QString&, const QString& text, unsigned, QWidget*) {
            texts.push_back(text);
            return int(lks::platform::IDOK);
        });
    // The first delete request gets result 570 from the simulator; the second remove below is
    // expected to go through.
    f.Fault(QStringLiteral("PCVIEWER_0024 result=570"));
    actions.OnMenuMybookRemove(key);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], QStringLiteral("삭제 하시겠습니까?"));
    EXPECT_EQ(texts[1], dlg.GetErrorText(QStringLiteral("570")));
    EXPECT_FALSE(texts[1].isEmpty());

    actions.OnMenuMybookRemove(key);
    lks::platform::SetMessageBoxHandler({});
    EXPECT_FALSE(QFileInfo::exists(BookFilePath(dlg.m_strContentsDir, key)));
    {
        std::lock_guard<std::recursive_mutex> lock(app.m_csLibrary);
        EXPECT_EQ(app.m_mapLibrary.Keys(1)->count(key), 0u);
        EXPECT_EQ(app.m_mapLibrary.Keys(2)->count(key), 1u);
    }
    int deletes = 0;
    for (const auto& r : f.Requests())
        if (r.code == QLatin1String("PCVIEWER_0024")) {
            ++deletes;
            // delData gives stackNo before ebFileNo: 5678:1234 for key 1234_5678.
            EXPECT_TRUE(r.query.contains("&puid=0011AABBCCDD&memberNo=M%2B100&delData=5678:1234"))
                << r.query.constData();
        }
    // Two delete requests are expected: the refused one and the accepted one.
    EXPECT_EQ(deletes, 2);
}
