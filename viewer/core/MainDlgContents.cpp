// The purchase list: fetching or reading contents.xml and the book lists built from it.
#include <QPointer>
#include <QUrl>
#include <mutex>

#include "common/net/Connectivity.h"
#include "common/net/HttpForm.h"
#include "platform/AtomicFile.h"
#include "platform/GuiBridge.h"
#include "platform/MessageBox.h"
#include "viewer/core/OrvexBooksReaderApp.h"
#include "viewer/core/OrvexBooksReaderDlg.h"
#include "viewer/core/PurchaseList.h"
#include "viewer/core/Refresh.h"
#include "viewer/core/ViewerMessageBox.h"
#include "viewer/core/ViewerTexts.h"
#include "viewer/core/WorkerStop.h"
#include "viewer/windows/SplashDlg.h"

using namespace lks::viewer;

namespace {

const char* const kTextContentsFailed = "구매목록 리스트를 가져오지 못했습니다.";
const char* const kTextContentsNotSaved =
    "구매목록 리스트를 저장하지 못했습니다. 디스크 공간을 확인하십시오.";
// The form's code for a reply that arrived but could not be written.
constexpr int kErrorCannotWrite = -6;

void HideSplash()
{
    lks::platform::GuiSend([] {
        if (COrvexBooksReaderApp* app = GetTheApp())
            if (app->m_pSplashDlg)
                app->m_pSplashDlg->ShowSplashWindow(false);
    });
}

}  // namespace

QString COrvexBooksReaderDlg::ContentsXmlPath() const
{
    return m_strMyebookDir + QStringLiteral("/contents.xml");
}

bool COrvexBooksReaderDlg::LoadMyContents(const QString& strUrl)
{
    return LoadContents(strUrl, false);
}

bool COrvexBooksReaderDlg::RefreshMyContents(const QString& strUrl)
{
    WriteLog(QStringLiteral("COrvexBooksReaderDlg::RefreshMyContents"));
    return LoadContents(strUrl, true);
}

bool COrvexBooksReaderDlg::LoadContents(const QString& strUrl, bool bRefresh)
{
    const QString path = ContentsXmlPath();
    // An offline sign-in reads the cache without asking the store.
    const bool online = !m_bOffline && lks::net::CheckInternetConnection() != 0;
    bool bNotSaved = false;
    if (online) {
        lks::net::CHttpForm form(strUrl);
        lks::viewer::BindToWorker(form);
        if (!bRefresh) {
            WriteLog(QStringLiteral("COrvexBooksReaderDlg::LoadMyContents:: strPage:") +
                     QUrl(strUrl).path());
            WriteLog(QStringLiteral("COrvexBooksReaderDlg::LoadMyContents::GetContents"));
        }
        // The list reader itself decides whether the reply replaces contents.xml, and what it
        // read is used at once.
        // The books are read while the list arrives; at its end only the rest is left.
        SContentsReply fetched;
        CContentsStreamReader reader;
        const auto accept = [&fetched, &reader](const QByteArray& reply) {
            return reader.Finish(reply, &fetched) && fetched.IsOk();
        };
        QByteArray accepted;
        bool bFetched =
            form.FetchXml(strUrl, accept, &accepted,
                          [&reader](const QByteArray& soFar) { reader.Progress(soFar); }) > 0;
        if (bFetched && bRefresh) {
            // A refresh replaces the file before it goes on, as ever; a list the sign-in has
            // not saved yet is older than this one.
            std::lock_guard lock(m_csContentsFile);
            m_pendingContents.clear();
            m_strPendingContentsPath.clear();
            bFetched = lks::text::WriteFileAtomic(path, accepted);
            bNotSaved = !bFetched;
        } else if (bFetched) {
            // At sign-in the list goes to the screen first: the file is replaced (whole, as
            // ever) after the first paint, by SavePendingContents.
            std::lock_guard lock(m_csContentsFile);
            m_pendingContents = std::move(accepted);
            m_strPendingContentsPath = path;
        }
        if (bFetched) {
            WriteLog(
                bRefresh
                    ? QStringLiteral("COrvexBooksReaderDlg::RefreshMyContents::GetContentsParseXML")
                    : QStringLiteral("COrvexBooksReaderDlg::LoadMyContents::GetContentsParseXML"));
            return UseContents(fetched, bRefresh);
        }
        if (lks::viewer::StopRequested())
            return false;
        bNotSaved = bNotSaved || form.GetErrorCode() == kErrorCannotWrite;
        // Online, the cache never takes the place of the store's answer: only a failed probe
        // opens it.
    } else {
        if (bRefresh)
            WriteLog(
                QStringLiteral("COrvexBooksReaderDlg::RefreshMyContents::GetContentsParseXML 2"));
        if (GetContentsParseXML(path, bRefresh))
            return true;
    }

    if (!bRefresh)
        HideSplash();
    // A list that arrived but could not be stored (a full disk) is told as such.
    ViewerMessageBox(QString::fromUtf8(bNotSaved ? kTextContentsNotSaved : kTextContentsFailed),
                     QString::fromUtf8(kMainTitle), lks::platform::MB_OK, this);
    // No retry, at sign-in as at a refresh: the program ends. contents.xml keeps the last
    // good list for the next start.
    lks::platform::GuiPost([guard = QPointer<COrvexBooksReaderDlg>(this)] {
        if (guard)
            guard->close();
    });
    return false;
}

