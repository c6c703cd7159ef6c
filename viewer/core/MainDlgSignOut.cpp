// Signing out: the deregistration dialog, THREAD::OnLogOut and the restart of the sign-in.
#include <QPointer>

#include "common/net/Connectivity.h"
#include "common/net/HttpForm.h"
#include "common/net/ProcessControl.h"
#include "common/net/URLEncode.h"
#include "platform/GuiBridge.h"
#include "platform/MessageBox.h"
#include "viewer/core/BookActions.h"
#include "viewer/core/OrvexBooksReaderDlg.h"
#include "viewer/core/SignInThread.h"
#include "viewer/core/ViewerMessageBox.h"
#include "viewer/core/ViewerTexts.h"
#include "viewer/core/WorkerDialog.h"
#include "viewer/windows/LogoutDlg.h"

using namespace lks::viewer;

namespace {

const char* const kTextNoInternet = "인터넷 연결 오류입니다. 네트워크 연결 설정을 확인하십시오.";
const char* const kTextNoServer = "서버와 연결할 수 없습니다.";
const char* const kTextNoReply = "네트워크 오류로 단말기를 해지할 수 없습니다.";
const char* const kTextDone = "해지 완료 되었습니다.";

void Box(COrvexBooksReaderDlg* pDlg, const char* text)
{
    ViewerMessageBox(QString::fromUtf8(text), QString::fromUtf8(kMainTitle), lks::platform::MB_OK,
                     pDlg);
}

// Overwrites a text's characters before it is let go.
void Wipe(QString* text)
{
    text->fill(QLatin1Char('\0'));
    text->clear();
}

}  // namespace

namespace {
// One sign-out at a time: a second command while one runs does nothing.
std::atomic<bool> g_bLogOutRunning{false};
}  // namespace

void COrvexBooksReaderDlg::OnMenuMybookLogout()
{
    if (g_bLogOutRunning.exchange(true))
        return;
    // The probe and the dialog's wait run on the worker: the window never freezes.
    StartLogOutThread(this);
}

void COrvexBooksReaderDlg::OnRegister()
{
    WriteLog(QStringLiteral("COrvexBooksReaderDlg::OnRegister::OnUpdateLibrary"));
    OnUpdateLibrary();
    WriteLog(QStringLiteral("COrvexBooksReaderDlg::AfxBeginThread OnLogIn"));
    StartLogInThread(this);
}

namespace THREAD {

void OnLogOut(COrvexBooksReaderDlg* pDlg, const std::atomic<bool>& stop)
{
    struct SRunning {
        ~SRunning() { g_bLogOutRunning = false; }
    } running;
    const auto log = [pDlg](const char* step) {
        pDlg->WriteLog(QStringLiteral("THREAD::OnLogOut") + QString::fromUtf8(step));
    };

    // The sign-out command, then the request; a refused request offers the dialog again.
    for (;;) {
        if (!lks::net::CheckInternetConnection()) {
            Box(pDlg, kTextNoInternet);
            return;
        }
        const int result =
            ExecDialogFromWorker([pDlg]() -> QDialog* { return new CLogoutDlg(pDlg); }, stop);
        if (stop || result != lks::platform::IDOK) {
            Wipe(&pDlg->m_strUnregisterPwd);
            return;
        }

        log("");
        if (!lks::net::CheckInternetConnection()) {
            Wipe(&pDlg->m_strUnregisterPwd);
            Box(pDlg, kTextNoServer);
            return;
        }

        const lks::net::CURLEncode enc;
        QString url = QStringLiteral("%1&puid=%2&memberId=%3&pwd=%4")
                          .arg(pDlg->InterfaceAddress(QStringLiteral("PCVIEWER_0003")),
                               enc.Encode(pDlg->LocalInfo(QStringLiteral("puid"))),
                               enc.Encode(pDlg->LocalInfo(QStringLiteral("userID"))),
                               enc.Encode(pDlg->m_strUnregisterPwd));
        // The password is kept only until it is sent.
        Wipe(&pDlg->m_strUnregisterPwd);
        lks::net::CHttpForm form(url);
        form.SetStopFlag(&stop);
        const int rc = form.Get(url);
        Wipe(&url);
        if (stop)
            return;
        if (rc <= 0) {
            Box(pDlg, kTextNoReply);
            return;
        }

        log("::GetUnRegisterParseXML");
        bool bUnregistered = false;
        const bool bOk = pDlg->GetUnRegisterParseXML(pDlg, form.GetResponse(), &bUnregistered);
        // "Already deregistered" ends the sign-out as well: asking for the password again
        // could never succeed.
        if (bOk || bUnregistered) {
            // The account's downloads end first: no report under the next member number, no
            // file in the next account's folder.
            if (CBookActions* actions = pDlg->BookActions())
                actions->CancelDownloads();
            if (bOk)
                Box(pDlg, kTextDone);
            pDlg->SetLocalInfo(QStringLiteral("memberNo"), QString());
            log("::SetLocalInfoXML");
            pDlg->SetLocalInfoXML();
            lks::net::CloseThenTerminateProcessByName(
                QString::fromLatin1(lks::net::kReaderImageName));
            log("::PostMessage UM_MESSAGE_REGISTER");
            lks::platform::GuiPost([guard = QPointer<COrvexBooksReaderDlg>(pDlg)] {
                if (guard)
                    guard->OnRegister();
            });
            return;
        }
        log("::OnMenuMybookLogin");
    }
}

}  // namespace THREAD
