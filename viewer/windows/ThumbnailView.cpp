/*
 * Shows one page of the host's shown book list as a grid of tiles borrowed from a pool, with a
 * pager, report rows and keyboard navigation. RecalButtonPos is the full pass under the library
 * lock: reread download info when its stamp changed, split the lists, build the sorted and
 * filtered order, clamp the page and call FillPage, which binds each page key to the tile of the
 * same index and hands rows to the host. PlaceTiles lays tiles out and records the row map used by
 * key moves and selection. ShowPage reuses the order while IsOrderCurrent holds, else it runs the
 * full pass.
 */
#include "viewer/windows/ThumbnailView.h"

#include <QDateTime>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <ctime>

#include "common/controls/KitResources.h"
#include "platform/AtomicFile.h"
#include "viewer/windows/BookshelfHost.h"
#include "viewer/windows/CoverCache.h"
#include "viewer/windows/DragDropPictureDlg.h"
#include "viewer/windows/RefreshDlg.h"
#include "viewer/windows/TransparentBook.h"
#include "viewer/windows/TransparentStatic.h"

using namespace lks::viewer;

CThumbnailView::CThumbnailView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setSingleStep(20);
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
    lks::kit::SetCtrlId(this, IDC_VIEW);
    // When a cover finishes in the cache, OnCoverReady maps its file path back to a tile through
    // m_mapCoverTile.
    connect(&CCoverCache::Instance(), &CCoverCache::coverReady, this,
            [this](const QString& path) { OnCoverReady(path); });
}

CThumbnailView::~CThumbnailView()
{
    // The tiles belong to the application's pool, not to this window.
    for (int i = 0; i < m_nTileCount; ++i) {
        m_pTiles[i].hide();
        m_pTiles[i].setParent(nullptr);
    }
}

void CThumbnailView::SetTilePool(CTransparentStatic* tiles, int count)
{
    m_pTiles = tiles;
    // A null pool forces the count to zero, so every loop over tiles does nothing.
    m_nTileCount = tiles ? count : 0;
}

void CThumbnailView::CreateTiles()
{
    for (int i = 0; i < m_nTileCount; ++i) {
        // Only tiles without a window are created, so a second call creates none again; new tiles
        // start hidden until MoveTiles shows them.
        if (!m_pTiles[i].HasWindow()) {
            m_pTiles[i].Create(this);
            m_pTiles[i].hide();
        }
    }
}

void CThumbnailView::DestroyTiles()
{
    for (int i = 0; i < m_nTileCount; ++i) m_pTiles[i].DestroyWindow();
    // Records in every list that still point at the destroyed tiles are cleared under the library
    // lock.
    if (m_pHost) {
        const auto lock = m_pHost->LockLibrary();
        for (auto& [n, list] : m_pHost->Library())
            for (auto& [k, book] : list) book.pTile = nullptr;
    }
}

void CThumbnailView::SetPager(CRefreshDlg* pager)
{
    m_pPager = pager;
    if (pager)
        pager->SetView(this);
}

CTransparentStatic* CThumbnailView::Tile(int i) const
{
    return (i >= 0 && i < m_nTileCount) ? &m_pTiles[i] : nullptr;
}

CTransparentStatic* CThumbnailView::TileOfKey(const QString& key) const
{
    // A key not on the page gives -1, which Tile turns into null.
    const int i = m_arrPageKeys.indexOf(key);
    CTransparentStatic* tile = Tile(i);
    return tile && tile->HasWindow() ? tile : nullptr;
}

