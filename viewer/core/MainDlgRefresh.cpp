// The library refresh (THREAD::OnRefreshContents and its merge on the GUI thread), the cover
// fetch in the background and the reset of the library after a sign-out.
#include <QFileInfo>
#include <QPointer>
#include <chrono>
#include <mutex>
#include <thread>

#include "common/net/Connectivity.h"
#include "common/net/HttpForm.h"
#include "common/net/ProcessControl.h"
#include "platform/GuiBridge.h"
#include "platform/MessageBox.h"
#include "viewer/core/BookActions.h"
#include "viewer/core/Covers.h"
#include "viewer/core/OrvexBooksReaderApp.h"
#include "viewer/core/OrvexBooksReaderDlg.h"
#include "viewer/core/Refresh.h"
#include "viewer/core/Shelves.h"
#include "viewer/core/SignInThread.h"
#include "viewer/core/ViewerIds.h"
#include "viewer/core/ViewerMessageBox.h"
#include "viewer/core/ViewerTexts.h"
#include "viewer/core/WorkerDialog.h"
#include "viewer/core/WorkerStop.h"
#include "viewer/windows/CoverCache.h"
#include "viewer/windows/DragDropPictureDlg.h"
#include "viewer/windows/LayoutLeftDlg.h"
#include "viewer/windows/LoginDlg.h"
#include "viewer/windows/ReportDlg.h"
#include "viewer/windows/SpinDlg.h"
#include "viewer/windows/SplashDlg.h"
#include "viewer/windows/ThumbnailView.h"
#include "viewer/windows/TransparentBook.h"
#include "viewer/windows/TransparentStatic.h"

using namespace lks::viewer;
using lks::platform::GuiPost;
using lks::platform::GuiSend;

namespace {

const char* const kTextOffline = "인터넷 연결 오류입니다. 네트워크 연결 설정을 확인하십시오.";
const char* const kTextNoCachedContents = "구매목록 리스트를 찾지 못했습니다.";

void Box(COrvexBooksReaderDlg* pDlg, const QString& text)
{
    ViewerMessageBox(text, QString::fromUtf8(kMainTitle), lks::platform::MB_OK, pDlg);
}

}  // namespace

// ---- refresh ------------------------------------------------------------------------------

bool COrvexBooksReaderDlg::OnStartRefresh()
{
    if (!m_bLibraryReady)
        return false;
    // A refresh waits until no book is downloading.
    if (m_pBookActions && m_pBookActions->DownloadWorkers() > 0)
        return false;
    m_bLibraryReady = false;  // one refresh at a time, from here on
    m_nRestoreLibrary = GetCurSelLibrary();
    StartLeftPaneAnimation();
    WriteLog(QStringLiteral("COrvexBooksReaderDlg::AfxBeginThread OnRefreshContents"));
    lks::platform::CWorkerRegistry::Instance().Start(
        "OnRefreshContents", [this](const std::atomic<bool>& stop) {
            CWorkerStopScope scope(stop);
            THREAD::OnRefreshContents(this, stop);
        });
    return true;
}

