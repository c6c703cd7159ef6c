/*
 * A scrolling view that shows an open PDF document with zoom, rotation, one or two columns,
 * continuous or single-row layout, links, outline, search, text selection and annotations.
 * OpenFile reads page sizes, fully or within a time budget with the rest read on a worker after
 * the first paint, and Relayout turns sizes, zoom and rotation into page and row rectangles that
 * set the scroll ranges and drive painting and hit testing. paintEvent takes page images from the
 * render cache, rendering on the spot when one is missing, and then asks the cache to prefetch
 * neighbouring rows. Search runs on its own thread, storing hits under a mutex and posting batched
 * signals back to the window; hits and the size scan carry the store's generation and are ignored
 * once it no longer matches. Mouse handlers act by the current tool: drag-scrolling, selecting
 * text that can become a highlight or underline, or placing a note that opens an inline editor.
 */
#include "engines/pdf/OrvexPDFSDK.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <functional>

#include "common/controls/Cp949TextEdit.h"
#include "common/controls/PageComing.h"
#include "common/text/HitContext.h"
#include "engines/pdf/PdfOpenAhead.h"
#include "platform/ShellOpen.h"

namespace lks::pdf {

namespace {
// Side of a new note's square, in page points; mousePressEvent clamps the note's corner to the
// page size minus this, so the whole square stays on the page.
constexpr double kNoteSize = 20.0;  // points
// Default time ReadPageSizes may spend in OpenFile before the first page shows, used whenever
// m_nSizeBudgetMs is negative.
constexpr int kSizeBudgetMs = 15;   // page sizes read before the first page shows
// Compared with the Manhattan distance between press and current point: up to this many pixels
// counts as a click, so ExtendSelection drops the selection and mouseReleaseEvent may follow a
// link.
constexpr int kClickSlop = 4;       // pixels a click may move and still follow a link
// Author set on every note, highlight and underline this view creates.
const QString kAuthor = QStringLiteral("Larkspire");

// Where a hit is, worked out when it is first asked for (most hits are never shown).
std::function<PdfRect()> HitRect(const std::shared_ptr<CPdfDocument>& pDoc, int nPage, int nStart,
                                 int nLength)
{
    // Only a weak pointer is captured, so a hit kept after the document is gone does not keep it
    // alive; in that case the lambda returns an empty PdfRect.
    return [weak = std::weak_ptr<CPdfDocument>(pDoc), nPage, nStart, nLength] {
        const auto doc = weak.lock();
        if (!doc)
            return PdfRect{};
        // The hit's character range is turned into a selection on the page text; a range that
        // selects nothing gives an empty QRectF, and either way the result is flipped into PDF
        // coordinates against the page size.
        const auto sel = CPdfTextLayer::SelectIndex(*doc->PageText(nPage), nStart, nLength);
        return TopLeftToPdf(sel ? sel->BoundingRect() : QRectF(), doc->PageSize(nPage));
    };
}

}  // namespace

// Scroll bars, focus and cursor are set once; the two connections repaint when annotations change
// (forwarding AnnotationsChanged) and, when the cache finishes a page, repaint only that page's
// rectangle.
COrvexPDFSDK::COrvexPDFSDK(QWidget* parent) : QAbstractScrollArea(parent)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);  // the cursor shows links
    viewport()->setCursor(Qt::OpenHandCursor);
    connect(&m_store, &CPdfAnnotationStore::Changed, this, [this] {
        viewport()->update();
        emit AnnotationsChanged();
    });
    // PageReady can arrive for a page the layout does not place; PageRectInView is then empty and
    // nothing is repainted.
    connect(&m_cache, &CPdfRenderCache::PageReady, this, [this](int nPage) {
        const QRect r = PageRectInView(nPage);
        if (!r.isEmpty())
            viewport()->update(r);
    });
}

// Both worker threads capture this, so they are stopped and joined before any member is destroyed,
// and the cache lets go of the document.
COrvexPDFSDK::~COrvexPDFSDK()
{
    StopSearch();
    StopSizeScan();
    m_cache.SetDocument(nullptr);
}

// ---------------------------------------------------------------- open and close

bool COrvexPDFSDK::OpenFile(const QString& strFile, const QString& strPassword)
{
    // Closing first commits any open note, joins the old threads and resets state, so everything
    // set below starts fresh.
    CloseFile();
    // The program may have opened it already while it started.
    auto doc = CPdfOpenAhead::Take(strFile, strPassword);
    // A document already opened ahead counts as a plain success; otherwise Open records its result
    // in m_openResult, which stays readable even when the open fails.
    if (doc)
        m_openResult = CPdfDocument::OpenResult::Ok;
    else
        doc = CPdfDocument::Open(strFile, strPassword, &m_openResult);
    // On failure the view stays closed, exactly as CloseFile left it.
    if (!doc)
        return false;
    m_pDoc = std::move(doc);
    // Sizes of a short book are read at once; a long one shows its first page while the rest
    // are read on a worker once that page is painted (pages not read yet take the first page's
    // size meanwhile).
    const bool bAllSizes =
        m_pDoc->PageSizesKnown() ||
        m_pDoc->ReadPageSizes(nullptr, m_nSizeBudgetMs >= 0 ? m_nSizeBudgetMs : kSizeBudgetMs);
    // The sizes are copied now, complete or not, with a negative m_nSizeBudgetMs meaning the
    // kSizeBudgetMs default; OnPageSizesRead copies them again once the full scan ends.
    m_arrPageSizes = m_pDoc->PageSizes();
    const int n = m_pDoc->PageCount();
    m_store.Reset(n);
    m_text.Reset(m_pDoc);
    m_bOpen = true;
    m_bOutlineLoaded = false;
    m_cache.SetDocument(m_pDoc);
    m_nCurPage = 0;
    m_nRow = 0;
    m_nLastNotifiedPage = -1;
    m_bPainted = false;
    // The scan is due only when the budget ran out; paintEvent starts it after the first paint so
    // the worker does not slow that paint down.
    m_bSizeScanDue = !bAllSizes;
    // No old position exists to keep, so the layout is built fresh and the scroll goes to the
    // first row.
    Relayout(false);
    SetScroll(0, 0);
    viewport()->update();
    NotifyViewChanged();
    return true;
}

// The worker holds its own shared pointer to the document, so the document outlives a close until
// the join. Only a read that returns true posts OnPageSizesRead to the GUI thread, tagged with the
// generation at start.
void COrvexPDFSDK::StartSizeScan()
{
    m_bSizeScanDue = false;
    m_bStopSizeScan = false;
    const int gen = m_store.Generation();
    m_sizeScan = std::thread([this, doc = m_pDoc, gen] {
        if (doc->ReadPageSizes(&m_bStopSizeScan))
            QMetaObject::invokeMethod(
                this, [this, gen] { OnPageSizesRead(gen); }, Qt::QueuedConnection);
    });
}

// Setting the flag asks ReadPageSizes to stop and the join waits for it, so after this call no
// scan touches the view; clearing m_bSizeScanDue keeps paintEvent from starting another.
void COrvexPDFSDK::StopSizeScan()
{
    m_bSizeScanDue = false;
    m_bStopSizeScan = true;
    if (m_sizeScan.joinable())
        m_sizeScan.join();
}

// Queued from the scan thread; a result reaching a closed view, or carrying a generation that no
// longer matches the store, is dropped. The thread has finished its work, so the join returns at
// once.
void COrvexPDFSDK::OnPageSizesRead(int nGeneration)
{
    if (!m_bOpen || nGeneration != m_store.Generation())
        return;
    if (m_sizeScan.joinable())
        m_sizeScan.join();
    m_arrPageSizes = m_pDoc->PageSizes();
    // Pages that borrowed the first page's size now have their own, which moves row rectangles;
    // Relayout(true) keeps the reader's spot in the current row.
    Relayout(true);
    viewport()->update();
}

