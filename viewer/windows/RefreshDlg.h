#pragma once

#include <QWidget>

#include "common/controls/HoverButton.h"
#include "viewer/windows/LibraryLayout.h"

class CThumbnailView;

// The pager: up to 50 numbered page buttons floating at the right pane's top right corner
// while the shown list has more than 200 books. With more than 50 pages the buttons stand for
// a window of 50 pages around the shown one.
class CRefreshDlg : public QWidget {
    Q_OBJECT
public:
    enum { IDD = 257 };

    explicit CRefreshDlg(QWidget* parent = nullptr);

    void SetView(CThumbnailView* view) { m_pView = view; }
    // The first page shown again; pressed look on its button.
    void ResetPages();
    // Page count and shown page from the relayout: button texts, visibility and look.
    void SetPages(int nPageCount, int nShownPage);
    // Page button command (40000 + button index).
    void OnPageButton(int id);
    lks::kit::CHoverButton* PageButton(int i) { return m_btnPage[i]; }
    int FirstPage() const { return m_nFirstPage; }

    int m_nPageCount = 0;
    bool m_bBusy = false;
    int m_nShownPage = 0;  // page index shown (0-based, may exceed 49)

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void UpdateButtons();
    lks::kit::CHoverButton* m_btnPage[lks::viewer::kPagerButtonCount] = {};
    CThumbnailView* m_pView = nullptr;
    int m_nFirstPage = 0;
};
