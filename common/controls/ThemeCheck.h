#pragma once

#include <QAbstractButton>
#include <QImage>
#include <array>

#include "common/controls/ThemeFace.h"
#include "common/controls/ThemeToolTip.h"

namespace lks::kit {

// Shared body of the theme check box and radio: face, box with a drawn or bitmap mark, caption.
class CThemeCheckBase : public QAbstractButton {
    Q_OBJECT
public:
    explicit CThemeCheckBase(QWidget* parent, bool radio);

    bool Create(unsigned style, const WinRect& rect, QWidget* parent, int id);
    void SetText(const QString& text);
    void SetCtrlName(const QString& name) { m_strName = name; }
    bool GetCheck() const { return m_bChecked != 0; }

    QString m_strCaption;
    int m_nMarginLeft = 0, m_nMarginTop = 0, m_nMarginRight = 0, m_nMarginBottom = 0;
    unsigned m_nFormat = 4;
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
    int m_nBorderWidth = 0;
    int m_nCorner = 0;
    int m_nState = 0;
    int m_bPressed = 0;
    int m_bHover = 0;
    int m_bChecked = 0;
    int m_bPushLike = 0;
    int m_nMarkKind = 1;  // 1 drawn, 2 bitmap
    COLORREF m_crMark = 0;
    QImage m_bmpMark;  // unchecked half left, checked half right
    int m_nBoxSize = 12;
    QString m_strName;
    std::array<int, 4> m_nAnchor{-1, -1, -1, -1};
    CThemeToolTip m_tooltip;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    void RepaintFace();
    // The look both kinds start from; they differ in the mark's colour and the box size.
    void ResetLook(COLORREF mark, int boxSize);

private:
    bool m_bRadio;
};

class CThemeCheck : public CThemeCheckBase {
    Q_OBJECT
public:
    explicit CThemeCheck(QWidget* parent = nullptr);
    void ResetProps();

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
};

// Radios of one group (same parent, same m_nGroup) uncheck each other.
class CThemeRadio : public CThemeCheckBase {
    Q_OBJECT
public:
    explicit CThemeRadio(QWidget* parent = nullptr);
    void ResetProps();
    bool LoadDefaultBitmap();
    void SetMarkBitmap(const QImage& img);
    // BM_SETCHECK: unchecks the rest of the group (queued, as a posted message); no repaint.
    void SetCheck(bool checked);
    // WM_THEMERADIO_UNCHECK.
    void Uncheck();

    int m_nGroup = 0;

signals:
    void uncheckPosted(int id);

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
};

}  // namespace lks::kit
