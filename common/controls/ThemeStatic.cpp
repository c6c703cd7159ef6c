/*
 * Paints a label in two layers and handles a click that can open a notice's link. PaintStatic
 * draws the background chosen by m_nBackKind (1 a colour frame, 2 a bitmap in one of four modes,
 * otherwise none), then the caption lines inside the margin rect. A left press outside the reader
 * build brings the main window forward and, with the link flag and at least one notice, tries to
 * open that notice's link and reports the result through linkOpened. A resize hands the tooltip
 * the new size, and CThemeGroup differs from the static only in its starting field values.
 */
#include "common/controls/ThemeStatic.h"

#include <QMouseEvent>
#include <QPainter>

#include "common/controls/KitHooks.h"
#include "common/controls/KitResources.h"
#include "common/controls/ThemeDraw.h"
#include "platform/ShellOpen.h"

namespace lks::kit {

CThemeStatic::CThemeStatic(QWidget* parent) : QWidget(parent) {}

bool CThemeStatic::Create(unsigned style, const WinRect& rect, QWidget* parent, int id)
{
    PlaceControl(this, style, rect, parent, id);
    return true;
}

void CThemeStatic::UseReaderDefaults()
{
    // The reader flag turns off the click handling in mousePressEvent and the hand cursor in
    // enterEvent.
    m_bReaderBuild = true;
    m_nFontHeight = 16;
    m_crText = 0x5C5C5C;
    m_bLink = 0;
}

void CThemeStatic::SetText(const QString& text)
{
    m_strCaption = text;
    update();
}

bool CThemeStatic::SetBitmap(int resourceId)
{
    SetBitmapImage(LoadBitmapResource(resourceId));
    // SetBitmapImage sets kind 2 only for a non-null image, so this returns whether the resource
    // loaded.
    return m_nBackKind == 2;
}

void CThemeStatic::SetBitmapImage(const QImage& img)
{
    m_bmpBack = img;
    // A null image sets kind 0, which also removes a colour background set earlier.
    m_nBackKind = img.isNull() ? 0 : 2;
}

void CThemeStatic::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    PaintStatic(p);
}

void CThemeStatic::PaintStatic(QPainter& p)
{
    const WinRect r = ClientRect(this);
    if (m_nBackKind == 1) {
        // A positive radius picks the rounded frame, which takes only the light colour for its
        // edge; zero or less draws the bevel with both light and dark.
        if (m_nCorner > 0)
            DrawRoundRect(p, m_nBorderWidth, m_crBack, m_crLight, m_nCorner, r);
        else
            DrawBevelRect(p, m_nBorderWidth, r, m_crBack, m_crLight, m_crDark);
    } else if (m_nBackKind == 2) {
        switch (m_nBitmapMode) {
            case BMP_NINEGRID:
                DrawNineGrid(p, m_bmpBack, r);
                break;
            case BMP_STRETCH:
                DrawStretchedBitmap(m_bmpBack, p, r);
                break;
            case BMP_TILE:
                DrawPatternBitmap(r, m_bmpBack, p);
                break;
            // Any mode other than the three named ones draws the bitmap once, placed by
            // m_nAlignFlags.
            default:
                DrawAlignedBitmap(p, m_bmpBack, m_nAlignFlags, r);
                break;
        }
    }
    WinRect t = GetMarginRect(r, m_nMarginLeft, m_nMarginTop, m_nMarginRight, m_nMarginBottom);
    // When the margins leave a rect whose right or bottom edge is at or below zero, the caption
    // uses the whole client rect.
    if (t.right <= 0 || t.bottom <= 0)
        t = r;
    DrawCaptionLines(p, m_strCaption, m_nFontHeight, m_crText, m_crShadow, m_nFormat, m_bBold, t);
}

void CThemeStatic::mousePressEvent(QMouseEvent* e)
{
    if (!m_bReaderBuild && e->button() == Qt::LeftButton) {
        CKitHooks& hooks = KitHooks();
        hooks.BringMainWindowToFront();
        // The link is read only while a notice exists.
        if (m_bLink && hooks.NoticeCount() > 0) {
            // Only an absolute web address is opened; anything else in a notice is refused.
            const QString url = hooks.CurrentNoticeLink().trimmed();
            // When the address is refused, ShellOpenUrl is not called and linkOpened still fires
            // with opened false.
            const bool opened =
                lks::platform::IsWebAddress(url) && lks::platform::ShellOpenUrl(url);
            emit linkOpened(url, opened);
        }
    }
    // The base handler runs for every press, including one that opened a link.
    QWidget::mousePressEvent(e);
}

void CThemeStatic::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    RefreshAfterResize(this, m_tooltip);
}

void CThemeStatic::enterEvent(QEnterEvent* e)
{
    // The link shows the hand; the flag may be set after creation.
    if (m_bLink && !m_bReaderBuild)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    QWidget::enterEvent(e);
}

// A group starts as a colour background with corner 5, so PaintStatic draws the rounded frame; its
// margins (5 left, 170 right, 20 bottom) go to GetMarginRect to place the caption.
CThemeGroup::CThemeGroup(QWidget* parent) : CThemeStatic(parent)
{
    m_nMarginLeft = 5;
    m_nMarginTop = 0;
    m_nMarginRight = 170;
    m_nMarginBottom = 20;
    m_nFormat = 4;
    m_nFontHeight = 12;
    m_crText = 0x000000;
    m_crShadow = kKeyColor;
    m_nBackKind = 1;
    m_nBitmapMode = BMP_NINEGRID;
    m_nAlignFlags = 4;
    m_crBack = 0xE3E1D6;
    m_crLight = 0xC5B3A8;
    m_crDark = 0x7F6D62;
    m_nBorderWidth = 1;
    m_nCorner = 5;
}

}  // namespace lks::kit
