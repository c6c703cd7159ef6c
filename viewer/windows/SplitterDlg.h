#pragma once

#include <QDialog>

#include "viewer/windows/SingletonWindow.h"

// Splitter host: a left frame (1018) 208 pixels wide, a fixed 4-pixel bar and a right frame
// (1019) that takes the rest. Each frame hands its size on to the pane(s) in it.
class CSplitterDlg : public QDialog, public CSingletonWindow<CSplitterDlg> {
    Q_OBJECT
public:
    enum { IDD = 156 };
    static constexpr int kLeftWidth = 208;
    static constexpr int kBarRight = 212;

    explicit CSplitterDlg(QWidget* parent = nullptr);
    ~CSplitterDlg() override;

    QWidget* GetLeftFrame() const { return m_pLeftFrame; }
    QWidget* GetRightFrame() const { return m_pRightFrame; }

    // Makes pane a child of frame IDC_SPLITTER_LEFT_FRAME or IDC_SPLITTER_RIGHT_FRAME, filling it.
    void AttachPane(QWidget* pane, int frameId);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    QWidget* m_pLeftFrame = nullptr;
    QWidget* m_pRightFrame = nullptr;
};
