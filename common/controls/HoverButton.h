#pragma once

#include <QAbstractButton>
#include <QImage>

namespace lks::kit {

// Button showing one frame of a strip: normal, pressed, hover (the reader's strips add a
// fourth, disabled frame). Text mode adds a caption.
class CHoverButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CHoverButton(QWidget* parent = nullptr, bool readerBuild = false);

    bool LoadFrameBitmap(int resourceId);
    void LoadFrameImage(const QImage& strip);
    void SetText(const QString& text);
    void SetTipText(const QString& text);
    // Which frame a paint shows now.
    int CurrentFrame() const;

    int m_bHover = 0;
    int m_nFrameWidth = 0;
    int m_nFrameHeight = 0;
    QImage m_bmpStrip;
    int m_bTracking = 0;
    int m_bHandCursor = 1;
    int m_bSingleImage = 0;
    int m_bAlternate = 0;
    int m_bTextMode = 0;
    QString m_strCaption;
    int m_bRefreshButton = 0;
    int m_bCenterCaption = 0;
    int m_bPlainFrame = 0;
    bool m_bReaderBuild = false;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

}  // namespace lks::kit
