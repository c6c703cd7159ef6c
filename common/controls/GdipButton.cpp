/*
 * Paints a button from faces it builds once. RenderFaces snapshots the parent's background under
 * the button and draws each image onto a copy of it: standard, pressed, hover, grey and the
 * alternate image's three. paintEvent then shows the face CurrentFace picks. Once m_bFacesRendered
 * is set, the faces are never rebuilt, so a later SetImage shows only if that flag is cleared. The
 * click handler flips the alternate state of toggle buttons.
 */
#include "common/controls/GdipButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

namespace lks::kit {

CGdipButton::CGdipButton(QWidget* parent) : QAbstractButton(parent)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    // The toggle flips once per click, not on every paint while pressed.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_bToggle && !m_bDisabled)
            m_bAltState = !m_bAltState;
        update();
    });
}

void CGdipButton::SetImage(const QImage& standard)
{
    m_imgStd = standard;
}

void CGdipButton::SetAltImage(const QImage& alternate)
{
    m_imgAlt = alternate;
    // A null alternate image turns the alternate faces off, so CurrentFace never picks faces 3 to
    // 5.
    m_bHaveAltImage = alternate.isNull() ? 0 : 1;
}

void CGdipButton::SetToolTipText(const QString& text, bool activate)
{
    // Empty text leaves the previous tip in place.
    if (text.isEmpty())
        return;
    m_strTip = text;
    // With activate false the text is kept but the widget tip is cleared, and enterEvent then
    // shows nothing.
    setToolTip(activate ? text : QString());
}

QImage CGdipButton::Brightened(const QImage& src)
{
    QImage img = src.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            // Each channel is scaled by 1.05 and raised by 12.75, then rounded; 100 becomes 118,
            // and 255 clamps to 255. Alpha is kept.
            auto ch = [](int v) { return std::clamp(int(v * 1.05 + 0.05 * 255 + 0.5), 0, 255); };
            const QRgb c = line[x];
            line[x] = qRgba(ch(qRed(c)), ch(qGreen(c)), ch(qBlue(c)), qAlpha(c));
        }
    }
    return img;
}

QImage CGdipButton::Greyed(const QImage& src)
{
    QImage img = src.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = line[x];
            // Weighted grey of the three channels; pure red (255,0,0) gives 77.
            const int g =
                std::clamp(int(0.3 * qRed(c) + 0.59 * qGreen(c) + 0.11 * qBlue(c) + 0.5), 0, 255);
            line[x] = qRgba(g, g, g, qAlpha(c));
        }
    }
    return img;
}

void CGdipButton::RenderFaces()
{
    if (m_bFacesRendered || m_imgStd.isNull())
        return;
    // The snapshot is taken only once, at the size the button has then.
    if (m_background.isNull()) {
        m_background = QImage(size(), QImage::Format_ARGB32_Premultiplied);
        m_background.fill(Qt::transparent);
        if (QWidget* parent = parentWidget()) {
            // The parent's own background under the button, without its children.
            QPainter bp(&m_background);
            // DrawWindowBackground without DrawChildren, so sibling controls under this area stay
            // out of the snapshot.
            parent->render(&bp, QPoint(), QRegion(geometry()), QWidget::DrawWindowBackground);
        }
    }
    auto face = [this](const QImage& img, QPoint at) {
        QImage f = m_background;
        QPainter p(&f);
        p.drawImage(at, img);
        return f;
    };
    m_face[0] = face(m_imgStd, {0, 0});
    m_face[1] = face(m_imgStd, {1, 1});
    m_face[2] = face(Brightened(m_imgStd), {0, 0});
    m_face[6] = face(Greyed(m_imgStd), {0, 0});
    if (m_bHaveAltImage) {
        m_face[3] = face(m_imgAlt, {0, 0});
        m_face[4] = face(m_imgAlt, {1, 1});
        m_face[5] = face(Brightened(m_imgAlt), {0, 0});
    }
    m_bFacesRendered = 1;
}

int CGdipButton::CurrentFace() const
{
    if (m_bDisabled)
        return 6;
    const bool alt = m_bAltState && m_bHaveAltImage;
    // Disabled beats pressed, and pressed beats hover. The alternate faces need both the state and
    // a loaded alternate image: pressed in alternate state with no alternate image gives face 1.
    if (isDown())
        return alt ? 4 : 1;
    if (m_bHover)
        return alt ? 5 : 2;
    return alt ? 3 : 0;
}

void CGdipButton::paintEvent(QPaintEvent*)
{
    RenderFaces();
    // With no standard image there are no faces, and nothing is painted.
    if (!m_bFacesRendered)
        return;
    QPainter p(this);
    const QImage& f = m_face[CurrentFace()];
    if (!f.isNull())
        p.drawImage(QPoint(0, 0), f);
}

void CGdipButton::enterEvent(QEnterEvent*)
{
    m_bHover = 1;
    m_bTracking = 1;
    update();
    // The tip pops up at once on hover (automatic delays from 2000 ms: it stays 20 s).
    if (!m_strTip.isEmpty() && !toolTip().isEmpty())
        QToolTip::showText(mapToGlobal(QPoint(0, height() + 2)), m_strTip, this, rect(), 20000);
}

void CGdipButton::leaveEvent(QEvent*)
{
    m_bHover = 0;
    m_bTracking = 0;
    update();
}

// Without this the second press of a double click would not push the button down, so no second
// click or toggle would happen.
void CGdipButton::mouseDoubleClickEvent(QMouseEvent* e)
{
    // A double click counts as a second click.
    mousePressEvent(e);
}

}  // namespace lks::kit