// The note is committed while its annotation is still attached, the size scan is joined before the
// cache and document are released, and the search thread is stopped before the document pointer
// goes.
void COrvexPDFSDK::CloseFile()
{
    if (m_pNoteEditor)
        CommitNoteEditor(true);
    StopSizeScan();
    m_cache.SetDocument(nullptr);
    m_bOpen = false;
    m_store.Reset(0);
    m_arrOutline.clear();
    m_bOutlineLoaded = false;
    StopSearch();
    // The shown hit and the selection refer to pages of the document being closed.
    m_pShownHit.reset();
    ClearSelection();
    m_arrPageSizes.clear();
    m_text.Reset(nullptr);
    m_pDoc.reset();
    m_nCurPage = 0;
    m_nRow = 0;
    Relayout(false);
    viewport()->update();
}

// Builds the outline tree on demand from the document's flat list of items with depths. parents
// holds the latest entry at each depth and an item's depth is capped at parents.size(), so a jump
// from depth 0 straight to 3 nests only one level down. Example: depths 0, 1, 1, 0 give A with
// children B and C, then D at the top level.
void COrvexPDFSDK::LoadOutline() const
{
    m_arrOutline.clear();
    m_bOutlineLoaded = true;
    if (!m_bOpen)
        return;
    const std::vector<PdfOutlineItem> items = m_pDoc->Outline();
    const int gen = m_store.Generation();
    std::vector<std::shared_ptr<CPdfOutlineEntry>> parents;  // by depth
    for (const PdfOutlineItem& item : items) {
        // A target outside the document becomes -1, so the entry names no page.
        const int page = item.nPage >= 0 && item.nPage < GetPageCount() ? item.nPage : -1;
        // Each entry carries the view and the store's generation at load time.
        auto entry = std::make_shared<CPdfOutlineEntry>(const_cast<COrvexPDFSDK*>(this), gen,
                                                        item.strTitle, page);
        const size_t depth = std::min<size_t>(item.nDepth, parents.size());
        parents.resize(depth);
        auto& list = depth == 0 ? m_arrOutline : parents.back()->arrChildren;
        if (depth > 0)
            entry->pParent = parents.back();
        // The index lets GetOutlineNextSibling step to the next entry without searching its list.
        entry->nIndexInParent = static_cast<int>(list.size());
        list.push_back(entry);
        parents.push_back(entry);
    }
}

// ---------------------------------------------------------------- view options and modules

// The view has no status bar, navigation pane, tool bar or menu bar of its own: the host
// shows its own; these calls are taken and change nothing.
void COrvexPDFSDK::ShowStatusBar(bool) {}
void COrvexPDFSDK::ShowNavigationPane(bool) {}
void COrvexPDFSDK::ShowToolbar(bool) {}
void COrvexPDFSDK::ShowMenuBar(bool) {}

// Returns the setting before the change; mousePressEvent shows the menu only while it is on and
// the host has not cancelled it.
bool COrvexPDFSDK::EnableContextMenu(bool bEnable)
{
    const bool bOld = m_bContextMenu;
    m_bContextMenu = bEnable;
    return bOld;
}

// The texts of the context menu and of the messages the view draws; an unreadable file leaves
// the texts as they were.
void COrvexPDFSDK::LoadLanguageFile(const QString& strFile)
{
    m_texts.Load(strFile);
}

// A font file (TrueType or OpenType) for Korean text whose font a book does not embed; it takes
// effect for documents opened afterwards. An unreadable file leaves the built-in fonts in use.
void COrvexPDFSDK::LoadCJKFontData(const QString& strFile)
{
    CPdfDocument::SetCjkFontFile(strFile);
}

// ---------------------------------------------------------------- properties

int COrvexPDFSDK::GetPageCount() const
{
    // The count is the length of the size list rather than the document's own count, so it always
    // agrees with the layout.
    return m_bOpen ? static_cast<int>(m_arrPageSizes.size()) : 0;
}

int COrvexPDFSDK::GetCurrentPage() const
{
    return m_bOpen ? m_nCurPage : 0;
}

void COrvexPDFSDK::SetCurrentPage(int nPage)
{
    // Same as GoToPage: a closed view or an out-of-range page is ignored.
    GoToPage(nPage);
}

void COrvexPDFSDK::SetRotation(short nRotation)
{
    // A rotation that normalises to the current one returns early, with no relayout and no signal.
    const short r = static_cast<short>(NormaliseRotation(nRotation));
    if (r == m_nRotation)
        return;
    m_nRotation = r;
    Relayout(true);
    viewport()->update();
    NotifyViewChanged();
}

void COrvexPDFSDK::SetZoom(int nZoom)
{
    // Zoom below 1 is ignored. Values above kZoomFitWidth are percentages clamped to 5..6400, so
    // 10000 becomes 6400; values from 1 up to kZoomFitWidth pass through unchanged.
    if (nZoom < 1)
        return;
    if (nZoom > kZoomFitWidth)
        nZoom = std::clamp(nZoom, 5, 6400);
    if (nZoom == m_nZoom)
        return;
    m_nZoom = nZoom;
    Relayout(true);
    viewport()->update();
    emit ZoomChanged(m_nZoom);
    NotifyViewChanged();
}

// An open note is committed first. Names are matched without regard to case against the table; an
// unknown name leaves both tool and cursor as they were.
void COrvexPDFSDK::SetTool(const QString& strTool)
{
    if (m_pNoteEditor)
        CommitNoteEditor(true);
    static const std::pair<const char*, Tool> kTools[] = {{"Hand Tool", Tool::Hand},
                                                          {"Select Text Tool", Tool::SelectText},
                                                          {"Note Tool", Tool::Note},
                                                          {"Highlight Tool", Tool::Highlight},
                                                          {"Underline Tool", Tool::Underline}};
    for (const auto& [name, tool] : kTools) {
        if (strTool.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
            m_tool = tool;
            viewport()->setCursor(ToolCursor());
            return;
        }
    }
}

Qt::CursorShape COrvexPDFSDK::ToolCursor() const
{
    return m_tool == Tool::Hand   ? Qt::OpenHandCursor
           : m_tool == Tool::Note ? Qt::CrossCursor
                                  : Qt::IBeamCursor;
}

// ---------------------------------------------------------------- links

std::optional<PdfLink> COrvexPDFSDK::LinkAt(const QPoint& viewPoint) const
{
    // The point is converted to top-left page coordinates, the same space the link rectangles are
    // tested in; the first link containing it wins.
    int page;
    QPointF pt;
    if (!m_bOpen || !ViewToPagePoint(viewPoint, &page, &pt))
        return std::nullopt;
    for (const PdfLink& link : m_pDoc->Links(page))
        if (link.rect.contains(pt))
            return link;
    return std::nullopt;
}

void COrvexPDFSDK::FollowLink(const PdfLink& link)
{
    if (!m_bOpen)
        return;
    // A negative page marks an external link; anything other than http or https is dropped here
    // without opening.
    if (link.nPage < 0) {
        // Only web addresses leave the book; the opener refuses anything else as well.
        const QUrl url(link.strUri);
        if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
            lks::platform::ShellOpenUrl(link.strUri);
        return;
    }
    // A target page past the end is ignored.
    if (link.nPage >= GetPageCount())
        return;
    const QPointF target = link.ptTarget;
    // A target with a non-finite coordinate names only a page, which is shown from its top.
    // Otherwise the point is clamped onto the page and flipped to PDF coordinates for ShowPoint.
    // Example: target (700, -5) on a 612x792 page becomes (612, 0) first.
    if (std::isfinite(target.x()) && std::isfinite(target.y())) {
        const QSizeF size = PageSize(link.nPage);
        const QPointF clamped(std::clamp(target.x(), 0.0, size.width()),
                              std::clamp(target.y(), 0.0, size.height()));
        const PdfRect r = TopLeftToPdf(QRectF(clamped, clamped), size);
        ShowPoint(link.nPage, float(r.l), float(r.t));
    } else {
        GoToPage(link.nPage);
    }
}

