#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QPixmap>

namespace lks::kit {

// Button showing PNG images on a snapshot of its parent's background. Faces are rendered once:
// normal, pressed (shifted one pixel), hover (brightened), disabled (grey), and the alternate
// image's three. The toggle flag flips the alternate state once per click.
class CGdipButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CGdipButton(QWidget* parent = nullptr);

    void SetImage(const QImage& standard);
    void SetAltImage(const QImage& alternate);
    void SetToolTipText(const QString& text, bool activate = true);
    void RenderFaces();
    // Index of the face a paint shows: 0 normal, 1 pressed, 2 hover, 3-5 alternate, 6 disabled.
    int CurrentFace() const;
    const QImage& Face(int i) const { return m_face[i]; }

    // Colour matrices of the hover and disabled faces.
    static QImage Brightened(const QImage& img);
    static QImage Greyed(const QImage& img);

    int m_bHaveAltImage = 0;
    int m_bFacesRendered = 0;
    int m_bDisabled = 0;
    int m_bToggle = 0;
    int m_bHover = 0;
    int m_bTracking = 0;
    int m_bAltState = 0;
    QImage m_imgAlt;
    QImage m_imgStd;
    QString m_strTip;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    QImage m_background;
    QImage m_face[7];
};

}  // namespace lks::kit
