#pragma once

#include <QDialog>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <utility>
#include <vector>

#include "common/controls/HoverButton.h"
#include "common/controls/Pics.h"
#include "common/controls/TransparentListBox.h"
#include "viewer/windows/BookshelfHost.h"
#include "viewer/windows/SingletonWindow.h"

class COrvexBooksReaderDlg;
class QMenu;

// The picture lists at the bottom of the left pane: numbered recommended books, and two event
// banners. A click opens the item's link (http or https only).
class CBestSellerListBox : public QWidget {
    Q_OBJECT
public:
    explicit CBestSellerListBox(QWidget* parent = nullptr) : QWidget(parent) {}
    // Items as (name, link).
    void SetItems(const std::vector<std::pair<QString, QString>>& items);
    int Count() const { return int(m_items.size()); }
    int CurSel() const { return m_nCurSel; }
    static constexpr int kItemHeight = 20;

signals:
    void linkClicked(const QString& url);
    void rowClicked(int row);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    std::vector<std::pair<QString, QString>> m_items;
    int m_nCurSel = -1;
};

class CEventListBox : public QWidget {
    Q_OBJECT
public:
    explicit CEventListBox(QWidget* parent = nullptr) : QWidget(parent) {}
    // The two banners to show, as picture files (the notice code turns them).
    void ShowPair(const QString& current, const QString& next);
    // No banner to show: the list has no items.
    void Clear();
    int Count() const { return m_nItems; }
    // Banners are drawn only while this says so (the library is ready); without it, always.
    std::function<bool()> m_fnShowBanners;

signals:
    // A click on banner row 0 or 1; the notice code opens its link.
    void itemClicked(int item);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    static void OpenBanner(lks::kit::CPics* picture, const QString& path);

    int m_nItems = 0;           // the two banner rows once there are banners, else none
    lks::kit::CPics m_current;  // the banner shown on top and the one below it
    lks::kit::CPics m_next;
};

// Left pane: which book list the bookshelf shows (the whole library, the downloaded or the
// waiting books, or a shelf), the shelf commands, the refresh button with its animation, and
// the recommendation and event lists.

class CLayoutLeftDlg : public QDialog,
                       public CSingletonWindow<CLayoutLeftDlg>,
                       public lks::viewer::CShelfListView {
    Q_OBJECT
public:
    enum {
        IDD = 129,
        IDC_LIST_LIBRARY = 1006,
        IDC_LIST_MYFOLDER = 1007,
        IDC_LIST_DOWNLOAD = 1008,
        IDC_ADD_FOLDER = 1009,
        IDC_REFRESH = 1010,
        IDC_FOLDER_TITLE = 1011,
        IDC_LIBRARY_TITLE = 1012,
        IDC_LIST_BESTSELLER = 1013,
        IDC_LIST_EVENT = 1014,
    };
    static constexpr int kShelfRowHeight = 30;

    explicit CLayoutLeftDlg(QWidget* parent = nullptr);
    ~CLayoutLeftDlg() override;

    // The main window's shelves and list choice: the shelf list follows its shelves, and the
    // pane is the shelf list it drops onto.
    void AttachToMainWindow(COrvexBooksReaderDlg* dlg);

    // A row of one of the three lists was chosen (kind 0 whole library, 1 download lists,
    // 2 shelves): the bookshelf shows that list from its first page.
    void OnSelectList(int kind, int row);
    void OnLbnSelchangeListLibrary() { OnSelectList(0, 0); }
    // The marks of the three lists after the main window's choice.
    void SyncMarks();

    // The badges count the book lists again.
    void RepaintLists();

    // Shelves: the rows are the main window's shelves.
    void RefillShelves();
    QStringList Shelves() const;
    int ShelfCount() const;
    int SelectedShelfRow() const;
    void OnBnClickedButtonAddFolder();
    void BeginRenameFolder(int row);
    void OnMenuFolderDelete();
    // The shelf row's menu (188): 32869 rename, 32871 delete, on the row it opened for.
    void OnShelfMenuCommand(int command, int row);
    // Fills menu resource 188, the shelf row's menu.
    static void LoadShelfMenu(QMenu* into);

    // The shelf list as a drop target.
    QRect ScreenRect() const override;
    int TopIndex() const override;
    void MarkDropRow(int row) override;

    // Refresh: probe, then the animation and the refresh of the library.
    void OnBnClickedButtonRefresh();
    void StartRefreshAnimation();
    // Stops the animation now, or after delayMs unless a new one starts meanwhile.
    void StopRefreshAnimation(int delayMs = 0);

    // A wheel turn over the pane or its library lists scrolls the bookshelf view.
    void OnMouseWheel(int delta);

    lks::kit::CTransparentListBox* m_listLibrary = nullptr;
    lks::kit::CTransparentListBox* m_listDownload = nullptr;
    lks::kit::CTransparentListBox* m_listMyFolder = nullptr;
    lks::kit::CHoverButton m_btnAddFolder;
    lks::kit::CHoverButton m_btnRefresh;
    lks::kit::CHoverButton m_btnLibraryTitle;
    lks::kit::CHoverButton m_btnFolderTitle;
    CBestSellerListBox* m_listBestSeller = nullptr;
    CEventListBox* m_listEvent = nullptr;
    int m_nCurLibrary = 0;
    int m_nRenameRow = -1;
    bool m_bRenaming = false;
    QString m_strNewFolderName;
    int m_nAnimFrame = 0;
    bool m_bRefreshing = false;
    int m_nDropRow = -1;
    bool m_bNewShelfRow = false;  // the row being named is a new shelf

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    lks::kit::CTransparentListBox* MakeList(int id, int kind);
    lks::kit::CTransparentListBox* List(int kind) const;
    void ClearOtherMarks(int kind);
    void OnEditEnded(bool committed, const QString& name);
    void OpenLink(const QString& url);
    QTimer m_animTimer;
    QTimer m_animStopTimer;
};