// ---------------------------------------------------------------- layout and navigation

QSizeF COrvexPDFSDK::PageSize(int nPage) const
{
    if (nPage < 0 || nPage >= static_cast<int>(m_arrPageSizes.size()))
        return QSizeF();
    return m_arrPageSizes[nPage];
}

// Any non-zero nContinuous means continuous; two or more columns become 2, fewer become 1. The row
// is recomputed for the new column count, and ScrollToRow then makes that row's first page
// current.
void COrvexPDFSDK::SetLayoutMode(int nContinuous, short nColumns)
{
    m_bContinuous = nContinuous != 0;
    m_nColumns = nColumns >= 2 ? 2 : 1;
    m_nRow = RowOfPage(m_nCurPage, m_nColumns);
    Relayout(false);
    ScrollToRow(m_nRow);
    viewport()->update();
    NotifyViewChanged();
}

// Recomputes the layout, then resets the scroll ranges. With bKeepPosition in continuous mode it
// first records how far down the current row the view's top was (0..1) and restores that
// afterwards; the horizontal centre is kept as a fraction of the content width. Example: top at
// 1300 with the row at 1000 and 600 high gives 0.5; if the row moves to 2000 and grows to 1200
// high, the top goes to 2600.
void COrvexPDFSDK::Relayout(bool bKeepPosition)
{
    // The note editor sits at a spot of the old layout.
    if (m_pNoteEditor)
        CommitNoteEditor(true);
    // Keep the same spot of the current row at the top when the scale changes.
    double fraction = 0;
    const int row = RowOfPage(m_nCurPage, m_nColumns);
    if (bKeepPosition && m_bContinuous && row < static_cast<int>(m_layout.arrRowRects.size())) {
        const QRect r = m_layout.arrRowRects[row];
        if (!r.isNull() && r.height() > 0)
            fraction =
                std::clamp(double(verticalScrollBar()->value() - r.y()) / r.height(), 0.0, 1.0);
    }
    // And the same horizontal centre.
    const double centreX = m_layout.content.width() > 0
                               ? (horizontalScrollBar()->value() + viewport()->width() / 2.0) /
                                     m_layout.content.width()
                               : 0.5;
    PdfLayoutInput in;
    in.arrPageSizes = m_arrPageSizes;
    in.nRotation = m_nRotation;
    in.nColumns = m_nColumns;
    in.bContinuous = m_bContinuous;
    in.nZoom = m_nZoom;
    in.viewport = viewport()->size();
    // Logical DPI over 72 gives pixels per PDF point; at 96 DPI that is about 1.333.
    in.dPixelsPerPoint = logicalDpiX() / 72.0;
    // In single-row mode ScrollToRow changes m_nRow and relays out, so the layout is given the row
    // to show.
    in.nRow = m_nRow;
    m_layout = ComputeLayout(in);

    const QSize vp = viewport()->size();
    // Setting ranges can clamp the values and call scrollContentsBy; the flag stops that from
    // recomputing the current page mid-layout.
    m_bSettingScroll = true;
    horizontalScrollBar()->setRange(0, std::max(0, m_layout.content.width() - vp.width()));
    horizontalScrollBar()->setPageStep(vp.width());
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setRange(0, std::max(0, m_layout.content.height() - vp.height()));
    verticalScrollBar()->setPageStep(vp.height());
    verticalScrollBar()->setSingleStep(20);
    m_bSettingScroll = false;
    // The old centre fraction sets the new horizontal scroll; with no old content it is 0.5, which
    // centres the content.
    const int x =
        static_cast<int>(std::lround(centreX * m_layout.content.width() - vp.width() / 2.0));
    SetScroll(x, verticalScrollBar()->value());
    // A view that started at the row's top (fraction 0) keeps the margin above the row, as
    // ScrollToRow does.
    if (bKeepPosition && m_bContinuous && row < static_cast<int>(m_layout.arrRowRects.size())) {
        const QRect r = m_layout.arrRowRects[row];
        SetScroll(horizontalScrollBar()->value(),
                  r.y() + static_cast<int>(std::lround(fraction * r.height())) -
                      (fraction == 0 ? kPageMargin : 0));
    }
}

// Scrolling done by the code: the flag keeps scrollContentsBy from treating it as the reader's
// scroll, so callers set m_nCurPage themselves.
void COrvexPDFSDK::SetScroll(int x, int y)
{
    m_bSettingScroll = true;
    horizontalScrollBar()->setValue(x);
    verticalScrollBar()->setValue(y);
    m_bSettingScroll = false;
}

// In single-row mode the layout depends on m_nRow, so a new row needs a relayout before its
// rectangle is read. The current page is snapped to the row's first page; continuous mode scrolls
// to the row's top minus the margin, single-row mode to 0.
void COrvexPDFSDK::ScrollToRow(int nRow)
{
    const int nRows = RowCount(GetPageCount(), m_nColumns);
    // A closed or empty document has no rows to show.
    if (nRows == 0)
        return;
    nRow = std::clamp(nRow, 0, nRows - 1);
    if (!m_bContinuous && nRow != m_nRow) {
        m_nRow = nRow;
        Relayout(false);
    }
    m_nRow = nRow;
    m_nCurPage = nRow * m_nColumns;
    const QRect r = m_layout.arrRowRects[nRow];
    SetScroll(horizontalScrollBar()->value(), m_bContinuous ? r.y() - kPageMargin : 0);
    viewport()->update();
}

// The page's whole row is shown, and the host is told even when the row did not change.
void COrvexPDFSDK::GoToPage(int nPage)
{
    if (!m_bOpen || nPage < 0 || nPage >= GetPageCount())
        return;
    ScrollToRow(RowOfPage(nPage, m_nColumns));
    NotifyViewChanged();
}

// Steps a whole row, so with two columns it moves two pages; on the last row nothing happens and
// no signal is sent.
void COrvexPDFSDK::NextPage()
{
    if (!m_bOpen)
        return;
    const int row = RowOfPage(m_nCurPage, m_nColumns);
    if (row + 1 < RowCount(GetPageCount(), m_nColumns)) {
        ScrollToRow(row + 1);
        NotifyViewChanged();
    }
}

void COrvexPDFSDK::PreviousPage()
{
    if (!m_bOpen)
        return;
    const int row = RowOfPage(m_nCurPage, m_nColumns);
    if (row > 0) {
        ScrollToRow(row - 1);
        NotifyViewChanged();
    }
}

// Called by the scroll area whenever a scroll value changes; dx and dy are not needed because
// painting reads the scroll values directly. The note editor sits at a fixed spot of the viewport,
// so any scroll commits it.
void COrvexPDFSDK::scrollContentsBy(int /*dx*/, int /*dy*/)
{
    if (!m_bSettingScroll)
        UpdateCurrentFromScroll();
    if (m_pNoteEditor)
        CommitNoteEditor(true);
    viewport()->update();
}

void COrvexPDFSDK::UpdateCurrentFromScroll()
{
    // Single-row mode keeps its row, so only continuous scrolling changes the current page: the
    // row at the top of the view decides it, and its first page becomes current.
    if (!m_bOpen || !m_bContinuous)
        return;
    const int row = RowAtTop(m_layout, verticalScrollBar()->value());
    const int page = row * m_nColumns;
    if (page != m_nCurPage) {
        m_nCurPage = page;
        m_nRow = row;
        NotifyViewChanged();
    }
}