void COrvexBooksReaderDlg::SavePendingContents()
{
    std::lock_guard lock(m_csContentsFile);
    if (m_strPendingContentsPath.isEmpty())
        return;
    // A file that cannot be written keeps the old list whole; the library on screen is the
    // new one all the same.
    lks::text::WriteFileAtomic(m_strPendingContentsPath, m_pendingContents);
    m_pendingContents.clear();
    m_strPendingContentsPath.clear();
}

bool COrvexBooksReaderDlg::GetContentsParseXML(const QString& strPath, bool bRefresh)
{
    SContentsReply reply;
    ParseContentsFile(strPath, &reply);
    return UseContents(reply, bRefresh);
}

bool COrvexBooksReaderDlg::UseContents(SContentsReply& reply, bool bRefresh)
{
    const bool ok = reply.IsOk();
    for (const QString& bad : reply.refused)
        WriteLog(QStringLiteral("COrvexBooksReaderDlg::GetContentsParseXML::Refused ") + bad);
    if (reply.bHasCode && !ok) {
        HideSplash();
        ViewerMessageBox(GetErrorText(reply.strCode), QString::fromUtf8(kMainTitle),
                         lks::platform::MB_OK, this);
    }

    // The lists are built here and swapped in on the GUI thread, under the library lock, so
    // no view ever reads a half-built list.
    if (!bRefresh) {
        LibraryMap library;
        if (reply.bRoot)
            library[0] = std::move(reply.contents);
        lks::platform::GuiSend([&library] {
            if (COrvexBooksReaderApp* app = GetTheApp()) {
                std::lock_guard<std::recursive_mutex> lock(app->m_csLibrary);
                app->m_mapLibrary.swap(library);
            }
        });
    } else if (COrvexBooksReaderApp* app = GetTheApp()) {
        // The comparison runs here, off the GUI thread, against a copy of list 0's keys.
        QStringList keys;
        {
            std::lock_guard<std::recursive_mutex> lock(app->m_csLibrary);
            const ContentMap& all = app->m_mapLibrary[0];
            keys.reserve(qsizetype(all.size()));
            for (const auto& item : all) keys << item.first;
        }
        SRefreshDiff diff;
        if (reply.bRoot)
            DiffRefresh(keys, std::move(reply.contents), &diff);
        std::lock_guard<std::recursive_mutex> lock(app->m_csLibrary);
        app->m_mapNewContents.clear();
        app->m_mapNewContents[0] = std::move(diff.newBooks);
        app->m_arrRemovedContents = std::move(diff.removedKeys);
    }
    return ok;
}
