#pragma once

#include <QWidget>

namespace lks::reader {

// The side panel's place holder: the contents, bookmark, memo and search pages go in here.
class CTabCtrlDlg : public QWidget {
    Q_OBJECT
public:
    explicit CTabCtrlDlg(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The splitter host: the side panel in a left frame, a bar, and the book view in the right
// frame, each frame handing its size on to the window in it.
class CSplitterHost : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLeftWidth = 220;
    static constexpr int kBarWidth = 4;

    explicit CSplitterHost(QWidget* parent = nullptr);

    // Makes w a child of the left (true) or right frame, filling it.
    void AttachPane(QWidget* w, bool bLeft);
    QWidget* LeftFrame() const { return m_pLeft; }
    QWidget* RightFrame() const { return m_pRight; }
    CTabCtrlDlg* SidePanel() const { return m_pPanel; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_pLeft = nullptr;
    QWidget* m_pRight = nullptr;
    CTabCtrlDlg* m_pPanel = nullptr;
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
