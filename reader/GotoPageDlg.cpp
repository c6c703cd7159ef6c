#include "reader/GotoPageDlg.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include "common/controls/KitResources.h"
#include "common/controls/ThemeEdit.h"
#include "common/text/IntParse.h"
#include "platform/MessageBox.h"
#include "reader/ReaderTexts.h"

namespace lks::reader {

CGotoPageDlg::CGotoPageDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QString::fromUtf8(kCaption));
    setFixedSize(420, 140);
    QFont font(QStringLiteral("맑은 고딕"));
    font.setPixelSize(16);
    setFont(font);
    auto* group = new QGroupBox(QStringLiteral("페이지 이동"), this);
    group->setGeometry(kGroupLeft, 8, 400, 80);
    group->lower();
    m_pOk = new QPushButton(QStringLiteral("이동"), this);
    m_pOk->setGeometry(230, 100, 84, 28);
    m_pOk->setDefault(true);
    lks::kit::SetCtrlId(m_pOk, 1);
    m_pCancel = new QPushButton(QStringLiteral("취소"), this);
    m_pCancel->setGeometry(322, 100, 84, 28);
    lks::kit::SetCtrlId(m_pCancel, 2);
    // The buttons take no focus, so leaving the box for them runs no second range check.
    m_pOk->setFocusPolicy(Qt::NoFocus);
    m_pCancel->setFocusPolicy(Qt::NoFocus);
    connect(m_pOk, &QPushButton::clicked, this, [this] { TryAccept(true); });
    connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);
    m_pEdit = new lks::kit::CThemeEdit(this);
}

void CGotoPageDlg::OnInitDialog()
{
    m_pEdit->m_crText = 0x000000;
    m_pEdit->m_crBack = 0xFFFFFF;
    m_pEdit->m_crBorderLT = lks::kit::Rgb(220, 220, 220);
    m_pEdit->m_crBorderRB = lks::kit::Rgb(220, 220, 220);
    m_pEdit->m_dMin = 1;
    m_pEdit->m_dMax = m_nPageCount;
    m_pEdit->m_bIntRange = 1;
    m_pEdit->Create(lks::kit::WS_CHILD_VISIBLE_TABSTOP, {96, 53, 176, 74}, this, 1103);
    m_pEdit->InnerEdit()->setAlignment(Qt::AlignCenter);
    m_pEdit->SetText(QString::number(m_nPage));
    m_pEdit->InnerEdit()->installEventFilter(this);
    connect(m_pEdit->InnerEdit(), &QLineEdit::textChanged, this,
            [this](const QString& text) { m_nPage = lks::text::ToInt(text.trimmed()); });
    QTimer::singleShot(0, this, [this] { FocusEdit(); });
}

int CGotoPageDlg::PageOf(const QString& text, int nCount)
{
    const int value = lks::text::ToInt(text.trimmed());
    return value >= 1 && value <= nCount ? value : 0;
}

void CGotoPageDlg::TryAccept(bool bTellWhy)
{
    const int page = PageOf(m_pEdit->GetText(), m_nPageCount);
    if (page > 0) {
        m_nPage = page;
        accept();
        return;
    }
    if (!bTellWhy)
        return;
    // The box is reset before the message takes the focus, so the check that runs as the focus
    // leaves it finds a valid page and does not show the message a second time.
    m_pEdit->SetText(QStringLiteral("1"));
    lks::platform::ShowMessageBox(
        QStringLiteral("입력범위가 올바르지 않습니다. 입력범위 : [ %1 ~ %2 ] ")
            .arg(QString::number(1), QString::number(m_nPageCount)),
        QString::fromUtf8(kCaption), lks::platform::MB_OK, this);
    FocusEdit();
}

void CGotoPageDlg::FocusEdit()
{
    m_pEdit->InnerEdit()->setFocus();
    m_pEdit->InnerEdit()->selectAll();
}

void CGotoPageDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(246, 246, 246));
    p.setPen(QColor(60, 60, 60));
    const QString n = QString::number(m_nPageCount);
    p.drawText(
        QRect(21, 33, 375, 21), Qt::AlignLeft | Qt::AlignTop,
        QStringLiteral("이동할 페이지 번호를 입력하세요. ( 1 ~ ") + n + QStringLiteral(" )"));
    p.save();
    p.setFont(LabelFont(font()));
    p.drawText(LabelRect(p.fontMetrics()), Qt::AlignRight | Qt::AlignTop,
               QStringLiteral("페이지 번호:"));
    p.restore();
    p.drawText(QRect(181, 56, 180, 21), Qt::AlignLeft | Qt::AlignTop, QStringLiteral(" / ") + n);
}

void CGotoPageDlg::focusInEvent(QFocusEvent* e)
{
    QDialog::focusInEvent(e);
    FocusEdit();
}

void CGotoPageDlg::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        TryAccept(true);
        return;
    }
    QDialog::keyPressEvent(e);
}

void CGotoPageDlg::reject()
{
    // Cancelling checks nothing: the box losing the focus as the dialog closes must not
    // complain about the number or change it.
    m_pEdit->m_dMin = 0;
    m_pEdit->m_dMax = 0;
    QDialog::reject();
}

QRect CGotoPageDlg::LabelRect(const QFontMetrics& fm)
{
    // "페이지 번호:" ends before the box (x 96) whatever the font makes of it.
    const int w = fm.horizontalAdvance(QStringLiteral("페이지 번호:"));
    const int right = 96 - 6;
    return QRect(std::min(21, right - w), 56, std::max(w, right - 21), 21);
}

QFont CGotoPageDlg::LabelFont(const QFont& base)
{
    // Where the Korean face is missing, a wider one may stand in: the label then takes a
    // smaller size rather than run over the group box's frame on the left.
    QFont f = base;
    const int room = 96 - 6 - kLabelMinLeft;
    while (f.pixelSize() > 10 &&
           QFontMetrics(f).horizontalAdvance(QStringLiteral("페이지 번호:")) > room)
        f.setPixelSize(f.pixelSize() - 1);
    return f;
}

bool CGotoPageDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pEdit->InnerEdit() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            TryAccept(true);
            return true;
        }
        // Esc cancels the dialog; the box neither restores its text nor checks it.
        if (key == Qt::Key_Escape) {
            reject();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace lks::reader
