#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "viewer/core/DownloadInfo.h"
#include "viewer/core/LibraryHost.h"

namespace lks::viewer {

// The parameter of one book download.
struct ST_DOWNLOAD_JOB {
    QString downloadUrl;
    QString key;
    int bSingle = 1;  // 1: one book (opened afterwards), 0: part of a download of all books
};

// Downloads, opening and deleting books for the main window: the download thread and
// download.xml, the reader's command line and close signal, and the delete command.
// download.xml has one writer at a time and is replaced atomically; the maps are guarded.
class CBookActions {
public:
    // pDownloadLock: the application's download lock (nullptr: one of this object's own).
    explicit CBookActions(CLibraryHost& host, std::recursive_mutex* pDownloadLock = nullptr);
    virtual ~CBookActions();
    CBookActions(const CBookActions&) = delete;
    CBookActions& operator=(const CBookActions&) = delete;

    // Where the reader is found (empty: beside the running program).
    void SetProgramDir(const QString& dir) { m_strProgramDir = dir; }

    // ---- download.xml --------------------------------------------------------------------
    // Re-reads download.xml (the relayout does this): the map, the books' dates and their
    // downloaded marks. Returns the entries read.
    // bMoveBooks false leaves lists 1 and 2 to the caller (the relayout splits them anyway).
    DownloadInfoMap ReloadDownloadInfo(bool bMoveBooks = true);
    DownloadInfoMap DownloadInfo() const;
    // Sign-out: the map and every book's state are emptied (the file stays).
    void ForgetDownloadInfo();
    // At sign-in, before the first relayout: every book of the library whole in its place that
    // download.xml does not name (the program ended between the file and its record, or a
    // damaged download.xml was set aside) is recorded, so that none is downloaded again.
    // Returns where a damaged download.xml was kept since the last call ("" for none).
    QString RecordBooksOnDisk();
    bool HasDownloadInfo(const QString& key) const;

    // ---- downloads -----------------------------------------------------------------------
    // Command 32806: the selected book.
    void OnMenuMybookDownload(const QString& strSelectedKey);
    // Command 32867: every book of list 0 not downloaded yet.
    void OnMenuMybookDownloadAll();
    // Marks the book as downloading and starts its download (bSingle 1).
    void OnSingleOnly(const QString& key);
    // The download of one book (runs on a worker; takes the download lock).
    void OnSingleDownloadFile(const ST_DOWNLOAD_JOB& job);
    // Fetches the file and reports completion; entry receives the new download.xml entry,
    // written as soon as the file is whole.
    bool MultiDownloadUrl(const ST_DOWNLOAD_JOB& job, ST_DOWNLOAD_INFO* entry);
    // Completion reply: sets entry->completed; true for "200".
    bool GetDownloadCompletedXML(const QByteArray& reply, ST_DOWNLOAD_INFO* entry);
    // How a book's reading data from the server meet its per-book file.
    enum class EReadingData {
        Merge,     // a download of the book: nothing only this PC holds is lost
        WriteOver  // "PC로 동기화": the server's copy replaces the file
    };
    // Reading-data or shelves reply; 1 for "200", else 0. With strBookKey, the reply to that
    // book's request: only that book's reading data are taken into its per-book file, as mode
    // says. Without, the reply to the shelves request: only the shelves are taken. Also 0 when
    // the book's data could not be laid into its file (a reader shows the book, the data or the
    // file are unusable, the write failed), or the shelves not taken: these stay as they were.
    int GetSyncToPCParseXML(const QByteArray& reply, const QString& strBookKey = QString(),
                            EReadingData mode = EReadingData::Merge);

    // The tile's book menu sets it for a book not downloaded; the next good one-book download
    // clears it instead of opening the book.
    void SetNoOpenAfterDownload(bool bSet) { m_bNoOpenAfterDownload = bSet; }
    bool NoOpenAfterDownload() const { return m_bNoOpenAfterDownload; }
    std::map<QString, QString> DownloadErrors() const;
    int RunningDownloads() const { return m_nRunning; }
    // Sign-out: cancels every running download (no report, no file, no entry) and waits up to
    // timeoutMs for their workers to end. Not on the GUI thread when workers need it. True when
    // none is left.
    bool CancelDownloads(int timeoutMs = 10000);
    int DownloadWorkers() const { return m_nDownloadWorkers; }

