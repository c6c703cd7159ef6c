// The library refresh (THREAD::OnRefreshContents and its merge on the GUI thread), the cover
// fetch in the background and the reset of the library after a sign-out.
#include <QFileInfo>
#include <QPointer>
#include <mutex>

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
#include "viewer/core/ViewerMessageBox.h"
#include "viewer/core/ViewerTexts.h"
#include "viewer/core/WorkerDialog.h"
#include "viewer/core/WorkerStop.h"
#include "viewer/windows/CoverCache.h"
#include "viewer/windows/DragDropPictureDlg.h"
#include "viewer/windows/LoginDlg.h"
#include "viewer/windows/SpinDlg.h"
#include "viewer/windows/ThumbnailView.h"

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
    WriteLog(QStringLiteral("COrvexBooksReaderDlg::OnStartRefresh"));
    if (!m_bLibraryReady)
        return false;
    // A refresh waits until no book is downloading.
    if (m_pBookActions && m_pBookActions->DownloadWorkers() > 0)
        return false;
    m_bLibraryReady = false;  // one refresh at a time, from here on
    COrvexBooksReaderApp* app = GetTheApp();
    m_nRestoreLibrary = GetCurSelLibrary();
    m_nRestoreKind = app ? app->m_nLibraryKind : 0;
    m_nRestoreRow = m_nRestoreKind == 1 ? m_nDownloadListRow : m_nShelfListRow;
    StartLeftPaneAnimation();
    lks::platform::CWorkerRegistry::Instance().Start("OnRefreshContents",
                                                     [this](const std::atomic<bool>& stop) {
                                                         CWorkerStopScope scope(stop);
                                                         THREAD::OnRefreshContents(this, stop);
                                                     });
    return true;
}