void CThumbnailView::RecalButtonPos(bool bKeepRowMap)
{
    if (!m_bReady || !m_pHost)
        return;
    // Download and sign-in workers change the lists: the whole pass holds their lock (the
    // pager, keys and pane buttons call this directly).
    const auto lock = m_pHost->LockLibrary();
    LibraryMap& lib = m_pHost->Library();
    ContentMap& all = lib[0];

    // download.xml decides what counts as downloaded, whatever its "completed" says. It is read
    // again whenever it was replaced since the last layout.
    const QByteArray stamp = m_pHost->DownloadInfoStamp();
    // An empty stamp never counts as current, so the file is reread on every layout; each reread
    // copies first and last dates into list 0's records.
    if (stamp.isEmpty() || stamp != m_strDownloadStamp) {
        m_mapDownloadInfo = m_pHost->ReadDownloadInfo();
        m_strDownloadStamp = stamp;
        for (const auto& [key, info] : m_mapDownloadInfo) {
            auto it = all.find(key);
            if (it != all.end()) {
                it->second.firstDate = info.firstDate;
                it->second.lastDate = info.lastDate;
            }
        }
    }
    // No record keeps a tile of an earlier layout: a tile shows only its own book.
    for (auto& [n, list] : lib)
        for (auto& [k, book] : list) book.pTile = nullptr;
    SplitDownloadedLists(all, m_mapDownloadInfo, lib.Keys(1), lib.Keys(2));
    // Tiles hidden by HideBookTile show again once this layout places them.
    m_setHiddenKeys.clear();

    const int listIndex = m_pHost->ShownListIndex();
    // A list with a key order is sorted from those keys with records from list 0; other lists are
    // ordered from their own map, or an empty one when the index is missing.
    if (const KeyList* keys = lib.Keys(listIndex)) {
        m_order.Build(*keys, all, m_nSortMode, m_bSearching, m_strSearch);
    } else {
        auto shownIt = lib.find(listIndex);
        const ContentMap empty;
        m_order.Build(shownIt == lib.end() ? empty : shownIt->second, m_nSortMode, m_bSearching,
                      m_strSearch);
    }
    // IsOrderCurrent compares against what is recorded here: list index, list size and stamp.
    m_orderSource = {true, listIndex, lib.ListSize(listIndex), m_strDownloadStamp};
    m_nCurPage = std::max(m_nCurPage, 0);
    const int total = m_order.Total();
    // m_nCurPage is the first book's index, not a page number; past the end it moves to the first
    // book of the last page, e.g. 20 per page and 3 pages give 40.
    if (total > 0 && m_nCurPage >= total) {
        // The list shrank under the page (a search, a delete): show its last page.
        m_nCurPage = (lks::viewer::PageCount(total) - 1) * kBooksPerPage;
    } else if (total == 0) {
        m_nCurPage = 0;
    }
    m_nListCount = total;
    m_nPageCount = lks::viewer::PageCount(total);
    FillPage(lib, listIndex, bKeepRowMap);
    // Listeners hear of the new counts only after tiles and pager are updated.
    emit listsCounted();
}

bool CThumbnailView::IsOrderCurrent()
{
    if (!m_orderSource.bValid || !m_pHost)
        return false;
    const size_t size = m_pHost->Library().ListSize(m_pHost->ShownListIndex());
    const QByteArray stamp = m_pHost->DownloadInfoStamp();
    // A change of shown list, list size or download.xml stamp makes the order stale; sort and
    // search changes clear bValid instead.
    return m_orderSource.nList == m_pHost->ShownListIndex() && m_orderSource.nSize == size &&
           stamp == m_orderSource.strStamp;
}

