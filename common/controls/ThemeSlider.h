#pragma once

// The theme slider: a track whose thumb is a theme push button.
//
//   auto* s = new CThemeSlider(parent);
//   s->Create(WS_CHILD_VISIBLE_TABSTOP, {0, 0, 220, 20}, parent, 1020);  // TBS_VERT: vertical
//   s->SetRange(0, 100);  s->SetPos(50);
//   connect(s, &CThemeSlider::themeNotify, ...);  // (id, TB_POSCHANGED or TB_RELEASED, pos)

#include <QImage>
#include <QWidget>
#include <array>

#include "common/controls/ThemeToolTip.h"
#include "common/controls/WinGeom.h"

namespace lks::kit {

class CThemeButton;

// The vertical style (added to the window style bits).
inline constexpr unsigned TBS_VERT = 2;
enum : int {
    TB_POSCHANGED = -12,
    TB_RELEASED = -16,
    WM_THEMESLIDER_MOUSEMOVE = 0x472,
    IDC_SLIDER_THUMB = 1003,
};

// The track arithmetic, horizontal terms (a vertical slider passes its height and thumb height).
// Truncation happens after the multiplication, so short tracks keep their positions.
int SliderPosToPixel(int pos, int minimum, int maximum, int length, int thumb);
int SliderPixelToPos(int pixel, int minimum, int maximum, int length, int thumb);

class CThemeSlider : public QWidget {
    Q_OBJECT
public:
    explicit CThemeSlider(QWidget* parent = nullptr);

    bool Create(unsigned style, const WinRect& rect, QWidget* parent, int id);
    void SetCtrlName(const QString& name) { m_strName = name; }
    void SetRange(int minimum, int maximum);
    void SetPos(int pos);  // clamped to the range
    int GetPos() const { return m_nPos; }
    CThemeButton* Thumb() const { return m_pThumb; }

    int PointToPos(const QPoint& pt) const;
    WinRect ThumbRectForPos(int pos) const;
    WinRect ThumbRectForPoint(const QPoint& pt) const;

    int m_nBackKind = 1;
    QImage m_bmpBack;
    int m_nBitmapMode = 0;
    int m_nAlignFlags = 5;
    COLORREF m_crFill = 0xFFFFFF;
    COLORREF m_crLight = 0xC8C8C8;
    COLORREF m_crDark = 0xC8C8C8;
    int m_nBorderWidth = 1;
    int m_nCorner = 0;
    int m_bVertical = 0;
    int m_nMin = 0;
    int m_nMax = 100;
    int m_nPos = 0;
    int m_nPage = 0;
    int m_bValueTip = 0;
    QString m_strName;
    std::array<int, 4> m_nAnchor{-1, -1, -1, -1};
    int m_nThumbWidth = 20;
    int m_nThumbHeight = 30;
    int m_bDragging = 0;
    CThemeToolTip m_tooltip;

signals:
    // WM_NOTIFY to the owner: (slider id, TB_POSCHANGED / TB_RELEASED, position).
    void themeNotify(int id, int code, int pos);
    // WM_THEMESLIDER_MOUSEMOVE to the parent.
    void themeMouseMove(int id, const QPoint& pt);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void TrackClick(const QPoint& pt);
    bool OverThumb(const QPoint& pt) const;
    void DragTo(const QPoint& pt);
    void MoveThumb(const WinRect& r);
    void Send(int code);
    int Length() const { return m_bVertical ? height() : width(); }
    int ThumbLength() const { return m_bVertical ? m_nThumbHeight : m_nThumbWidth; }
    CThemeButton* m_pThumb = nullptr;
    bool m_bTrackPressed = false;  // the press was on the track, not the thumb
};

}  // namespace lks::kit
