#pragma once

#include <QLineEdit>
#include <QWidget>
#include <array>

#include "common/controls/ThemeToolTip.h"
#include "common/controls/WinGeom.h"

namespace lks::kit {

// The record an in-place edit sends its owner when it ends.
struct ST_END_LABEL_EDIT {
    QWidget* hwnd = nullptr;
    int idFrom = 0;
    int code = LVN_ENDLABELEDITA;
    int row = 0;
    int column = 0;
    int mask = 5;
    QString text;
    int lastKey = 0;
};

// Inner edit of CThemeEdit: Tab and Enter give the focus to the container, Esc restores the
// start text first.
class CBaseEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CBaseEdit(QWidget* parent = nullptr);

    int m_bInPlace = 0;
    CThemeToolTip m_tooltip;
    int m_nRow = 0;
    int m_nColumn = 0;
    QString m_strStartText;
    int m_nLastKey = 0;
    int m_bNavigationEnds = 0;
    WinRect m_rcEdit;
    bool m_bReaderBuild = false;

    void EndEdit();

    // The first character shown at the left edge (0 unless the text is scrolled sideways).
    int FirstVisibleChar() const;

signals:
    void endLabelEdit(const lks::kit::ST_END_LABEL_EDIT& record);
    // Drawn: the text's sideways scroll is settled (the line edit sets it while drawing).
    void painted();

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void GiveFocusToParent(int key);
    bool m_bEnded = false;
};

// Bordered edit: a coloured frame around a CBaseEdit (id 1002). Notifications of the inner edit
// come out as notify(own id, code); a numeric range is checked when the focus leaves.
class CThemeEdit : public QWidget {
    Q_OBJECT
public:
    explicit CThemeEdit(QWidget* parent = nullptr);

    bool Create(unsigned style, const WinRect& rect, QWidget* parent, int id);
    void SetText(const QString& text);
    QString GetText() const;
    void SetFont(bool bold, int height);
    void SetCtrlName(const QString& name) { m_strName = name; }
    CBaseEdit* InnerEdit() const { return m_pEdit; }
    // The text the range check shows, or empty when the value passes.
    static QString RangeMessage(const QString& text, double minimum, double maximum,
                                bool integerRange);
    // Edit styles of the container that the inner edit takes: ES_PASSWORD, ES_READONLY,
    // ES_CENTER, ES_RIGHT, ES_NUMBER, ES_UPPERCASE, ES_LOWERCASE.
    void ApplyEditStyle(unsigned style);

    int m_nFontHeight = 12;
    int m_bBold = 0;
    COLORREF m_crText = 0x000000;
    COLORREF m_crBack = 0xFFFFFF;
    COLORREF m_crBorderLT = 0xA47B4E;
    COLORREF m_crBorderRB = 0xC8C3C0;
    int m_nBorderWidth = 1;
    double m_dMin = 0.0;
    double m_dMax = 0.0;
    int m_bIntRange = 0;
    QString m_strName;
    std::array<int, 4> m_nAnchor{-1, -1, -1, -1};

signals:
    void notify(int id, int code);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void ApplyColors();
    void CheckRange();
    // EN_HSCROLL when the text has moved sideways in the box since the last look.
    void CheckHorizontalScroll();
    CBaseEdit* m_pEdit = nullptr;
    int m_nCase = 0;  // 1 upper, 2 lower
    int m_nFirstVisible = 0;
};

}  // namespace lks::kit
