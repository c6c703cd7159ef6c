#include "viewer/core/BookActions.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "common/net/DownloadSink.h"
#include "common/net/HttpForm.h"
#include "common/net/URLEncode.h"
#include "common/store/BookFile.h"
#include "common/store/ReaderLock.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/WindowDirectory.h"
#include "viewer/core/ContentInfo.h"
#include "viewer/core/ReaderCommandLine.h"
#include "viewer/core/SyncToPC.h"
#include "viewer/core/ViewerTexts.h"
#include "viewer/core/WorkerStop.h"

namespace lks::viewer {

namespace {

const char* const kCaption = "tessaly PC";
const char* const kTextSelectToDownload = "책을 선택 후 다운로드 해 주세요.";
const char* const kTextAlreadyDownloaded = "이미 다운로드 되었습니다.";
const char* const kTextDownloadOffline = "네트워크 오류로 다운로드할 수 없습니다.";
const char* const kTextAskDownloadAll = "다운로드 하시겠습니까?";
const char* const kTextNewerFile = "새로운 파일이 업데이트 되었습니다.\n\n다운로드 하시겠습니까?";
const char* const kTextSelectToRemove = "책을 선택 후 삭제 해 주세요.";
const char* const kTextRemoveOffline = "네트워크 오류로 삭제할 수 없습니다.";
const char* const kTextAskRemove = "삭제 하시겠습니까?";
const char* const kTextRequestFailed = "다운로드 요청 실패";
const char* const kTextRemoveFailed = "네트워크 오류로 삭제할 수 없습니다.";

const char* const kRowDownloading = "다운로드중...";
const char* const kRowDone = "완료";
const char* const kRowWaiting = "대기";
const char* const kRowFailed = "실패";

QString Utf8(const char* text)
{
    return QString::fromUtf8(text);
}

}  // namespace

// What DownloadBook changes outside the form, written to the book's own state by key.
class CBookActions::CJobSink : public lks::net::CDownloadSink {
public:
    explicit CJobSink(CBookActions& actions) : m_actions(actions) {}

    void SetDownloadError(const QString& strKey, const QString& strText) override
    {
        m_bErrorSet = true;
        m_actions.SetDownloadError(strKey, m_actions.RefusalText(strText));
    }
    void SetRowStatus(const QString& strKey, const QString& strText) override
    {
        m_actions.ChangeState(strKey, [&](SBookViewState& s) { s.strRowStatus = strText; });
    }
    void MarkNotDownloaded(const QString& strKey) override
    {
        m_actions.ChangeState(strKey, [](SBookViewState& s) {
            s.nDownloadPercent = 0;
            s.bDownloaded = false;
        });
    }
    void AdvanceWaitingStep(const QString& strKey) override
    {
        m_actions.ChangeState(strKey, [](SBookViewState& s) {
            if (s.nQueueStep < 100) {
                s.nDownloadPercent = s.nQueueStep;
                s.nQueueStep += 7;
            }
        });
    }
    void SetDownloadComplete(const QString& strKey) override
    {
        m_actions.ChangeState(strKey, [](SBookViewState& s) {
            s.nQueueStep = 100;
            s.nDownloadPercent = 100;
        });
    }
    void SetDownloadDates(const QString&, const QString& strDate) override { m_strDate = strDate; }
    void EndWaitingDisplay(const QString& strKey) override
    {
        m_actions.m_host.BookStateChanged(strKey);
    }
    // Whichever tile is selected shows its own book; only this book's tile ends its display.
    void EndSelectedTileWaiting() override {}
    bool IsWholeBook(const QString& strKey, const QString& strPartFile) override
    {
        SBookFacts book;
        return m_actions.m_host.GetBook(strKey, &book) &&
               lks::store::IsWholeBookFile(strPartFile, book.fileType);
    }