namespace THREAD {

void OnRefreshContents(COrvexBooksReaderDlg* pDlg, const std::atomic<bool>& stop)
{
    const auto log = [pDlg](const QString& step) {
        pDlg->WriteLog(QStringLiteral("THREAD::OnRefreshContents::") + step);
    };
    // Every way out gives the refresh button, the list changes and the pager back.
    struct SReady {
        COrvexBooksReaderDlg* pDlg;
        // A refresh that ran to its end lets the animation turn a little longer, so the user
        // sees it finish; every other way out stops it at once.
        bool bFinished = false;
        ~SReady()
        {
            pDlg->m_bLibraryReady = true;
            GuiPost([guard = QPointer<COrvexBooksReaderDlg>(pDlg), finished = bFinished] {
                if (!guard)
                    return;
                guard->setEnabled(true);
                if (finished)
                    guard->StopLeftPaneAnimation(kRefreshAnimationTailMs);
                else
                    guard->StopLeftPaneAnimation();
                // The list was laid out while not ready, without its pager.
                guard->OnLibraryReady();
                emit guard->refreshEnded();
            });
        }
    } ready{pDlg};

    pDlg->WriteLog(QStringLiteral("THREAD::OnRefreshContents"));
    log(QStringLiteral("IsUpdateSoftware"));
    pDlg->IsUpdateSoftware(false);
    if (stop || pDlg->m_bUpdateEnding)
        return;

    if (!lks::net::CheckInternetConnection()) {
        Box(pDlg, QString::fromUtf8(kTextOffline));
        return;
    }

    bool bSignIn = pDlg->LocalInfo(QStringLiteral("memberNo")).isEmpty();
    if (!bSignIn) {
        log(QStringLiteral("GetDeviceInfoParseXML"));
        const QString url = pDlg->MemberRequestUrl(QStringLiteral("PCVIEWER_0001"));
        lks::net::CHttpForm form(url);
        BindToWorker(form);
        bool bUnregistered = false;
        const bool bSent = form.Get(url) > 0;
        if (stop)
            return;
        if (!bSent || !pDlg->GetDeviceInfoParseXML(form.GetResponse(), &bUnregistered)) {
            log(QStringLiteral("단말기 인증 실패"));
            // Neither the sign-in dialog nor the cached list is a refresh in progress.
            GuiSend([pDlg] { pDlg->StopLeftPaneAnimation(); });
            if (bUnregistered) {
                pDlg->SetLocalInfo(QStringLiteral("memberNo"), QString());
                log(QStringLiteral("단말기 인증 실패::SetLocalInfoXML"));
                pDlg->SetLocalInfoXML();
                log(QStringLiteral("단말기 인증 실패::ShowSplashWindow FALSE"));
                GuiSend([pDlg] {
                    if (COrvexBooksReaderApp* app = GetTheApp(); app && app->m_pSplashDlg)
                        app->m_pSplashDlg->ShowSplashWindow(false);
                    pDlg->setEnabled(true);
                });
                bSignIn = true;
            } else if (!QFileInfo::exists(pDlg->ContentsXmlPath())) {
                GuiSend([] {
                    if (COrvexBooksReaderApp* app = GetTheApp(); app && app->m_pSplashDlg)
                        app->m_pSplashDlg->ShowSplashWindow(false);
                });
                Box(pDlg, QString::fromUtf8(kTextNoCachedContents));
                bSignIn = true;
            }
        }
    }

    if (bSignIn) {
        log(QStringLiteral("ShowSpinWindow"));
        GuiSend([pDlg] { pDlg->ShowSpinWindow(pDlg, false, QString()); });
        log(QStringLiteral("InitInterfaceXmlList"));
        pDlg->InitInterfaceXmlList();
        log(QStringLiteral("IsUpdateSoftware"));
        pDlg->IsUpdateSoftware(false);
        if (stop || pDlg->m_bUpdateEnding)
            return;
        const QString userBefore = pDlg->LocalInfo(QStringLiteral("userID"));
        const int result =
            ExecDialogFromWorker([pDlg]() -> QDialog* { return new CLoginDlg(pDlg); }, stop);
        if (stop)
            return;
        if (result != lks::platform::IDOK) {
            // Nobody is signed in any more: the program ends, as a cancelled sign-in at start-up
            // does, and nothing of the account stays on screen meanwhile.
            GuiSend([pDlg] { pDlg->OnUpdateLibrary(); });
            lks::net::CloseThenTerminateProcessByName(
                QString::fromLatin1(lks::net::kReaderImageName));
            GuiPost([guard = QPointer<COrvexBooksReaderDlg>(pDlg)] {
                if (guard)
                    guard->close();
            });
            return;
        }
        if (!pDlg->m_bRegistered)
            return;
        log(QStringLiteral("SetLocalInfoXML"));
        pDlg->SetLocalInfoXML();
        if (pDlg->LocalInfo(QStringLiteral("userID")) != userBefore) {
            // Another account: its library is loaded whole, as a sign-in does.
            GuiPost([guard = QPointer<COrvexBooksReaderDlg>(pDlg)] {
                if (guard)
                    guard->OnRegister();
            });
            return;
        }
    }

    log(QStringLiteral("RefreshMyContents"));
    const QString url = pDlg->MemberRequestUrl(QStringLiteral("PCVIEWER_0004"));
    if (!pDlg->RefreshMyContents(url) || stop)
        return;  // the lists stay; RefreshMyContents said why

    COrvexBooksReaderApp* app = GetTheApp();
    QStringList newKeys;
    bool bChanged = false;
    if (app) {
        std::lock_guard<std::recursive_mutex> lock(app->m_csLibrary);
        for (const auto& [key, book] : app->m_mapNewContents[0]) newKeys << key;
        bChanged = !newKeys.isEmpty() || !app->m_arrRemovedContents.isEmpty();
    }

    // The covers follow in the background, once the new books are in list 0; the view draws
    // placeholders meanwhile. Besides the new books', a cover that could not be had before is
    // asked for again (files that exist are not fetched).
    log(QStringLiteral("DOWNLOAD THUMBNAIL JPG"));
    for (const QString& key : newKeys) log(QStringLiteral("DOWNLOAD THUMBNAIL JPG: ") + key);

    log(QStringLiteral("SetTimer NOTICE EVENT"));
    GuiSend([pDlg] { pDlg->RestartNoticeTimers(); });

    if (!bChanged || stop) {
        pDlg->StartCoverFetch();
        ready.bFinished = !stop;
        return;
    }

    DownloadInfoMap info;
    ReadDownloadInfoXml(DownloadXmlPath(pDlg->m_strMyebookDir), &info);
    GuiSend([pDlg] { pDlg->setEnabled(false); });
    log(QStringLiteral("SendMessage UM_MESSAGE_REFRESH_CONTENTS"));
    GuiSend([pDlg, &info] { pDlg->OnRefreshItem(info); });
    pDlg->StartCoverFetch();
    log(QStringLiteral("GetMyFolderXML"));
    pDlg->GetMyFolderXML();
    log(QStringLiteral("UpdateUserFolder"));
    pDlg->UpdateUserFolder();
    log(QStringLiteral("UpdateNewFolder"));
    pDlg->UpdateNewFolder();

    // The list shown when the refresh began, its search cleared, from its top.
    if (pDlg->m_nRestoreLibrary != 0) {
        using EStep = COrvexBooksReaderDlg::ERestoreStep;
        GuiSend([pDlg, &log] {
            pDlg->RestoreLibrarySelection([&log](EStep step) {
                switch (step) {
                    case EStep::Relayout:
                        log(QStringLiteral(
                            "THEAPP->m_pLayoutRightDlg->m_pThumbnailView->RecalButtonPos"));
                        break;
                    case EStep::SizeMessage:
                        log(QStringLiteral("SendMessage WM_SIZE"));
                        break;
                    case EStep::RememberList:
                        log(QStringLiteral("GetCurSelLibrary"));
                        break;
                }
            });
        });
    } else {
        log(QStringLiteral("OnLbnSelchangeListLibrary"));
        GuiSend([pDlg] { pDlg->SelectWholeLibrary(); });
    }
    ready.bFinished = true;
}

}  // namespace THREAD

