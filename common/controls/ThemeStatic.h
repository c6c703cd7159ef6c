#pragma once

#include <QImage>
#include <QWidget>
#include <array>

#include "common/controls/ThemeFace.h"
#include "common/controls/ThemeToolTip.h"

namespace lks::kit {

// A label on a colour or bitmap background. With the link flag it opens the link of the notice
// the main window shows.
class CThemeStatic : public QWidget {
    Q_OBJECT
public:
    explicit CThemeStatic(QWidget* parent = nullptr);

    bool Create(unsigned style, const WinRect& rect, QWidget* parent, int id);
    void SetText(const QString& text);
    bool SetBitmap(int resourceId);
    void SetBitmapImage(const QImage& img);
    void SetCtrlName(const QString& name) { m_strName = name; }
    QString GetText() const { return m_strCaption; }

    QString m_strCaption;
    int m_nMarginLeft = 0, m_nMarginTop = 0, m_nMarginRight = 0, m_nMarginBottom = 0;
    unsigned m_nFormat = 4;
    int m_nFontHeight = 12;
    int m_bBold = 0;
    COLORREF m_crText = 0x450308;
    COLORREF m_crShadow = kKeyColor;
    int m_nBackKind = 0;  // 0 none, 1 colour, 2 bitmap
    QImage m_bmpBack;
    int m_nBitmapMode = BMP_NINEGRID;
    int m_nAlignFlags = 4;
    COLORREF m_crBack = 0xFFC040;
    COLORREF m_crLight = 0x808080;
    COLORREF m_crDark = 0x000000;
    int m_nBorderWidth = 1;
    int m_nCorner = 0;
    QString m_strName;
    std::array<int, 4> m_nAnchor{-1, -1, -1, -1};
    CThemeToolTip m_tooltip;
    int m_bLink = 0;

    // The reader's build: font height 16, text colour 0x5C5C5C, no link.
    void UseReaderDefaults();

signals:
    void linkOpened(const QString& url, bool opened);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void PaintStatic(QPainter& p);

private:
    bool m_bReaderBuild = false;
};

// Group box: the static's layout and painting with its own defaults.
class CThemeGroup : public CThemeStatic {
    Q_OBJECT
public:
    explicit CThemeGroup(QWidget* parent = nullptr);
};

}  // namespace lks::kit
