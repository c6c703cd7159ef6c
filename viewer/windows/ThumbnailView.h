#pragma once

#include <QAbstractScrollArea>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

#include "viewer/core/DownloadInfo.h"
#include "viewer/windows/LibraryLayout.h"

class QMenu;
class CRefreshDlg;
class CTransparentStatic;

namespace lks::viewer {
class CBookshelfHost;
}

// The bookshelf: the shown book list as pages of up to 200 cover tiles. RecalButtonPos turns
// the book lists into what the user sees: download.xml, lists 1 and 2, search, sort, the page,
// the pager, the tiles and the list view's rows, in one pass.
class CThumbnailView : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum { IDC_VIEW = 0xE900 };

    // Keyboard row map entry: the tile's top in the scrolled area, its row (1-based), its book.
    struct SKeyRow {
        int top = 0;
        int row = 0;
        QString key;
    };

    explicit CThumbnailView(QWidget* parent = nullptr);
    ~CThumbnailView() override;

    void SetHost(lks::viewer::CBookshelfHost* host) { m_pHost = host; }
    lks::viewer::CBookshelfHost* Host() const { return m_pHost; }
    // The application's pool of tiles (not owned).
    void SetTilePool(CTransparentStatic* tiles, int count);
    // Makes the window of every tile that has none, hidden.
    void CreateTiles();
    // Takes every tile's window down (sign-out).
    void DestroyTiles();
    void SetPager(CRefreshDlg* pager);
    CRefreshDlg* Pager() const { return m_pPager; }

    void SetReady(bool bReady) { m_bReady = bReady; }
    bool IsReady() const { return m_bReady; }

    // The full relayout. bKeepRowMap leaves the keyboard's row map as it is.
    void RecalButtonPos(bool bKeepRowMap = false);
    // Places the tiles of the current page again (size change) without re-reading anything.
    void PlaceTiles(bool bKeepRowMap = false);
    void RecalScrollBars();
    // Sizes, places and shows (or hides) the pager for the last layout.
    void PlacePager();
    int SetVScrollPos(int pos);
    int VScrollPos() const;
    void RecalColumnCount();
    void RecalRowCount();
    void DeselectAll();

    // Reading progress of one book from its per-book file, onto its own tile when it is on the
    // page.
    void UpdateReadingProgress(const QString& key);
    // Reads the book's per-book file again and keeps the value for its tile.
    int RereadReadingProgress(const QString& key);
    // The download state of a book changed: its tile shows it.
    void RefreshBookState(const QString& key);
    // Takes the book's tile off this page until the next relayout; the other tiles stay put.
    void HideBookTile(const QString& key);
    bool IsTileHidden(const QString& key) const { return m_setHiddenKeys.contains(key); }

    // Paging: the page (0-based) of the shown list; the pager and the keyboard call it.
    void ShowPage(int page);
    void ResetPages();
    // Sort (the page stays) and search (back to the first page).
    void SetSortMode(int mode);
    int SortMode() const { return m_nSortMode; }
    void SetSearch(bool bSearching, const QString& text);
    bool IsSearching() const { return m_bSearching; }
    // Back to the top of the page.
    void ScrollToTop();

    // Keyboard: arrows, page keys, Home, End, Enter and Delete. False for a key it passes on.
    bool HandleKey(int key);
    // Enter on a hover button anywhere: the bookshelf's Enter, once for that key press (the
    // press goes on and may reach the pane or the window, which hand it here again).
    void EnterFromButton();
    void SelectPosition(int pos, bool bUp);

    // Called by the tiles.
    void OnBookSelected(CTransparentStatic* tile);
    void SetSelectedTile(int pos);
    void NotifyMenuShown(QMenu* menu) { emit menuShown(menu); }

    CTransparentStatic* Tile(int i) const;
    // The tile showing key on this page, or nullptr.
    CTransparentStatic* TileOfKey(const QString& key) const;
    const QStringList& PageKeys() const { return m_arrPageKeys; }
    const std::vector<SKeyRow>& KeyRows() const { return m_arrKeyRows; }
    int CurPage() const { return m_nCurPage; }  // offset of the page's first book
    int ShownPage() const { return m_nCurPage / lks::viewer::kBooksPerPage; }
    int PageCount() const { return m_nPageCount; }
    int ListCount() const { return m_nListCount; }
    int RowCount() const { return m_nRowCount; }
    int TilesPerRow() const { return m_nTilesPerRow; }
    int KeyPosition() const { return m_nKeyPosition; }
    // The selected book: the program's selection when the host keeps one.
    QString SelectedKey() const;
    int OriginY() const { return m_nOriginY; }

    int m_nOriginX = 0;
    int m_nOriginY = 0;
    int m_nColumnCount = 0;
    int m_nRowCount = 0;
    int m_nTileWidth = lks::viewer::kTileWidth;
    int m_nTileHeight = lks::viewer::kTileHeight;
    int m_nSortMode = 1;
    bool m_bReady = false;
    int m_nLayoutHeight = 0;
    QStringList m_arrPageKeys;
    DownloadInfoMap m_mapDownloadInfo;
    QByteArray m_strDownloadStamp;

signals:
    void menuShown(QMenu* menu);
    void pageShown(int page);
    // The book lists were split and counted again (the left pane's badges follow).
    void listsCounted();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    bool m_bEnterTaken = false;  // this key press's Enter was done already
    // The page at m_nCurPage of the order made by the last layout: tiles, pager and rows.
    // False, with nothing changed, when a book of that page is no longer in the list.
    bool FillPage(LibraryMap& lib, int list, bool bKeepRowMap);
    // The shown list and download.xml are as the order was made from (under the library lock).
    bool IsOrderCurrent();
    void MoveTiles();
    // The vertical scroll bar for the rows of the last layout and the present height.
    void SetScrollRange();
    void ApplyBookState(CTransparentStatic* tile, const QString& key);
    void ApplySelection();
    void MakeVisible(int pos, bool bUp);
    void OnCoverReady(const QString& path);
    int ReadingProgressOf(const QString& key);

    lks::viewer::CBookshelfHost* m_pHost = nullptr;
    CTransparentStatic* m_pTiles = nullptr;
    int m_nTileCount = 0;
    CRefreshDlg* m_pPager = nullptr;

    int m_nCurPage = 0;
    int m_nPageCount = 0;
    int m_nListCount = 0;
    bool m_bSearching = false;
    QString m_strSearch;
    QString m_strSelectedKey;
    int m_nKeyPosition = 0;
    int m_nTilesPerRow = 0;
    std::vector<SKeyRow> m_arrKeyRows;
    std::vector<lks::viewer::STilePlace> m_arrPlaces;
    QHash<QString, int> m_mapCoverTile;  // cover path to tile index on the page
    QSet<QString> m_setHiddenKeys;       // books of the page whose tiles are taken off
    struct SProgress {
        qint64 mtime = -1;
        int value = 0;
    };
    QHash<QString, SProgress> m_mapProgress;  // per-book file to its last reading
    lks::viewer::CShownOrder m_order;         // the shown list in display order
    struct SOrderSource {
        bool bValid = false;
        int nList = -1;
        size_t nSize = 0;
        QByteArray strStamp;  // download.xml's
    } m_orderSource;          // what m_order was made from
};
