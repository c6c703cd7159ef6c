#pragma once

#include <QTimer>
#include <QWidget>

#include "common/controls/WinGeom.h"

namespace lks::kit {

// The stepping arithmetic of the busy indicator, without a window.
struct BusyStepper {
    int blocks = 10;
    int direction = 1;
    int position = 0;
    int mode = 1;      // 1 busy, 2 progress
    int motion = 1;    // 1 bounce, 2 wrap, 4 reverse
    int spanKind = 1;  // 1 blocks, 2 factor x blocks
    int spanFactor = 5;
    int spanBlocks = 50;

    void Advance();
    void Restart();
};

// A row of equal blocks lit up to a position. Busy mode steps the position on a GUI-thread
// timer; progress mode takes it from outside.
class CKCBusyProgressCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CKCBusyProgressCtrl(QWidget* parent = nullptr);
    ~CKCBusyProgressCtrl() override;

    bool Create(unsigned style, const WinRect& rect, QWidget* parent, int id);
    // The twenty control messages (WM_USER + 1 to + 20); every one returns 0.
    int SendMessage(int message, quintptr wParam, qintptr lParam = 0);

    void RecalcBlocks();
    void StartStepping();
    void StopStepping();
    bool IsStepping() const { return m_timer.isActive(); }
    // Block i is lit for the position (the tile's ten-block reading bar).
    bool IsBlockLit(int i) const;
    QRect BlockRect(int i) const;

    BusyStepper m_step;
    WinRect m_rcClient;
    int m_nGap = 1;
    double m_dBlockHeight = 0.0;
    double m_dBlockWidth = 0.0;
    int m_nInterval = 100;
    int m_nLow = 0;
    int m_nHigh = 100;
    bool m_bSysColor = true;
    COLORREF m_crBack = 0;
    COLORREF m_crFill = 0xDCBEA0;
    COLORREF m_crEdge = 0x875A32;
    COLORREF m_crHiFill = 0xFFDCBE;
    COLORREF m_crHiEdge = 0x875A32;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void StepOnce();
    QTimer m_timer;
};

}  // namespace lks::kit
