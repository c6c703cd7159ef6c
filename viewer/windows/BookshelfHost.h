#pragma once

#include <QRect>
#include <QString>
#include <QStringList>
#include <mutex>
#include <vector>

#include "viewer/core/ContentInfo.h"
#include "viewer/core/DownloadInfo.h"
#include "viewer/core/LibraryHost.h"

namespace lks::viewer {

// The left pane's shelf list as a drop target (the left pane registers it with the main window).
class CShelfListView {
public:
    virtual ~CShelfListView() = default;
    virtual QRect ScreenRect() const = 0;
    virtual int TopIndex() const = 0;
    // The row drawn as the drop target (-1 none).
    virtual void MarkDropRow(int row) = 0;
};

// One row of the list view, in column order.
struct SReportRow {
    QStringList texts;
    ST_CONTENT_INFO book;
};

// What the bookshelf, its tiles, the pager and the right pane need of the program around them:
// the book lists, download.xml, the user's folders, the selected book, the commands of the
// main window and the shelf list that takes drops. Called on the GUI thread only.
class CBookshelfHost {
public:
    virtual ~CBookshelfHost() = default;

    // The application's book lists (0 all, 1 downloaded, 2 not downloaded, 3+ shelves).
    virtual LibraryMap& Library() = 0;
    // The lock the worker threads take to change those lists; held while the view reads or
    // rebuilds them (none by default).
    virtual std::unique_lock<std::recursive_mutex> LockLibrary() { return {}; }
    // The list the left pane shows (or the one a refresh remembered).
    virtual int ShownListIndex() const { return 0; }
    // The left pane's kind of list: 0 whole library, 1 a download list, 2 a shelf.
    virtual int LibraryKind() const { return 0; }
    // download.xml, read again.
    virtual DownloadInfoMap ReadDownloadInfo() { return {}; }
    // Changes whenever download.xml is replaced (FileStamp of its path); empty: unknown, so the
    // relayout reads the file every time.
    virtual QByteArray DownloadInfoStamp() const { return {}; }
    // What the download code says of a book now (downloading, percent, queue animation).
    virtual SBookViewState BookState(const QString& key) const { return {}; }
    virtual QString ThumbDir() const { return {}; }
    virtual QString ContentsDir() const { return {}; }

    // The main window waits off-screen at start-up.
    virtual bool IsParked() const { return false; }
    // Cleared while the sign-in or refresh threads work.
    virtual bool IsLibraryReady() const { return true; }

    // The program's one selection, the book key; false when the view keeps its own.
    virtual bool GetSelectedKey(QString* key) const { return false; }
    // The selected book becomes the main window's (key, file number, download address).
    virtual void SetSelectedBook(const QString& key, const QString& fileNo, const QString& url) {}
    // The page label of the main window's footer ("1/3"); hidden without pages.
    virtual void SetPageLabel(const QString& text, bool bShown) {}
    // Saves the vertical scroll position for the window state (normal or maximised).
    virtual void SaveScrollPos(int pos) {}

    // Commands of the main window: the book menu's items and the add-to-shelf commands.
    virtual void SendCommand(int id) {}
    // Opens a downloaded book; downloads any other (double click, Enter, open button).
    virtual void OpenBook(const QString& key) {}
    virtual void DownloadBook(const QString& key) {}
    // The Delete key on a downloaded book.
    virtual void DeleteBook(const QString& key) {}
    // The book menu opened for a book not downloaded while no shelf is shown.
    virtual void SetNoOpenAfterDownload() {}
    virtual void BringMainWindowToFront() {}

    // The left pane's shelf list, for drops: its rectangle on the screen, rows, top row, and
    // the row drawn as the drop target (-1 none).
    virtual QRect ShelfListScreenRect() const { return {}; }
    virtual int ShelfCount() const { return 0; }
    virtual int ShelfTopIndex() const { return 0; }
    virtual void MarkDropRow(int row) {}

    // The list view's rows, rebuilt with the tiles (not while parked).
    virtual void FillReportRows(const std::vector<SReportRow>& rows) {}

    // The left pane collapses (true) or expands; the main window moves the pane.
    virtual void HideLeftPane(bool bHide) {}
};

}  // namespace lks::viewer
