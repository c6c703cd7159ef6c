#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>
#include <map>

#include "engines/pdf/PdfAnnotationStore.h"
#include "engines/pdf/PdfOutlineEntry.h"
#include "engines/pdf/PdfSearchHit.h"
#include "reader/SearchResultModel.h"

namespace lks::epub {
class CEpubCtrl;
}
namespace lks::pdf {
class COrvexPDFSDK;
}
namespace lks::kit {
class CHoverButton;
}

namespace lks::reader {

class CLarkspireTessalyManagerDlg;
struct ST_MEMO_ITEM;

// The book view: hosts the EPUB and the PDF control (at most one shown), opens and closes the
// book, turns pages, turns the controls' events into status texts, list refreshes and per-book
// file writes, and carries the buttons that hide and show the side panel.
//
// For a PDF book the view mirrors the control's annotations into the side panel's memo and
// bookmark lists and the per-book file, and builds the contents tree from the outline; for
// both kinds it runs the search and hands selected text to the web pages (ViewCtrlDlgData.cpp).
class CViewCtrlDlg : public QWidget {
    Q_OBJECT
public:
    // The one view; made on the first call.
    static CViewCtrlDlg* GetInstance(QWidget* parent = nullptr);
    static CViewCtrlDlg* Instance() { return s_pInstance; }
    static void ReleaseInstance();

    void SetMainDlg(CLarkspireTessalyManagerDlg* dlg) { m_pMainDlg = dlg; }
    CLarkspireTessalyManagerDlg* MainDlg() const { return m_pMainDlg; }
    // A notice about the book's per-book file is on screen (the last-read page question waits).
    bool NoticeOpen() const { return m_bNoticeOpen; }
    lks::epub::CEpubCtrl* EpubCtrl() const { return m_pEpub; }
    lks::pdf::COrvexPDFSDK* PdfCtrl() const { return m_pPdf; }
    lks::kit::CHoverButton* HideButton() const { return m_pHideButton; }
    lks::kit::CHoverButton* ShowButton() const { return m_pShowButton; }

    // Opens bookPath: content type 0 as EPUB, anything else as PDF. bLibraryBook: a book of
    // the library (what a failure tells the user depends on it), not a file of this PC.
    void OpenDocument(int nContentType, const QString& bookPath, bool bLibraryBook);
    // Tells the user, once the window is shown, that the book could not be opened.
    void TellOpenFailed();
    // Closes the open document (both controls) and forgets it.
    void CloseDocument();
    // "내 파일 열기" after the file is chosen: closes the current book and opens path by its
    // extension. The caller has saved the position and checked the per-book mutex.
    void OpenLocalFile(const QString& path);

    void NextPage();
    void PrevPage();
    void FirstPage();
    void LastPage();
    void GoToPage(int nPage);
    int GetPageCount() const;
    int GetCurrentPage() const;

    // Per-book file of a PDF book: read back into the control when it opens, the page written
    // on every page change, the whole file after every annotation change.
    void LoadPdfReadingData();
    void LoadPdfOutline();
    // The outline held back while a PDF book opens, read into the contents tree now if pending.
    void FlushDeferredOutline();
    bool LoadIpdFile(const QString& path);
    void SaveIpdFile();
    // The whole-file write held back while a book opens, made now if still pending.
    void FlushIpdSave();
    void SaveLastPageToIpd(int nPage);
    // Annotations, bookmarks, contents and search.
    // bSaveNow false: the whole-file write waits until the book's first page has been painted.
    void RefreshAnnotationLists(bool bSaveNow = true);
    // Reads the annotations into the maps and the side panel's lists (when it is built),
    // without writing the per-book file.
    void FillAnnotationLists();
    void ToggleBookmark();
    void DeleteMemo(int nRow);
    // A note's text in the control's own editor (a double click on its row).
    void EditMemo(int nRow);
    void DeleteBookmark(int nRow);
    void GoToMemo(const ST_MEMO_ITEM& item);
    void GoToOutline(int nKey);
    int SearchText(const QString& text);
    void GoToSearchResult(int nRow);
    void OnEpubSearchDone(const QString& text);
    // The search page's rows follow the EPUB control's hits (its pages as they are now).
    void SyncEpubSearchRows();
    // Ends the search under way (the search page was cleared): no more rows come.
    void EndSearch();
    // Selected text to the web pages.
    void SendTextToSns(const QString& text);
    void LookUpDictionary(const QString& text);
    void WebSearch(const QString& text);
    void WebSearch2(const QString& text);
    // Opens a page of the four above; tells the user when no browser could show it.
    void OpenSharePage(const QString& url);

