// THREAD::OnLogIn: from a started program to a library on screen, and the refresh message it
// sends to the GUI thread.
#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <mutex>

#include "common/net/Connectivity.h"
#include "common/net/CurlLoader.h"
#include "common/net/HttpForm.h"
#include "common/net/ProcessControl.h"
#include "common/net/URLEncode.h"
#include "common/text/Cp949.h"
#include "platform/GuiBridge.h"
#include "platform/MessageBox.h"
#include "platform/Processes.h"
#include "viewer/core/BookActions.h"
#include "viewer/core/OrvexBooksReaderApp.h"
#include "viewer/core/OrvexBooksReaderDlg.h"
#include "viewer/core/SignInThread.h"
#include "viewer/core/ViewerIds.h"
#include "viewer/core/ViewerMessageBox.h"
#include "viewer/core/ViewerTexts.h"
#include "viewer/core/WorkerDialog.h"
#include "viewer/windows/LayoutRightDlg.h"
#include "viewer/windows/LibraryLayout.h"
#include "viewer/windows/LoginDlg.h"
#include "viewer/windows/SpinDlg.h"
#include "viewer/windows/SplashDlg.h"
#include "viewer/windows/ThumbnailView.h"

using namespace lks::viewer;
using lks::platform::GuiPost;
using lks::platform::GuiSend;

namespace {

const char* const kTextNoCachedContents = "구매목록 리스트를 찾지 못했습니다.";
// A download.xml that could not be read, with where it was kept after the line break.
const char* const kTextDownloadListKept = "다운로드 목록을 읽을 수 없어 따로 보관했습니다.\n%1";

void ShowSplash(bool bShow)
{
    GuiSend([bShow] {
        if (COrvexBooksReaderApp* app = GetTheApp())
            if (app->m_pSplashDlg)
                app->m_pSplashDlg->ShowSplashWindow(bShow);
    });
}

void HideSpin()
{
    GuiSend([] {
        if (COrvexBooksReaderApp* app = GetTheApp())
            if (app->m_pSpinDlg)
                app->m_pSpinDlg->ShowSpinWindow(false);
    });
}

// The window has ended its run (closed meanwhile): the thread has nothing left to show.
bool Ended(COrvexBooksReaderDlg* pDlg, const std::atomic<bool>& stop)
{
    bool ended = false;
    GuiSend([pDlg, &ended] { ended = pDlg->IsEnded(); });
    return stop || ended;
}

void EnableMainWindow(COrvexBooksReaderDlg* pDlg, bool bEnable)
{
    GuiSend([pDlg, bEnable] { pDlg->setEnabled(bEnable); });
}

}  // namespace

QString COrvexBooksReaderDlg::LocalInfo(const QString& strKey) const
{
    std::lock_guard lock(m_csMaps);
    const auto it = m_mapLocalInfo.find(strKey);
    return it == m_mapLocalInfo.end() ? QString() : it->second;
}

void COrvexBooksReaderDlg::SetLocalInfo(const QString& strKey, const QString& strValue)
{
    std::lock_guard lock(m_csMaps);
    m_mapLocalInfo[strKey] = strValue;
}

QString COrvexBooksReaderDlg::InterfaceAddress(const QString& strCode) const
{
    std::lock_guard lock(m_csMaps);
    const auto it = m_mapInterface.find(strCode);
    return it == m_mapInterface.end() ? QString() : it->second;
}

QString COrvexBooksReaderDlg::UserOption(const QString& strKey) const
{
    std::lock_guard lock(m_csMaps);
    const auto it = m_mapUserOption.find(strKey);
    return it == m_mapUserOption.end() ? QString() : it->second;
}

void COrvexBooksReaderDlg::SetUserOption(const QString& strKey, const QString& strValue)
{
    std::lock_guard lock(m_csMaps);
    m_mapUserOption[strKey] = strValue;
}

QString COrvexBooksReaderDlg::MemberRequestUrl(const QString& strCode) const
{
    // Every value goes through the encoder, the device id too.
    const lks::net::CURLEncode enc;
    return QStringLiteral("%1&puid=%2&memberNo=%3")
        .arg(InterfaceAddress(strCode), enc.Encode(LocalInfo(QStringLiteral("puid"))),
             enc.Encode(LocalInfo(QStringLiteral("memberNo"))));
}

