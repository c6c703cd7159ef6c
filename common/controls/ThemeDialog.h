#pragma once

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QStringList>
#include <array>
#include <functional>
#include <map>
#include <vector>

#include "common/controls/ThemeToolTip.h"
#include "common/controls/WinGeom.h"

namespace lks::kit {

class CDlgResizeWnd;

// One control of a dialog template, as the resource editor would have written it.
struct ST_TEMPLATE_CTRL {
    int id = 0;
    QString className;  // Win32 class: "Button", "Static", "Edit", "ComboBox", ...
    quint32 style = 0;
    WinRect rect;  // dialog client pixels
    QString caption;
    QStringList items;  // combo box list
};

// The theme control a template control becomes (THEME_* code, 0 for none).
int ChooseThemeControl(const QString& className, quint32 style);
// Default name of the n-th control of a kind ("Btn0", "Static1", ...).
QString DefaultCtrlName(int type, int count);
// The window style the new control is created with.
quint32 ThemeCtrlStyle(int type, quint32 templateStyle);
// Border zone of a client point (0..8), inclusive ranges, corners first.
int HitTestBorder(int x, int y, int border, int width, int height);
// The cursor shape for a zone.
Qt::CursorShape ResizeCursorShape(int hitCode);
void SetResizeCursor(QWidget* w, int hitCode);

// Base of the skinned dialogs: replaces template controls by theme controls on request, paints
// its own background and title, drags and resizes from its client area, lays out by anchors.
class CThemeDialog : public QDialog {
    Q_OBJECT
public:
    explicit CThemeDialog(int templateId, QWidget* parent = nullptr);
    ~CThemeDialog() override;

    // Makes the template's controls as plain child widgets (the "template").
    void BuildFromTemplate(const std::vector<ST_TEMPLATE_CTRL>& controls);
    QWidget* CreateThemeControl(int id, const QString& name, int* type);

    QWidget* CreateStaticCtrl(int id, const QString& name);
    QWidget* CreateGroupCtrl(int id, const QString& name);
    QWidget* CreateButtonCtrl(int id, const QString& name);
    QWidget* CreateCheckCtrl(int id, const QString& name);
    QWidget* CreateRadioCtrl(int id, const QString& name);
    QWidget* CreateEditCtrl(int id, const QString& name);
    QWidget* CreateProgressCtrl(int id, const QString& name);
    QWidget* CreatePictureCtrl(int id, const QString& name);
    QWidget* CreateListCtrl(int id, const QString& name);
    QWidget* CreateListBoxCtrl(int id, const QString& name);
    // The template slider stays hidden, like the combo's.
    QWidget* CreateSliderCtrl(int id, const QString& name);
    // The template combo stays hidden; its caption and items are copied.
    QWidget* CreateComboCtrl(int id, const QString& name);
    // A theme menu needs no template control: hidden, at (0, 0, 10, 10), id -1.
    QWidget* CreateMenuCtrl(const QString& name);
    // A theme menu showing sub-menu `index` of menu 132 (from the program's menus, KitHooks).
    QWidget* CreateThemeMenu(int index, const QString& name);

    void ResetTheme();
    const std::vector<QPointer<QWidget>>& Controls(int type) const;
    // A child theme dialog: a top-level window that this dialog places by the child's anchors
    // (its child flag is set).
    void AddChildDialog(CThemeDialog* child);
    void RecalcLayout();
    void RecalcPlainLayout();
    // The dialog that receives OK/Cancel notifications (the owner of the skinned dialog).
    int TemplateId() const { return m_nTemplateId; }

    QString m_strTitle;
    int m_nTitleLeft = 27, m_nTitleTop = 8, m_nTitleRight = 170, m_nTitleBottom = 24;
    unsigned m_nTitleFormat = 4;
    int m_nTitleFontHeight = 12;
    int m_bTitleBold = 1;
    COLORREF m_crTitle = 0xFFFFFF;
    COLORREF m_crTitleShadow = 0x000000;
    int m_nBackKind = 1;
    int m_nBitmapMode = 0;
    int m_nAlignFlags = 36;
    COLORREF m_crBack = 0xFFFFFF;
    QImage m_bmpBack;
    QImage m_bmpInactive;
    int m_bHasInactive = 0;
    int m_nHitCode = 0;
    int m_nBorder = 7;
    int m_bActive = 1;
    QPoint m_ptDrag;
    int m_bResizable = 0;
    int m_bDragAnywhere = 0;
    int m_nMinWidth = 50, m_nMinHeight = 50, m_nMaxWidth = 4000, m_nMaxHeight = 4000;
    std::array<int, 4> m_nAnchor{-1, -1, -1, -1};
    int m_bEraseWithKey = 0;
    COLORREF m_crKey = kKeyColor;
    int m_bChild = 0;
    CThemeToolTip m_tooltip;
    CDlgResizeWnd* m_pTracker = nullptr;

signals:
    void themeOk(int templateId);      // WM_THEMEDLG_OK to the parent
    void themeCancel(int templateId);  // WM_THEMEDLG_CANCEL to the parent
    void dragRequested();              // a click outside the resize zones with drag-anywhere

public slots:
    void accept() override;
    void reject() override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void PaintBackground(QPainter& p);

private:
    struct PlainCtrl {
        QPointer<QWidget> w;
        std::array<int, 4> anchor;
    };
    QWidget* Finish(int type, QWidget* ctrl, const QString& name);
    bool TakeTemplate(int id, ST_TEMPLATE_CTRL* out, bool keepHidden);
    QWidget* TemplateChild(int id) const;
    void Track(QWidget* ctrl, int type, const QString& name);

    int m_nTemplateId;
    bool m_bLayoutPending = false;
    std::map<int, ST_TEMPLATE_CTRL> m_template;
    std::map<int, std::vector<QPointer<QWidget>>> m_lists;
    std::vector<PlainCtrl> m_plain;
    std::vector<QPointer<CThemeDialog>> m_children;
    std::map<int, int> m_counts;
};

}  // namespace lks::kit
