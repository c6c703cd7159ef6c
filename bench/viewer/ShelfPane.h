// The bookshelf as the library manager's window shows it, for the benchmarks that time it.
#pragma once

#include "viewer/core/ViewerIds.h"
#include "viewer/windows/BookshelfHost.h"
#include "viewer/windows/LayoutRightDlg.h"
#include "viewer/windows/ThumbnailView.h"
#include "viewer/windows/TransparentStatic.h"

namespace lksbench {

// The right pane at a large window's size with its tile pool, ready (not yet shown).
struct SShelfPane {
    explicit SShelfPane(lks::viewer::CBookshelfHost& host)
        : tiles(new CTransparentStatic[lks::viewer::kTilePoolSize]),
          pane(new CLayoutRightDlg(nullptr)),
          view(pane->m_pThumbnailView)
    {
        pane->resize(1832, 980);
        view->SetHost(&host);
        view->SetTilePool(tiles, lks::viewer::kTilePoolSize);
        view->CreateTiles();
        view->SetReady(true);
    }
    ~SShelfPane()
    {
        delete pane;
        delete[] tiles;
    }
    SShelfPane(const SShelfPane&) = delete;
    SShelfPane& operator=(const SShelfPane&) = delete;

    CTransparentStatic* tiles;
    CLayoutRightDlg* pane;
    CThumbnailView* view;
};

}  // namespace lksbench