bool CThumbnailView::FillPage(LibraryMap& lib, int list, bool bKeepRowMap)
{
    // Every page key must still have a record in the shown list before anything changes; false
    // tells ShowPage to run the full pass.
    QStringList keys = m_order.Page(m_nCurPage);
    for (const QString& key : keys)
        if (!lib.Record(list, key))
            return false;  // the list changed since the order was made
    // No record keeps the tile of the page before.
    for (const QString& key : m_arrPageKeys) {
        if (ST_CONTENT_INFO* rec = lib.Record(list, key))
            rec->pTile = nullptr;
        if (ST_CONTENT_INFO* rec = lib.Record(0, key))
            rec->pTile = nullptr;
    }
    m_arrPageKeys = std::move(keys);
    // The pager is placed only once the host reports the library ready.
    if (m_pHost->IsLibraryReady())
        PlacePager();

    // While the host is parked, tiles are still filled but no report rows are built or handed
    // over.
    const bool parked = m_pHost->IsParked();
    std::vector<SReportRow> rows;
    rows.reserve(m_arrPageKeys.size());
    m_mapCoverTile.clear();
    const QString thumbDir = m_pHost->ThumbDir();
    // Keys beyond the pool get no tile; 24 keys and 20 tiles fill tiles 0 to 19.
    const int n = std::min<int>(m_arrPageKeys.size(), m_nTileCount);
    for (int i = 0; i < n; ++i) {
        const QString& key = m_arrPageKeys[i];
        ST_CONTENT_INFO* pRec = lib.Record(list, key);
        if (!pRec)
            continue;
        ST_CONTENT_INFO& rec = *pRec;
        CTransparentStatic* tile = &m_pTiles[i];
        // nListRow records the page index even when the tile has no window.
        rec.nListRow = i;
        const bool hasWindow = tile->HasWindow();
        if (hasWindow) {
            rec.pTile = tile;
            if (ST_CONTENT_INFO* inAll = lib.Record(0, key))
                inAll->pTile = tile;
            tile->SetBookInfo(rec, i);
            // The cover path is the thumbnail folder plus key.jpg, mapped to the tile index for
            // OnCoverReady.
            const QString cover = thumbDir + QLatin1Char('/') + key + QStringLiteral(".jpg");
            tile->Book()->SetImage(cover);
            m_mapCoverTile.insert(cover, i);
            ApplyBookState(tile, key);
            tile->SetReadingProgress(ReadingProgressOf(key));
            const QString type = rec.fileType.toLower();
            // An empty file type counts as EPUB, so only a named other type sets m_bNotEpub.
            tile->Book()->m_bNotEpub = !type.isEmpty() && type != QLatin1String("epub");
            tile->Book()->update();
        }
        if (!parked) {
            SReportRow row;
            // Columns follow this fixed order with the key last; without a tile window the status
            // reads as not downloaded.
            row.texts = {rec.prdNm,
                         rec.writer,
                         rec.publisher,
                         GetPublicationTypeText(rec.pblctTp),
                         GetSaleTypeText(rec.ebSaleTp),
                         GetDateText(rec.readEndDts),
                         GetDateText(rec.buyDts),
                         GetDateText(rec.downEndDts),
                         rec.usePeriodStr,
                         hasWindow ? GetDownloadStatusText(tile->Book()->m_bDownloaded)
                                   : GetDownloadStatusText(false),
                         key};
            row.book = rec;
            rows.push_back(std::move(row));
        }
    }
    // Tiles past the page's end are unselected before hiding, so no hidden tile stays selected.
    for (int i = n; i < m_nTileCount; ++i) {
        if (m_pTiles[i].HasWindow() && !m_pTiles[i].isHidden()) {
            if (m_pTiles[i].m_bSelected)
                m_pTiles[i].Unselect();
            m_pTiles[i].hide();
        }
    }
    PlaceTiles(bKeepRowMap);
    if (!parked)
        m_pHost->FillReportRows(rows);
    return true;
}

void CThumbnailView::PlaceTiles(bool bKeepRowMap)
{
    const int n = std::min<int>(m_arrPageKeys.size(), m_nTileCount);
    const STileLayout layout = LayoutTiles(n, viewport()->width(), m_nTileWidth, m_nTileHeight);
    m_nRowCount = layout.nRowCount;
    m_nLayoutHeight = layout.nLayoutHeight;
    // An empty page keeps the previous tiles-per-row value for key moves.
    if (n > 0)
        m_nTilesPerRow = layout.nTilesPerRow;
    m_arrPlaces = layout.places;
    // The row map holds each tile's top offset (y - kTileTop + 4), its row and its key; passing
    // true keeps the old map and key position.
    if (!bKeepRowMap) {
        m_arrKeyRows.clear();
        m_arrKeyRows.reserve(n);
        for (int i = 0; i < n; ++i)
            m_arrKeyRows.push_back(
                {m_arrPlaces[i].y - kTileTop + 4, m_arrPlaces[i].row, m_arrPageKeys[i]});
        m_nKeyPosition = 0;
    }
    SetScrollRange();
    MoveTiles();
    ApplySelection();
}