    std::map<int, lks::pdf::PdfOutlineEntryPtr> m_mapOutline;
    int m_nOutlineCount = 0;
    std::map<int, lks::pdf::PdfAnnotationPtr> m_mapMemoAnnot;
    int m_nMemoCount = 0;
    std::map<int, lks::pdf::PdfAnnotationPtr> m_mapBookmarkAnnot;  // page -> its bookmark
    std::map<int, lks::pdf::PdfSearchHitPtr> m_mapFindResult;
    int m_nFindCount = 0;

    // State that the main window and the commands read and write.
    bool m_bPdfActive = true;
    bool m_bDocumentOpen = false;
    bool m_bOutlineInTree = false;
    bool m_bSearchHasResults = false;
    int m_nEpubLayout = 0;
    int m_nPdfLayout = 0;
    bool m_bRestorePending = false;
    bool m_bRestoreArmed = false;
    int m_nRestorePage = 0;
    bool m_bPageEventSeen = false;
    bool m_bPdfModulesLoaded = false;
    QString m_strIpdPath;
    bool m_bSuppressIpdWrite = true;
    int m_nIpdLastPage = 0;
    // The file held entries the control could not take (no such page, no usable rectangle):
    // the first whole-file write keeps a copy of it first.
    bool m_bIpdLossy = false;

    // Status texts of the page events (pages from 0).
    static QString EpubStatusText(int nLayout, int nPage, int nCount);
    static QString PdfStatusText(int nLayout, int nPage, int nCount);
    // "first~last" of the pages shown together, or one number when only one of them exists.
    static QString PageRange(int nFirst, int nLast, int nCount);

signals:
    // A page was painted after a page change (benchmarks and tests wait for it).
    void pageShown(int page);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit CViewCtrlDlg(QWidget* parent);
    ~CViewCtrlDlg() override;

    void OnEpubPageShown(int page);
    // A batch of hits of the search under way: the rows grow by it.
    void OnPdfSearchHits(int nFirst, int nCount);
    void OnEpubSearchHits();
    CSearchResultModel::RowReader EpubSearchRow() const;
    CSearchResultModel* SearchRows() const;
    void AddOutlineItems(const lks::pdf::PdfOutlineEntryPtr& first, void* parentItem);
    void OnPdfPageChanged();
    void OnHidePanel();
    void OnShowPanel();
    void SetStatusText(const QString& text);
    void BringToFront();
    // A per-book file that did not read as one was kept aside (movedTo; empty when it stayed).
    void TellIpdMovedAside(const QString& movedTo);

    static CViewCtrlDlg* s_pInstance;
    CLarkspireTessalyManagerDlg* m_pMainDlg = nullptr;
    lks::epub::CEpubCtrl* m_pEpub = nullptr;
    lks::pdf::COrvexPDFSDK* m_pPdf = nullptr;
    lks::kit::CHoverButton* m_pHideButton = nullptr;
    lks::kit::CHoverButton* m_pShowButton = nullptr;
    QString m_strInstallDir;
    bool m_bFirstPaintPending = false;
    bool m_bPagePainted = false;      // the open book's page has been painted
    bool m_bIpdSavePending = false;   // the whole-file write waits for that paint
    bool m_bOutlinePending = false;   // so does reading the outline
    bool m_bLibraryDocument = false;  // the book opened last is one of the library's
    bool m_bNoticeOpen = false;
    QTimer m_timerIpd;  // writes the page of a PDF book once turning stops
};

}  // namespace lks::reader