// PageChanged is emitted on every call, even when the page is unchanged.
void COrvexPDFSDK::NotifyViewChanged()
{
    m_nLastNotifiedPage = m_nCurPage;
    // The neighbours are asked for once the event loop is back, after the new page has been
    // painted: the pool's threads then do not compete with that paint, and several turns in a
    // row ask once.
    if (!m_bPrefetchPosted) {
        m_bPrefetchPosted = true;
        // A zero-delay single shot runs once pending events are handled; the flag keeps a single
        // request queued however many calls come before it.
        QTimer::singleShot(0, this, [this] {
            m_bPrefetchPosted = false;
            SchedulePrefetch();
        });
    }
    emit PageChanged();
}

// x and y are PDF coordinates; non-finite ones are refused before any scrolling. The page's row is
// shown first, then the point's view position shifts the scroll.
void COrvexPDFSDK::ShowPoint(int nPage, float x, float y)
{
    if (!m_bOpen || nPage < 0 || nPage >= GetPageCount() || !std::isfinite(x) || !std::isfinite(y))
        return;
    GoToPage(nPage);
    const QPointF v = PdfPointToView(nPage, QPointF(x, y));
    if (!std::isfinite(v.x()) || !std::isfinite(v.y()))
        return;
    // Bring the point near the top left, but never scroll the page off the current row.
    const int dy = static_cast<int>(v.y()) - kPageMargin;
    // The view scrolls sideways only when the point lies right of the visible width; vertically it
    // moves the point to the margin below the top, so with margin m a point at y 450 scrolls down
    // 450 - m.
    const int dx =
        v.x() > viewport()->width() - kPageMargin ? static_cast<int>(v.x()) - kPageMargin : 0;
    SetScroll(horizontalScrollBar()->value() + dx, verticalScrollBar()->value() + dy);
    viewport()->update();
}

// A resize changes the viewport and any fit zoom, so the layout is rebuilt keeping the place;
// single-row mode goes back to its row's top.
void COrvexPDFSDK::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    Relayout(true);
    if (!m_bContinuous)
        SetScroll(horizontalScrollBar()->value(), 0);
    viewport()->update();
    // The window is being shown: its first pages are drawn on the pool while it makes its
    // frame, and the first paint takes them from there.
    if (m_bOpen && !m_bPainted)
        RenderShownPagesAhead();
}

// Every page meeting the viewport is requested at its exact on-screen size; first and last bound
// the requested pages for the cache.
void COrvexPDFSDK::RenderShownPagesAhead()
{
    std::vector<CPdfRenderCache::Request> req;
    int first = GetPageCount(), last = -1;
    for (int p = 0; p < GetPageCount(); ++p) {
        const QRect r = PageRectInView(p);
        if (r.isNull() || !r.intersects(viewport()->rect()))
            continue;
        // From the document's own display lists: the page may have been interpreted already.
        req.push_back({p, r.size(), m_nRotation, true});
        first = std::min(first, p);
        last = p;
    }
    if (!req.empty())
        m_cache.Prefetch(req, first, last);
}

// ---------------------------------------------------------------- coordinates

QRect COrvexPDFSDK::PageRectInView(int nPage) const
{
    // Layout rectangles are in content coordinates; subtracting the scroll values gives viewport
    // coordinates. A page the layout does not place gives a null rectangle, which callers use to
    // skip it.
    if (nPage < 0 || nPage >= static_cast<int>(m_layout.arrPageRects.size()))
        return QRect();
    const QRect r = m_layout.arrPageRects[nPage];
    if (r.isNull())
        return QRect();
    return r.translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
}

// The top-left page point is rotated into the rotated page, then scaled by the view rectangle over
// the rotated page size. Example: a 612x792 page at rotation 0 in a 918x1188 rectangle at (10, 20)
// maps point (306, 396) to (469, 614). An unplaced page gives NaN, which callers catch with
// isfinite or isValid.
QPointF COrvexPDFSDK::PagePointToView(int nPage, const QPointF& topLeftPoint) const
{
    const QRect r = PageRectInView(nPage);
    if (r.isNull())
        return QPointF(qQNaN(), qQNaN());
    const QSizeF size = PageSize(nPage);
    const QSizeF rotated = RotatedSize(size, m_nRotation);
    const QPointF rp = RotatePoint(topLeftPoint, size, m_nRotation);
    return QPointF(r.x() + rp.x() * r.width() / rotated.width(),
                   r.y() + rp.y() * r.height() / rotated.height());
}

// The PDF point becomes a zero-sized rectangle so PdfToTopLeft can flip it into top-left
// coordinates.
QPointF COrvexPDFSDK::PdfPointToView(int nPage, const QPointF& pdfPoint) const
{
    const QRectF tl = PdfToTopLeft(PdfRect{pdfPoint.x(), pdfPoint.y(), pdfPoint.x(), pdfPoint.y()},
                                   PageSize(nPage));
    return PagePointToView(nPage, tl.topLeft());
}

// Both corners are mapped on their own and normalised, since rotation can swap which corner ends
// up top-left.
QRectF COrvexPDFSDK::PdfRectToView(int nPage, const PdfRect& rect) const
{
    const QRectF tl = PdfToTopLeft(rect, PageSize(nPage));
    return QRectF(PagePointToView(nPage, tl.topLeft()), PagePointToView(nPage, tl.bottomRight()))
        .normalized();
}

// Inverse of PagePointToView: the first placed page containing the point is taken, view pixels are
// scaled to rotated page units, then unrotated. Returns false between pages or outside all of
// them, leaving the outputs untouched.
bool COrvexPDFSDK::ViewToPagePoint(const QPoint& viewPoint, int* pnPage,
                                   QPointF* pTopLeftPoint) const
{
    for (int i = 0; i < GetPageCount(); ++i) {
        const QRect r = PageRectInView(i);
        if (r.isNull() || !r.contains(viewPoint))
            continue;
        const QSizeF size = PageSize(i);
        const QSizeF rotated = RotatedSize(size, m_nRotation);
        const QPointF local((viewPoint.x() - r.x()) * rotated.width() / r.width(),
                            (viewPoint.y() - r.y()) * rotated.height() / r.height());
        *pnPage = i;
        *pTopLeftPoint = UnrotatePoint(local, size, m_nRotation);
        return true;
    }
    return false;
}

// Read from the document rather than from the size list; 0 for a closed view or a bad index.
float COrvexPDFSDK::GetPageHeight(short nPage) const
{
    return m_bOpen && nPage >= 0 && nPage < GetPageCount() ? float(m_pDoc->PageSize(nPage).height())
                                                           : 0.0f;
}

float COrvexPDFSDK::GetPageWidth(short nPage) const
{
    return m_bOpen && nPage >= 0 && nPage < GetPageCount() ? float(m_pDoc->PageSize(nPage).width())
                                                           : 0.0f;
}

// ---------------------------------------------------------------- pages, text, outline, search

PdfPagePtr COrvexPDFSDK::GetPage(int nPage)
{
    // Each call makes a new page object bound to the annotation store.
    if (!m_bOpen || nPage < 0 || nPage >= GetPageCount())
        return nullptr;
    return std::make_shared<CPdfPage>(&m_store, nPage);
}

QString COrvexPDFSDK::GetPageText(int nPage) const
{
    if (!m_bOpen || nPage < 0 || nPage >= GetPageCount())
        return QString();
    return m_text.PageText(nPage);
}

// Empty when nothing is selected.
QString COrvexPDFSDK::GetSelectedText() const
{
    return m_selection ? m_selection->strText : QString();
}

// A null entry asks for the first top-level item; the outline is built on the first such call.
PdfOutlineEntryPtr COrvexPDFSDK::GetOutlineFirstChild(const PdfOutlineEntryPtr& entry) const
{
    if (!m_bOpen)
        return nullptr;
    if (!m_bOutlineLoaded)
        LoadOutline();
    const auto& list = entry ? entry->arrChildren : m_arrOutline;
    return list.empty() ? nullptr : list.front();
}