void CThumbnailView::MoveTiles()
{
    const int n = std::min<int>(m_arrPlaces.size(), m_nTileCount);
    for (int i = 0; i < n; ++i) {
        CTransparentStatic& tile = m_pTiles[i];
        if (!tile.HasWindow())
            continue;
        // A tile lands at its layout place shifted by the origin, whose y is minus the scroll
        // value: place y 300 at scroll 120 lands at 180.
        tile.move(m_nOriginX + m_arrPlaces[i].x, m_nOriginY + m_arrPlaces[i].y);
        // A tile hidden by HideBookTile stays hidden; any other hidden tile shows once placed.
        if (tile.isHidden() && !m_setHiddenKeys.contains(m_arrPageKeys.value(i)))
            tile.show();
    }
}

void CThumbnailView::ApplySelection()
{
    const int n = std::min<int>(m_arrPageKeys.size(), m_nTileCount);
    // SelectedKey asks the host first, so the host's selection wins over m_strSelectedKey.
    const QString selected = SelectedKey();
    for (int i = 0; i < n; ++i) {
        CTransparentStatic& tile = m_pTiles[i];
        if (!tile.HasWindow())
            continue;
        const bool sel = !selected.isEmpty() && m_arrPageKeys[i] == selected;
        // The key position follows the selected tile, so arrow keys start from it.
        if (sel)
            m_nKeyPosition = i;
        // Select and Unselect run only when the state changes.
        if (tile.m_bSelected != sel) {
            if (sel)
                tile.Select();
            else
                tile.Unselect();
        }
    }
}

void CThumbnailView::ApplyBookState(CTransparentStatic* tile, const QString& key)
{
    CTransparentBook* book = tile->Book();
    const SBookViewState state = m_pHost ? m_pHost->BookState(key) : SBookViewState();
    // A book listed in download.xml counts as downloaded whatever the host's state says.
    const bool listed = m_mapDownloadInfo.count(key) > 0;
    if (state.bDownloading) {
        // Entering the download state clears downloaded and hides the arrow once; later calls only
        // update progress.
        if (!book->m_bDownloading) {
            book->m_bDownloading = true;
            book->SetDownloaded(false);
            book->ShowDownloadArrow(false);
        }
        if (state.nDownloadPercent > 0) {
            // The bar sits 25 pixels in from each side and 30 above the bottom, 12 high: a 150x200
            // book gives 100x12 at (25, 170).
            book->m_downloadBar.setGeometry(25, book->height() - 30, book->width() - 50, 12);
            book->SetDownloadPercent(state.nDownloadPercent);
            book->m_downloadBar.show();
        } else {
            // Queued or waiting for the first byte: the strip's own waiting animation.
            book->ShowQueueProgress(true);
        }
    } else {
        book->m_bDownloading = false;
        book->ShowQueueProgress(false);
        const bool downloaded = listed || state.bDownloaded;
        book->SetDownloaded(downloaded);
        book->ShowDownloadArrow(!downloaded);
    }
}

void CThumbnailView::RefreshBookState(const QString& key)
{
    // Only a tile on the current page that has a window is refreshed.
    if (CTransparentStatic* tile = TileOfKey(key)) {
        ApplyBookState(tile, key);
        tile->SetReadingProgress(ReadingProgressOf(key));
    }
}

