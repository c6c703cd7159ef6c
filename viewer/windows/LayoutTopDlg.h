#pragma once

#include <QMenu>
#include <memory>
#include <vector>

#include "common/controls/ThemeButton.h"
#include "common/controls/ThemeDialog.h"
#include "viewer/windows/SingletonWindow.h"

class QComboBox;

// A menu under a theme button of the top bar: its items send their commands to a receiver.
class CTopBarMenu : public QObject, public lks::kit::CPopupTarget {
    Q_OBJECT
public:
    CTopBarMenu(const QString& title, QObject* parent) : QObject(parent), m_source(title) {}
    QMenu& Source() { return m_source; }
    void PopupAt(QWidget* parent, const QPoint& pt) override;

signals:
    void shown(QMenu* menu);
    void command(int id);

private:
    QMenu m_source;
};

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
    CTopBarMenu* Menu(int n) const;
    lks::kit::CThemeButton* ViewButton(int id) const;
    QComboBox* SortCombo() const { return m_pCombo; }

signals:
    // A command of one of its menus or buttons, for the main window.
    void command(int id);
    void menuShown(QMenu* menu);

private:
    std::vector<CTopBarMenu*> m_menus;
    std::vector<lks::kit::CThemeButton*> m_buttons;
    lks::kit::CThemeButton* m_pReport = nullptr;
    lks::kit::CThemeButton* m_pShelf = nullptr;
    QComboBox* m_pCombo = nullptr;
};