// The entry finds its list through its parent or the top level. If the entry no longer sits at its
// recorded index, as for an entry from an outline built before a reload, the result is null.
PdfOutlineEntryPtr COrvexPDFSDK::GetOutlineNextSibling(const PdfOutlineEntryPtr& entry) const
{
    if (!m_bOpen || !entry)
        return nullptr;
    const auto parent = entry->pParent.lock();
    const auto& list = parent ? parent->arrChildren : m_arrOutline;
    const size_t next = static_cast<size_t>(entry->nIndexInParent) + 1;
    if (next >= list.size() || list[entry->nIndexInParent] != entry)
        return nullptr;
    return list[next];
}

PdfSearchHitPtr COrvexPDFSDK::FindFirst(const QString& /*strFile*/, const QString& strText,
                                        bool bMatchCase, bool bWholeWord)
{
    // The open document is searched; the file argument names it for the caller only.
    StartSearch(strText, bMatchCase, bWholeWord);
    return FindNext();
}

// Blocks until the search thread has stored another hit or finished, and hands out each hit once.
// Null means no more hits; after StartSearch with empty text it comes at once, since the search is
// already marked done.
PdfSearchHitPtr COrvexPDFSDK::FindNext()
{
    std::unique_lock lock(m_csSearch);
    m_cvSearch.wait(lock, [this] { return m_nNextHit < m_arrHits.size() || m_bSearchDone; });
    if (m_nNextHit >= m_arrHits.size())
        return nullptr;
    return m_arrHits[m_nNextHit++];
}

// True while a started search has not finished; false after StopSearch.
bool COrvexPDFSDK::IsSearching() const
{
    std::lock_guard lock(m_csSearch);
    return !m_bSearchDone;
}

// Raises the stop flag and waits for the thread, then under the lock empties the hits and bumps
// the id, so batch and finish events still queued from the old search see a different id and are
// dropped.
void COrvexPDFSDK::StopSearch()
{
    m_bStopSearch = true;
    if (m_searchThread.joinable())
        m_searchThread.join();
    std::lock_guard lock(m_csSearch);
    m_arrHits.clear();
    m_nNextHit = 0;
    m_bSearchDone = true;
    ++m_nSearchId;
}

// Any running search is stopped first. With no document or empty text the search is marked done at
// once and a zero-hit finish is queued, so the caller still receives SearchFinished, later and on
// the GUI thread.
void COrvexPDFSDK::StartSearch(const QString& strText, bool bMatchCase, bool bWholeWord)
{
    StopSearch();
    int id;
    {
        std::lock_guard lock(m_csSearch);
        id = m_nSearchId;
        m_bSearchDone = !m_bOpen || strText.isEmpty();
    }
    if (!m_bOpen || strText.isEmpty()) {
        QMetaObject::invokeMethod(
            this, [this, id] { EmitSearchFinished(id, 0); }, Qt::QueuedConnection);
        return;
    }
    // The flag must be cleared before the thread starts; the thread takes its own shared pointer
    // to the document, the text and the current generation to tag its hits.
    m_bStopSearch = false;
    // The pages are read on a thread of their own (with its own copy of the document), so the
    // window keeps working. Hits reach the window in batches, a few dozen times a second at
    // most: one event per hit would keep its event loop busy for seconds on a common word.
    // Where a hit lies on its page is worked out only when someone asks (showing it).
    m_searchThread = std::thread([this, id, doc = m_pDoc, text = strText, bMatchCase, bWholeWord,
                                  gen = m_store.Generation()] {
        const Qt::CaseSensitivity cs = bMatchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
        // This thread's copy of the document goes when the thread does.
        const std::unique_ptr<CPdfDocument, void (*)(CPdfDocument*)> release(
            doc.get(), [](CPdfDocument* d) { d->ReleaseThreadDocument(); });
        // count is hits stored, reported is hits already announced. report sends the range from
        // reported to count when forced, or when a full batch has piled up, or when enough time
        // has passed since the last report.
        int count = 0, reported = 0;
        QElapsedTimer sinceReport;
        sinceReport.start();
        const auto report = [&](bool bAll) {
            if (count == reported || (!bAll && count - reported < kSearchBatchHits &&
                                      sinceReport.elapsed() < kSearchBatchMs))
                return;
            QMetaObject::invokeMethod(
                this,
                [this, id, first = reported, n = count - reported] {
                    EmitSearchHits(id, first, n);
                },
                Qt::QueuedConnection);
            reported = count;
            sinceReport.restart();
        };
        // Pages are scanned in order; the stop flag is checked before each page and each hit.
        for (int page = 0; page < doc->PageCount() && !m_bStopSearch; ++page) {
            const QString pageText = doc->PageText(page)->strText;
            // The next search starts after the whole match, so matches never overlap: "aa" in
            // "aaaa" is found at 0 and 2.
            for (qsizetype i = pageText.indexOf(text, 0, cs); i >= 0 && !m_bStopSearch;
                 i = pageText.indexOf(text, i + text.size(), cs)) {
                // A whole word needs a non-letter, non-digit character, or the text's edge, on
                // both sides: "cat" inside "cats" is skipped, in "cat." it is kept.
                if (bWholeWord) {
                    const bool leftOk = i == 0 || !pageText.at(i - 1).isLetterOrNumber();
                    const qsizetype end = i + text.size();
                    const bool rightOk =
                        end >= pageText.size() || !pageText.at(end).isLetterOrNumber();
                    if (!leftOk || !rightOk)
                        continue;
                }
                // The hit keeps its surrounding text now but computes its rectangle only when
                // asked.
                auto hit = std::make_shared<CPdfSearchHit>(
                    page, lks::text::HitContext(pageText, i, text.size()),
                    HitRect(doc, page, int(i), int(text.size())), gen);
                {
                    // If the id has changed, the thread ends without storing the hit or sending
                    // anything more.
                    std::lock_guard lock(m_csSearch);
                    if (id != m_nSearchId)
                        return;
                    m_arrHits.push_back(hit);
                }
                // Wakes a FindNext that may be waiting for this hit.
                m_cvSearch.notify_all();
                ++count;
                report(false);
            }
            // Called after each page too, so a partial batch still goes out once its time is up,
            // even across pages with no hits.
            report(false);
        }
        {
            std::lock_guard lock(m_csSearch);
            if (id != m_nSearchId)
                return;
            // Marked done under the lock before the wake-up, so a waiting FindNext returns null
            // once the hits run out.
            m_bSearchDone = true;
        }
        m_cvSearch.notify_all();
        // The last batch is forced before the finish event; both are queued to the same object in
        // order, so the host sees every hit before SearchFinished.
        report(true);
        QMetaObject::invokeMethod(
            this, [this, id, count] { EmitSearchFinished(id, count); }, Qt::QueuedConnection);
    });
}

// Indexes all hits stored so far, apart from FindNext's position; null past the end.
PdfSearchHitPtr COrvexPDFSDK::SearchHitAt(int nIndex) const
{
    std::lock_guard lock(m_csSearch);
    return nIndex >= 0 && size_t(nIndex) < m_arrHits.size() ? m_arrHits[size_t(nIndex)] : nullptr;
}

// Runs on the GUI thread from the queue; a batch from a search since stopped or replaced is
// dropped.
void COrvexPDFSDK::EmitSearchHits(int nSearchId, int nFirst, int nCount)
{
    {
        std::lock_guard lock(m_csSearch);
        if (nSearchId != m_nSearchId)
            return;  // an earlier search's
    }
    emit SearchHitsFound(nFirst, nCount);
}

// Same id check as EmitSearchHits, so only the current search reports its end.
void COrvexPDFSDK::EmitSearchFinished(int nSearchId, int nHits)
{
    {
        std::lock_guard lock(m_csSearch);
        if (nSearchId != m_nSearchId)
            return;
    }
    emit SearchFinished(nHits);
}

