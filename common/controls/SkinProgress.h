#pragma once

#include <QWidget>

#include "common/controls/WinGeom.h"

namespace lks::kit {

// Flat progress bar: a gradient over the whole bar, the part past the position in one colour,
// a one-colour frame.
class CSkinProgress : public QWidget {
    Q_OBJECT
public:
    explicit CSkinProgress(QWidget* parent = nullptr) : QWidget(parent) {}
    // Where the remainder starts.
    static int PositionX(const WinRect& r, int low, int high, int pos);

    int m_nLow = 0;
    int m_nHigh = 100;
    int m_nPos = 0;
    COLORREF m_crStart = 0x3200D2;
    COLORREF m_crEnd = 0x1C007A;
    COLORREF m_crRemainder = 0xFFFFFF;
    COLORREF m_crFrame = 0x5C5C5C;

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace lks::kit