namespace THREAD {

void OnRefreshContents(COrvexBooksReaderDlg* pDlg, const std::atomic<bool>& stop)
{
    const auto log = [pDlg](const char* step) {
        pDlg->WriteLog(QStringLiteral("THREAD::OnRefreshContents::") + QString::fromUtf8(step));
    };
    // Every way out gives the refresh button, the list changes and the pager back.
    struct SReady {
        COrvexBooksReaderDlg* pDlg;
        ~SReady()
        {
            pDlg->m_bLibraryReady = true;
            GuiPost([guard = QPointer<COrvexBooksReaderDlg>(pDlg)] {
                if (!guard)
                    return;
                guard->setEnabled(true);
                guard->StopLeftPaneAnimation();
                emit guard->refreshEnded();
            });
        }
    } ready{pDlg};

    pDlg->WriteLog(QStringLiteral("THREAD::OnRefreshContents"));
    pDlg->IsUpdateSoftware(false);
    if (stop || pDlg->m_bUpdateEnding)
        return;

    if (!lks::net::CheckInternetConnection()) {
        Box(pDlg, QString::fromUtf8(kTextOffline));
        return;
    }

    bool bSignIn = pDlg->LocalInfo(QStringLiteral("memberNo")).isEmpty();
    if (!bSignIn) {
        log("단말기 인증 확인");
        const QString url = pDlg->MemberRequestUrl(QStringLiteral("PCVIEWER_0001"));
        lks::net::CHttpForm form(url);
        BindToWorker(form);
        bool bUnregistered = false;
        const bool bSent = form.Get(url) > 0;
        if (stop)
            return;
        if (!bSent || !pDlg->GetDeviceInfoParseXML(form.GetResponse(), &bUnregistered)) {
            if (bUnregistered) {
                pDlg->SetLocalInfo(QStringLiteral("memberNo"), QString());
                pDlg->SetLocalInfoXML();
                bSignIn = true;
            } else if (!QFileInfo::exists(pDlg->ContentsXmlPath())) {
                Box(pDlg, QString::fromUtf8(kTextNoCachedContents));
                bSignIn = true;
            }
        }
    }

    if (bSignIn) {
        GuiSend([] {
            if (COrvexBooksReaderApp* app = GetTheApp(); app && app->m_pSpinDlg)
                app->m_pSpinDlg->ShowSpinWindow(false);
        });
        pDlg->InitInterfaceXmlList();
        pDlg->IsUpdateSoftware(false);
        if (stop || pDlg->m_bUpdateEnding)
            return;
        const QString userBefore = pDlg->LocalInfo(QStringLiteral("userID"));
        const int result =
            ExecDialogFromWorker([pDlg]() -> QDialog* { return new CLoginDlg(pDlg); }, stop);
        if (stop)
            return;
        if (result != lks::platform::IDOK) {
            // Without a library on this PC there is nothing left to show: the program ends, as
            // at start-up. With one, the lists stay as they are.
            if (!QFileInfo::exists(pDlg->ContentsXmlPath())) {
                lks::net::CloseThenTerminateProcessByName(
                    QString::fromLatin1(lks::net::kReaderImageName));
                GuiPost([guard = QPointer<COrvexBooksReaderDlg>(pDlg)] {
                    if (guard)
                        guard->close();
                });
            }
            return;
        }
        if (!pDlg->m_bRegistered)
            return;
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

    log("RefreshMyContents");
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

    GuiSend([pDlg] { pDlg->RestartNoticeTimers(); });

    if (bChanged) {
        DownloadInfoMap info;
        ReadDownloadInfoXml(DownloadXmlPath(pDlg->m_strMyebookDir), &info);
        GuiSend([pDlg, &info] { pDlg->OnRefreshItem(info); });
    }
    // The new books' covers follow in the background; the view draws placeholders meanwhile.
    log("LoadThumbnails");
    if (!newKeys.isEmpty())
        pDlg->StartCoverFetch(newKeys);
}

}  // namespace THREAD

void COrvexBooksReaderDlg::OnRefreshItem(const DownloadInfoMap& info)
{
    WriteLog(QStringLiteral("COrvexBooksReaderDlg::OnRefreshItem"));
    COrvexBooksReaderApp* app = GetTheApp();
    if (!app)
        return;
    if (CDragDropPictureDlg* drag = CDragDropPictureDlg::Instance())
        drag->hide();
    {
        std::lock_guard<std::recursive_mutex> lock(app->m_csLibrary);
        // Removed books stay until the next sign-in.
        MergeNewBooks(app->m_mapLibrary[0], app->m_mapNewContents[0], info);
        app->m_mapNewContents.clear();
        app->m_arrRemovedContents.clear();
        if (m_pShelves)
            m_pShelves->FillLists(app->m_mapLibrary);
    }
    // The list shown when the refresh began, its search cleared, from its top.
    SelectLibraryList(m_nRestoreKind, m_nRestoreRow);
}

// ---- covers -------------------------------------------------------------------------------

bool COrvexBooksReaderDlg::LoadThumbnails()
{
    // Never on the sign-in's way: the library shows first, the covers follow.
    StartCoverFetch({});
    return true;
}

namespace {

// The cover jobs of list 0 (or of the books keys names) whose files are missing, built a
// thousand books at a time: the records are read under the library lock, the files looked at
// after it, so the window thread never waits long and no job is kept for a cover on disk.
std::vector<SCoverJob> CoverJobs(const QStringList& keys, const QString& thumbDir,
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
        chunk.push_back({key, book.ebImgUrl.trimmed(),
                         thumbDir + QLatin1Char('/') + key + QStringLiteral(".jpg")});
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
    if (!keys.isEmpty()) {
        for (qsizetype from = 0; from < keys.size() && !stop; from += kPerLock) {
            {
                std::lock_guard<std::recursive_mutex> lock(app->m_csLibrary);
                ContentMap& all = app->m_mapLibrary[0];
                for (qsizetype i = from; i < std::min(keys.size(), from + kPerLock); ++i)
                    if (auto it = all.find(keys[i]); it != all.end())
                        add(it->second);
            }
            keepMissing();
        }
        return jobs;
    }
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

void COrvexBooksReaderDlg::StartCoverFetch(const QStringList& keys)
{
    if (m_strThumbDir.isEmpty())
        return;
    ++m_nCoverRuns;
    // The jobs are made on the worker: at sign-in the library goes to the screen meanwhile.
    lks::platform::CWorkerRegistry::Instance().Start(
        "LoadThumbnails", [this, keys, dir = m_strThumbDir](const std::atomic<bool>& stop) {
            CWorkerStopScope scope(stop);
            struct SEnd {
                std::atomic<int>& n;
                ~SEnd() { --n; }
            } end{m_nCoverRuns};
            int onDisk = 0;
            const std::vector<SCoverJob> jobs = CoverJobs(keys, dir, stop, &onDisk);
            if (stop || onDisk + int(jobs.size()) == 0 || !lks::net::CheckInternetConnection())
                return;
            SCoverOutcome outcome = FetchCovers(
                jobs,
                [dir](const QString& key) {
                    const QString path = dir + QLatin1Char('/') + key + QStringLiteral(".jpg");
                    GuiPost([path] {
                        CCoverCache::Instance().Invalidate(path);
                        emit CCoverCache::Instance().coverReady(path);
                    });
                },
                &stop);
            outcome.nSkipped += onDisk;
            WriteLog(QStringLiteral("COrvexBooksReaderDlg::LoadThumbnails %1 %2 %3 %4")
                         .arg(outcome.nFetched)
                         .arg(outcome.nSkipped)
                         .arg(outcome.nFailed)
                         .arg(outcome.bServerDead ? 1 : 0));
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
    if (view) {
        view->ResetPages();
        view->DestroyTiles();
    }
    // Nothing of the account stays for the next one: books, shelves, download.xml entries and
    // options.
    if (app) {
        app->m_mapLibrary.clear();
        app->m_mapNewContents.clear();
        app->m_mapRefreshContents.clear();
        app->m_arrRemovedContents.clear();
        app->m_nLibraryKind = 0;
    }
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
    m_nDownloadListRow = -1;
    m_nShelfListRow = -1;
    m_strSelectedKey.clear();
    m_strSelectedUrl.clear();
    if (view) {
        view->m_strDownloadStamp.clear();
        view->ScrollToTop();
        view->RecalButtonPos(false);
        view->RecalScrollBars();
    }
}