void COrvexBooksReaderDlg::OnRefreshItem(const DownloadInfoMap& info)
{
    COrvexBooksReaderApp* app = GetTheApp();
    if (!app)
        return;
    if (!m_strSelectedKey.isEmpty()) {
        // A drag of the selected book ends here: its list is about to change under it.
        WriteLog(QStringLiteral("COrvexBooksReaderDlg::OnRefreshItem::ClearDlg"));
        const int tile = app->m_nSelectedTile;
        if (app->m_pTransparentStatic && tile >= 0 && tile < kTilePoolSize)
            if (CTransparentBook* book = app->m_pTransparentStatic[tile].Book())
                book->EndDrag();
        if (CDragDropPictureDlg* drag = CDragDropPictureDlg::Instance())
            drag->hide();
        if (QWidget* grabber = QWidget::mouseGrabber())
            grabber->releaseMouse();
    }
    {
        std::lock_guard<std::recursive_mutex> lock(app->m_csLibrary);
        // Removed books stay until the next sign-in.
        WriteLog(QStringLiteral("COrvexBooksReaderDlg::OnRefreshItem::REMOVED"));
        WriteLog(QStringLiteral("COrvexBooksReaderDlg::OnRefreshItem::00000000000000"));
        WriteLog(QStringLiteral("COrvexBooksReaderDlg::OnRefreshItem::UpdateDownloadedContents"));
        MergeNewBooks(app->m_mapLibrary[0], app->m_mapNewContents[0], info);
        app->m_mapNewContents.clear();
        app->m_arrRemovedContents.clear();
        if (m_pShelves)
            m_pShelves->FillLists(app->m_mapLibrary);
    }
    if (CLayoutLeftDlg* left = CLayoutLeftDlg::Instance())
        left->RepaintLists();
}

