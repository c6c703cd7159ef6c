#pragma once

// Where the kit reaches into the library manager. The viewer installs its implementation at
// start-up; until then (and in the reader) the defaults do nothing. Tests install a recording one.

#include <QString>

class QMenu;
class QWidget;

namespace lks::kit {

class CKitHooks {
public:
    virtual ~CKitHooks() = default;

    // A theme dialog changed size: the left pane repaints whole, the right pane its left strip.
    virtual void RepaintLeftPane() {}
    virtual void RepaintRightPaneStrip(int width, int height) {}

    // The search box (UM_MESSAGE_SEARCH_FOCUS, _CHANGE, _KILLFOCUS to the main window).
    virtual void SearchMessage(int message) {}
    // Enter in the search box: empty the selected key and run the search command.
    virtual void SearchEnter() {}
    // Tab or Esc in the search box: the search-clear command.
    virtual void SearchClear() {}
    // The cue text is about to be emptied by the focus: no list rebuild for that change.
    virtual void SuppressEmptySearchRebuild() {}

    // The notice ticker.
    virtual void BringMainWindowToFront() {}
    virtual int NoticeCount() const { return 0; }
    virtual QString CurrentNoticeLink() const { return {}; }

    // Shelf renaming (the in-place shelf editor).
    virtual void SetShelfRenaming(bool on) {}
    virtual void SetLeftPaneRenaming(bool on) {}
    virtual int ShelfCount() const { return 0; }
    virtual QString ShelfKey(int index) const { return {}; }
    virtual void SetNewShelfName(const QString& name) {}
    virtual void WriteAndReloadShelves() {}

    // Hover buttons: the left pane's refresh command, the right pane's key translation.
    virtual void LeftPaneRefresh() {}
    virtual void RightPaneEnterKey() {}

    // Fills `into` with menu resource `id` (the theme menus use 132); false when there is none.
    // Command actions carry their command id as data (int).
    virtual bool LoadMenuResource(int id, QMenu* into) { return false; }

    // The list pane's status column: the state of the book with this key (0 waiting,
    // 1 downloading, 2 downloaded, -1 no such book). Asked on the GUI thread.
    virtual int BookDownloadState(const QString& key) const { return -1; }

    // The left pane's lists: book counts behind their rows and what the shelf list may do.
    virtual int BookListCount(int list) const { return 0; }  // 0 all books, 3 + n shelf n
    virtual int DownloadedBookCount() const { return 0; }
    virtual int CurrentListKind() const { return 0; }  // 2 while a shelf is shown
    virtual bool ShelfRenaming() const { return false; }
    // A wheel turn over the library or download list scrolls the bookshelf view.
    virtual void BookshelfWheel(int delta) {}

    // The program's main window: the owner of the kit's own error boxes.
    virtual QWidget* MainWindow() const { return nullptr; }
};

// The installed hooks (never null). The kit does not own them.
CKitHooks& KitHooks();
void SetKitHooks(CKitHooks* hooks);

}  // namespace lks::kit