    // ---- opening -------------------------------------------------------------------------
    // Opens a downloaded book (asks first when the server has a newer file).
    void RunTessaly(const QString& strSelectedKey);
    // Stamps lastDate, then activates the book's reader window or starts the reader.
    void OnRunTessaly(const QString& key);
    // Opens a local EPUB or PDF file in the reader.
    void OpenLocalFile(const QString& path);
    // The reader's close signal: re-reads the reading progress of every book with an ".ipd".
    void OnCopyData();

    // ---- deleting ------------------------------------------------------------------------
    // Command 32805.
    void OnMenuMybookRemove(const QString& strSelectedKey);
    // Command 32875.
    void OnMenuEbookRemove(const QString& strSelectedKey);
    // Deletion reply: true for "200"; another code shows its text.
    bool GetRemoveParseXML(const QByteArray& reply);

    // The book's download runs now (a second one is not started).
    bool IsDownloading(const QString& key) const;
    // The failure text of a download: a refusal header becomes its result-code text (the
    // header goes to the daily log); other texts stay.
    QString RefusalText(const QString& text) const;

    // ---- what the tiles and rows draw ----------------------------------------------------
    SBookViewState ViewState(const QString& key) const;

private:
    // Online (else it says so) and no download running.
    bool CanStartMultiDownload();
    // Downloads the books of keys not downloaded yet, one after the other on one worker.
    void StartMultiDownload(const QStringList& keys);
    class CJobSink;
    friend class CJobSink;

    template <class Fn>
    void ChangeState(const QString& key, Fn fn);
    // With m_csState held: the state of a book without an entry of its own (what the last
    // reload of download.xml made of it), and the book's entry, made from that when missing.
    SBookViewState ReloadedState(const QString& key) const;
    SBookViewState& StateEntry(const QString& key);
    void SetDownloadError(const QString& key, const QString& text);
    void MarkDownloading(const QString& key);
    // Marks the book as downloading unless it is already: false then.
    bool ClaimDownload(const QString& key);
    // The connectivity probe with the busy window shown.
    bool ProbeShowingBusy();
    void FinishJob(const ST_DOWNLOAD_JOB& job, bool bOk);
    // A one-book download that stored its book: the relayout, then the book opens (unless the
    // no-open flag says otherwise); before the tile's download mark is cleared.
    void OpenAfterDownload(const QString& key);
    void EndDownloadAll();
    // A download cancelled at exit: no error, the tile back to what download.xml says.
    void EndCancelled(const QString& key);
    void FetchReadingData(const SBookFacts& book);
    // A book file whole in its place: true, with the entry it is recorded with.
    bool WholeOnDisk(const QString& key, const SBookFacts& book, ST_DOWNLOAD_INFO* entry) const;
    // Changes m_mapDownloadInfo and writes download.xml as one step: a reload of the file never
    // falls between the change and its write.
    template <class Fn>
    bool UpdateDownloadInfo(Fn fn);
    QString Query(const QString& code) const;
    void Log(const char* step) const;

    CLibraryHost& m_host;
    std::recursive_mutex m_csOwnDownload;
    std::recursive_mutex* m_pcsDownload;
    QString m_strProgramDir;

    mutable std::mutex m_csInfo;  // m_mapDownloadInfo
    // download.xml: one writer at a time, and no reload while a change is on its way to the file.
    std::mutex m_csInfoWrite;
    DownloadInfoMap m_mapDownloadInfo;
    QString m_strInfoMovedAside;  // where a damaged download.xml went, not yet said (writer's lock)
    mutable std::mutex m_csErrors;
    std::map<QString, QString> m_mapDownloadError;
    mutable std::mutex m_csState;
    std::map<QString, SBookViewState> m_mapViewState;
    // The last reload of download.xml: the library's keys then (in order) and the file. A reload
    // makes no entry per book: the library's books without one are done or waiting by these.
    QStringList m_arrReloadedKeys;
    std::shared_ptr<const DownloadInfoMap> m_pReloadedInfo;

    std::atomic<int> m_nRunning{0};
    std::atomic<bool> m_bCancel{false};
    std::atomic<int> m_nDownloadWorkers{0};
    std::atomic<bool> m_bNoOpenAfterDownload{false};
};

}  // namespace lks::viewer