// A hit whose generation no longer matches the store's is refused. After going to the page, the
// lazy rectangle is computed; if it sticks out above or below the view, the view scrolls to centre
// it vertically.
void COrvexPDFSDK::ShowSearchHit(const PdfSearchHitPtr& hit)
{
    if (!m_bOpen || !hit || hit->Generation() != m_store.Generation() || hit->GetPage() < 0 ||
        hit->GetPage() >= GetPageCount())
        return;
    m_pShownHit = hit;
    GoToPage(hit->GetPage());
    const QRectF v = PdfRectToView(hit->GetPage(), hit->Rect());
    if (v.isValid() && (v.top() < 0 || v.bottom() > viewport()->height())) {
        SetScroll(horizontalScrollBar()->value(),
                  verticalScrollBar()->value() + int(v.center().y()) - viewport()->height() / 2);
    }
    viewport()->update();
}

// Blocks the caller until the render cache reports no work left.
void COrvexPDFSDK::WaitForRendering()
{
    m_cache.WaitIdle();
}

// Nothing is asked before the first paint. Rows are requested in the order current, next,
// previous, two further ahead and one further back, at the size the layout scale gives; on-screen
// pages not yet listed are added at their on-screen size.
void COrvexPDFSDK::SchedulePrefetch()
{
    // Until the first paint, the pages on screen come first and the worker would only compete.
    if (!m_bOpen || !m_bPainted)
        return;
    const int nRows = RowCount(GetPageCount(), m_nColumns);
    const int row = RowOfPage(m_nCurPage, m_nColumns);
    std::vector<CPdfRenderCache::Request> req;
    for (int d : {0, 1, -1, 2, 3, -2}) {
        const int r = row + d;
        if (r < 0 || r >= nRows)
            continue;
        for (int p = r * m_nColumns; p < std::min(GetPageCount(), (r + 1) * m_nColumns); ++p)
            req.push_back(
                {p, PagePixelSize(PageSize(p), m_nRotation, m_layout.dScale), m_nRotation});
    }
    // In a continuous view everything on screen is needed too.
    for (int p = 0; p < GetPageCount(); ++p) {
        const QRect r = PageRectInView(p);
        if (!r.isNull() && r.intersects(viewport()->rect()) &&
            std::none_of(req.begin(), req.end(), [p](const auto& q) { return q.nPage == p; }))
            req.push_back({p, r.size(), m_nRotation});
    }
    // The prefetch window spans four rows behind to six ahead, widened to cover every requested
    // page. Example: row 10 with two columns gives pages 12 to 32 before widening.
    int first = (row - 4) * m_nColumns, last = (row + 6) * m_nColumns;
    for (const auto& q : req) {
        first = std::min(first, q.nPage);
        last = std::max(last, q.nPage);
    }
    m_cache.Prefetch(req, first, last);
}

// ---------------------------------------------------------------- painting

void COrvexPDFSDK::paintEvent(QPaintEvent* event)
{
    // Grey background; each page meeting the dirty region is drawn from the cache, or rendered on
    // the spot if neither cached nor failed. Failed pages get white with the placeholder, and
    // pages still missing get the drawing PageReady later replaces.
    QPainter p(viewport());
    p.fillRect(event->rect(), QColor(0x80, 0x80, 0x80));
    // Stays false unless every page painted had an image, and for a closed view.
    m_bLastPaintComplete = false;
    if (!m_bOpen)
        return;
    bool bRenderedNow = false;
    bool bComplete = true;
    for (int page = 0; page < GetPageCount(); ++page) {
        const QRect r = PageRectInView(page);
        if (r.isNull() || !r.intersects(event->rect()))
            continue;
        QImage img = m_cache.Find(page, r.size(), m_nRotation);
        if (img.isNull() && !m_cache.HasFailed(page, r.size(), m_nRotation)) {
            img = m_cache.RenderNow(page, r.size(), m_nRotation);
            bRenderedNow = true;
        }
        if (img.isNull()) {
            bComplete = false;
            if (m_cache.HasFailed(page, r.size(), m_nRotation)) {
                p.fillRect(r, Qt::white);
                DrawErrorPlaceholder(p, r);
            } else {
                lks::kit::DrawPageComing(p, r, Qt::white);  // PageReady repaints it
            }
        } else if (img.size() == r.size())
            p.drawImage(r.topLeft(), img);
        else
            p.drawImage(r, img);
        // The frame is drawn whether or not the page image was there.
        p.setPen(QColor(0x50, 0x50, 0x50));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(-1, -1, 0, 0));

        // Overlays are clipped to the page: annotations in store order, then the shown search hit
        // in orange, then the selection in blue, its rectangles mapped from top-left page points.
        p.save();
        p.setClipRect(r);
        for (const auto& annot : m_store.OnPage(page)) DrawAnnotation(p, page, *annot);
        if (m_pShownHit && m_pShownHit->GetPage() == page) {
            const QRectF v = PdfRectToView(page, m_pShownHit->Rect()).adjusted(-1, -1, 1, 1);
            p.setPen(QPen(QColor(255, 120, 0), 2));
            p.setBrush(QColor(255, 160, 0, 70));
            p.drawRect(v);
        }
        if (m_selection && m_nSelPage == page) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(40, 110, 230, 80));
            for (const QRectF& r : m_selection->arrRects)
                p.drawRect(QRectF(PagePointToView(page, r.topLeft()),
                                  PagePointToView(page, r.bottomRight()))
                               .normalized());
        }
        p.restore();
    }
    m_bLastPaintComplete = bComplete;
    // The first paint, or one that rendered on the spot, starts the deferred size scan if due and
    // queues prefetch; m_bPainted is set first because SchedulePrefetch does nothing without it.
    if (bRenderedNow || !m_bPainted) {
        m_bPainted = true;
        if (m_bSizeScanDue)
            StartSizeScan();
        SchedulePrefetch();
    }
}

// A page the library could not draw: a crossed frame, so the reader sees it is not blank.
QMenu* COrvexPDFSDK::BuildContextMenu()
{
    // The menu is parented to the view; labels come from the loaded texts by key.
    auto* menu = new QMenu(this);
    const auto add = [&](const char* id, auto fn) {
        QAction* a = menu->addAction(m_texts.Get(QString::fromLatin1(id)));
        connect(a, &QAction::triggered, this, fn);
        return a;
    };
    // Copy is disabled when nothing is selected.
    add("menu.copy", [this] {
        if (QClipboard* clip = QGuiApplication::clipboard())
            clip->setText(GetSelectedText());
    })->setEnabled(!GetSelectedText().isEmpty());
    menu->addSeparator();
    add("menu.hand", [this] { SetTool(QStringLiteral("Hand Tool")); });
    add("menu.select", [this] { SetTool(QStringLiteral("Select Text Tool")); });
    menu->addSeparator();
    add("menu.fitwidth", [this] { SetZoom(kZoomFitWidth); });
    add("menu.fitpage", [this] { SetZoom(kZoomFitPage); });
    // Rotate steps a quarter turn, wrapping from 3 back to 0.
    add("menu.rotate", [this] { SetRotation(short((m_nRotation + 1) % 4)); });
    return menu;
}

void COrvexPDFSDK::ShowContextMenu(const QPoint& globalPos)
{
    QMenu* menu = BuildContextMenu();
    // The menu deletes itself when closed, so each right click builds a fresh one without piling
    // them up.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

// A page the library could not draw: the cross box is inset a sixth of the page on each side, with
// a pen that grows with page width, at least 2 pixels (a 600-pixel page gives 4). The message sits
// in a 40-pixel band below the box, whose top 24 pixels are painted white.
void COrvexPDFSDK::DrawErrorPlaceholder(QPainter& p, const QRect& r) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRect inner = r.adjusted(r.width() / 6, r.height() / 6, -r.width() / 6, -r.height() / 6);
    p.setPen(QPen(QColor(200, 60, 60), std::max(2, r.width() / 150)));
    p.drawRect(inner);
    p.drawLine(inner.topLeft(), inner.bottomRight());
    p.drawLine(inner.topRight(), inner.bottomLeft());
    // Say so in words below the cross.
    const QRect line(inner.left(), inner.bottom() + 4, inner.width(), 40);
    p.fillRect(line.adjusted(0, 0, 0, -16), Qt::white);
    p.setPen(QColor(120, 40, 40));
    p.drawText(line, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
               m_texts.Get(QStringLiteral("msg.pagefailed")));
    p.restore();
}

