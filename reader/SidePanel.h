#pragma once

#include <QWidget>

#include "reader/PanelControls.h"
#include "reader/SearchResultModel.h"

class QTreeWidgetItem;

namespace lks::kit {
class CHoverButton;
class CSkinEdit;
}  // namespace lks::kit

namespace lks::reader {

class CViewCtrlDlg;
class CLarkspireTessalyManagerDlg;

// A page of the side panel: panel colour, swallows Enter and Esc aimed at itself.
class CPanelPage : public QWidget {
    Q_OBJECT
public:
    explicit CPanelPage(QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    // Shows the main window again and puts the focus on the page after a jump.
    void BackToBook();
};

// Contents: the PDF outline or the EPUB contents entries.
class CContentsDlg : public CPanelPage {
    Q_OBJECT
public:
    explicit CContentsDlg(QWidget* parent);
    VividTree* Tree() const { return m_pTree; }
    void OnSelChanged(QTreeWidgetItem* item);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    VividTree* m_pTree;
};

// Bookmarks (kind 0) and, with kind 2, the list part of the search page.
class CBookmarkDlg : public CPanelPage {
    Q_OBJECT
public:
    explicit CBookmarkDlg(QWidget* parent);
    CTransparentListBox* List() const { return m_pList; }
    void AddItem(const QString& text, int page);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    CTransparentListBox* m_pList;
};

class CMemoDlg : public CPanelPage {
    Q_OBJECT
public:
    explicit CMemoDlg(QWidget* parent);
    CTransparentListBox* List() const { return m_pList; }
    void AddItem(const QString& text, int page, int memo, int key = 0);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    CTransparentListBox* m_pList;
};

class CSearchDlg : public CPanelPage {
    Q_OBJECT
public:
    explicit CSearchDlg(QWidget* parent);
    CTransparentListBox* List() const { return m_pList; }
    lks::kit::CSkinEdit* Edit() const { return m_pEdit; }
    lks::kit::CHoverButton* SearchButton() const { return m_pSearch; }
    lks::kit::CHoverButton* ClearButton() const { return m_pClear; }
    // The hits the list shows, read from the book view's engine as the list draws them.
    CSearchResultModel* Results() const { return m_pResults; }
    void OnSearch(bool bActivate);
    void OnClear();
    // After a search from elsewhere: the text in the box, the clear button instead of search.
    void ShowResultState(const QString& text);

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CTransparentListBox* m_pList;
    CSearchResultModel* m_pResults;
    lks::kit::CSkinEdit* m_pEdit;
    lks::kit::CHoverButton* m_pSearch;
    lks::kit::CHoverButton* m_pClear;
};

// The side panel: four tab buttons over four pages in one frame.
class CTabCtrlDlg : public QWidget {
    Q_OBJECT
public:
    enum Page { kContents = 0, kBookmarks, kMemos, kSearch };

    explicit CTabCtrlDlg(QWidget* parent = nullptr);
    ~CTabCtrlDlg() override;
    static CTabCtrlDlg* Instance() { return s_pInstance; }

    void OnContentsTab() { ShowPage(kContents); }
    void OnBookmarkTab() { ShowPage(kBookmarks); }
    void OnMemoTab() { ShowPage(kMemos); }
    void OnSearchTab() { ShowPage(kSearch); }
    void ShowPage(int page);
    int CurrentPage() const { return m_nPage; }

    CContentsDlg* Contents() const { return m_pContents; }
    CBookmarkDlg* Bookmarks() const { return m_pBookmarks; }
    CMemoDlg* Memos() const { return m_pMemos; }
    CSearchDlg* Search() const { return m_pSearch; }
    lks::kit::CHoverButton* TabButton(int page) const { return m_arrTabs[page]; }
    QWidget* PageFrame() const { return m_pFrame; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    static CTabCtrlDlg* s_pInstance;
    QWidget* m_pFrame;
    CContentsDlg* m_pContents;
    CBookmarkDlg* m_pBookmarks;
    CMemoDlg* m_pMemos;
    CSearchDlg* m_pSearch;
    lks::kit::CHoverButton* m_arrTabs[4] = {};
    int m_nPage = kContents;
};

// The main window and the book view as the panel reaches them.
CLarkspireTessalyManagerDlg* PanelMainDlg();
CViewCtrlDlg* PanelView();

}  // namespace lks::reader