void CThumbnailView::HideBookTile(const QString& key)
{
    CTransparentStatic* tile = TileOfKey(key);
    if (!tile)
        return;
    // The recorded key keeps MoveTiles from showing the tile again until a full layout or page
    // change clears the set.
    m_setHiddenKeys.insert(key);
    if (tile->m_bSelected)
        tile->Unselect();
    tile->hide();
}

void CThumbnailView::PlacePager()
{
    if (!m_pPager)
        return;
    QWidget* pane = m_pPager->parentWidget();
    const QRect paneRect = pane ? pane->rect() : QRect();
    // Geometry comes from the list count and the pager's parent rect; when not shown, the host's
    // page label is cleared and hidden.
    const SPagerGeometry g = PagerGeometry(m_nListCount, lks::kit::FromQRect(paneRect));
    if (!g.bShown) {
        m_pPager->SetPages(g.nPageCount, 0);
        m_pPager->hide();
        if (m_pHost)
            m_pHost->SetPageLabel(QString(), false);
        return;
    }
    m_pPager->SetPages(g.nPageCount, ShownPage());
    m_pPager->setGeometry(lks::kit::ToQRect(g.rect));
    m_pPager->raise();
    m_pPager->show();
    m_pPager->update();
    if (m_pHost)
        m_pHost->SetPageLabel(QStringLiteral("%1/%2").arg(ShownPage() + 1).arg(g.nPageCount), true);
}

void CThumbnailView::RecalScrollBars()
{
    // The columns counted at sign-in no longer fit, and the library fills them: the bar stays as
    // the last size change set it.
    const int w = (m_nTileWidth + kTileGap) * m_nColumnCount + 4 - viewport()->width();
    // With more than 4 pixels of overflow and at least that many books in list 0, the range is
    // left as it was.
    if (w > 4 && m_pHost && int(m_pHost->Library().ListSize(0)) >= m_nColumnCount)
        return;
    SetScrollRange();
}

void CThumbnailView::SetScrollRange()
{
    const int range = ScrollRange(m_nRowCount, viewport()->height(), m_nTileHeight);
    QScrollBar* bar = verticalScrollBar();
    // The page step is at least 1, even for a viewport of zero height.
    bar->setPageStep(std::max(viewport()->height(), 1));
    bar->setRange(0, range);
}

int CThumbnailView::SetVScrollPos(int pos)
{
    if (!m_bReady)
        return 0;
    QScrollBar* bar = verticalScrollBar();
    const int old = bar->value();
    bar->setValue(pos);
    // The bar may clamp pos, so the origin reads the value back; the return is the value before
    // the move.
    m_nOriginY = -bar->value();
    MoveTiles();
    return old;
}

int CThumbnailView::VScrollPos() const
{
    return verticalScrollBar()->value();
}

void CThumbnailView::RecalColumnCount()
{
    m_nColumnCount = ColumnCount(viewport()->width(), m_nTileWidth);
}

void CThumbnailView::RecalRowCount()
{
    m_nRowCount = CountRows(std::min<int>(m_arrPageKeys.size(), m_nTileCount), viewport()->width(),
                            m_nTileWidth);
}

void CThumbnailView::DeselectAll()
{
    for (int i = 0; i < m_nTileCount; ++i) {
        if (m_pTiles[i].HasWindow() && m_pTiles[i].m_bSelected)
            m_pTiles[i].Unselect();
    }
}

int CThumbnailView::ReadingProgressOf(const QString& key)
{
    if (!m_pHost)
        return 0;
    const QString path = m_pHost->ContentsDir() + QLatin1Char('/') + key + QStringLiteral(".ipd");
    const QFileInfo fi(path);
    if (!fi.isFile()) {
        m_mapProgress.remove(path);
        return 0;
    }
    // The cache stamp mixes the modification time with the size shifted up 40 bits, so a size
    // change at the same time still invalidates.
    const qint64 mtime = fi.lastModified().toMSecsSinceEpoch() ^ (fi.size() << 40);
    auto it = m_mapProgress.find(path);
    if (it != m_mapProgress.end() && it->mtime == mtime)
        return it->value;
    const int value = CapReadingProgress(ReadingProgressOfFile(path));
    m_mapProgress.insert(path, {mtime, value});
    return value;
}