// ---- covers -------------------------------------------------------------------------------

bool COrvexBooksReaderDlg::LoadThumbnails()
{
    WriteLog(QStringLiteral("COrvexBooksReaderDlg::LoadThumbnails"));
    // Never on the sign-in's way: the library shows first, the covers follow. Looking for the
    // missing ones reads every book and its file, so it waits for the layout too.
    StartCoverFetch(true);
    return true;
}

namespace {

// The cover jobs of list 0 whose files are missing, built a thousand books at a time: the
// records are read under the library lock, the files looked at after it, so the window thread
// never waits long and no job is kept for a cover on disk.
std::vector<SCoverJob> CoverJobs(const QString& thumbDir, const QString& store,
                                 const std::atomic<bool>& stop, int* pOnDisk)
{
    std::vector<SCoverJob> jobs;
    COrvexBooksReaderApp* app = GetTheApp();
    if (!app)
        return jobs;
    std::vector<SCoverJob> chunk;
    auto add = [&](ST_CONTENT_INFO& book) {
        book.ebFileName = book.ebFileName.trimmed();
        const QString key = MakeBookKey(book.ebFileNo, book.stackNo);
        const QString url = book.ebImgUrl.trimmed();
        chunk.push_back({key, url, thumbDir + QLatin1Char('/') + key + QStringLiteral(".jpg"),
                         DefaultCoverUrl(url, store)});
    };
    auto keepMissing = [&] {
        for (SCoverJob& job : chunk) {
            if (QFileInfo::exists(job.path))
                ++*pOnDisk;
            else
                jobs.push_back(std::move(job));
        }
        chunk.clear();
    };
    constexpr int kPerLock = 1000;
    QString last;
    for (bool first = true; !stop; first = false) {
        bool atEnd = false;
        {
            std::lock_guard<std::recursive_mutex> lock(app->m_csLibrary);
            ContentMap& all = app->m_mapLibrary[0];
            auto it = first ? all.begin() : all.upper_bound(last);
            for (int n = 0; it != all.end() && n < kPerLock; ++it, ++n) {
                add(it->second);
                last = it->first;
            }
            atEnd = it == all.end();
        }
        keepMissing();
        if (atEnd)
            break;
    }
    return jobs;
}

}  // namespace

