#pragma once

#include <QColor>
#include <QFutureWatcher>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "engines/epub/EpubChapter.h"
#include "engines/epub/EpubPackage.h"
#include "engines/epub/EpubReadingData.h"
#include "engines/epub/EpubSettingsDlg.h"

class QMenu;
class QThreadPool;

namespace lks::epub {

// One hit of the whole-book search.
struct SearchHit {
    int nSpine = 0;
    int nStart = 0;
    int nLength = 0;
    QString strText;  // the hit with some context, at most 50 characters
};

// The threads that lay chapters out off the window thread. They stay for the life of the
// process: a chapter's text keeps the fonts of the thread that shaped it, and those go with
// their thread.
QThreadPool* PaginationPool();

// The EPUB rendering control: lays out the book in pages (one page or two-page spreads), shows
// it, and keeps bookmarks, highlights and notes in the per-book file. Methods carry the
// reader's dispatch ids; events are the signals at the end.
//
// Pages count from 0 over the whole book. In the two-page layout spreads start at even pages; a
// spine item of several pages starts a new spread (an odd page before it is followed by an
// empty one), while one-page items (a picture, a title) and every page of a fixed-layout book
// fill spreads continuously. A right-to-left book shows a spread's first page on the right.
//
// Positions (42, 43): (spine index, that item's page count in the current layout, page within
// the item). The position handed out when the book closed maps back to the page showing the
// character the book reopens at. Any other position from another window size is carried over
// proportionally: the passage in the middle of the stored page is looked up in the item's text
// at the same relative place and the page that shows it is taken.
class CEpubCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CEpubCtrl(QWidget* parent = nullptr);
    ~CEpubCtrl() override;

    int SetFontFile(const QString& fontFile);  // 3
    int NextPage();                            // 6
    int PrevPage();                            // 7
    int GetContentsCount() const;              // 9
    int GetContentsItem(int index, QString* title, QString* target, int* kind, int* page,
                        int* depth);  // 10
    int SetLayout(int layout);        // 11
    int ToggleBookmark();             // 12
    int GetBookmarkCount() const;     // 14
    // text: the start of the page; spineByte/offset: where it is; page from 0 (-1 not yet known)
    int GetBookmark(int index, QString* text, quint8* spineByte, int* offset, int* page);  // 15
    int Search(const QString& text);                                                       // 16
    void DeleteBookmark(int index);                                                        // 17
    int GetMemoCount() const;                                                              // 18
    // memo 0 highlight, 1 note; text: the note's text, else the passage; spine/start/end place it
    int GetMemo(int index, int* memo, QString* text, quint8* spineByte, int* start, quint8* colour,
                int* end, int* page, int* spine);  // 19
    int DeleteMemo(int index);                     // 21
    // Opens the note editor on a note's text and keeps what it returns (highlights: 1).
    int EditMemo(int index);
    int GetSearchResultCount() const;  // 24
    int GetSearchResult(int index, QString* text, quint8* spineByte, int* start, quint8* reserved,
                        int* length, int* page);                            // 25
    int ShowSearchResult(int index);                                        // 26
    int GoToPage(int page);                                                 // 27
    void SetGoToPageTexts(const QString&, const QString&, const QString&);  // 28
    int GetPageCount();                                                     // 29
    void ClearSearch();                                                     // 30
    void SetAccount(const QString& userId, const QString& memberNo, const QString& deviceId,
                    short flag);  // 31
    void SetFolders(const QString& dataDir, const QString& country,
                    const QString& installDir);                                           // 33
    int Open(const QString& bookFile, const QString& ipdFile, int reserved, int layout);  // 34
    void SetLogFolder(const QString& logDir);                                             // 36
    int Close();                                                                          // 38
    int GetCurrentPage();                                                                 // 39
    // colour: 0x00BBGGRR; fontScale: body font size in percent of the default
    int SetViewValues(int colour, int reserved, int fontScale);             // 40
    void ShowSettingsDialog();                                              // 41
    int PositionToPage(int fileSeq, int total, int page, int* outPage);     // 42
    int GetCurrentPosition(int* fileSeq, int* total, int* page, int flag);  // 43

