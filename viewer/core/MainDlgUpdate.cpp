// The update check (PCVIEWER_0027): a newer interface table replaces Interface.xml, a newer
// program opens its installer's address, closes the readers and ends the manager.
#include <QPointer>
#include <QThread>

#include "common/net/HttpForm.h"
#include "common/net/ProcessControl.h"
#include "platform/AtomicFile.h"
#include "platform/GuiBridge.h"
#include "platform/MessageBox.h"
#include "platform/ShellOpen.h"
#include "viewer/core/OrvexBooksReaderApp.h"
#include "viewer/core/OrvexBooksReaderDlg.h"
#include "viewer/core/UpdateCheck.h"
#include "viewer/core/ViewerMessageBox.h"
#include "viewer/core/ViewerTexts.h"
#include "viewer/core/WorkerStop.h"
#include "viewer/windows/SplashDlg.h"

using namespace lks::viewer;

namespace {

void Box(COrvexBooksReaderDlg* pDlg, const QString& text)
{
    ViewerMessageBox(text, QString::fromUtf8(kMainTitle), lks::platform::MB_OK, pDlg);
}

}  // namespace

void COrvexBooksReaderDlg::IsUpdateSoftware(bool bUser)
{
    const QString url = InterfaceAddress(QStringLiteral("PCVIEWER_0027"));
    SUpdateReply reply;
    bool ok = false;
    if (!url.isEmpty()) {
        // A form of its own: the reply judged is this request's, never an earlier one.
        lks::net::CHttpForm form(url);
        BindToWorker(form);
        ok = form.Get(url) > 0 && ParseUpdateReply(form.GetResponse(), &reply);
    }
    if (!ok) {
        if (bUser)
            Box(this, QStringLiteral("업데이트 요청 오류."));
        return;
    }
    QString version, interfaceVersion;
    {
        std::lock_guard lock(m_csMaps);
        m_strNewVersion = reply.strVersion;
        m_strUpdateUrl = reply.strDownloadUrl;
        m_strNewInterfaceVersion = reply.strInterfaceVersion;
        version = m_strVersion;
        interfaceVersion = m_strInterfaceVersion;
    }

    if (IsNewerVersion(interfaceVersion, reply.strInterfaceVersion)) {
        // The old table stays unless the new one came whole and was written whole.
        const QString path = m_strInstallDir + QLatin1Char('/') + QString::fromUtf8(kInterfaceName);
        if (!reply.interfaceFile.isEmpty() &&
            lks::text::WriteFileAtomic(path, reply.interfaceFile, 0644)) {
            InitInterfaceXmlList();
            std::lock_guard lock(m_csMaps);
            version = m_strVersion;
        }
    }

    if (!IsNewerVersion(version, reply.strVersion)) {
        if (bUser)
            Box(this, QStringLiteral("이 버전의 PC 뷰어가 최신 버전입니다."));
        return;
    }
    // Only a web address is handed to the browser.
    if (!lks::platform::IsWebAddress(reply.strDownloadUrl)) {
        if (bUser)
            Box(this, QStringLiteral("업데이트 요청 오류."));
        return;
    }
    lks::platform::GuiSend([] {
        if (COrvexBooksReaderApp* app = GetTheApp(); app && app->m_pSplashDlg)
            app->m_pSplashDlg->ShowSplashWindow(false);
    });
    if (ViewerMessageBox(QStringLiteral("새로운 버전이 존재합니다. 업데이트를 진행합니다."),
                         QString::fromUtf8(kMainTitle), lks::platform::MB_OK,
                         this) != lks::platform::IDOK)
        return;
    lks::platform::ShellOpenUrl(reply.strDownloadUrl);
    // The readers are asked to close; one that does not is left running, never ended with its
    // page or notes unsaved.
    lks::net::CloseProcessByName(QString::fromLatin1(lks::net::kReaderImageName));
    QThread::msleep(100);
    // The manager ends through its own close path: workers stopped and joined, files written.
    m_bUpdateEnding = true;
    lks::platform::GuiPost([guard = QPointer<COrvexBooksReaderDlg>(this)] {
        if (guard)
            guard->close();
    });
}

void COrvexBooksReaderDlg::OnMenuUpdate()
{
    // The request runs on a worker: the window never waits for the store.
    lks::platform::CWorkerRegistry::Instance().Start(
        "OnMenuUpdate", [this](const std::atomic<bool>& stop) {
            CWorkerStopScope scope(stop);
            IsUpdateSoftware(true);
            lks::platform::GuiPost([guard = QPointer<COrvexBooksReaderDlg>(this)] {
                if (guard)
                    emit guard->updateChecked();
            });
        });
}
