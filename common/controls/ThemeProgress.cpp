/*
 * Paints a progress bar and a picture control. The bar's fill end and its choice of low or high
 * colours both come from FillRatio, which clamps the position into the range and scales it to 0 to
 * 1, so FillEnd and UsesHighColors always agree. paintEvent fills the bar, covers the rest with
 * the remainder colour, and then draws the bevel and number on top. The picture draws its image in
 * one of four modes, then draws its caption whether or not there is an image.
 */
#include "common/controls/ThemeProgress.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "common/controls/KitResources.h"
#include "common/controls/ThemeDraw.h"

namespace lks::kit {

CThemeProgress::CThemeProgress(QWidget* parent) : QWidget(parent) {}

bool CThemeProgress::Create(unsigned style, const WinRect& rect, QWidget* parent, int id)
{
    PlaceControl(this, style, rect, parent, id);
    return true;
}

namespace {

// How far the position stands between minimum and maximum (which must differ), 0 to 1.
double FillRatio(int minimum, int maximum, int position)
{
    // A reversed range works too: minimum 100, maximum 0 and position 30 give (30 - 100) / (0 -
    // 100) = 0.7.
    return double(std::clamp(position, std::min(minimum, maximum), std::max(minimum, maximum)) -
                  minimum) /
           double(maximum - minimum);
}

}  // namespace

int CThemeProgress::FillEnd(const WinRect& inner, int minimum, int maximum, int position)
{
    if (maximum == minimum)
        return inner.left;  // no ratio: nothing filled
    // The fraction is truncated toward the left edge: inner left 1, width 98, range 0 to 100 and
    // position 70 give 1 + trunc(68.6) = 69.
    return inner.left + int(std::trunc(FillRatio(minimum, maximum, position) * inner.Width()));
}

bool CThemeProgress::UsesHighColors(int minimum, int maximum, int position, double threshold)
{
    if (maximum == minimum)
        return false;
    // The threshold is a percent and counts as low: with threshold 90, a fill of exactly 90 %
    // keeps the low colours and anything above turns high.
    return !(FillRatio(minimum, maximum, position) * 100.0 <= threshold);
}

void CThemeProgress::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const WinRect c = ClientRect(this);
    // The fill and the remainder stay inside the border width, and the bevel rings drawn
    // afterwards cover the band around them.
    const WinRect in = c.Inflate(-m_nBorderWidth, -m_nBorderWidth);
    const int end = FillEnd(in, m_nMin, m_nMax, m_nPos);
    // The gradient spans the whole inner width, and the remainder fill below then covers the part
    // past the fill end.
    if (m_bGradient) {
        GradientFillRect(p, m_crLowLower, m_crHighLower, in);
    } else {
        const bool high = UsesHighColors(m_nMin, m_nMax, m_nPos, m_dThreshold);
        // Solid mode splits the filled part at half height into an upper colour and a lower
        // colour.
        const int mid = in.top + (in.bottom - in.top) / 2;
        FillSolid(p, {in.left, in.top, end, mid}, high ? m_crHighUpper : m_crLowUpper);
        FillSolid(p, {in.left, mid, end, in.bottom}, high ? m_crHighLower : m_crLowLower);
        // No outline is drawn for an empty fill, where the end equals the left edge.
        if (end > in.left) {
            const COLORREF o = high ? m_crHighOutline : m_crLowOutline;
            DrawBorder(p, o, o, o, o, {in.left, in.top, end - 1, in.bottom - 1});
        }
    }
    if (end < in.right)
        FillSolid(p, {end, in.top, in.right, in.bottom}, m_crRemainder);
    DrawBevelRings(p, m_nBorderWidth, c, m_crBorderLight, m_crBorderDark);
    if (m_bShowNumber)
        DrawCaptionLines(p, QString::number(m_nPos) + m_strSuffix, m_nFontHeight, m_crText,
                         m_crShadow, DT_CENTER | DT_VCENTER | DT_SINGLELINE, m_bBold, c);
}

void CThemeProgress::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    RefreshAfterResize(this, m_tooltip);
}

CThemePicture::CThemePicture(QWidget* parent) : QWidget(parent) {}

CThemePicture::~CThemePicture()
{
    StopAnimation();
}

bool CThemePicture::Create(unsigned style, const WinRect& rect, QWidget* parent, int id)
{
    PlaceControl(this, style, rect, parent, id);
    return true;
}

void CThemePicture::SetText(const QString& text)
{
    m_strCaption = text;
    update();
}

void CThemePicture::SetPicture(const QImage& img)
{
    m_image = img;
    update();
}

void CThemePicture::StopAnimation()
{
    // Only clears the run and stop flags; the destructor calls it before teardown.
    m_bRun = false;
    m_bStop = false;
}

void CThemePicture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const WinRect r = ClientRect(this);
    if (!m_image.isNull()) {
        const int W = m_image.width(), H = m_image.height();
        const WinRect whole{0, 0, W, H};
        switch (m_nDrawMode) {
            case 0: {
                const auto pieces =
                    NineGridPieces(whole, r, NineGridFixedCorner(W), NineGridFixedCorner(H));
                for (const auto& pc : pieces)
                    if (!pc.src.IsEmpty() && !pc.dst.IsEmpty())
                        p.drawImage(ToQRect(pc.dst), m_image, ToQRect(pc.src));
                break;
            }
            case 1:
                p.drawImage(QRect(0, 0, r.Width(), r.Height()), m_image);
                break;
            case 2:
                // Tiles from the origin, and the last column and row take only the part of the
                // image that fits: width 32 and client right 80 draw at 0, 32 and 64, the last
                // tile 16 pixels wide.
                for (int y = 0; y < r.bottom; y += H)
                    for (int x = 0; x < r.right; x += W)
                        p.drawImage(
                            QPoint(x, y), m_image,
                            QRect(0, 0, std::min(W, r.right - x), std::min(H, r.bottom - y)));
                break;
            default: {
                const WinRect at = AlignedPlacement(m_nAlignFlags, W, H, r);
                p.drawImage(at.left, at.top, m_image);
                break;
            }
        }
    }
    // Falls back to the whole client rectangle when the margins leave no positive right or bottom
    // edge.
    WinRect t = GetMarginRect(r, m_nMarginLeft, m_nMarginTop, m_nMarginRight, m_nMarginBottom);
    if (t.right <= 0 || t.bottom <= 0)
        t = r;
    DrawCaptionLines(p, m_strCaption, m_nFontHeight, m_crText, m_crShadow, m_nFormat, m_bBold, t);
}

}  // namespace lks::kit