    // Beyond the calls: state for the host and tests.
    // Search (16) returns at once (0): the chapters are read on a worker, the hits come in
    // batches (SearchHitsFound) and SearchFinished ends it. A new search, clearing it or closing
    // the book ends the one under way at once. A batch goes to the window when it holds this
    // many hits or is this old.
    static constexpr int kSearchBatchHits = 2000;
    static constexpr int kSearchBatchMs = 30;
    // A search is under way (or waits for the book's pagination).
    bool IsSearching() const { return m_bSearching; }
    bool IsOpen() const { return m_bOpen; }
    bool IsPaginated() const { return m_bPaginated; }
    int Layout() const { return m_nLayout; }
    QString BookTitle() const;
    // Waits until the whole book is paginated (returns at once when it is).
    void WaitForPagination();
    // Open returns before the first page is laid out: that is done off the window thread and
    // painted when ready. This waits until the page(s) shown are laid out (at once when they
    // are), for callers that need the first page now.
    void WaitForPage();
    // Workers laying out chapters for this control that have not finished yet. Closing waits
    // for all of them, those whose chapters were let go included.
    int WorkersOut() const;
    // Whether a spine item is laid out and ready to paint (chapters are made off the window
    // thread once the book is paginated).
    bool IsChapterReady(int spine) const { return m_mapDocs.count(spine) != 0; }
    // True when every page shown now has its chapter laid out (none waits for a worker).
    bool VisiblePagesReady() const;
    // The text of the page(s) shown, for the harness and tests.
    QString VisibleText();
    // Selection inside one spine item, as the mouse makes it.
    bool SelectRange(int spine, int start, int end);
    QString SelectedText() const;
    // Adds a highlight or note for the selection; the note text comes from the note editor.
    bool AddMemoFromSelection(bool note);
    // Replaces the note editor (a dialog by default, showing the text it is given); returns
    // false when cancelled.
    void SetNoteEditor(std::function<bool(QWidget*, QString*)> editor);
    QMenu* SelectionMenu() const { return m_pMenu; }
    // Widget point of a character offset in the page(s) shown; invalid when not visible.
    QPoint PointOfOffset(int spine, int offset);
    int FontScale() const { return m_nFontScale; }
    QColor BackgroundColour() const { return m_crBackground; }
    void SetFontScale(int percent);
    void SetBackgroundColour(const QColor& colour);
    QString FontFamily() const { return m_strFontFamily; }
    // The typefaces the settings dialog offers: the book font (call 3) first, then the Korean
    // fonts installed here.
    QStringList OfferedFamilies() const;
    // What the settings dialog chose: applied and kept in the user's folder.
    void ApplyViewSettings(const CEpubSettingsDlg::Values& chosen);
    // Runs the settings dialog instead of exec (tests); returns whether it was accepted.
    void SetSettingsRunner(std::function<bool(CEpubSettingsDlg&)> runner)
    {
        m_fnSettingsRunner = std::move(runner);
    }
    // "<data>/ebook/<USER|GLOBAL_USER>/<user>/Myebook/epubview.xml"; empty without an account.
    QString ViewSettingsPath() const;

signals:
    void DocumentReady();                              // 1
    void PageShown(int page);                          // 2
    void MemoListChanged();                            // 3
    void BookmarkListChanged();                        // 4
    void SearchFinished(const QString& text);          // 5
    void DictionaryRequested(const QString& text);     // 6
    void WebSearchRequested(const QString& text);      // 7
    void ShareRequested(const QString& text);          // 8
    void ActivateMainWindow();                         // 9
    void BackgroundChanged(int reserved, int colour);  // 10 (colour 0x00BBGGRR)
    void SearchEngineRequested(const QString& text);   // 11
    // A followed link that leaves the book; only http and https addresses are passed on.
    void ExternalLinkActivated(const QString& url);
    // Part of the open book could not be read (an entry with a wrong checksum shows as an
    // empty page); sent once per opened book.
    void DamagedContentFound();
    // Search hits nFirst to nFirst + nCount - 1 were added (GetSearchResult gives them).
    void SearchHitsFound(int nFirst, int nCount);
    // The book's reading-data file did not read as one and was moved aside to movedTo (empty:
    // it could not be moved, and it is not written over).
    void ReadingDataMovedAside(const QString& movedTo);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct Slot {
        QRectF rect;  // page area in widget coordinates (text area)
        int nSpine = -1;
        int nLocal = -1;  // page within the spine item; may be a padding page
    };

