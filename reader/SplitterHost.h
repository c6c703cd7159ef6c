#pragma once

#include <QWidget>

namespace lks::reader {

class CTabCtrlDlg;

// The splitter host: the side panel in a left frame, a bar that can be dragged, and the book
// view in the right frame, each frame handing its size on to the window in it.
class CSplitterHost : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPanelMinWidth = 205;
    static constexpr int kViewMinWidth = 590;
    static constexpr int kStartBar = 206;  // bar centre: the panel starts 204 pixels wide

    explicit CSplitterHost(QWidget* parent = nullptr);

    // Makes w a child of the left (true) or right frame, filling it.
    void AttachPane(QWidget* w, bool bLeft);
    QWidget* LeftFrame() const { return m_pLeft; }
    QWidget* RightFrame() const { return m_pRight; }
    // The side panel, made in the left frame the first time it is asked for: a panel that is
    // never shown is never built.
    CTabCtrlDlg* SidePanel();
    bool HasSidePanel() const { return m_pPanel != nullptr; }

    // The bar's centre; MoveSplitter keeps it between kPanelMinWidth and width - kViewMinWidth
    // (the panel's minimum wins in a narrow window).
    int BarX() const { return m_nBarX; }
    void MoveSplitter(int x);
    // A place kept from an earlier run: applied as far as the window's width allows.
    void SetBarX(int x);
    static int ClampBar(int x, int width);
    QRect BarRect() const;

signals:
    // The user let go of the bar at x.
    void splitterMoved(int x);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Place();
    QWidget* m_pLeft = nullptr;
    QWidget* m_pRight = nullptr;
    CTabCtrlDlg* m_pPanel = nullptr;
    int m_nBarX = kStartBar;
    bool m_bDragging = false;
};

// A frame that keeps its one child window at its full size.
class CFillFrame : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

}  // namespace lks::reader
