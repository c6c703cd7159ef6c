#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <map>
#include <string>

#include "platform/MessageBox.h"
#include "viewer/core/DownloadInfo.h"

namespace lks::viewer {

// What the download, open and delete code reads of one book of the purchase list.
struct SBookFacts {
    int ebFileNo = 0;
    int stackNo = 0;
    QString ebFileName;
    QString fileType;
    QString fileVer;
    QString downloadUrl;
};

// What a book's tile and list row show of its download: the windows only draw this.
struct SBookViewState {
    bool bDownloaded = false;
    bool bDownloading = false;
    int nDownloadPercent = 0;
    int nQueueStep = 0;
    int nReadingProgress = 0;  // 0 to 10
    QString strRowStatus;      // list column 10: "다운로드중...", "완료", "대기", "실패"
};

// The program around the download, open and delete code: the main window's tables and
// folders, the book lists and the windows. Calls come from worker threads and the GUI thread;
// an implementation reaches its windows through the GUI bridge.
class CLibraryHost {
public:
    virtual ~CLibraryHost() = default;

    // Interface table address of a code ("" when missing).
    virtual QString InterfaceUrl(const QString& code) const = 0;
    virtual QString Puid() const = 0;
    virtual QString MemberNo() const = 0;
    virtual QString ContentsDir() const = 0;
    virtual QString MyebookDir() const = 0;
    // Result-code text of the result-code table.
    virtual QString ErrorText(const QString& code) const = 0;

    // Keys of list 0 in key order, and one book of it.
    virtual QStringList LibraryKeys() const = 0;
    virtual bool GetBook(const QString& key, SBookFacts* book) const = 0;
    // Dates of the list-0 record; a null pointer leaves that date alone.
    virtual void SetBookDates(const QString& key, const QString* firstDate,
                              const QString* lastDate) = 0;
    // Moves the book between list 2 (not downloaded) and list 1 (downloaded).
    virtual void SetBookDownloaded(const QString& key, bool bDownloaded) = 0;
    // Every book of keys (list 0's, in key order) moved as downloads says, in one pass.
    virtual void SetBooksDownloaded(const QStringList& keys, const DownloadInfoMap& downloads)
    {
        for (const QString& key : keys) SetBookDownloaded(key, downloads.count(key) != 0);
    }

    // The left pane's list: 0 whole library, 1 a download list, 2 a shelf.
    virtual int LibraryKind() const = 0;

    // The reading progress (0 to 10) of a book's per-book file, read from the file now.
    virtual int ReadReadingProgress(const QString& key, const QString& ipdPath);

    // Connectivity probe.
    virtual bool IsOnline();
    // A message box on the GUI thread, from any thread.
    virtual int MessageBox(const QString& text, const QString& caption,
                           unsigned type = lks::platform::MB_OK);
    // The waiting window while the program waits on the network for the user (from any thread).
    virtual void ShowBusy(bool bShow) {}
    // A line of the daily log.
    virtual void WriteLog(const QString& line) {}
    // Starts a worker thread of the program.
    virtual void StartWorker(const std::string& name,
                             std::function<void(const std::atomic<bool>& stop)> fn);

    // Windows: a book's tile or row changed; a one-book download or a delete changed the
    // lists; a download of all books ended (rebuild the shown list); the result dialog.
    virtual void BookStateChanged(const QString& key) {}
    virtual void LibraryChanged() {}
    // A one-book download ended while a download list is shown: the view is laid out again.
    virtual void RelayoutView() {}
    virtual void RefreshLibrary() {}
    // A book of a download of all books ended (stored or failed), before the run's rebuild: a
    // download list shown takes it in or lets it go at once.
    virtual void DownloadAllBookEnded(const QString& key) {}
    virtual void ShowDownloadErrors(const std::map<QString, QString>& errors) {}
    // Takes the book off the shown shelf (its list and myfolder.xml).
    virtual void RemoveFromShelf(const QString& key) {}
    // Shelves fetched from the server, as a myfolder document. False when they were not taken
    // (unreadable, or myfolder.xml could not be written): the shelves are then as they were.
    virtual bool ApplyShelves(const QString& xml) { return false; }
};

}  // namespace lks::viewer