    LayoutSettings CurrentSettings() const;
    QSizeF PageSize() const;
    QVector<Slot> VisibleSlots() const;
    CChapterDocument* Chapter(int spine);
    int LocalPageCount(int spine);  // in the current layout, padding included
    int RawPageCount(int spine);
    bool HitTest(const QPoint& point, int* spine, int* offset);
    void ShowLocal(int spine, int local, bool notify = true);
    void Relayout();
    // The page shown within its item for the kept offset: from the item's layout or the
    // book's numbering; when neither is there yet, the item is made on a worker and the page
    // follows (m_bPlacePending).
    void SyncLocalPage();
    // Settles a pending page now (waits for its item): for calls that act on the page shown.
    void SettlePlace();
    void StartPagination();
    void OnPaginationDone(int generation);
    void InstallPagination(const QVector<ChapterInfo>& chapters);
    int GlobalPage(int spine, int local) const;  // needs pagination
    bool LocalOfGlobal(int page, int* spine, int* local) const;
    int CurrentOffset();
    void NotifyPageShown();
    void ScheduleSave();
    void SaveNow();
    void Log(const QString& line) const;
    void PrefetchNeighbours();
    // Lays out a chapter on a pool thread and puts it in the cache when it is done. With
    // showOffset, a long chapter is first laid out only as far as the page that shows it, and
    // laid out whole on another worker once that part is shown.
    void PrepareInBackground(int spine, int showOffset = -1);
    // Makes the start of a long chapter on a pool thread (CChapterDocument::MakePrefix), kept
    // when it settles the page (or spread) that shows showOffset: shown until the whole chapter
    // is made.
    void PreparePrefix(int spine, int showOffset);
    // Waits for the start of spine being made, if one is.
    void TakePrefix(int spine);
    // Forgets the starts made or being made of spine (-1: of every item); wait: until their
    // workers are done (closing).
    void DropPrefixes(int spine, bool wait);
    // The start of spine standing in for its chapter (not made yet), when it settles the pages
    // from local to last; else nullptr.
    CChapterDocument* SettlingPrefix(int spine, int local, int last) const;
    // The chapter being prepared in the background, waited for; nullptr if none is.
    std::unique_ptr<CChapterDocument> TakePrepared(int spine);
    // Forgets the chapters being prepared; wait: until their workers are done (closing).
    void DropPrepared(bool wait);
    // Lets a worker's chapter go: at once with wait, else when the worker is done (closing
    // waits for those that are still running, WaitForDropped).
    void Discard(QFutureWatcher<CChapterDocument*>* watcher, bool wait);
    void WaitForDropped();
    // Whether the control has been given a size: nothing is laid out for it before.
    bool HasItsSize() const;
    // Empties the chapter cache when the layout settings changed.
    void SyncDocSettings();
    // The chapter if it is made, or its start when that settles page local; else starts making
    // them off the window thread and gives nullptr.
    CChapterDocument* ReadyChapter(int spine, int local);
    void ShowSelectionMenu(const QPoint& globalPos);
    void FollowLink(int spine, const QString& href);
    int PageOfOffsetGlobal(int spine, int offset) const;
    void StartSearchWorker(const QString& needle);
    void TakeSearchHits(int id, const QVector<SearchHit>& hits, bool bLast, const QString& needle);
    void StopSearch();
    void SetFontFamily(const QString& family);
    void LoadViewSettings();
    // Whether a spine item goes on in the spread of the item before it (two-page layout).
    bool FollowsOn(const ChapterInfo& chapter) const;
    // The first page of the spread that shows (spine, local).
    void SnapToSpread(int* spine, int* local) const;
    void ReportDamage();

