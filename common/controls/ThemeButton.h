#pragma once

#include <QAbstractButton>
#include <QImage>
#include <array>

#include "common/controls/ThemeFace.h"
#include "common/controls/ThemeToolTip.h"

namespace lks::kit {

// A menu that opens under a theme button (the theme menu implements it).
class CPopupTarget {
public:
    virtual ~CPopupTarget() = default;
    // Opens at a point in the client coordinates of the button's parent.
    virtual void PopupAt(QWidget* parent, const QPoint& pt) = 0;
};

// Owner-drawn push button: colour or bitmap face per state, multi-line caption, and the
// mouse notifications of the button as signals (id, client point).
class CThemeButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CThemeButton(QWidget* parent = nullptr);

    bool Create(unsigned style, const WinRect& rect, QWidget* parent, int id);
    void ResetProps();
    void SetText(const QString& text);
    bool SetBitmap(int resourceId);
    void SetBitmapImage(const QImage& img);  // the same with a picture in hand
    void SetCtrlName(const QString& name) { m_strName = name; }
    // The reader's build: font height 16, and Enter and Esc aimed at the button are swallowed.
    void UseReaderDefaults();

    // Look, state 0 normal, 1 hover, 2 pressed, 3 disabled.
    QString m_strCaption;
    int m_nMarginLeft = 0, m_nMarginTop = 0, m_nMarginRight = 0, m_nMarginBottom = 0;
    unsigned m_nFormat = 5;
    int m_nFontHeight = 12;
    int m_bBold = 0;
    std::array<COLORREF, 4> m_crText{};
    std::array<COLORREF, 4> m_crShadow{};
    int m_nFaceKind = FACE_COLOR;
    QImage m_bmpFace;
    int m_nBitmapMode = BMP_NINEGRID;
    int m_nAlignFlags = 5;
    int m_nFrameCount = 4;
    std::array<int, 4> m_nFrame{};
    std::array<COLORREF, 4> m_crFill{};
    COLORREF m_crLight = 0;
    COLORREF m_crDark = 0;
    int m_nBorderWidth = 2;
    int m_nCorner = 0;
    int m_nState = 0;
    int m_bPressed = 0;
    int m_bHover = 0;
    QString m_strName;
    std::array<int, 4> m_nAnchor{-1, -1, -1, -1};
    CPopupTarget* m_pMenu = nullptr;
    CThemeToolTip m_tooltip;

signals:
    void themeMouseMove(int id, const QPoint& pt);
    void themeLButtonDown(int id, const QPoint& pt);
    void themeLButtonUp(int id, const QPoint& pt);
    void themeLButtonDblClk(int id, const QPoint& pt);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool hitButton(const QPoint& pos) const override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void RepaintFace();
    bool m_bReaderBuild = false;
};

}  // namespace lks::kit
