/*
 * A frameless dialog for choosing the EPUB view's typeface, text size and page colour. It keeps a
 * working copy of the caller's values in m_values, and Result() hands that copy back. The font
 * box, the −/+ buttons and the colour buttons each write one field of the copy and call update().
 * paintEvent then draws everything that depends on the values: the caption strip, the labels, the
 * size in percent, a frame round the chosen colour and a sample line. Because the window has no
 * system frame, mousePressEvent turns a drag on the painted caption strip into a window move.
 */
#include "engines/epub/EpubSettingsDlg.h"

#include <QComboBox>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QStyleOptionComboBox>
#include <QWindow>

#include "common/controls/ThemeButton.h"
#include "common/controls/WinGeom.h"

namespace lks::epub {

namespace {

using lks::kit::CThemeButton;
using lks::kit::Rgb;

// The dialog has a fixed size, and every control below is placed at absolute pixel positions
// inside these 360 × 262 pixels.
constexpr int kWidth = 360;
constexpr int kHeight = 262;
// This is the height of the painted caption strip, and it is also the band in which a left press
// drags the window.
constexpr int kCaption = 30;
const QColor kPanel(245, 245, 244);
const QColor kLine(211, 209, 204);
const QColor kText(90, 90, 90);

// The size is set in pixels rather than points so that the text matches the pixel geometry the
// controls are laid out in.
QFont DialogFont(int px, bool bold = false)
{
    QFont f(QStringLiteral("맑은 고딕"));
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

// Converts a QRect (left, top, width, height) into the kit's edge rectangle. For example,
// QRect(96, 88, 28, 24) becomes {96, 88, 124, 112}. It then applies the dialog's colours to all
// four fill and text entries and shows the button.
CThemeButton* MakeButton(QWidget* parent, const QString& text, const QRect& r, int id)
{
    auto* b = new CThemeButton(parent);
    b->Create(0, lks::kit::WinRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()},
              parent, id);
    b->UseReaderDefaults();
    b->m_nFontHeight = 13;
    b->m_crFill = {Rgb(250, 250, 249), Rgb(235, 235, 232), Rgb(211, 209, 204), Rgb(240, 240, 240)};
    b->m_crText = {Rgb(60, 60, 60), Rgb(30, 30, 30), Rgb(30, 30, 30), Rgb(160, 160, 160)};
    b->m_crLight = Rgb(200, 200, 198);
    b->m_crDark = Rgb(170, 170, 168);
    b->m_nBorderWidth = 1;
    b->SetText(text);
    b->show();
    return b;
}

// A style sheet that styles the drop-down leaves it without an arrow: the box draws its own.
class CFontCombo : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    // Lets QComboBox draw first, then asks the style where the arrow sub-control lies and draws a
    // V-shaped chevron there. The chevron is 8 px wide and 4 px tall, centred in that area. It is
    // grey when the box is disabled, and it is skipped when the area is smaller than 8 × 6, where
    // it would not fit.
    void paintEvent(QPaintEvent* event) override
    {
        QComboBox::paintEvent(event);
        QStyleOptionComboBox opt;
        initStyleOption(&opt);
        const QRect r =
            style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, this);
        if (r.width() < 8 || r.height() < 6)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(isEnabled() ? kText : QColor(170, 170, 170), 1.5));
        const QPointF c = QRectF(r).center();
        p.drawPolyline(QPolygonF{QPointF(c.x() - 4, c.y() - 2), QPointF(c.x(), c.y() + 2),
                                 QPointF(c.x() + 4, c.y() - 2)});
    }
};

}  // namespace

// A function-local static, so the list is built once, on the first call. Its order fixes which
// button index picks which colour. paintEvent finds the chosen colour by exact equality, so a
// background that is not in this list gets no frame.
const QList<QColor>& CEpubSettingsDlg::Colours()
{
    static const QList<QColor> colours = {QColor(255, 255, 255), QColor(251, 244, 228),
                                          QColor(230, 230, 230), QColor(227, 240, 222),
                                          QColor(222, 232, 244)};
    return colours;
}