    std::shared_ptr<CEpubPackage> m_pPackage;
    bool m_bOpen = false;
    bool m_bDamageReported = false;
    QString m_strBookPath, m_strIpdPath, m_strLogDir, m_strFontFamily;
    QString m_strBookFontFamily;  // the font file of call 3
    QString m_strUserFontFamily;  // chosen in the settings dialog (empty: the book font)
    bool m_bUserView = false;     // the user chose typeface, size and colour; they win
    std::function<bool(CEpubSettingsDlg&)> m_fnSettingsRunner;
    QString m_strUserId, m_strMemberNo, m_strDeviceId, m_strDataDir, m_strCountry, m_strInstallDir;
    int m_nLayout = 0;
    int m_nFontScale = 100;
    QColor m_crBackground = Qt::white;

    // Reading position: spine item and the first page of the spread shown within it.
    int m_nCurSpine = 0;
    int m_nCurLocal = 0;
    // First character of the page shown; what a re-layout comes back to (never re-snapped, so
    // that repeated re-layouts do not drift).
    int m_nCurOffset = 0;
    // m_nCurLocal is not known yet: the item is being laid out (painted blank until it is).
    bool m_bPlacePending = false;

    std::map<int, std::unique_ptr<CChapterDocument>> m_mapDocs;
    QVector<int> m_arrDocOrder;  // most recently used last
    LayoutSettings m_settingsDocs;
    // Chapters being laid out on pool threads for m_settingsDocs (the next one, ahead of time).
    std::map<int, QFutureWatcher<CChapterDocument*>*> m_mapPreparing;
    // Starts of long chapters, made on pool threads and shown until the whole chapter is made.
    std::map<int, QFutureWatcher<CChapterDocument*>*> m_mapPrefixing;
    std::map<int, std::unique_ptr<CChapterDocument>> m_mapPrefixes;
    // Workers whose chapter was let go while they ran (the settings changed, say).
    std::set<QFutureWatcher<CChapterDocument*>*> m_setDropped;
    LayoutSettings m_settingsPaginated;  // what the whole-book numbering was made with
    int m_nPaginatedLayout = -1;

    // Whole-book pagination.
    int m_nGeneration = 0;
    QFutureWatcher<ChapterInfo>* m_pWatcher = nullptr;
    bool m_bPaginated = false;
    QVector<ChapterInfo> m_arrChapters;
    QVector<int> m_arrFirstPage;  // global page of each spine item's first page
    int m_nTotalPages = 0;
    int m_nPendingGlobalPage = -1;  // restore once the numbering is known
    int m_nLastNotified = -1;

    ReadingData m_data;
    bool m_bDataLossy = false;  // the file held entries this book cannot show
    // Each spine item's text, kept while the book is paged anew (the search reads it).
    QVector<QString> m_arrTexts;
    QVector<SearchHit> m_arrHits;
    // The search under way, on its worker; its batches carry m_nSearchId.
    std::thread m_searchThread;
    std::atomic<bool> m_bStopSearch{false};
    int m_nSearchId = 0;
    QString m_strPendingSearch;  // waits for the book's pagination
    bool m_bSearching = false;
    QTimer m_timerRelayout;
    QTimer m_timerSave;

    // Mouse selection.
    bool m_bSelecting = false;
    QPoint m_ptPress;
    int m_nSelSpine = -1, m_nSelAnchor = 0, m_nSelPos = 0;
    QMenu* m_pMenu = nullptr;
    std::function<bool(QWidget*, QString*)> m_fnNoteEditor;
};

}  // namespace lks::epub