    bool m_bErrorSet = false;
    QString m_strDate;

private:
    CBookActions& m_actions;
};

void CBookActions::Log(const char* step) const
{
    m_host.WriteLog(QString::fromUtf8(step));
}

CBookActions::CBookActions(CLibraryHost& host, std::recursive_mutex* pDownloadLock)
    : m_host(host), m_pcsDownload(pDownloadLock ? pDownloadLock : &m_csOwnDownload)
{
}

CBookActions::~CBookActions() = default;

template <class Fn>
void CBookActions::ChangeState(const QString& key, Fn fn)
{
    {
        std::lock_guard<std::mutex> lock(m_csState);
        fn(StateEntry(key));
    }
    m_host.BookStateChanged(key);
}

SBookViewState CBookActions::ReloadedState(const QString& key) const
{
    SBookViewState s;
    if (!m_pReloadedInfo ||
        !std::binary_search(m_arrReloadedKeys.begin(), m_arrReloadedKeys.end(), key))
        return s;
    s.bDownloaded = m_pReloadedInfo->count(key) != 0;
    s.strRowStatus = Utf8(s.bDownloaded ? kRowDone : kRowWaiting);
    return s;
}

SBookViewState& CBookActions::StateEntry(const QString& key)
{
    auto it = m_mapViewState.lower_bound(key);
    if (it == m_mapViewState.end() || it->first != key)
        it = m_mapViewState.emplace_hint(it, key, ReloadedState(key));
    return it->second;
}

SBookViewState CBookActions::ViewState(const QString& key) const
{
    std::lock_guard<std::mutex> lock(m_csState);
    auto it = m_mapViewState.find(key);
    return it == m_mapViewState.end() ? ReloadedState(key) : it->second;
}

void CBookActions::SetDownloadError(const QString& key, const QString& text)
{
    std::lock_guard<std::mutex> lock(m_csErrors);
    m_mapDownloadError[key] = text;
}

QString CBookActions::RefusalText(const QString& text) const
{
    // The store refused the book: the 20-byte result header instead of the file.
    static const QRegularExpression header(QStringLiteral("^<RESULT>(\\d{3})</RESULT>$"));
    const QRegularExpressionMatch m = header.match(text.trimmed());
    if (!m.hasMatch())
        return text;
    const QString code = QString::number(m.captured(1).toInt());
    const QString table = m_host.ErrorText(code);
    return table.isEmpty() ? Utf8(kTextRequestFailed) : table;
}

bool CBookActions::ClaimDownload(const QString& key)
{
    {
        std::lock_guard<std::mutex> lock(m_csState);
        SBookViewState& s = StateEntry(key);
        if (s.bDownloading)
            return false;
        s.strRowStatus = Utf8(kRowDownloading);
        s.nDownloadPercent = 0;
        s.nQueueStep = 0;
        s.bDownloaded = false;
        s.bDownloading = true;
    }
    m_host.BookStateChanged(key);
    return true;
}

bool CBookActions::IsDownloading(const QString& key) const
{
    return ViewState(key).bDownloading;
}

bool CBookActions::ProbeShowingBusy()
{
    m_host.ShowBusy(true);
    const bool online = m_host.IsOnline();
    m_host.ShowBusy(false);
    return online;
}

std::map<QString, QString> CBookActions::DownloadErrors() const
{
    std::lock_guard<std::mutex> lock(m_csErrors);
    return m_mapDownloadError;
}

QString CBookActions::Query(const QString& code) const
{
    const QString url = m_host.InterfaceUrl(code);
    if (url.isEmpty())
        return QString();
    return QStringLiteral("%1&puid=%2&memberNo=%3")
        .arg(url, m_host.Puid(), lks::net::CURLEncode().Encode(m_host.MemberNo()));
}

// ---- download.xml ----------------------------------------------------------------------

void CBookActions::ForgetDownloadInfo()
{
    {
        std::lock_guard<std::mutex> writer(m_csInfoWrite);
        std::lock_guard<std::mutex> lock(m_csInfo);
        m_mapDownloadInfo.clear();
    }
    {
        std::lock_guard<std::mutex> lock(m_csErrors);
        m_mapDownloadError.clear();
    }
    std::lock_guard<std::mutex> lock(m_csState);
    m_mapViewState.clear();
    m_arrReloadedKeys.clear();
    m_pReloadedInfo.reset();
}

DownloadInfoMap CBookActions::ReloadDownloadInfo(bool bMoveBooks)
{
    DownloadInfoMap map;
    {
        // A change already in the map but not yet in the file would be lost by this swap.
        std::lock_guard<std::mutex> writer(m_csInfoWrite);
        QString movedTo;
        if (!LoadDownloadInfoXml(DownloadXmlPath(m_host.MyebookDir()), &map, &movedTo) &&
            !movedTo.isEmpty())
            m_strInfoMovedAside = movedTo;
        std::lock_guard<std::mutex> lock(m_csInfo);
        m_mapDownloadInfo = map;
    }
    const QStringList keys = m_host.LibraryKeys();
    for (const auto& [key, info] : map)
        if (std::binary_search(keys.begin(), keys.end(), key))
            m_host.SetBookDates(key, &info.firstDate, &info.lastDate);
    if (bMoveBooks)
        m_host.SetBooksDownloaded(keys, map);
    // The relayout that asked for this draws every tile anyway: no note per book.
    std::lock_guard<std::mutex> lock(m_csState);
    // Only the books with an entry of their own are changed here; the others are what this
    // reload makes of them (see ReloadedState), with no entry made for each.
    const QString done = Utf8(kRowDone), failed = Utf8(kRowFailed), waiting = Utf8(kRowWaiting);
    for (auto& [key, s] : m_mapViewState) {
        if (s.bDownloading || !std::binary_search(keys.begin(), keys.end(), key))
            continue;
        s.bDownloaded = map.count(key) != 0;
        if (s.bDownloaded)
            s.strRowStatus = done;
        else if (s.strRowStatus != failed)
            s.strRowStatus = waiting;
    }
    m_arrReloadedKeys = keys;
    m_pReloadedInfo = std::make_shared<const DownloadInfoMap>(map);
    return map;
}

bool CBookActions::WholeOnDisk(const QString& key, const SBookFacts& book,
                               ST_DOWNLOAD_INFO* entry) const
{
    const QString path = BookFilePath(m_host.ContentsDir(), key);
    const QFileInfo info(path);
    if (!info.isFile() || info.size() == 0 || !lks::store::IsWholeBookFile(path, book.fileType))
        return false;
    // Downloaded when it was stored, for the version the list names now (the one asked for).
    entry->firstDate = info.lastModified().toString(QStringLiteral("yyyyMMddHHmmss"));
    entry->lastDate = entry->firstDate;
    entry->completed = 0;
    entry->fileVer = book.fileVer;
    return true;
}

QString CBookActions::RecordBooksOnDisk()
{
    const QString path = DownloadXmlPath(m_host.MyebookDir());
    std::lock_guard<std::mutex> writer(m_csInfoWrite);
    DownloadInfoMap map;
    QString movedTo;
    if (!LoadDownloadInfoXml(path, &map, &movedTo) && !movedTo.isEmpty())
        m_strInfoMovedAside = movedTo;
    // Only the files there are looked at: a library may hold far more books than the disk.
    const QString suffix = QLatin1String(kBookFileExtension);
    const QStringList files =
        QDir(m_host.ContentsDir()).entryList({QLatin1Char('*') + suffix}, QDir::Files);
    bool bAdded = false;
    for (const QString& name : files) {
        const QString key = name.chopped(suffix.size());
        SBookFacts book;
        ST_DOWNLOAD_INFO entry;
        if (map.count(key) || !m_host.GetBook(key, &book) || !WholeOnDisk(key, book, &entry))
            continue;
        map[key] = entry;
        bAdded = true;
    }
    if (bAdded)
        WriteDownloadInfoXml(path, map);
    {
        std::lock_guard<std::mutex> lock(m_csInfo);
        m_mapDownloadInfo = map;
    }
    return std::exchange(m_strInfoMovedAside, QString());
}

DownloadInfoMap CBookActions::DownloadInfo() const
{
    std::lock_guard<std::mutex> lock(m_csInfo);
    return m_mapDownloadInfo;
}

bool CBookActions::HasDownloadInfo(const QString& key) const
{
    std::lock_guard<std::mutex> lock(m_csInfo);
    return m_mapDownloadInfo.count(key) != 0;
}

template <class Fn>
bool CBookActions::UpdateDownloadInfo(Fn fn)
{
    // The snapshot is taken under the writer's lock, so the last write holds every change.
    std::lock_guard<std::mutex> writer(m_csInfoWrite);
    DownloadInfoMap snapshot;
    {
        std::lock_guard<std::mutex> lock(m_csInfo);
        fn(m_mapDownloadInfo);
        snapshot = m_mapDownloadInfo;
    }
    return WriteDownloadInfoXml(DownloadXmlPath(m_host.MyebookDir()), snapshot);
}

// ---- downloads -------------------------------------------------------------------------

void CBookActions::OnMenuMybookDownload(const QString& strSelectedKey)
{
    if (strSelectedKey.isEmpty()) {
        m_host.MessageBox(Utf8(kTextSelectToDownload), Utf8(kCaption));
        return;
    }
    SBookFacts book;
    if (!m_host.GetBook(strSelectedKey, &book))
        return;
    // A book on its way already is not asked for a second time.
    if (IsDownloading(strSelectedKey))
        return;
    if (ViewState(strSelectedKey).bDownloaded || HasDownloadInfo(strSelectedKey)) {
        m_host.MessageBox(Utf8(kTextAlreadyDownloaded), Utf8(kCaption));
        return;
    }
    if (!ProbeShowingBusy()) {
        m_host.MessageBox(Utf8(kTextDownloadOffline), Utf8(kCaption));
        return;
    }
    OnSingleOnly(strSelectedKey);
}

void CBookActions::MarkDownloading(const QString& key)
{
    ChangeState(key, [](SBookViewState& s) {
        s.strRowStatus = Utf8(kRowDownloading);
        s.nDownloadPercent = 0;
        s.nQueueStep = 0;
        s.bDownloaded = false;
        s.bDownloading = true;
    });
}

void CBookActions::OnSingleOnly(const QString& key)
{
    SBookFacts book;
    if (!m_host.GetBook(key, &book))
        return;
    ST_DOWNLOAD_JOB job;
    job.downloadUrl = book.downloadUrl;
    job.key = key;
    job.bSingle = 1;
    if (!ClaimDownload(key))
        return;  // its download runs: one file, one completion report
    ++m_nDownloadWorkers;
    m_host.StartWorker("OnSingleDownloadFile", [this, job](const std::atomic<bool>& stop) {
        CWorkerStopScope scope(stop);
        CWorkerCancelScope cancel(m_bCancel);
        struct SEnd {
            std::atomic<int>& n;
            ~SEnd() { --n; }
        } end{m_nDownloadWorkers};
        Log("THREAD::OnSingleOnly");
        Log("THREAD::OnSingleOnly::OnSingleDownloadFile");
        OnSingleDownloadFile(job);
    });
}

void CBookActions::OnMenuMybookDownloadAll()
{
    Log("COrvexBooksReaderDlg::OnMenuMybookDownloadAll");
    if (!CanStartMultiDownload())
        return;
    if (m_host.MessageBox(Utf8(kTextAskDownloadAll), Utf8(kCaption), lks::platform::MB_OKCANCEL) !=
        lks::platform::IDOK)
        return;
    if (!ProbeShowingBusy())
        return;
    {
        std::lock_guard<std::mutex> lock(m_csErrors);
        m_mapDownloadError.clear();
    }

    // Every book of the library that is not downloaded, whether or not a page shows it.
    StartMultiDownload(m_host.LibraryKeys());
}

bool CBookActions::CanStartMultiDownload()
{
    if (!ProbeShowingBusy()) {
        m_host.MessageBox(Utf8(kTextDownloadOffline), Utf8(kCaption));
        return false;
    }
    std::lock_guard<std::mutex> lock(m_csState);
    for (const auto& [key, state] : m_mapViewState)
        if (state.bDownloading)
            return false;
    return true;
}

void CBookActions::StartMultiDownload(const QStringList& keys)
{
    std::vector<ST_DOWNLOAD_JOB> jobs;
    for (const QString& key : keys) {
        SBookFacts book;
        if (HasDownloadInfo(key) || !m_host.GetBook(key, &book))
            continue;
        jobs.push_back({book.downloadUrl, key, 0});
    }
    if (jobs.empty())
        return;
    // The whole count is set before the first download starts: only the last one to end
    // rebuilds the view and shows the result.
    m_nRunning = int(jobs.size());
    for (const ST_DOWNLOAD_JOB& job : jobs) MarkDownloading(job.key);
    ++m_nDownloadWorkers;
    m_host.StartWorker("OnMultiDownloadFile", [this, jobs](const std::atomic<bool>& stop) {
        CWorkerStopScope scope(stop);
        CWorkerCancelScope cancel(m_bCancel);
        struct SEnd {
            std::atomic<int>& n;
            ~SEnd() { --n; }
        } end{m_nDownloadWorkers};
        Log("THREAD::OnMultiDownloadFile");
        // Every book is marked and its download queued before the first one runs; the
        // downloads then take their turns, one at a time.
        for (size_t i = 0; i < jobs.size(); ++i) {
            Log("THREAD::OnMultiDownloadFile::SetDownloading");
            Log("THREAD::OnMultiDownloadFile::AfxBeginThread OnSingleDownloadFile");
        }
        for (const ST_DOWNLOAD_JOB& job : jobs) {
            if (StopRequested()) {
                EndCancelled(job.key);
                --m_nRunning;
                continue;
            }
            OnSingleDownloadFile(job);
        }
    });
}

void CBookActions::OnSingleDownloadFile(const ST_DOWNLOAD_JOB& job)
{
    bool bOk = false;
    Log("THREAD::OnSingleDownloadFile");
    {
        std::lock_guard<std::recursive_mutex> lock(*m_pcsDownload);
        ChangeState(job.key, [](SBookViewState& s) {
            s.bDownloading = true;
            s.strRowStatus = Utf8(kRowDownloading);
        });
        ST_DOWNLOAD_INFO entry;
        Log("THREAD::OnSingleDownloadFile::MultiDownloadUrl");
        bOk = MultiDownloadUrl(job, &entry);
        if (!bOk && StopRequested()) {
            // Cancelled at exit: nothing is recorded and the old file, if any, stays.
            EndCancelled(job.key);
            if (!job.bSingle)
                --m_nRunning;
            return;
        }
        if (bOk) {
            SBookFacts book;
            if (!StopRequested() && m_host.GetBook(job.key, &book)) {
                Log("THREAD::OnSingleDownloadFile::ipd 파일 다운로드");
                FetchReadingData(book);
            }
            // Recorded once more, with what the completion report said.
            Log("THREAD::OnSingleDownloadFile::SetDownloadInfoXML");
            UpdateDownloadInfo([&](DownloadInfoMap& map) { map[job.key] = entry; });
            m_host.SetBookDates(job.key, &entry.firstDate, &entry.lastDate);
            m_host.SetBookDownloaded(job.key, true);
        }
        const bool bRecorded = HasDownloadInfo(job.key);
        if (bOk && job.bSingle)
            OpenAfterDownload(job.key);
        Log("THREAD::OnSingleDownloadFile::SetDownloading(FALSE)");
        ChangeState(job.key, [&](SBookViewState& s) {
            s.bDownloading = false;
            s.nDownloadPercent = 0;
            // A failed download of a newer file leaves the good old copy recorded.
            s.bDownloaded = bRecorded;
            s.strRowStatus = Utf8(bOk ? kRowDone : kRowFailed);
        });
    }
    // The one-book download tells its failure only once the tile's strip has ended.
    if (!bOk && job.bSingle) {
        const auto errors = DownloadErrors();
        auto it = errors.find(job.key);
        m_host.MessageBox(it == errors.end() ? Utf8(kTextRequestFailed) : it->second,
                          Utf8(kCaption));
    }
    FinishJob(job, bOk);
}

void CBookActions::FinishJob(const ST_DOWNLOAD_JOB& job, bool bOk)
{
    if (job.bSingle)
        return;  // OpenAfterDownload did the rest
    if (!StopRequested())
        m_host.DownloadAllBookEnded(job.key);
    EndDownloadAll();
}

void CBookActions::OpenAfterDownload(const QString& key)
{
    // A download list shown takes the book in or lets it go; any other list keeps its order
    // (one sorted by download would re-sort under the user), and the book's tile alone shows
    // the change.
    if (m_host.LibraryKind() == 1) {
        Log("THREAD::OnSingleDownloadFile::THEAPP->m_pLayoutRightDlg->m_pThumbnailView->"
            "RecalButtonPos()");
        m_host.RelayoutView();
    }
    // No reader is started while the program is ending.
    if (m_bNoOpenAfterDownload.exchange(false) || StopRequested())
        return;
    Log("THREAD::OnSingleDownloadFile::AfxBeginThread OnRunTessaly");
    m_host.StartWorker("OnRunTessaly",
                       [this, key](const std::atomic<bool>&) { OnRunTessaly(key); });
}

void CBookActions::EndCancelled(const QString& key)
{
    {
        std::lock_guard<std::mutex> lock(m_csErrors);
        m_mapDownloadError.erase(key);
    }
    ChangeState(key, [&](SBookViewState& s) {
        s.bDownloading = false;
        s.nDownloadPercent = 0;
        s.bDownloaded = HasDownloadInfo(key);
        s.strRowStatus = Utf8(s.bDownloaded ? kRowDone : kRowWaiting);
    });
}

void CBookActions::EndDownloadAll()
{
    if (--m_nRunning != 0)
        return;
    // At exit the windows get no rebuild and no result dialog.
    if (StopRequested())
        return;
    Log("THREAD::OnSingleDownloadFile::OnRefreshLibrary");
    m_host.RefreshLibrary();
    const std::map<QString, QString> errors = DownloadErrors();
    if (!errors.empty())
        m_host.ShowDownloadErrors(errors);
}

bool CBookActions::MultiDownloadUrl(const ST_DOWNLOAD_JOB& job, ST_DOWNLOAD_INFO* entry)
{
    {
        std::lock_guard<std::mutex> lock(m_csErrors);
        m_mapDownloadError.erase(job.key);
    }
    SBookFacts book;
    const bool bKnown = m_host.GetBook(job.key, &book);
    m_host.WriteLog(
        QStringLiteral("COrvexBooksReaderDlg::MultiDownloadUrl GetMultiDownloadUrl( %1, %2, %3 )")
            .arg(job.downloadUrl, job.key, QString::number(job.bSingle)));

    // A book already whole in its place whose record was lost is recorded, not asked for again
    // (each request may count against the account's downloads).
    if (bKnown && !HasDownloadInfo(job.key) && WholeOnDisk(job.key, book, entry)) {
        UpdateDownloadInfo([&](DownloadInfoMap& map) { map[job.key] = *entry; });
        return true;
    }
    CJobSink sink(*this);
    // A book that could not be stored is not asked for: the request may use up one of its
    // downloads at the store.
    const QString contents = m_host.ContentsDir();
    if (bKnown && !lks::platform::IsWritableDir(contents)) {
        sink.SetDownloadError(job.key, Utf8(kTextDataFolderUnusable).arg(contents));
        sink.SetRowStatus(job.key, Utf8(kRowFailed));
        return false;
    }
    int result = 0;
    if (bKnown && !job.downloadUrl.isEmpty()) {
        lks::net::CHttpForm form(job.downloadUrl, 0);
        BindToWorker(form);
        result = form.DownloadBook(job.downloadUrl, BookFilePath(contents, job.key), job.key, sink);
    }
    if (result <= 0) {
        if (StopRequested())
            return false;
        // Every failure leaves its text, also one the request never got far enough to give.
        if (!sink.m_bErrorSet) {
            SetDownloadError(job.key, Utf8(kTextRequestFailed));
            sink.SetRowStatus(job.key, Utf8(kRowFailed));
        }
        return false;
    }

    entry->firstDate = sink.m_strDate.isEmpty() ? LocalTimeStamp() : sink.m_strDate;
    entry->lastDate = entry->firstDate;
    entry->fileVer = book.fileVer;
    entry->completed = 0;
    // The file is whole: it is recorded before the follow-up requests, so that a program ended
    // while they run leaves a known book, never a file download.xml does not name.
    UpdateDownloadInfo([&](DownloadInfoMap& map) { map[job.key] = *entry; });

    // Completion report, on the report address's own port.
    const QString base = Query(QStringLiteral("PCVIEWER_0011"));
    if (!base.isEmpty()) {
        const QString url =
            base + QStringLiteral("&stackNo=%1&ebFileNo=%2").arg(book.stackNo).arg(book.ebFileNo);
        lks::net::CHttpForm report(url, 0);
        BindToWorker(report);
        Log("COrvexBooksReaderDlg::MultiDownloadUrl::GetDownloadCompletedXML");
        if (report.Get(url) <= 0 || !GetDownloadCompletedXML(report.GetResponse(), entry))
            Log("COrvexBooksReaderDlg::MultiDownloadUrl::GetDownloadCompletedXML ERROR");
    }
    return true;
}

bool CBookActions::GetDownloadCompletedXML(const QByteArray& reply, ST_DOWNLOAD_INFO* entry)
{
    QString code;
    switch (ReadReplyResult(reply, &code)) {
        case EReplyResult::NoFrame:
            return false;
        case EReplyResult::Ok:
            entry->completed = 1;
            return true;
        case EReplyResult::Refused:
            break;
    }
    entry->completed = 0;
    return false;
}

void CBookActions::FetchReadingData(const SBookFacts& book)
{
    const QString base = Query(QStringLiteral("PCVIEWER_0032"));
    if (base.isEmpty())
        return;
    const QString url =
        base +
        QStringLiteral("&dataTp=02&stackSeq=%1&ebFileNo=%2").arg(book.stackNo).arg(book.ebFileNo);
    lks::net::CHttpForm form(url, 0);
    BindToWorker(form);
    if (form.Get(url) > 0)
        GetSyncToPCParseXML(form.GetResponse(), MakeBookKey(book.ebFileNo, book.stackNo));
}

namespace {

// Per-book files are small; a larger one is left alone rather than read whole.
constexpr qint64 kMaxIpdBytes = 64 * 1024 * 1024;

// The server's copy replaces the file; data that do not read as a per-book file replace nothing.
bool WriteReadingData(const QString& path, const QByteArray& server)
{
    return IsReadingDataFile(server) && lks::text::WriteFileAtomic(path, server);
}

// The server's reading data go into the local per-book file without losing what only this PC
// holds (notes not yet sent to the server). False when the file was left as it was although the
// server's data hold something for it.
bool StoreReadingData(const QString& path, const QByteArray& server)
{
    if (!QFileInfo::exists(path))
        return WriteReadingData(path, server);
    QByteArray local;
    if (!lks::text::ReadWholeFile(path, &local, kMaxIpdBytes))
        return false;  // what cannot be read is not replaced
    QByteArray merged;
    switch (MergeReadingData(local, server, &merged)) {
        case EMerge::Merged:
            return lks::text::WriteFileAtomic(path, merged);
        case EMerge::LocalBroken:
            // Kept beside the book, as the reader keeps a file it cannot read; an empty one
            // holds nothing to keep.
            if (local.trimmed().isEmpty() || QFile::rename(path, lks::text::MovedAsidePath(path)))
                return lks::text::WriteFileAtomic(path, server);
            return false;
        case EMerge::Unchanged:
            return true;
        case EMerge::ServerBroken:
            return false;
    }
    return false;
}

}  // namespace

int CBookActions::GetSyncToPCParseXML(const QByteArray& reply, const QString& strBookKey,
                                      EReadingData mode)
{
    SSyncToPCReply parsed;
    if (!ParseSyncToPCReply(reply, &parsed))
        return 0;
    bool stored = true;
    for (const SSyncContent& content : parsed.contents) {
        if (content.dataTp == QLatin1String("02")) {
            // Only the book asked for: a reply never writes another book's file. Data that
            // cannot be cut out leave the local file as it is.
            const QString key = MakeBookKey(content.ebFileNo, content.stackNo);
            if (strBookKey.isEmpty() || key != strBookKey || !parsed.bHasIpd)
                continue;
            // A reader showing the book writes its own data over the file later: what the
            // server holds would be gone again, so the file is left to the reader.
            lks::platform::CNamedMutex reader;
            if (!lks::store::LockLibraryBook(QString::number(content.ebFileNo),
                                             QString::number(content.stackNo), &reader) ||
                !(mode == EReadingData::Merge
                      ? StoreReadingData(IpdFilePath(m_host.ContentsDir(), key), parsed.ipdFile)
                      : WriteReadingData(IpdFilePath(m_host.ContentsDir(), key), parsed.ipdFile)))
                stored = false;
        } else if (content.dataTp == QLatin1String("01")) {
            if (strBookKey.isEmpty() && parsed.bHasShelves &&
                !m_host.ApplyShelves(parsed.shelvesXml))
                stored = false;
        }
    }
    return stored ? 1 : 0;
}

// ---- opening ---------------------------------------------------------------------------

void CBookActions::RunTessaly(const QString& strSelectedKey)
{
    SBookFacts book;
    if (strSelectedKey.isEmpty() || !m_host.GetBook(strSelectedKey, &book))
        return;
    QString localVer;
    {
        std::lock_guard<std::mutex> lock(m_csInfo);
        auto it = m_mapDownloadInfo.find(strSelectedKey);
        if (it != m_mapDownloadInfo.end())
            localVer = it->second.fileVer;
    }
    Log("COrvexBooksReaderDlg::RunTessaly");
    if (IsServerVersionNewer(localVer, book.fileVer)) {
        if (m_host.MessageBox(Utf8(kTextNewerFile), Utf8(kCaption), lks::platform::MB_OKCANCEL) ==
            lks::platform::IDOK) {
            Log("COrvexBooksReaderDlg::RunTessaly::AfxBeginThread OnSingleOnly");
            OnSingleOnly(strSelectedKey);
        }
        return;
    }
    Log("COrvexBooksReaderDlg::RunTessaly::AfxBeginThread OnRunTessaly");
    m_host.StartWorker("OnRunTessaly", [this, key = strSelectedKey](const std::atomic<bool>&) {
        OnRunTessaly(key);
    });
}

void CBookActions::OnRunTessaly(const QString& key)
{
    Log("THREAD::OnRunTessaly");
    SBookFacts book;
    if (!m_host.GetBook(key, &book))
        return;
    const QString now = LocalTimeStamp();
    m_host.SetBookDates(key, nullptr, &now);
    if (HasDownloadInfo(key)) {
        Log("THREAD::OnRunTessaly::SetDownloadInfoXML");
        UpdateDownloadInfo([&](DownloadInfoMap& map) {
            auto it = map.find(key);
            if (it != map.end())
                it->second.lastDate = now;
        });
    }

    const QString title = ReaderWindowTitle(book.ebFileName);
    if (lks::platform::FindWindowByTitle(title)) {
        lks::platform::ActivateWindowByTitle(title);
        return;
    }
    const QStringList args =
        LibraryReaderArguments(BookFilePath(m_host.ContentsDir(), key), book.ebFileName,
                               book.stackNo, book.ebFileNo, book.fileType, book.fileVer);
    Log("THREAD::OnRunTessaly::CreateProcess");
    StartReader(ReaderProgramPath(m_strProgramDir), args, title, 5000);
}

void CBookActions::OpenLocalFile(const QString& path)
{
    const QString title = ReaderWindowTitle(QFileInfo(path).fileName());
    if (lks::platform::FindWindowByTitle(title)) {
        lks::platform::ActivateWindowByTitle(title);
        return;
    }
    StartReader(ReaderProgramPath(m_strProgramDir), LocalFileReaderArguments(path), QString(), 0);
}

void CBookActions::OnCopyData()
{
    const QString contents = m_host.ContentsDir();
    for (const QString& key : m_host.LibraryKeys()) {
        SBookFacts book;
        if (!m_host.GetBook(key, &book))
            continue;
        const QString ipd = IpdFilePath(contents, MakeBookKey(book.ebFileNo, book.stackNo));
        if (!QFileInfo::exists(ipd))
            continue;
        const int progress = m_host.ReadReadingProgress(key, ipd);
        ChangeState(key, [&](SBookViewState& s) { s.nReadingProgress = progress; });
    }
}

// ---- deleting --------------------------------------------------------------------------

void CBookActions::OnMenuMybookRemove(const QString& strSelectedKey)
{
    if (strSelectedKey.isEmpty()) {
        m_host.MessageBox(Utf8(kTextSelectToRemove), Utf8(kCaption));
        return;
    }
    OnMenuEbookRemove(strSelectedKey);
}

bool CBookActions::GetRemoveParseXML(const QByteArray& reply)
{
    QString code;
    switch (ReadReplyResult(reply, &code)) {
        case EReplyResult::NoFrame:
            return false;
        case EReplyResult::Ok:
            return true;
        case EReplyResult::Refused:
            break;
    }
    m_host.MessageBox(m_host.ErrorText(code), Utf8(kCaption));
    return false;
}

void CBookActions::OnMenuEbookRemove(const QString& strSelectedKey)
{
    SBookFacts book;
    if (strSelectedKey.isEmpty() || !m_host.GetBook(strSelectedKey, &book))
        return;
    const QString key = strSelectedKey;
    const int kind = m_host.LibraryKind();
    if (kind != 2 && !ProbeShowingBusy()) {
        m_host.MessageBox(Utf8(kTextRemoveOffline), Utf8(kCaption));
        return;
    }
    if (m_host.MessageBox(Utf8(kTextAskRemove), Utf8(kCaption), lks::platform::MB_OKCANCEL) !=
        lks::platform::IDOK)
        return;

    if (kind == 2) {
        // A shelf: only the shelf changes; nothing is asked of the server.
        m_host.RemoveFromShelf(key);
        m_host.LibraryChanged();
        return;
    }

    auto forget = [&] { UpdateDownloadInfo([&](DownloadInfoMap& map) { map.erase(key); }); };
    // The request's own reply decides; a failed request deletes nothing.
    auto request = [&]() -> bool {
        const QString base = Query(QStringLiteral("PCVIEWER_0024"));
        if (base.isEmpty())
            return false;
        const QString url =
            base + QStringLiteral("&delData=%1:%2").arg(book.stackNo).arg(book.ebFileNo);
        lks::net::CHttpForm form(url, 0);
        BindToWorker(form);
        m_host.ShowBusy(true);
        const int got = form.Get(url);
        m_host.ShowBusy(false);
        if (got <= 0) {
            // No answer (or none in time): nothing was deleted, and the user is told.
            if (!StopRequested())
                m_host.MessageBox(Utf8(kTextRemoveFailed), Utf8(kCaption));
            return false;
        }
        return GetRemoveParseXML(form.GetResponse());
    };
    auto removeFiles = [&] {
        const QString contents = m_host.ContentsDir();
        QFile::remove(BookFilePath(contents, key));
        QFile::remove(IpdFilePath(contents, key));
        ChangeState(key, [](SBookViewState& s) {
            s.bDownloaded = false;
            s.nDownloadPercent = 0;
            s.nReadingProgress = 0;
            s.strRowStatus = Utf8(kRowWaiting);
        });
    };

    if (kind == 1) {
        // A download list: the book leaves it at once; its files go once the server agrees.
        std::optional<ST_DOWNLOAD_INFO> old;
        {
            std::lock_guard<std::mutex> lock(m_csInfo);
            auto it = m_mapDownloadInfo.find(key);
            if (it != m_mapDownloadInfo.end())
                old = it->second;
        }
        ChangeState(key, [](SBookViewState& s) { s.bDownloaded = false; });
        forget();
        m_host.SetBookDownloaded(key, false);
        m_host.LibraryChanged();
        if (request()) {
            forget();
            removeFiles();
        } else if (old) {
            // Refused or unanswered: the book stays as it was.
            UpdateDownloadInfo([&](DownloadInfoMap& map) { map[key] = *old; });
            ChangeState(key, [](SBookViewState& s) { s.bDownloaded = true; });
            m_host.SetBookDownloaded(key, true);
            m_host.LibraryChanged();
        }
        return;
    }

    if (!request())
        return;
    forget();
    removeFiles();
    Log("COrvexBooksReaderDlg::OnMenuEbookRemove::UpdateDownloadedContents");
    m_host.SetBookDownloaded(key, false);
    Log("COrvexBooksReaderDlg::OnMenuEbookRemove::THEAPP->m_pLayoutRightDlg->m_pThumbnailView->"
        "RecalButtonPos");
    m_host.LibraryChanged();
}

bool CBookActions::CancelDownloads(int timeoutMs)
{
    m_bCancel = true;
    QElapsedTimer timer;
    timer.start();
    while (m_nDownloadWorkers > 0 && timer.elapsed() < timeoutMs) QThread::msleep(10);
    const bool ended = m_nDownloadWorkers == 0;
    m_bCancel = false;
    return ended;
}

}  // namespace lks::viewer