// An invalid view rectangle skips every type but Underline, whose rectangle may have no height and
// still gets a line along its bottom. Opacity is the 0..100 value clamped and scaled to 0..1.
void COrvexPDFSDK::DrawAnnotation(QPainter& p, int nPage, const CPdfAnnotation& annot) const
{
    const QRectF v = PdfRectToView(nPage, annot.Rect());
    if (!v.isValid() && annot.GetType() != QLatin1String("Underline"))
        return;
    const QColor color = ColorFromRef(annot.GetColor());
    const double opacity = std::clamp(annot.GetOpacity(), short(0), short(100)) / 100.0;
    const QString type = annot.GetType();
    p.save();
    if (type == QLatin1String("Highlight")) {
        // Multiply keeps the text under the colour readable.
        p.setCompositionMode(QPainter::CompositionMode_Multiply);
        p.setOpacity(opacity);
        p.fillRect(v, color);
    } else if (type == QLatin1String("Underline")) {
        const QRectF tl = PdfToTopLeft(annot.Rect(), PageSize(nPage));
        const QPointF a = PagePointToView(nPage, tl.bottomLeft());
        const QPointF b = PagePointToView(nPage, tl.bottomRight());
        p.setOpacity(opacity);
        // Line width follows the layout scale, never under 1 pixel; at scale 2 it is 2.4.
        p.setPen(QPen(color, std::max(1.0, m_layout.dScale * 1.2)));
        p.drawLine(a, b);
    } else if (type == QLatin1String("Note")) {
        p.setRenderHint(QPainter::Antialiasing);
        // Notes stay at least 30% opaque so a faint one can still be found and clicked.
        p.setOpacity(std::max(opacity, 0.3));
        const QRectF icon = v.adjusted(0.5, 0.5, -0.5, -0.5);
        // The folded corner is 30% of the icon width; three lines at 1/4.5, 2/4.5 and 3/4.5 of the
        // height suggest text.
        const double fold = icon.width() * 0.3;
        QPainterPath path;
        path.moveTo(icon.topLeft());
        path.lineTo(icon.right(), icon.top());
        path.lineTo(icon.right(), icon.bottom() - fold);
        path.lineTo(icon.right() - fold, icon.bottom());
        path.lineTo(icon.left(), icon.bottom());
        path.closeSubpath();
        p.setPen(QPen(color.darker(170), 1));
        p.setBrush(color);
        p.drawPath(path);
        p.setPen(QPen(color.darker(250), std::max(1.0, icon.height() / 16)));
        for (int i = 1; i <= 3; ++i) {
            const double y = icon.top() + icon.height() * i / 4.5;
            p.drawLine(QPointF(icon.left() + icon.width() * 0.2, y),
                       QPointF(icon.right() - icon.width() * 0.2, y));
        }
    } else if (type == QLatin1String("Image")) {
        p.setOpacity(opacity);
        if (!annot.Picture().isNull()) {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            // The picture follows the view's rotation like the page does.
            QTransform t;
            // The picture is rotated about the rectangle's centre by the view rotation in quarter
            // turns, drawn at the rectangle's size rotated back so that after turning it fills v.
            t.translate(v.center().x(), v.center().y());
            t.rotate(90.0 * m_nRotation);
            const QSizeF s = RotatedSize(v.size(), m_nRotation);
            p.setTransform(t, true);
            p.drawImage(QRectF(-s.width() / 2, -s.height() / 2, s.width(), s.height()),
                        annot.Picture());
        } else {
            // No picture given: a plain ribbon so the bookmark is still visible.
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath ribbon;
            ribbon.moveTo(v.topLeft());
            ribbon.lineTo(v.topRight());
            ribbon.lineTo(v.bottomRight());
            ribbon.lineTo(v.center().x(), v.bottom() - v.height() * 0.25);
            ribbon.lineTo(v.bottomLeft());
            ribbon.closeSubpath();
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(200, 40, 50));
            p.drawPath(ribbon);
        }
    } else {
        // Any other type gets a thin frame in its colour.
        p.setPen(QPen(color, 1));
        p.drawRect(v);
    }
    p.restore();
}

// ---------------------------------------------------------------- tools

void COrvexPDFSDK::ClearSelection()
{
    m_selection.reset();
    m_nSelPage = -1;
    m_bSelecting = false;
}

// Only pages under the point are searched, and within a page the annotations are walked from last
// to first, so the note drawn on top wins.
PdfAnnotationPtr COrvexPDFSDK::NoteAt(const QPoint& viewPoint) const
{
    for (int page = 0; page < GetPageCount(); ++page) {
        const QRect r = PageRectInView(page);
        if (r.isNull() || !r.contains(viewPoint))
            continue;
        const auto& list = m_store.OnPage(page);
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            if ((*it)->GetType() == QLatin1String("Note") &&
                PdfRectToView(page, (*it)->Rect()).contains(viewPoint))
                return *it;
    }
    return nullptr;
}

// The host sees the press first and can take it by setting the flag; otherwise an open note is
// committed. The right button asks the host, which may cancel the context menu.
void COrvexPDFSDK::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    bool bHandled = false;
    emit MouseDown(int(event->button()), pos.x(), pos.y(), &bHandled);
    if (bHandled || !m_bOpen)
        return;
    if (m_pNoteEditor)
        CommitNoteEditor(true);
    if (event->button() == Qt::RightButton) {
        bool bCancel = false;
        short nMenu = 0;
        emit ContextMenuQuery(&bCancel, &nMenu);
        if (m_bContextMenu && !bCancel)
            ShowContextMenu(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // The press state lets the release tell a click from a drag for every tool.
    m_bPressed = true;
    m_ptPress = pos;
    switch (m_tool) {
        case Tool::Hand:
            m_bDragging = true;
            m_ptDragStart = pos;
            // The scroll at the press is kept; moves set the scroll to it minus the mouse offset,
            // so the page follows the hand.
            m_ptScrollAtDrag = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
            viewport()->setCursor(Qt::ClosedHandCursor);
            break;
        case Tool::SelectText:
        case Tool::Highlight:
        case Tool::Underline: {
            ClearSelection();
            int page;
            QPointF pt;
            // A press outside every page leaves no selection start, so the drag selects nothing.
            if (ViewToPagePoint(pos, &page, &pt)) {
                m_nSelPage = page;
                m_ptSelStart = pt;
                m_bSelecting = true;
            }
            viewport()->update();
            break;
        }
        case Tool::Note: {
            int page;
            QPointF pt;
            if (!ViewToPagePoint(pos, &page, &pt))
                break;
            const QSizeF size = PageSize(page);
            // The corner is clamped so the note's square stays on the page: on a 612-point-wide
            // page a click at x 605 places it at 592.
            const double x = std::clamp(pt.x(), 0.0, std::max(0.0, size.width() - kNoteSize));
            const double y = std::clamp(pt.y(), 0.0, std::max(0.0, size.height() - kNoteSize));
            const PdfRect rect = TopLeftToPdf(QRectF(x, y, kNoteSize, kNoteSize), size);
            auto annot = m_store.Add(page, QStringLiteral("Note"), rect);
            // Add may return null; only a created note gets the author and opens its editor.
            if (annot) {
                annot->SetAuthor(kAuthor);
                EditNote(annot);
            }
            break;
        }
    }
}

void COrvexPDFSDK::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // With no button held, only the cursor changes: a pointing hand over a link, the tool's cursor
    // elsewhere.
    if (!m_bDragging && !m_bSelecting) {
        // Hovering: a pointing hand over a link.
        viewport()->setCursor(LinkAt(pos) ? Qt::PointingHandCursor : ToolCursor());
        return;
    }
    if (m_bDragging) {
        const QPoint d = pos - m_ptDragStart;
        horizontalScrollBar()->setValue(m_ptScrollAtDrag.x() - d.x());
        verticalScrollBar()->setValue(m_ptScrollAtDrag.y() - d.y());
        return;
    }
    if (m_bSelecting)
        ExtendSelection(pos);
}