void CThumbnailView::UpdateReadingProgress(const QString& key)
{
    if (!m_pHost)
        return;
    // Dropping the cache entry forces a reread even when time and size match.
    m_mapProgress.remove(m_pHost->ContentsDir() + QLatin1Char('/') + key + QStringLiteral(".ipd"));
    if (CTransparentStatic* tile = TileOfKey(key))
        tile->SetReadingProgress(ReadingProgressOf(key));
}

int CThumbnailView::RereadReadingProgress(const QString& key)
{
    if (!m_pHost)
        return 0;
    m_mapProgress.remove(m_pHost->ContentsDir() + QLatin1Char('/') + key + QStringLiteral(".ipd"));
    return ReadingProgressOf(key);
}

void CThumbnailView::ShowPage(int page)
{
    // Out-of-range pages and the page already shown do nothing.
    if (page < 0 || page >= m_nPageCount || page == ShownPage())
        return;
    // The selection is a book, and that book is not on the new page.
    m_strSelectedKey.clear();
    if (m_pHost)
        m_pHost->SetSelectedBook(QString(), QString(), QString());
    // The tiles stay up: each is given its new book before the next paint, and those past the
    // new page's end are hidden then.
    for (int i = 0; i < m_nTileCount; ++i) {
        if (m_pTiles[i].HasWindow() && m_pTiles[i].m_bSelected)
            m_pTiles[i].Unselect();
    }
    // The page becomes its first book's index: page 2 at 20 per page is 40.
    m_nCurPage = page * kBooksPerPage;
    ScrollToTop();
    // The lists, their order and download.xml as the last layout left them: only the page's
    // tiles change.
    bool bPaged = false;
    if (m_bReady && m_pHost) {
        const auto lock = m_pHost->LockLibrary();
        if (IsOrderCurrent()) {
            LibraryMap& lib = m_pHost->Library();
            m_setHiddenKeys.clear();
            bPaged = FillPage(lib, m_pHost->ShownListIndex(), false);
        }
    }
    // A stale order or a vanished key runs the full layout, which takes the lock itself, after the
    // lock above is released.
    if (!bPaged)
        RecalButtonPos(false);
    emit pageShown(page);
}

void CThumbnailView::ResetPages()
{
    m_nCurPage = 0;
    m_nPageCount = 0;
    m_strSelectedKey.clear();
    if (m_pPager)
        m_pPager->ResetPages();
}

void CThumbnailView::SetSortMode(int mode)
{
    // Modes outside 0 to 5 fall back to recent-read; either way the order must be rebuilt.
    m_nSortMode = (mode >= 0 && mode <= 5) ? mode : SORT_RECENT_READ;
    m_orderSource.bValid = false;
}

void CThumbnailView::SetSearch(bool bSearching, const QString& text)
{
    m_bSearching = bSearching;
    m_strSearch = text;
    // A new search starts from the first page.
    m_nCurPage = 0;
    m_orderSource.bValid = false;
}

void CThumbnailView::ScrollToTop()
{
    verticalScrollBar()->setValue(0);
    m_nOriginY = 0;
    MoveTiles();
}

void CThumbnailView::OnBookSelected(CTransparentStatic* tile)
{
    m_strSelectedKey = tile->BookKey();
    m_nKeyPosition = tile->m_nPosition;
    if (m_pHost) {
        m_pHost->SetSelectedBook(m_strSelectedKey, QString::number(tile->m_nEbFileNo),
                                 tile->m_strDownloadUrl.trimmed());
        if (CDragDropPictureDlg* drag = CDragDropPictureDlg::Instance())
            drag->LoadPicture(m_pHost->ThumbDir() + QLatin1Char('/') + m_strSelectedKey +
                              QStringLiteral(".jpg"));
    }
}

