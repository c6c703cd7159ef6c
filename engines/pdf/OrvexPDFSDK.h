#pragma once

#include <QAbstractScrollArea>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "engines/pdf/PdfAnnotationStore.h"
#include "engines/pdf/PdfDocument.h"
#include "engines/pdf/PdfLayout.h"
#include "engines/pdf/PdfOutlineEntry.h"
#include "engines/pdf/PdfPage.h"
#include "engines/pdf/PdfRenderCache.h"
#include "engines/pdf/PdfSearchHit.h"
#include "engines/pdf/PdfTextLayer.h"
#include "engines/pdf/PdfTexts.h"

class QMenu;
class QPlainTextEdit;

namespace lks::pdf {

// The PDF rendering control: the PDF library for the document, our own page view, tools and
// annotation overlay. Methods carry the control's dispatch ids; signals are its events.
class COrvexPDFSDK : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class Tool { Hand, SelectText, Note, Highlight, Underline };

    explicit COrvexPDFSDK(QWidget* parent = nullptr);
    ~COrvexPDFSDK() override;

    // Methods.
    bool OpenFile(const QString& strFile, const QString& strPassword);                // 15
    void ShowStatusBar(bool bShow);                                                   // 17
    void ShowNavigationPane(bool bShow);                                              // 19
    void ShowToolbar(bool bShow);                                                     // 49
    void ShowMenuBar(bool bShow);                                                     // 51
    bool EnableContextMenu(bool bEnable);                                             // 116
    void GoToPage(int nPage);                                                         // 20
    void CloseFile();                                                                 // 22
    PdfOutlineEntryPtr GetOutlineFirstChild(const PdfOutlineEntryPtr& entry) const;   // 25
    PdfOutlineEntryPtr GetOutlineNextSibling(const PdfOutlineEntryPtr& entry) const;  // 26
    PdfSearchHitPtr FindFirst(const QString& strFile, const QString& strText,         // 27
                              bool bMatchCase, bool bWholeWord);
    // The next hit; waits while the search has not got that far.
    PdfSearchHitPtr FindNext();                           // 28
    void SetLayoutMode(int nContinuous, short nColumns);  // 32
    QString GetPageText(int nPage) const;                 // 54
    QString GetSelectedText() const;                      // 66
    float GetPageHeight(short nPage) const;               // 90
    float GetPageWidth(short nPage) const;                // 91
    void NextPage();                                      // 92
    void PreviousPage();                                  // 93
    void LoadLanguageFile(const QString& strFile);        // 95
    void ShowSearchHit(const PdfSearchHitPtr& hit);       // 100
    void ShowPoint(int nPage, float x, float y);          // 102
    PdfPagePtr GetPage(int nPage);                        // 108
    void LoadCJKFontData(const QString& strFile);         // 125

    // Properties.
    int GetPageCount() const;                          // 2
    int GetCurrentPage() const;                        // 3
    void SetCurrentPage(int nPage);                    // 3
    short GetRotation() const { return m_nRotation; }  // 4
    void SetRotation(short nRotation);                 // 4
    int GetZoom() const { return m_nZoom; }            // 5
    void SetZoom(int nZoom);                           // 5
    void SetTool(const QString& strTool);              // 7

    // Starts a search on a worker thread and returns at once: SearchHitsFound follows for each
    // batch of hits in page order, then SearchFinished. FindFirst starts one too and returns its
    // first hit; FindNext takes the hits of either in turn. A new search or closing ends the
    // last at once.
    void StartSearch(const QString& strText, bool bMatchCase, bool bWholeWord);
    bool IsSearching() const;
    // Hit nIndex (from 0, in page order) of the search under way or last finished.
    PdfSearchHitPtr SearchHitAt(int nIndex) const;
    // A batch is reported when it holds this many hits or is this old, whichever comes first.
    static constexpr int kSearchBatchHits = 2000;
    static constexpr int kSearchBatchMs = 30;