CEpubSettingsDlg::CEpubSettingsDlg(const QStringList& families, const Values& values,
                                   QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_values(values)
{
    setWindowTitle(QStringLiteral("글꼴/배경 설정"));
    setFixedSize(kWidth, kHeight);
    setFont(DialogFont(13));

    m_pFont = new CFontCombo(this);
    m_pFont->setGeometry(96, 48, 244, 24);
    m_pFont->setStyleSheet(QStringLiteral(
        "QComboBox { background: white; border: 1px solid rgb(200,200,198); color: rgb(60,60,60);"
        " padding-left: 6px; }"
        "QComboBox::drop-down { border-left: 1px solid rgb(211,209,204); width: 18px; }"
        "QComboBox QAbstractItemView { background: white; selection-background-color:"
        " rgb(211,209,204); selection-color: rgb(40,40,40); }"));
    m_pFont->addItems(families);
    // indexOf gives -1 when the saved family is not offered, including when it is empty, and qMax
    // turns that into index 0, the first family.
    m_pFont->setCurrentIndex(qMax(0, families.indexOf(values.strFamily)));
    // The combo's text is written back so that m_values matches what the box shows, even after the
    // fallback. With an empty family list this stores an empty string.
    m_values.strFamily = m_pFont->currentText();
    // Connected only after the initial selection, so the setup above does not go through this
    // handler. update() repaints the sample in the new typeface.
    connect(m_pFont, &QComboBox::currentTextChanged, this, [this](const QString& family) {
        m_values.strFamily = family;
        update();
    });

    // Each click moves the size by kScaleStep; SetScale clamps the result and greys out the button
    // at the end of the range.
    m_pSmaller = MakeButton(this, QStringLiteral("－"), QRect(96, 88, 28, 24), 2001);
    m_pLarger = MakeButton(this, QStringLiteral("＋"), QRect(196, 88, 28, 24), 2002);
    connect(m_pSmaller, &QAbstractButton::clicked, this,
            [this] { SetScale(m_values.nScale - kScaleStep); });
    connect(m_pLarger, &QAbstractButton::clicked, this,
            [this] { SetScale(m_values.nScale + kScaleStep); });

    // One button per offered colour, spaced 34 px apart. Button i starts at x = 96 + 34·i, so the
    // fifth (i = 4) spans 232 to 258.
    for (int i = 0; i < Colours().size(); ++i) {
        CThemeButton* b = MakeButton(this, QString(), QRect(96 + i * 34, 128, 26, 24), 2010 + i);
        const QColor c = Colours()[i];
        const lks::kit::COLORREF ref = Rgb(c.red(), c.green(), c.blue());
        // All four fill entries get the same colour, so the swatch shows that colour whatever
        // state the button is in.
        b->m_crFill = {ref, ref, ref, ref};
        // i is captured by value, so each button selects its own colour.
        connect(b, &QAbstractButton::clicked, this, [this, i] { SelectColour(i); });
        m_arrColours.append(b);
    }

    m_pOk = MakeButton(this, QStringLiteral("확인"), QRect(172, 222, 80, 26), 1);
    m_pCancel = MakeButton(this, QStringLiteral("취소"), QRect(262, 222, 80, 26), 2);
    connect(m_pOk, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(m_pCancel, &QAbstractButton::clicked, this, &QDialog::reject);
    // The kit's buttons keep Esc to themselves: the dialog takes it first, so Esc cancels
    // wherever the focus is.
    connect(new QShortcut(Qt::Key_Escape, this), &QShortcut::activated, this, &QDialog::reject);
    // This must run after both size buttons exist, because SetScale enables and disables them. It
    // also clamps the caller's value: for example, 250 is stored as 200 and the + button starts
    // disabled.
    SetScale(values.nScale);
}

// QList::value gives nullptr for an index outside the list.
CThemeButton* CEpubSettingsDlg::ColourButton(int index) const
{
    return m_arrColours.value(index);
}

// Clamps into [kMinScale, kMaxScale] rather than rejecting the value. For example, at 75 the −
// button asks for 65, which becomes 70 and disables −.
void CEpubSettingsDlg::SetScale(int scale)
{
    m_values.nScale = qBound(kMinScale, scale, kMaxScale);
    m_pSmaller->setEnabled(m_values.nScale > kMinScale);
    m_pLarger->setEnabled(m_values.nScale < kMaxScale);
    update();
}

// An index outside the list falls back to white.
void CEpubSettingsDlg::SelectColour(int index)
{
    m_values.crBackground = Colours().value(index, Qt::white);
    update();
}

// Paints in layers: the panel background, the caption gradient and title, the row labels, the size
// readout, the colour frame, the sample and finally the outer border.
void CEpubSettingsDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), kPanel);
    // Caption strip.
    QLinearGradient g(0, 0, 0, kCaption);
    g.setColorAt(0, QColor(250, 250, 250));
    g.setColorAt(1, QColor(226, 226, 223));
    p.fillRect(QRect(0, 0, width(), kCaption), g);
    p.setPen(kLine);
    p.drawLine(0, kCaption, width(), kCaption);
    p.setPen(kText);
    p.setFont(DialogFont(14, true));
    p.drawText(QRect(14, 0, width() - 28, kCaption), Qt::AlignVCenter | Qt::AlignLeft,
               windowTitle());

    // Each label sits at the same y as the control in its row: 48 for the font box, 88 for the
    // size buttons and 128 for the colours.
    p.setFont(DialogFont(13));
    const auto label = [&](int y, const QString& text) {
        p.drawText(QRect(18, y, 74, 24), Qt::AlignVCenter | Qt::AlignLeft, text);
    };
    label(48, QStringLiteral("글꼴"));
    label(88, QStringLiteral("글자 크기"));
    label(128, QStringLiteral("배경색"));
    // The readout fills the gap between the − button (96–124) and the + button (196–224).
    p.drawText(QRect(124, 88, 72, 24), Qt::AlignCenter, QStringLiteral("%1%").arg(m_values.nScale));

    // The chosen colour is framed.
    const int chosen = Colours().indexOf(m_values.crBackground);
    if (chosen >= 0) {
        p.setPen(QPen(QColor(90, 90, 90), 2));
        // Grows the button's rectangle by 3 px on the top and left and by 2 px on the right and
        // bottom. For example, a button at (96, 128, 26, 24) gets a 2 px frame at (93, 125, 31,
        // 29).
        p.drawRect(m_arrColours[chosen]->geometry().adjusted(-3, -3, 2, 2));
    }

    // What a page looks like with these values.
    const QRect sample(18, 166, width() - 36, 44);
    p.fillRect(sample, m_values.crBackground);
    p.setPen(kLine);
    p.drawRect(sample.adjusted(0, 0, -1, -1));
    QFont f(m_values.strFamily);
    // The base sample size is 18 px, scaled by the percentage with integer division and never
    // below 8 px. For example, 120% gives 21 px and 70% gives 12 px.
    f.setPixelSize(qMax(8, 18 * m_values.nScale / 100));
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(sample.adjusted(10, 0, -10, 0), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("가나다라마바사 Aa 123"));

    p.setPen(QColor(0x64, 0x64, 0x64));
    p.setBrush(Qt::NoBrush);
    // Drawn last so that the border lies over everything. The -1 keeps the right and bottom lines
    // inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// A left press inside the caption strip hands the drag to the window system and is not passed on.
// Every other press goes to QDialog.
void CEpubSettingsDlg::mousePressEvent(QMouseEvent* event)
{
    // The caption strip moves the dialog, as the reader's own caption does.
    if (event->button() == Qt::LeftButton && event->position().y() < kCaption && windowHandle()) {
        windowHandle()->startSystemMove();
        return;
    }
    QDialog::mousePressEvent(event);
}

}  // namespace lks::epub
