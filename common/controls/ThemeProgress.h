#pragma once

#include <QImage>
#include <QWidget>
#include <array>

#include "common/controls/ThemeFace.h"
#include "common/controls/ThemeToolTip.h"

namespace lks::kit {

// Progress bar: solid two-tone (low/high colours by a threshold) or gradient, border, number.
class CThemeProgress : public QWidget {
    Q_OBJECT
public:
    explicit CThemeProgress(QWidget* parent = nullptr);
    bool Create(unsigned style, const WinRect& rect, QWidget* parent, int id);
    void SetCtrlName(const QString& name) { m_strName = name; }

    // Where the filled part ends inside the inner rectangle, and whether the high colours apply.
    static int FillEnd(const WinRect& inner, int minimum, int maximum, int position);
    static bool UsesHighColors(int minimum, int maximum, int position, double threshold);

    COLORREF m_crLowUpper = 0x42BD55, m_crLowLower = 0x13AD2A, m_crLowOutline = 0x13DB64;
    COLORREF m_crHighUpper = 0x36B7DE, m_crHighLower = 0x03A5D5, m_crHighOutline = 0x00C6FF;
    double m_dThreshold = 90.0;
    int m_bGradient = 0;
    int m_nBorderWidth = 1;
    COLORREF m_crBorderLight = 0x000000, m_crBorderDark = 0x000000;
    COLORREF m_crRemainder = 0x7F7F7F;
    int m_nMin = 0, m_nMax = 100, m_nPos = 70;
    int m_bShowNumber = 0;
    QString m_strSuffix;
    int m_nFontHeight = 12;
    int m_bBold = 0;
    COLORREF m_crText = 0xFFFFFF;
    COLORREF m_crShadow = kKeyColor;
    QString m_strName;
    std::array<int, 4> m_nAnchor{-1, -1, -1, -1};
    CThemeToolTip m_tooltip;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent* e) override;
};

// Picture: an image drawn in one of four modes with a caption.
class CThemePicture : public QWidget {
    Q_OBJECT
public:
    explicit CThemePicture(QWidget* parent = nullptr);
    ~CThemePicture() override;
    bool Create(unsigned style, const WinRect& rect, QWidget* parent, int id);
    void SetText(const QString& text);
    void SetCtrlName(const QString& name) { m_strName = name; }
    // The image the picture holds (its "memory DC").
    void SetPicture(const QImage& img);
    // The stop routine of the animation; safe at any time (this build has no animation worker).
    void StopAnimation();

    QString m_strCaption;
    int m_nMarginLeft = 0, m_nMarginTop = 0, m_nMarginRight = 0, m_nMarginBottom = 0;
    unsigned m_nFormat = 4;
    int m_nFontHeight = 12;
    int m_bBold = 0;
    COLORREF m_crText = 0x000000;
    COLORREF m_crShadow = kKeyColor;
    int m_nDrawMode = 3;
    int m_nAlignFlags = 0;
    QString m_strName;
    std::array<int, 4> m_nAnchor{-1, -1, -1, -1};
    CThemeToolTip m_tooltip;
    QImage m_image;
    COLORREF m_crBack = 0xFFFFFF;
    bool m_bRun = false;
    bool m_bStop = false;

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace lks::kit
