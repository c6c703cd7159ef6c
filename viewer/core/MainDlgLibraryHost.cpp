/*
 * Adapts the main window and the application object to the library host interface used by the
 * download, open and delete code. Simple lookups such as addresses, ids, folders and error texts
 * go straight to the dialog. Every read or write of the application's book lists runs inside
 * WithLibrary, under the application's recursive library lock. Notices that only change the
 * display are posted to the GUI thread behind a QPointer, so they are skipped once the dialog is
 * gone. The error display and shelf removal are sent instead, and the caller waits for them to
 * finish.
 */
#include "viewer/core/MainDlgLibraryHost.h"

#include <QPointer>
#include <mutex>

#include "platform/GuiBridge.h"
#include "viewer/core/OrvexBooksReaderApp.h"
#include "viewer/core/OrvexBooksReaderDlg.h"
#include "viewer/core/ViewerMessageBox.h"
#include "viewer/core/ViewerTexts.h"
#include "viewer/windows/LibraryLayout.h"
#include "viewer/windows/ThumbnailView.h"

namespace lks::viewer {

namespace {

// Runs fn with the application's book lists under the library lock.
template <class Fn>
auto WithLibrary(Fn fn)
{
    COrvexBooksReaderApp* app = GetTheApp();
    // With no application object, fn gets a static map that is cleared on every such call, so it
    // sees no books and nothing it writes survives the next call.
    static LibraryMap empty;
    if (!app) {
        empty.clear();
        return fn(empty);
    }
    // The mutex is recursive, so code already holding the library lock on this thread can call a
    // host method without deadlocking.
    std::lock_guard<std::recursive_mutex> lock(app->m_csLibrary);
    return fn(app->m_mapLibrary);
}

}  // namespace

QString CMainDlgLibraryHost::InterfaceUrl(const QString& code) const
{
    return m_pDlg->InterfaceAddress(code);
}

QString CMainDlgLibraryHost::Puid() const
{
    const QString puid = m_pDlg->LocalInfo(QStringLiteral("puid"));
    // An empty local puid falls back to the puid the dialog keeps itself.
    return puid.isEmpty() ? m_pDlg->m_strPuid : puid;
}

QString CMainDlgLibraryHost::MemberNo() const
{
    return m_pDlg->LocalInfo(QStringLiteral("memberNo"));
}

int CMainDlgLibraryHost::ReadReadingProgress(const QString& key, const QString& ipdPath)
{
    // Through the bookshelf's record of what it read, so the tile that shows the book takes
    // this value instead of reading the file a second time.
    if (CThumbnailView* view = m_pDlg->ThumbnailView())
        return view->RereadReadingProgress(key);
    // Without a bookshelf view, the base host's own reading of ipdPath is used.
    return CLibraryHost::ReadReadingProgress(key, ipdPath);
}

QString CMainDlgLibraryHost::ContentsDir() const
{
    return m_pDlg->m_strContentsDir;
}

QString CMainDlgLibraryHost::MyebookDir() const
{
    return m_pDlg->m_strMyebookDir;
}

QString CMainDlgLibraryHost::ErrorText(const QString& code) const
{
    return m_pDlg->GetErrorText(code);
}

QStringList CMainDlgLibraryHost::LibraryKeys() const
{
    return WithLibrary([](LibraryMap& library) {
        QStringList keys;
        // Keys come in list 0's map order; lists 1 and 2 are filled from list 0.
        for (const auto& [key, book] : library[0]) keys << key;
        return keys;
    });
}

bool CMainDlgLibraryHost::GetBook(const QString& key, SBookFacts* book) const
{
    return WithLibrary([&](LibraryMap& library) {
        const ContentMap& all = library[0];
        auto it = all.find(key);
        if (it == all.end())
            return false;
        const ST_CONTENT_INFO& info = it->second;
        // Only these fields are copied, and while the lock is held, so the caller keeps a
        // consistent copy after the lock is released.
        book->ebFileNo = info.ebFileNo;
        book->stackNo = info.stackNo;
        book->ebFileName = info.ebFileName;
        book->fileType = info.fileType;
        book->fileVer = info.fileVer;
        book->downloadUrl = info.downloadUrl;
        return true;
    });
}

void CMainDlgLibraryHost::SetBookDates(const QString& key, const QString* firstDate,
                                       const QString* lastDate)
{
    WithLibrary([&](LibraryMap& library) {
        // The book's record in every list that holds records (lists 1 and 2 read list 0's).
        for (auto& [list, books] : library) {
            auto it = books.find(key);
            if (it == books.end())
                continue;
            // A null pointer leaves that date as it is; SetBookDates(key, &d, nullptr) changes
            // only firstDate.
            if (firstDate)
                it->second.firstDate = *firstDate;
            if (lastDate)
                it->second.lastDate = *lastDate;
        }
        // The value only gives the lambda a return type for WithLibrary.
        return 0;
    });
}

void CMainDlgLibraryHost::SetBookDownloaded(const QString& key, bool bDownloaded)
{
    WithLibrary([&](LibraryMap& library) {
        auto it = library[0].find(key);
        // A key missing from list 0 changes neither list 1 nor list 2.
        if (it == library[0].end())
            return 0;
        // Erasing before inserting leaves the key in just one of the two lists. For example,
        // bDownloaded true removes it from list 2 and adds it to list 1, the list counted as
        // downloaded.
        library.Keys(bDownloaded ? 2 : 1)->erase(key);
        // The key is inserted as list 0 stores it.
        library.Keys(bDownloaded ? 1 : 2)->insert(it->first);
        return 0;
    });
}

void CMainDlgLibraryHost::SetBooksDownloaded(const QStringList&, const DownloadInfoMap& downloads)
{
    // Lists 1 and 2 made again from list 0 in one walk: keys that stay are left in place
    // instead of being erased and inserted one by one.
    WithLibrary([&](LibraryMap& library) {
        SplitDownloadedLists(library[0], downloads, library.Keys(1), library.Keys(2));
        return 0;
    });
}

int CMainDlgLibraryHost::LibraryKind() const
{
    COrvexBooksReaderApp* app = GetTheApp();
    // Without an application object the kind is 0.
    return app ? app->m_nLibraryKind : 0;
}

void CMainDlgLibraryHost::BookStateChanged(const QString& key)
{
    // key is captured by value because the post runs later; the QPointer turns the call into
    // nothing if the dialog was destroyed first.
    lks::platform::GuiPost([dlg = QPointer<COrvexBooksReaderDlg>(m_pDlg), key] {
        if (dlg)
            dlg->OnBookStateChanged(key);
    });
}

void CMainDlgLibraryHost::LibraryChanged()
{
    lks::platform::GuiPost([dlg = QPointer<COrvexBooksReaderDlg>(m_pDlg)] {
        if (dlg)
            dlg->OnRefreshLibrary(false);
    });
}

void CMainDlgLibraryHost::RelayoutView()
{
    lks::platform::GuiPost([dlg = QPointer<COrvexBooksReaderDlg>(m_pDlg)] {
        if (dlg)
            dlg->RelayoutView();
    });
}

void CMainDlgLibraryHost::DownloadAllBookEnded(const QString& key)
{
    lks::platform::GuiPost([dlg = QPointer<COrvexBooksReaderDlg>(m_pDlg), key] {
        if (dlg)
            dlg->OnDownloadAllBookEnded(key);
    });
}

// Same as LibraryChanged: a posted, guarded OnRefreshLibrary(false).
void CMainDlgLibraryHost::RefreshLibrary()
{
    LibraryChanged();
}

// errors is captured by reference, which holds only because GuiSend runs the lambda before this
// method returns.
void CMainDlgLibraryHost::ShowDownloadErrors(const std::map<QString, QString>& errors)
{
    // Shown modally, as the result dialog is, before the download-all thread ends.
    lks::platform::GuiSend([this, &errors] { m_pDlg->ShowDownloadResult(errors); });
}

void CMainDlgLibraryHost::RemoveFromShelf(const QString& key)
{
    // key is captured by reference, as in ShowDownloadErrors, relying on GuiSend finishing before
    // the return.
    lks::platform::GuiSend([this, &key] { m_pDlg->RemoveSelectedFromShelf(key); });
}

void CMainDlgLibraryHost::ShowBusy(bool bShow)
{
    // bShow is captured by value so the posted call uses the state asked for at the time of the
    // call.
    lks::platform::GuiPost([dlg = QPointer<COrvexBooksReaderDlg>(m_pDlg), bShow] {
        if (dlg)
            dlg->ShowBusy(bShow);
    });
}

void CMainDlgLibraryHost::WriteLog(const QString& line)
{
    // Unlike the notices, this runs on the calling thread.
    m_pDlg->WriteLog(line);
}

}  // namespace lks::viewer
