#pragma once

#include <QMenu>
#include <memory>
#include <vector>

#include "common/controls/ThemeButton.h"
#include "common/controls/ThemeDialog.h"
#include "common/controls/ThemeMenu.h"
#include "viewer/windows/SingletonWindow.h"

class QComboBox;

// The top bar: a bitmap-shaped strip with four menu buttons, a view switch and a sort box.
// The program makes it at start-up and keeps it hidden; its commands go to the main window.
class CLayoutTopDlg : public lks::kit::CThemeDialog, public CSingletonWindow<CLayoutTopDlg> {
    Q_OBJECT
public:
    enum {
        IDD = 131,
        IDC_MENU_FIRST = 1003,  // 1003 to 1006
        IDC_VIEW_REPORT = 1012,
        IDC_VIEW_SHELF = 1013,
        IDC_SORT_COMBO = 1014,
    };

    explicit CLayoutTopDlg(QWidget* parent = nullptr);
    ~CLayoutTopDlg() override;

    lks::kit::CThemeButton* MenuButton(int n) const;
    lks::kit::CThemeMenu* Menu(int n) const;
    // Menu resource 132: the top bar's four sub-menus, "내책장", "보기", "스토어", "설정".
    static void LoadMenuResource(QMenu* into);
    QComboBox* SortCombo() const { return m_pCombo; }

signals:
    // A command of one of its menus or buttons, for the main window.
    void command(int id);

private:
    std::vector<lks::kit::CThemeMenu*> m_menus;
    std::vector<lks::kit::CThemeButton*> m_buttons;
    lks::kit::CThemeButton* m_pReport = nullptr;
    lks::kit::CThemeButton* m_pShelf = nullptr;
    QComboBox* m_pCombo = nullptr;
};