namespace THREAD {

void OnLogIn(COrvexBooksReaderDlg* pDlg, const std::atomic<bool>& stop)
{
    const auto log = [pDlg](const char* step) {
        pDlg->WriteLog(QStringLiteral("THREAD::OnLogIn::") + QString::fromUtf8(step));
    };
    COrvexBooksReaderApp* app = GetTheApp();

    pDlg->WriteLog(QStringLiteral("THREAD::OnLogIn"));
    // The purchase list fetched below replaces contents.xml when the thread ends, whichever
    // way: after the library is on screen.
    struct SSaveContentsAtEnd {
        COrvexBooksReaderDlg* pDlg;
        ~SSaveContentsAtEnd() { pDlg->SavePendingContents(); }
    } saveContents{pDlg};
    // The program's first sign-in counts its 300 ms from the process start, so the windows are
    // built meanwhile; libcurl and this thread's CP949 converters (the replies are euc-kr) are
    // made ready while it waits, not on the way to the first reply.
    static std::atomic<bool> s_bFirstSignIn{true};
    int waitMs = 300;
    if (s_bFirstSignIn.exchange(false)) {
        lks::net::LoadCurl();
        lks::text::FromCp949(QByteArrayLiteral("\xB0\xA1"));
        waitMs = int(std::clamp<qint64>(300 - lks::platform::MsSinceProcessStart(), 0, 300));
    }
    if (SleepUnlessStopped(waitMs, stop) || Ended(pDlg, stop))
        return;

    GuiSend([pDlg] {
        pDlg->setEnabled(false);
        pDlg->m_bReportFilled = false;
        pDlg->m_bLibraryReady = false;
        pDlg->ResetEventBanner();
        pDlg->m_nNoticeIndex = 0;
        pDlg->StopNoticeTicker();
        pDlg->SetViewReady(false);
    });

    log("InitLocalXmlList");
    pDlg->InitLocalXmlList();

    const bool bNoMember = pDlg->LocalInfo(QStringLiteral("memberNo")).isEmpty();
    if (bNoMember) {
        if (SleepUnlessStopped(1500, stop) || Ended(pDlg, stop))
            return;
        if (pDlg->m_bFirstShow) {
            GuiSend([pDlg] {
                pDlg->StopLeftPaneAnimation();
                pDlg->ShowMainWindowFirstTime();
            });
        }
    }

    pDlg->m_bRegistered = false;
    pDlg->m_bOffline = false;

    bool bSignIn = bNoMember;
    if (!bNoMember) {
        if (pDlg->m_bFirstShow)
            ShowSplash(true);
        else
            GuiSend([pDlg] { pDlg->StartLeftPaneAnimation(); });

        const QString country = pDlg->LocalInfo(QStringLiteral("country"));
        if (app)
            app->m_bGlobalUser = country != QLatin1String("LKS");

        log("InitInterfaceXmlList");
        pDlg->InitInterfaceXmlList();
        log("IsUpdateSoftware");
        pDlg->IsUpdateSoftware(false);
        if (stop || pDlg->m_bUpdateEnding)
            return;

        if (!lks::net::CheckInternetConnection()) {
            pDlg->m_bOffline = true;
            pDlg->m_bRegistered = true;
        } else {
            log("단말기 인증 확인");
            const QString url = pDlg->MemberRequestUrl(QStringLiteral("PCVIEWER_0001"));
            lks::net::CHttpForm form(url);
            form.SetStopFlag(&stop);
            bool bUnregistered = false;
            // Judged on this request's own reply only: a failed call has none.
            const bool bSent = form.Get(url) > 0;
            if (stop)
                return;
            const bool bConfirmed =
                bSent && pDlg->GetDeviceInfoParseXML(form.GetResponse(), &bUnregistered);
            if (!bConfirmed) {
                log("단말기 인증 실패");
                if (bUnregistered) {
                    pDlg->SetLocalInfo(QStringLiteral("memberNo"), QString());
                    pDlg->SetLocalInfoXML();
                    ShowSplash(false);
                    EnableMainWindow(pDlg, true);
                    GuiSend([pDlg] { pDlg->StopLeftPaneAnimation(); });
                    log("단말기 인증 실패 goto loginpos");
                    bSignIn = true;
                } else {
                    UserPaths paths;
                    const bool bCached =
                        BuildUserPaths(pDlg->m_strEbookDir, app && app->m_bGlobalUser,
                                       pDlg->LocalInfo(QStringLiteral("userID")), &paths) &&
                        QFileInfo::exists(paths.myebook + QStringLiteral("/contents.xml"));
                    if (bCached) {
                        pDlg->m_bOffline = true;
                        pDlg->m_bRegistered = true;
                    } else {
                        GuiSend([pDlg] { pDlg->StopLeftPaneAnimation(); });
                        ShowSplash(false);
                        ViewerMessageBox(QString::fromUtf8(kTextNoCachedContents),
                                         QString::fromUtf8(kMainTitle), lks::platform::MB_OK, pDlg);
                        EnableMainWindow(pDlg, true);
                        log("단말기 인증 실패 goto loginpos");
                        bSignIn = true;
                    }
                }
            }
        }
    }
    if (Ended(pDlg, stop))
        return;

    if (bSignIn) {
        HideSpin();
        log("InitInterfaceXmlList");
        pDlg->InitInterfaceXmlList();
        log("IsUpdateSoftware");
        pDlg->IsUpdateSoftware(false);
        if (stop || pDlg->m_bUpdateEnding)
            return;

        const int result =
            ExecDialogFromWorker([pDlg]() -> QDialog* { return new CLoginDlg(pDlg); }, stop);
        if (stop)
            return;
        if (result != lks::platform::IDOK) {
            // Cancelled: the readers go, then the program.
            lks::net::CloseThenTerminateProcessByName(
                QString::fromLatin1(lks::net::kReaderImageName));
            GuiPost([guard = QPointer<COrvexBooksReaderDlg>(pDlg)] {
                if (guard)
                    guard->close();
            });
            return;
        }
        if (pDlg->m_bFirstShow) {
            ShowSplash(true);
        } else {
            log("THEAPP->m_pLayoutLeftDlg->Start()");
            GuiSend([pDlg] { pDlg->StartLeftPaneAnimation(); });
        }
        if (!pDlg->m_bRegistered)
            return;
    }

    // Library.
    if (pDlg->m_bRegistered) {
        if (lks::net::CheckInternetConnection())
            pDlg->SetLocalInfo(QStringLiteral("puid"), pDlg->m_strPuid);
        pDlg->SetLocalInfoXML();
    }

    bool bLoaded = false;
    QString unusable;
    if (!pDlg->CreateUserFolder(&unusable)) {
        // A user id that cannot name a folder, or a folder that cannot be written, has no
        // library on this PC.
        ShowSplash(false);
        ViewerMessageBox(unusable.isEmpty()
                             ? QStringLiteral("구매목록 리스트를 가져오지 못했습니다.")
                             : QString::fromUtf8(kTextDataFolderUnusable).arg(unusable),
                         QString::fromUtf8(kMainTitle), lks::platform::MB_OK, pDlg);
        GuiPost([guard = QPointer<COrvexBooksReaderDlg>(pDlg)] {
            if (guard)
                guard->close();
        });
    } else {
        log("GetUserOptionParseXML");
        pDlg->GetUserOptionParseXML(pDlg->m_strOptionPath);
        GuiPost([guard = QPointer<COrvexBooksReaderDlg>(pDlg)] {
            if (guard)
                guard->update(0, 0, guard->width(), 67);
        });

        const QString url = pDlg->MemberRequestUrl(QStringLiteral("PCVIEWER_0004"));
        log("LoadMyContents");
        bLoaded = pDlg->LoadMyContents(url);
    }

    QString listKept;  // a damaged download.xml set aside, said once the library shows
    if (!bLoaded) {
        EnableMainWindow(pDlg, true);
        ShowSplash(false);
    } else if (!stop) {
        log("LoadThumbnails");
        if (!pDlg->LoadThumbnails())
            log("LoadThumbnails ERROR");

        GuiSend([pDlg] { pDlg->RestartNoticeTimers(); });

        if (const QString value = pDlg->UserOption(QStringLiteral("sort")); !value.isEmpty()) {
            GuiSend([pDlg, value] { pDlg->ApplySortOption(value); });
        }

        // Books whole on disk that download.xml does not name are recorded before the first
        // relayout, so that none is downloaded again.
        if (CBookActions* actions = pDlg->BookActions())
            listKept = actions->RecordBooksOnDisk();

        log("SendMessage UM_MESSAGE_REFRESH");
        GuiSend([pDlg] { pDlg->OnRefresh(); });
        GuiSend([pDlg] { pDlg->SetViewReady(true); });

        log("GetMyFolderXML");
        pDlg->GetMyFolderXML();
        log("UpdateUserFolder");
        pDlg->UpdateUserFolder();
        log("UpdateNewFolder");
        pDlg->UpdateNewFolder();

        if (pDlg->m_nRestoreLibrary != 0) {
            using EStep = COrvexBooksReaderDlg::ERestoreStep;
            GuiSend([pDlg, &log] {
                pDlg->RestoreLibrarySelection([&log](EStep step) {
                    if (step == EStep::Relayout)
                        log("THEAPP->m_pLayoutRightDlg->m_pThumbnailView->RecalButtonPos(FALSE)");
                });
            });
        } else {
            log("OnLbnSelchangeListLibrary");
            GuiSend([pDlg] { pDlg->SelectWholeLibrary(); });
        }

        pDlg->m_bLibraryReady = true;
        GuiSend([pDlg] { pDlg->OnLibraryReady(); });
        EnableMainWindow(pDlg, true);
        ShowSplash(false);
    }

    HideSpin();
    GuiSend([pDlg] { pDlg->StopLeftPaneAnimation(); });
    if (!listKept.isEmpty())
        ViewerMessageBox(QString::fromUtf8(kTextDownloadListKept).arg(listKept),
                         QString::fromUtf8(kMainTitle), lks::platform::MB_OK, pDlg);
}

}  // namespace THREAD

