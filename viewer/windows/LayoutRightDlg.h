#pragma once

#include <QDialog>

#include "common/controls/HoverButton.h"
#include "viewer/windows/SingletonWindow.h"

class CRefreshDlg;
class CThumbnailView;

// Right pane: a narrow strip with the buttons that collapse and expand the left pane, the
// bookshelf view beside it and the pager floating at its top right corner. It takes the
// bookshelf's keys.
class CLayoutRightDlg : public QDialog, public CSingletonWindow<CLayoutRightDlg> {
    Q_OBJECT
public:
    enum { IDD = 130, IDC_HIDE_LEFT = 1024, IDC_SHOW_LEFT = 1025 };

    explicit CLayoutRightDlg(QWidget* parent = nullptr);
    ~CLayoutRightDlg() override;

    // Collapse (true) or expand the left pane; the buttons swap.
    void OnHideLeft();
    void OnShowLeft();
    // The list pane's pair of buttons follows these (set by the list pane).
    void SetLeftPaneButtons(bool bCollapsed);

    CThumbnailView* m_pThumbnailView = nullptr;
    lks::kit::CHoverButton m_btnHideLeft;
    lks::kit::CHoverButton m_btnShowLeft;
    int m_nKeyScrollPos = 0;
    CRefreshDlg* m_pRefreshDlg = nullptr;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};