void COrvexBooksReaderDlg::StartCoverFetch(bool bAfterLibrary)
{
    if (m_strThumbDir.isEmpty())
        return;
    ++m_nCoverRuns;
    // The jobs are made on the worker: at sign-in the library goes to the screen meanwhile.
    lks::platform::CWorkerRegistry::Instance().Start(
        "LoadThumbnails",
        [this, bAfterLibrary, dir = m_strThumbDir,
         store = InterfaceAddress(QStringLiteral("PCVIEWER_0004"))](const std::atomic<bool>& stop) {
            CWorkerStopScope scope(stop);
            struct SEnd {
                std::atomic<int>& n;
                ~SEnd() { --n; }
            } end{m_nCoverRuns};
            // The sign-in that asked sets the flag right after its layout (or is stopped).
            while (bAfterLibrary && !stop && !m_bLibraryReady)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            int onDisk = 0;
            const std::vector<SCoverJob> jobs = CoverJobs(dir, store, stop, &onDisk);
            if (stop || onDisk + int(jobs.size()) == 0 || !lks::net::CheckInternetConnection())
                return;
            FetchCovers(
                jobs,
                [dir](const QString& key) {
                    const QString path = dir + QLatin1Char('/') + key + QStringLiteral(".jpg");
                    GuiPost([path] {
                        CCoverCache::Instance().Invalidate(path);
                        emit CCoverCache::Instance().coverReady(path);
                    });
                },
                &stop, kCoverFetchParallel, kMaxCoverBytes,
                [this](const QString& url) {
                    WriteLog(QStringLiteral("COrvexBooksReaderDlg::DownloadFile: ") + url);
                });
        });
}

// ---- after a sign-out ---------------------------------------------------------------------

void COrvexBooksReaderDlg::OnUpdateLibrary()
{
    WriteLog(QStringLiteral("COrvexBooksReaderDlg::OnUpdateLibrary"));
    COrvexBooksReaderApp* app = GetTheApp();
    CThumbnailView* view = ThumbnailView();
    std::unique_lock<std::recursive_mutex> lock;
    if (app)
        lock = std::unique_lock<std::recursive_mutex>(app->m_csLibrary);
    if (CDragDropPictureDlg* drag = CDragDropPictureDlg::Instance())
        drag->hide();
    WriteLog(QStringLiteral("COrvexBooksReaderDlg::OnUpdateLibrary::1111"));
    if (CReportDlg* report = CReportDlg::Instance())
        report->FillRows({});
    WriteLog(QStringLiteral("COrvexBooksReaderDlg::OnUpdateLibrary::2222"));
    if (view)
        view->ResetPages();
    // Nothing of the account stays for the next one: shelves, download.xml entries, options,
    // tiles and books.
    WriteLog(QStringLiteral("COrvexBooksReaderDlg::OnUpdateLibrary::3333"));
    if (m_pShelves) {
        m_pShelves->SetPath(QString());
        m_pShelves->Clear();
    }
    if (m_pBookActions)
        m_pBookActions->ForgetDownloadInfo();
    {
        std::lock_guard maps(m_csMaps);
        m_mapUserOption.clear();
    }
    UpdateTextLogo();
    WriteLog(QStringLiteral("COrvexBooksReaderDlg::OnUpdateLibrary::4444"));
    if (view)
        view->DestroyTiles();
    WriteLog(QStringLiteral("COrvexBooksReaderDlg::OnUpdateLibrary::5555"));
    if (app) {
        app->m_mapLibrary.clear();
        app->m_mapNewContents.clear();
        app->m_arrRemovedContents.clear();
        app->m_nLibraryKind = 0;
        app->m_nSelectedTile = -1;
    }
    m_nDownloadListRow = -1;
    m_nShelfListRow = -1;
    m_strSelectedKey.clear();
    m_strSelectedUrl.clear();
    if (view) {
        view->m_strDownloadStamp.clear();
        view->ScrollToTop();
        WriteLog(QStringLiteral(
            "COrvexBooksReaderDlg::OnUpdateLibrary::THEAPP->m_pLayoutRightDlg->m_pThumbnailView->"
            "RecalButtonPos"));
        view->RecalButtonPos(false);
        WriteLog(QStringLiteral(
            "COrvexBooksReaderDlg::OnUpdateLibrary::THEAPP->m_pLayoutRightDlg->m_pThumbnailView->"
            "RecalScrollBars"));
        view->RecalScrollBars();
    }
    update(0, 0, width(), 67);
    // The left pane's rows and marks now, not when its queued refill comes round: the program
    // may be ending.
    if (CLayoutLeftDlg* left = CLayoutLeftDlg::Instance()) {
        left->RefillShelves();
        left->SyncMarks();
        left->RepaintLists();
    }
}