void CThumbnailView::SetSelectedTile(int pos)
{
    // Positions outside the row map are ignored.
    if (pos >= 0 && pos < int(m_arrKeyRows.size()))
        m_nKeyPosition = pos;
}

void CThumbnailView::MakeVisible(int pos, bool bUp)
{
    CTransparentStatic* tile = Tile(pos);
    if (!tile || pos >= int(m_arrKeyRows.size()))
        return;
    // Visibility is judged in global coordinates of tile and viewport; a negative result leaves
    // the scroll alone.
    const int tileTop = tile->mapToGlobal(QPoint(0, 0)).y();
    const int paneTop = viewport()->mapToGlobal(QPoint(0, 0)).y();
    const int next =
        ScrollToShowRow(bUp, m_arrKeyRows[pos].row, m_nRowCount, tileTop, tileTop + tile->height(),
                        paneTop, paneTop + viewport()->height(), viewport()->height());
    if (next >= 0 && next != VScrollPos())
        SetVScrollPos(next);
}

void CThumbnailView::SelectPosition(int pos, bool bUp)
{
    if (pos < 0 || pos >= int(m_arrKeyRows.size()))
        return;
    CTransparentStatic* tile = Tile(pos);
    // A row map older than the page would name another book: leave it.
    if (!tile || !tile->HasWindow() || tile->BookKey() != m_arrKeyRows[pos].key)
        return;
    MakeVisible(pos, bUp);
    // Everything is deselected first, so only this tile ends up selected.
    DeselectAll();
    tile->Select();
}

QString CThumbnailView::SelectedKey() const
{
    QString key;
    // The host's selection, when it reports one, overrides the view's own key.
    if (m_pHost && m_pHost->GetSelectedKey(&key))
        return key;
    return m_strSelectedKey;
}

void CThumbnailView::EnterFromButton()
{
    HandleKey(Qt::Key_Return);
    // m_bEnterTaken blocks any further Return until the event loop runs again, when the zero timer
    // clears it.
    m_bEnterTaken = true;
    QTimer::singleShot(0, this, [this] { m_bEnterTaken = false; });
}

bool CThumbnailView::HandleKey(int key)
{
    auto selectedTile = [this]() -> CTransparentStatic* {
        const QString key = SelectedKey();
        return key.isEmpty() ? nullptr : TileOfKey(key);
    };
    switch (key) {
        case Qt::Key_Escape:
            // Escape is consumed and does nothing.
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            CTransparentStatic* tile = m_bEnterTaken ? nullptr : selectedTile();
            // Return does nothing while the book downloads; otherwise a downloaded book opens and
            // any other starts downloading.
            if (tile && m_pHost && !tile->Book()->m_bDownloading) {
                if (tile->Book()->m_bDownloaded)
                    m_pHost->OpenBook(tile->BookKey());
                else
                    m_pHost->DownloadBook(tile->BookKey());
            }
            return true;
        }
        case Qt::Key_Delete: {
            CTransparentStatic* tile = selectedTile();
            // Delete acts only on a downloaded book that is not downloading.
            if (tile && m_pHost && !tile->Book()->m_bDownloading && tile->Book()->m_bDownloaded)
                m_pHost->DeleteBook(tile->BookKey());
            return true;
        }
        default:
            break;
    }
    ENavKey nav;
    switch (key) {
        case Qt::Key_Left:
            nav = ENavKey::Left;
            break;
        case Qt::Key_Right:
            nav = ENavKey::Right;
            break;
        case Qt::Key_Up:
            nav = ENavKey::Up;
            break;
        case Qt::Key_Down:
            nav = ENavKey::Down;
            break;
        case Qt::Key_PageUp:
            nav = ENavKey::PageUp;
            break;
        case Qt::Key_PageDown:
            nav = ENavKey::PageDown;
            break;
        case Qt::Key_Home:
            nav = ENavKey::Home;
            break;
        case Qt::Key_End:
            nav = ENavKey::End;
            break;
        default:
            // Other keys return false, so keyPressEvent passes them on to the scroll area.
            return false;
    }
    const int count = int(m_arrKeyRows.size());
    const SKeyMove move = KeyMove(nav, m_nKeyPosition, m_nTilesPerRow, count);
    switch (move.result) {
        case EKeyResult::Ignore:
            return true;
        case EKeyResult::PassOn:
            return false;
        case EKeyResult::Select:
            SelectPosition(move.nPos, move.bUp);
            return true;
        case EKeyResult::SelectTop:
            ScrollToTop();
            // Home scrolls to the top before selecting position 0.
            m_nKeyPosition = 0;
            SelectPosition(0, true);
            return true;
        case EKeyResult::SelectEnd: {
            // End scrolls by the target's top from the row map, then selects only if the tile
            // still shows that key.
            const int next =
                ScrollForEnd(m_arrKeyRows[move.nPos].top, VScrollPos(), viewport()->height());
            if (next >= 0)
                SetVScrollPos(next);
            CTransparentStatic* tile = Tile(move.nPos);
            if (tile && tile->HasWindow() && tile->BookKey() == m_arrKeyRows[move.nPos].key) {
                DeselectAll();
                tile->Select();
            }
            return true;
        }
    }
    return true;
}