void COrvexBooksReaderDlg::OnRefresh()
{
    WriteLog(QStringLiteral("COrvexBooksReaderDlg::OnRefresh"));
    COrvexBooksReaderApp* app = GetTheApp();
    if (!app)
        return;
    std::lock_guard<std::recursive_mutex> lock(app->m_csLibrary);

    // The tile size, and the whole columns the view takes now (not counted again later).
    if (CThumbnailView* view = ThumbnailView()) {
        view->m_nTileWidth = kTileWidth;
        view->m_nTileHeight = kTileHeight;
        view->RecalColumnCount();
    }

    WriteLog(QStringLiteral("COrvexBooksReaderDlg::OnRefresh::00000000000000"));
    const auto list = app->m_mapLibrary.find(0);
    if (list != app->m_mapLibrary.end()) {
        const QString zeros = QStringLiteral("00000000000000");
        for (auto& item : list->second) {
            ST_CONTENT_INFO& info = item.second;
            // Only an address with spaces to trim is replaced: the others are left untouched
            // (at 50,000 books every write counts before the first paint).
            const QString& url = info.ebImgUrl;
            if (!url.isEmpty() && (url.front().isSpace() || url.back().isSpace()))
                info.ebImgUrl = url.trimmed();
            info.lastDate = zeros;
            info.firstDate = zeros;
        }
    }

    // The tile windows, made once as hidden children of the bookshelf view.
    if (app->m_pLayoutRightDlg && app->m_pLayoutRightDlg->m_pThumbnailView)
        app->m_pLayoutRightDlg->m_pThumbnailView->CreateTiles();
    // List 0 is new: its dates and downloaded marks come from download.xml again at the next
    // relayout, whatever the file's stamp.
    if (CThumbnailView* view = ThumbnailView())
        view->m_strDownloadStamp.clear();

    WriteLog(QStringLiteral("COrvexBooksReaderDlg::OnRefresh::GetDownloadInfoXML"));
    WriteLog(QStringLiteral("COrvexBooksReaderDlg::OnRefresh::UpdateDownloadedContents"));
}