    // Engine side, for the host's own drawing and for tests.
    bool IsOpen() const { return m_bOpen; }
    int DocumentGeneration() const { return m_store.Generation(); }
    Tool CurrentTool() const { return m_tool; }
    bool IsContinuous() const { return m_bContinuous; }
    int Columns() const { return m_nColumns; }
    double Scale() const { return m_layout.dScale; }
    // Where a page and a point or rectangle in PDF space are on the viewport now.
    QRect PageRectInView(int nPage) const;
    QPointF PdfPointToView(int nPage, const QPointF& pdfPoint) const;
    QRectF PdfRectToView(int nPage, const PdfRect& rect) const;
    // Lets queued background rendering finish.
    void WaitForRendering();
    // True when the last paint drew every page it showed from its rendered image (none was
    // left white waiting for the pool).
    bool PagesDrawnInLastPaint() const { return m_bLastPaintComplete; }
    // How long opening may read page sizes before the rest are left to a worker, which starts
    // once the first page has been painted (-1: default).
    void SetPageSizeBudget(int nMs) { m_nSizeBudgetMs = nMs; }
    // How long a page may take to draw while the window waits, and on a pool thread.
    void SetRenderTimeLimits(int nNowMs, int nBackgroundMs)
    {
        m_cache.SetTimeLimits(nNowMs, nBackgroundMs);
    }
    CPdfDocument* Document() { return m_bOpen ? m_pDoc.get() : nullptr; }
    // Why the last OpenFile failed (Ok after a successful one).
    CPdfDocument::OpenResult LastOpenResult() const { return m_openResult; }
    // The link under a viewport point, if any.
    std::optional<PdfLink> LinkAt(const QPoint& viewPoint) const;
    // Follows a link: a page of the book is shown, an http or https address goes to the
    // platform's web-page opener.
    void FollowLink(const PdfLink& link);
    QPlainTextEdit* NoteEditor() const { return m_pNoteEditor; }
    void EditNote(const PdfAnnotationPtr& annot);
    // The control's own texts (language file of call 95) and its context menu, made from them.
    const CPdfTexts& Texts() const { return m_texts; }
    QMenu* BuildContextMenu();

signals:
    void ZoomChanged(int nZoom);                                 // 2
    void PageChanged();                                          // 4
    void AnnotationsChanged();                                   // 12
    void MouseDown(int nButton, int x, int y, bool* pbHandled);  // 13
    void MouseUp(int nButton, int x, int y);                     // 15
    void ContextMenuQuery(bool* pbHandled, short* pnMenu);       // 21
    // Hits nFirst to nFirst + nCount - 1 were found (SearchHitAt gives them).
    void SearchHitsFound(int nFirst, int nCount);
    void SearchFinished(int nHits);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Relayout(bool bKeepPosition);
    void ScrollToRow(int nRow);
    void SetScroll(int x, int y);
    void UpdateCurrentFromScroll();
    void NotifyViewChanged();
    void SchedulePrefetch();
    void LoadOutline() const;
    void StartSizeScan();
    void StopSizeScan();
    void RenderShownPagesAhead();
    void StopSearch();
    void EmitSearchHits(int nSearchId, int nFirst, int nCount);
    void EmitSearchFinished(int nSearchId, int nHits);
    void OnPageSizesRead(int nGeneration);
    QSizeF PageSize(int nPage) const;
    QPointF PagePointToView(int nPage, const QPointF& topLeftPoint) const;
    bool ViewToPagePoint(const QPoint& viewPoint, int* pnPage, QPointF* pTopLeftPoint) const;
    void DrawAnnotation(QPainter& p, int nPage, const CPdfAnnotation& annot) const;
    void DrawErrorPlaceholder(QPainter& p, const QRect& r) const;
    void ShowContextMenu(const QPoint& globalPos);
    Qt::CursorShape ToolCursor() const;
    PdfAnnotationPtr NoteAt(const QPoint& viewPoint) const;
    void CommitNoteEditor(bool bKeepText);
    void ClearSelection();
    void ExtendSelection(const QPoint& viewPoint);

    std::shared_ptr<CPdfDocument> m_pDoc;
    CPdfDocument::OpenResult m_openResult = CPdfDocument::OpenResult::NotFound;
    std::thread m_sizeScan;  // reads the remaining page sizes of a long book
    int m_nSizeBudgetMs = -1;
    std::atomic<bool> m_bStopSizeScan{false};
    bool m_bSizeScanDue = false;  // the worker starts once the first page is painted
    mutable CPdfRenderCache m_cache;
    CPdfAnnotationStore m_store;
    mutable CPdfTextLayer m_text;
    bool m_bOpen = false;
    std::vector<QSizeF> m_arrPageSizes;

    bool m_bContinuous = true;
    int m_nColumns = 1;
    int m_nZoom = kZoomFitWidth;
    short m_nRotation = 0;
    int m_nCurPage = 0;
    int m_nRow = 0;  // the row shown when not continuous
    PdfLayoutResult m_layout;
    bool m_bSettingScroll = false;
    bool m_bPainted = false;
    bool m_bLastPaintComplete = false;
    bool m_bPrefetchPosted = false;
    int m_nLastNotifiedPage = -1;

    // Read on first use: the outline model of a long book takes tens of milliseconds.
    mutable std::vector<PdfOutlineEntryPtr> m_arrOutline;
    mutable bool m_bOutlineLoaded = false;
    // The search under way: hits as found, guarded by m_csSearch.
    std::thread m_searchThread;
    std::atomic<bool> m_bStopSearch{false};
    mutable std::mutex m_csSearch;
    std::condition_variable m_cvSearch;
    std::vector<PdfSearchHitPtr> m_arrHits;
    size_t m_nNextHit = 0;
    bool m_bSearchDone = true;
    int m_nSearchId = 0;
    PdfSearchHitPtr m_pShownHit;

    Tool m_tool = Tool::Hand;
    int m_nSelPage = -1;
    QPointF m_ptSelStart;
    std::optional<CPdfTextLayer::Selection> m_selection;
    bool m_bSelecting = false;
    bool m_bDragging = false;
    bool m_bPressed = false;
    QPoint m_ptPress;  // where the left button went down, for link clicks
    QPoint m_ptDragStart;
    QPoint m_ptScrollAtDrag;

    QPlainTextEdit* m_pNoteEditor = nullptr;
    PdfAnnotationPtr m_pEditingNote;

    bool m_bContextMenu = true;  // call 116; the host's query (event 21) may still cancel it
    CPdfTexts m_texts;
};

}  // namespace lks::pdf

Q_DECLARE_METATYPE(lks::pdf::PdfSearchHitPtr)