// Works only within the page where the press landed; inside the click slop the selection is
// dropped, so a plain click selects nothing.
void COrvexPDFSDK::ExtendSelection(const QPoint& viewPoint)
{
    if (m_nSelPage < 0)
        return;
    // A click is no selection.
    if ((viewPoint - m_ptPress).manhattanLength() <= kClickSlop) {
        m_selection.reset();
        viewport()->update();
        return;
    }
    // Clamp the end to the start page, so a drag past its edge selects to the edge.
    const QRect r = PageRectInView(m_nSelPage);
    if (r.isNull())
        return;
    // The end is clamped into the start page's rectangle, so a drag below the page selects to its
    // bottom.
    const QPoint clamped(std::clamp(viewPoint.x(), r.left(), r.right()),
                         std::clamp(viewPoint.y(), r.top(), r.bottom()));
    int page;
    QPointF pt;
    // The text layer selects between the start and end points in that page's top-left coordinates.
    if (ViewToPagePoint(clamped, &page, &pt) && page == m_nSelPage) {
        m_selection = m_text.Select(m_nSelPage, m_ptSelStart, pt);
        viewport()->update();
    }
}

void COrvexPDFSDK::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    emit MouseUp(int(event->button()), pos.x(), pos.y());
    // A click that hardly moved follows the link under it, whatever the tool but the note.
    const bool bClick = m_bPressed && event->button() == Qt::LeftButton &&
                        (pos - m_ptPress).manhattanLength() <= kClickSlop;
    if (event->button() == Qt::LeftButton)
        m_bPressed = false;
    const std::optional<PdfLink> link = bClick && m_tool != Tool::Note ? LinkAt(pos) : std::nullopt;
    if (m_bDragging) {
        m_bDragging = false;
        viewport()->setCursor(ToolCursor());
    } else if (m_bSelecting && bClick) {
        ClearSelection();
        viewport()->update();
    }
    // A followed link wins over any selection or annotation.
    if (link) {
        ClearSelection();
        FollowLink(*link);
        return;
    }
    if (!m_bSelecting)
        return;
    // The release point extends the selection a last time before selecting ends.
    ExtendSelection(pos);
    m_bSelecting = false;
    // With Highlight or Underline, a selection with non-blank text becomes an annotation over its
    // bounding rectangle holding the trimmed text, and the selection goes; with Select Text it
    // stays for copying.
    if ((m_tool == Tool::Highlight || m_tool == Tool::Underline) && m_selection &&
        !m_selection->strText.trimmed().isEmpty()) {
        const int page = m_nSelPage;
        const QString text = m_selection->strText.trimmed();
        const PdfRect rect = TopLeftToPdf(m_selection->BoundingRect(), PageSize(page));
        ClearSelection();
        auto annot = m_store.Add(
            page,
            m_tool == Tool::Highlight ? QStringLiteral("Highlight") : QStringLiteral("Underline"),
            rect);
        if (annot) {
            annot->SetAuthor(kAuthor);
            annot->SetContents(text);
        }
    }
    viewport()->update();
}

void COrvexPDFSDK::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A left double click on a note reopens its editor; anything else goes to the base class.
    if (event->button() == Qt::LeftButton) {
        if (auto note = NoteAt(event->position().toPoint())) {
            EditNote(note);
            return;
        }
    }
    QAbstractScrollArea::mouseDoubleClickEvent(event);
}

void COrvexPDFSDK::keyPressEvent(QKeyEvent* event)
{
    // The text selection tool's selection goes to the clipboard with the usual key; the
    // context menu's copy is switched off by the reader.
    if (event->matches(QKeySequence::Copy)) {
        // Copy is taken here even with no selection, so the key never reaches the scroll area.
        const QString text = GetSelectedText();
        if (!text.isEmpty())
            if (QClipboard* clip = QGuiApplication::clipboard())
                clip->setText(text);
        return;
    }
    // In single-row mode PageDown at the bottom of the row goes to the next row and PageUp at the
    // top to the previous one; otherwise the scroll area scrolls within the row.
    if (!m_bContinuous && m_bOpen) {
        const QScrollBar* vb = verticalScrollBar();
        if (event->key() == Qt::Key_PageDown && vb->value() >= vb->maximum()) {
            NextPage();
            return;
        }
        if (event->key() == Qt::Key_PageUp && vb->value() <= vb->minimum()) {
            PreviousPage();
            return;
        }
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void COrvexPDFSDK::EditNote(const PdfAnnotationPtr& annot)
{
    // Only a note still attached to the store can be edited; an editor already open is committed
    // first.
    if (!annot || !annot->IsAttached() || annot->GetType() != QLatin1String("Note"))
        return;
    if (m_pNoteEditor)
        CommitNoteEditor(true);
    const int page = annot->PageIndex();
    const QRectF v = PdfRectToView(page, annot->Rect());
    m_pEditingNote = annot;
    // Notes go to the store in CP949: what it cannot carry is refused as it is typed.
    m_pNoteEditor = new lks::kit::CCp949TextEdit(viewport());
    m_pNoteEditor->setPlainText(annot->GetContents());
    m_pNoteEditor->setPlaceholderText(m_texts.Get(QStringLiteral("note.placeholder")));
    m_pNoteEditor->setStyleSheet(QStringLiteral("QPlainTextEdit { background: #fff8c0; }"));
    // A fixed 220x120 editor sits just right of the note, or at (20, 20) when the note's rectangle
    // is not valid, clamped into the viewport.
    const QSize size(220, 120);
    QPoint at = v.isValid() ? v.topRight().toPoint() + QPoint(4, 0) : QPoint(20, 20);
    at.setX(std::clamp(at.x(), 0, std::max(0, viewport()->width() - size.width())));
    at.setY(std::clamp(at.y(), 0, std::max(0, viewport()->height() - size.height())));
    m_pNoteEditor->setGeometry(QRect(at, size));
    // The view filters the editor's events: losing focus keeps the text, Escape drops it,
    // Ctrl+Enter keeps it.
    m_pNoteEditor->installEventFilter(this);
    m_pNoteEditor->show();
    m_pNoteEditor->setFocus();
}

// The members are cleared before anything else, so a focus-out raised while hiding the editor
// re-enters with no editor and returns at once.
void COrvexPDFSDK::CommitNoteEditor(bool bKeepText)
{
    QPlainTextEdit* editor = m_pNoteEditor;
    PdfAnnotationPtr note = std::move(m_pEditingNote);
    m_pNoteEditor = nullptr;
    m_pEditingNote.reset();
    if (!editor)
        return;
    editor->removeEventFilter(this);
    // The text is written only when asked and while the note is still attached.
    if (bKeepText && note && note->IsAttached())
        note->SetContents(editor->toPlainText());
    editor->hide();
    // deleteLater because this may run inside the editor's own event handling.
    editor->deleteLater();
    // Focus returns to the view so its keys work again.
    setFocus();
}

bool COrvexPDFSDK::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pNoteEditor) {
        if (event->type() == QEvent::FocusOut) {
            CommitNoteEditor(true);
            // The focus-out still goes on to the editor.
            return false;
        }
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape) {
                CommitNoteEditor(false);
                // Returning true consumes the key so the editor never sees it.
                return true;
            }
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                (key->modifiers() & Qt::ControlModifier)) {
                CommitNoteEditor(true);
                return true;
            }
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

}  // namespace lks::pdf