void CThumbnailView::OnCoverReady(const QString& path)
{
    // A path not on the page maps to -1, which Tile rejects.
    const int i = m_mapCoverTile.value(path, -1);
    if (CTransparentStatic* tile = Tile(i); tile && tile->HasWindow())
        tile->Book()->CoverChanged();
}

void CThumbnailView::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    if (!m_bReady)
        return;
    // While parked, a resize runs the full layout instead of only placing tiles.
    if (m_pHost && m_pHost->IsParked()) {
        RecalButtonPos(false);
        return;
    }
    PlaceTiles(false);
    if (m_pHost && m_pHost->IsLibraryReady())
        PlacePager();
}

void CThumbnailView::scrollContentsBy(int, int)
{
    // The scroll offset is kept as a negative origin and passed to the host after each scroll.
    m_nOriginY = -verticalScrollBar()->value();
    MoveTiles();
    if (m_pHost)
        m_pHost->SaveScrollPos(verticalScrollBar()->value());
}

void CThumbnailView::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), Qt::white);
    // With LARKSPIRE_FIRST_PAINT_LOG set, the moment the first shelf with books has reached the
    // screen (tiles included) is appended there (monotonic clock, ns), for timing the start
    // from outside the process.
    static bool s_bFirstPaintPending = qEnvironmentVariableIsSet("LARKSPIRE_FIRST_PAINT_LOG");
    if (s_bFirstPaintPending && !m_arrPageKeys.isEmpty() && m_pHost && !m_pHost->IsParked()) {
        s_bFirstPaintPending = false;
        // The time is taken on the next event-loop turn after this paint, and only once per
        // process because the flag is static.
        QTimer::singleShot(0, [] {
            timespec ts{};
            clock_gettime(CLOCK_MONOTONIC, &ts);
            lks::text::AppendToFile(
                QString::fromLocal8Bit(qgetenv("LARKSPIRE_FIRST_PAINT_LOG")),
                QByteArray::number(qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec) + '\n');
        });
    }
}

void CThumbnailView::keyPressEvent(QKeyEvent* e)
{
    if (HandleKey(e->key())) {
        e->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(e);
}

void CThumbnailView::mousePressEvent(QMouseEvent* e)
{
    // Any click in the view brings the main window to the front before normal handling.
    if (m_pHost)
        m_pHost->BringMainWindowToFront();
    QAbstractScrollArea::mousePressEvent(e);
}
