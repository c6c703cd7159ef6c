// The synchronisation commands of the main window: "PC로 동기화" (32820) and "서버로 동기화"
// (32821), run one at a time on a worker with the busy window shown.
#include <QPointer>

#include "common/net/Connectivity.h"
#include "common/text/Cp949.h"
#include "platform/GuiBridge.h"
#include "platform/MessageBox.h"
#include "viewer/core/BookActions.h"
#include "viewer/core/MainDlgLibraryHost.h"
#include "viewer/core/OrvexBooksReaderApp.h"
#include "viewer/core/OrvexBooksReaderDlg.h"
#include "viewer/core/Shelves.h"
#include "viewer/core/Sync.h"
#include "viewer/core/ViewerMessageBox.h"
#include "viewer/core/ViewerTexts.h"
#include "viewer/core/WorkerStop.h"
#include "viewer/windows/SpinDlg.h"

using namespace lks::viewer;

namespace {

// The waiting window with text over the main window; an empty text hides it.
void ShowSpin(COrvexBooksReaderDlg* pDlg, const QString& text)
{
    // GuiSend runs the lambda on the GUI thread, so this can be called from the worker and from
    // SEnd's destructor; the flag passed to ShowSpinWindow is true exactly when the text is
    // non-empty.
    lks::platform::GuiSend([pDlg, text] { pDlg->ShowSpinWindow(pDlg, !text.isEmpty(), text); });
}

}  // namespace

// Copies the library's list 0 under m_csLibrary and then lets the lock go, so the shelves parse
// the server's XML against that copy without holding the library. Returns false when the dialog
// has no shelves.
bool lks::viewer::CMainDlgLibraryHost::ApplyShelves(const QString& xml)
{
    CShelves* shelves = m_pDlg->Shelves();
    if (!shelves)
        return false;
    // Stays empty when there is no app object, and the shelves then get an empty list.
    ContentMap list0;
    if (COrvexBooksReaderApp* app = GetTheApp()) {
        std::lock_guard<std::recursive_mutex> lock(app->m_csLibrary);
        // operator[] inserts an empty list 0 when the map has none.
        list0 = app->m_mapLibrary[0];
    }
    // The text says euc-kr: it is read as those bytes.
    return shelves->ApplyServerXml(lks::text::ToCp949(xml), list0);
}

// Runs the checks in order: connection, the user's confirmation, then the sync slot. Returns true
// only when the worker has been started; every other path shows a message box and returns false.
bool COrvexBooksReaderDlg::StartSync(bool bToPC)
{
    const QString caption = QString::fromUtf8(kMainTitle);
    if (!lks::net::CheckInternetConnection()) {
        ViewerMessageBox(QStringLiteral("네트워크 오류로 동기화할 수 없습니다."), caption,
                         lks::platform::MB_OK, this);
        return false;
    }
    if (ViewerMessageBox(bToPC ? QStringLiteral("PC로 동기화 하시겠습니까?")
                               : QStringLiteral("서버로 동기화 하시겠습니까?"),
                         caption, lks::platform::MB_OKCANCEL, this) != lks::platform::IDOK)
        return false;
    // TryBegin comes last, so the slot is claimed only after the user has confirmed and both
    // helpers exist. SEnd's destructor releases it with CSync::End.
    if (!m_pLibraryHost || !m_pBookActions || !CSync::TryBegin()) {
        ViewerMessageBox(QStringLiteral("동기화가 이미 진행 중입니다."), caption,
                         lks::platform::MB_OK, this);
        return false;
    }
    // The downloaded books, by download.xml.
    QStringList keys;
    // The keys are taken here, before the worker starts, and the worker works only on this copy.
    for (const auto& [key, info] : m_pBookActions->DownloadInfo()) keys << key;
    lks::platform::CWorkerRegistry::Instance().Start(
        bToPC ? "OnSyncToPC" : "OnSyncToServer",
        [this, bToPC, keys, caption](const std::atomic<bool>& stop) {
            CWorkerStopScope scope(stop);
            // Its destructor runs on every way out of the lambda, the stop return included. It
            // hides the spin window, frees the sync slot and posts syncEnded.
            struct SEnd {
                COrvexBooksReaderDlg* pDlg;
                ~SEnd()
                {
                    ShowSpin(pDlg, QString());
                    CSync::End();
                    lks::platform::GuiPost([guard = QPointer<COrvexBooksReaderDlg>(pDlg)] {
                        if (guard)
                            emit guard->syncEnded();
                    });
                }
            } end{this};
            WriteLog(bToPC ? QStringLiteral("THREAD::OnSyncToPC")
                           : QStringLiteral("THREAD::OnSyncToServer"));
            ShowSpin(this, bToPC ? QStringLiteral("PC로 동기화 중...")
                                 : QStringLiteral("서버로 동기화 중..."));
            CSync sync(*m_pLibraryHost, *m_pBookActions);
            // Only ToPC is given the downloaded keys.
            const SSyncResult result = bToPC ? sync.ToPC(keys, &stop) : sync.ToServer(&stop);
            // A stopped sync records no result and shows no box; SEnd still cleans up.
            if (stop)
                return;
            // The shelves may have come from the server: the add-to-shelf menu follows them.
            if (bToPC)
                UpdateNewFolder();
            ShowSpin(this, QString());
            const QString text = CSync::ResultText(bToPC, result);
            {
                // LastSyncResult reads this text from other threads, so it is written under the
                // same mutex.
                std::lock_guard<std::mutex> lock(m_csLastSyncResult);
                m_strLastSyncResult = text;
            }
            ViewerMessageBox(text, caption, lks::platform::MB_OK, this);
        });
    return true;
}

// Empty until a sync finishes without being stopped, and again after ClearLastSyncResult.
QString COrvexBooksReaderDlg::LastSyncResult() const
{
    std::lock_guard<std::mutex> lock(m_csLastSyncResult);
    return m_strLastSyncResult;
}

void COrvexBooksReaderDlg::ClearLastSyncResult()
{
    std::lock_guard<std::mutex> lock(m_csLastSyncResult);
    m_strLastSyncResult.clear();
}

void COrvexBooksReaderDlg::OnMenuSyncToPC()
{
    StartSync(true);
}

void COrvexBooksReaderDlg::OnMenuSyncToServer()
{
    StartSync(false);
}
