#pragma once

#include <QColor>
#include <QDialog>
#include <QStringList>

class QComboBox;

namespace lks::kit {
class CThemeButton;
}

namespace lks::epub {

// "글꼴/배경 설정": typeface, text size and page colour of the EPUB view, drawn in the control
// kit's look (own caption strip, kit buttons, the side panel's colours).
class CEpubSettingsDlg : public QDialog {
    Q_OBJECT
public:
    struct Values {
        QString strFamily;  // typeface
        int nScale = 100;   // text size in percent
        QColor crBackground = Qt::white;
    };

    // families: the typefaces offered, the book font first.
    CEpubSettingsDlg(const QStringList& families, const Values& values, QWidget* parent = nullptr);

    Values Result() const { return m_values; }
    QComboBox* FontBox() const { return m_pFont; }
    lks::kit::CThemeButton* SmallerButton() const { return m_pSmaller; }
    lks::kit::CThemeButton* LargerButton() const { return m_pLarger; }
    lks::kit::CThemeButton* ColourButton(int index) const;
    lks::kit::CThemeButton* OkButton() const { return m_pOk; }

    // The page colours offered.
    static const QList<QColor>& Colours();
    static constexpr int kMinScale = 70;
    static constexpr int kMaxScale = 200;
    static constexpr int kScaleStep = 10;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void SetScale(int scale);
    void SelectColour(int index);

    Values m_values;
    QComboBox* m_pFont = nullptr;
    lks::kit::CThemeButton* m_pSmaller = nullptr;
    lks::kit::CThemeButton* m_pLarger = nullptr;
    QList<lks::kit::CThemeButton*> m_arrColours;
    lks::kit::CThemeButton* m_pOk = nullptr;
    lks::kit::CThemeButton* m_pCancel = nullptr;
};

}  // namespace lks::epub
