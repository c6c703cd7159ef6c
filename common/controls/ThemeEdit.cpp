/*
 * A bordered edit: a container widget draws a bevel frame, and an inner line edit inside it does
 * the typing. The container filters the inner edit's keys, wheel and focus events and, together
 * with its text changes and repaints, turns them into notify(id, code) signals that carry the
 * container's own id. Edit styles given to the container reach the inner edit through
 * ApplyEditStyle. The inner edit hands the focus to its parent on Tab, Enter and Esc; as an
 * in-place edit it then ends on the focus loss, sending one end-label-edit record and deleting
 * itself. When the focus leaves, a configured numeric range is checked from a queued call.
 */
#include "common/controls/ThemeEdit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QWheelEvent>
#include <cstdlib>

#include "common/controls/KitResources.h"
#include "common/controls/ThemeDraw.h"
#include "platform/MessageBox.h"

namespace lks::kit {

CBaseEdit::CBaseEdit(QWidget* parent) : QLineEdit(parent)
{
    // Left alignment for now; ApplyEditStyle may replace the horizontal part later and keeps the
    // vertical bits set here.
    SetupInnerEdit(this, Qt::AlignLeft);
}

bool CBaseEdit::event(QEvent* e)
{
    // All keys reach the edit: Tab must not move the focus along the dialog's chain.
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            // Handled in event() because the base handler uses Tab and Backtab for focus movement
            // before keyPressEvent would ever see them.
            keyPressEvent(k);
            return true;
        }
        // Consuming the event keeps keyPressEvent from running, so an Alt+character never inserts
        // text.
        if (k->modifiers() & Qt::AltModifier && !k->text().isEmpty())
            return true;  // WM_SYSCHAR is swallowed
    }
    return QLineEdit::event(e);
}

void CBaseEdit::GiveFocusToParent(int key)
{
    // The key is stored before the focus moves, because the resulting focus-out can call EndEdit
    // at once, and EndEdit reports this value as lastKey.
    m_nLastKey = key;
    if (parentWidget())
        parentWidget()->setFocus(Qt::OtherFocusReason);
}

void CBaseEdit::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            // 9, 13 and 27 are the character codes of Tab, carriage return and Escape, and they
            // land in the record's lastKey.
            GiveFocusToParent(9);
            e->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            GiveFocusToParent(13);
            e->accept();
            return;
        case Qt::Key_Escape:
            // The start text goes back in before the focus leaves, so an in-place edit ended by
            // Esc reports its original text.
            setText(m_strStartText);
            GiveFocusToParent(27);
            e->accept();
            return;
        default:
            break;
    }
    if (m_bInPlace) {
        const int k = e->key();
        const bool nav = k == Qt::Key_PageUp || k == Qt::Key_PageDown || k == Qt::Key_Left ||
                         k == Qt::Key_Up || k == Qt::Key_Right || k == Qt::Key_Down;
        // Ctrl plus any of these keys ends an in-place edit; m_bNavigationEnds makes the plain
        // keys end it too. Here the Qt key code itself is recorded, not a character code.
        if (nav && (m_bNavigationEnds || (e->modifiers() & Qt::ControlModifier))) {
            GiveFocusToParent(k);
            e->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(e);
    // An in-place edit widens to hold its text plus two spaces, up to the parent's right edge. For
    // example, x 10, width 80 and a need of 120 in a 300-wide parent give right = min(130, 300),
    // so the new width is 120.
    if (m_bInPlace && parentWidget()) {
        const int want = fontMetrics().horizontalAdvance(text() + QStringLiteral("  "));
        if (want > width()) {
            const int right = std::min(x() + want, parentWidget()->width());
            resize(right - x(), height());
        }
    }
}

void CBaseEdit::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    if (m_bInPlace)
        EndEdit();
}

void CBaseEdit::EndEdit()
{
    // The guard makes the record go out only once, even if the focus-out and a direct call both
    // reach this method.
    if (m_bEnded)
        return;
    m_bEnded = true;
    ST_END_LABEL_EDIT rec;
    rec.hwnd = this;
    rec.idFrom = CtrlId(this);
    // The wide-character or narrow-character end code is chosen by m_bReaderBuild alone; mask
    // keeps its default.
    rec.code = m_bReaderBuild ? LVN_ENDLABELEDITW : LVN_ENDLABELEDITA;
    rec.row = m_nRow;
    rec.column = m_nColumn;
    rec.text = text();
    rec.lastKey = m_nLastKey;
    emit endLabelEdit(rec);
    // Deletion is deferred to the event loop because EndEdit usually runs inside this object's own
    // focus-out handler.
    if (m_bInPlace)
        deleteLater();
}

CThemeEdit::CThemeEdit(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    m_pEdit = new CBaseEdit(this);
    SetCtrlId(m_pEdit, IDC_INNER_EDIT);
    m_pEdit->setGeometry(0, 0, 40, 20);
    // The filter lets CThemeEdit::eventFilter see the inner edit's keys, wheel and focus events
    // before the edit acts on them.
    m_pEdit->installEventFilter(this);
    // A change is announced before it shows (EN_UPDATE) and after (EN_CHANGE), as an edit does.
    connect(m_pEdit, &QLineEdit::textChanged, this, [this] {
        emit notify(CtrlId(this), EN_UPDATE);
        emit notify(CtrlId(this), EN_CHANGE);
    });
    connect(m_pEdit, &CBaseEdit::painted, this, [this] { CheckHorizontalScroll(); });
    // Member defaults take effect here; Create applies them again after the owner has changed
    // them.
    SetFont(m_bBold, m_nFontHeight);
    ApplyColors();
}

bool CThemeEdit::Create(unsigned style, const WinRect& rect, QWidget* parent, int id)
{
    setParent(parent);
    SetCtrlId(this, id);
    ApplyEditStyle(style);
    setGeometry(ToQRect(rect));
    SetFont(m_bBold, m_nFontHeight);
    ApplyColors();
    // Visibility follows WS_VISIBLE; Create always reports success.
    setVisible((style & WS_VISIBLE) != 0);
    return true;
}

void CThemeEdit::SetText(const QString& text)
{
    // A text longer than the edit may hold is cut: the edit could not grow to it.
    if (text.size() > m_pEdit->maxLength())
        emit notify(CtrlId(this), EN_ERRSPACE);
    m_pEdit->setText(text);
}

void CThemeEdit::CheckHorizontalScroll()
{
    const int first = m_pEdit->FirstVisibleChar();
    // Only a change against the last seen value notifies; the first scroll is measured against 0.
    if (first == m_nFirstVisible)
        return;
    m_nFirstVisible = first;
    emit notify(CtrlId(this), EN_HSCROLL);
}

int CBaseEdit::FirstVisibleChar() const
{
    // QLineEdit's lookup is not const, though it changes nothing.
    return const_cast<CBaseEdit*>(this)->cursorPositionAt(
        QPoint(contentsRect().left() + textMargins().left() + 1, height() / 2));
}

void CBaseEdit::paintEvent(QPaintEvent* e)
{
    QLineEdit::paintEvent(e);
    // The signal follows the paint so that CheckHorizontalScroll reads the offset this paint used.
    emit painted();
}
QString CThemeEdit::GetText() const
{
    return m_pEdit->text();
}

void CThemeEdit::SetFont(bool bold, int height)
{
    m_bBold = bold;
    m_nFontHeight = height;
    // The normal weight is 100; bold gives 700 through MakeKitFont. The stored values let Create
    // reapply the font.
    m_pEdit->setFont(MakeKitFont(QString::fromUtf8(kFontDotum), height, bold, 100));
}

void CThemeEdit::ApplyColors()
{
    SetInnerEditColors(m_pEdit, m_crText, m_crBack);
}

void CThemeEdit::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Layout is skipped below 10 pixels either way. For example, 100x24 with border 1 puts the
    // inner edit at (1, 3), 98x20.
    if (width() > 9 && height() > 9) {
        const int b = m_nBorderWidth;
        m_pEdit->setGeometry(b, b + 2, width() - 2 * b, height() - 2 * b - 2);
        update();
    }
}

void CThemeEdit::paintEvent(QPaintEvent*)
{
    // Colours are reapplied on every paint, so a change to m_crText or m_crBack shows at the next
    // repaint without any further call.
    ApplyColors();
    QPainter p(this);
    DrawBevelRect(p, m_nBorderWidth, ClientRect(this), m_crBack, m_crBorderLT, m_crBorderRB);
}

void CThemeEdit::ApplyEditStyle(unsigned style)
{
    // The container's edit styles reach the inner edit.
    m_pEdit->setEchoMode((style & ES_PASSWORD) ? QLineEdit::Password : QLineEdit::Normal);
    m_pEdit->setReadOnly((style & ES_READONLY) != 0);
    Qt::Alignment h = Qt::AlignLeft;
    if (style & ES_CENTER)
        h = Qt::AlignHCenter;
    else if (style & ES_RIGHT)
        h = Qt::AlignRight;
    // Only the horizontal bits are replaced; the vertical ones SetupInnerEdit chose are kept.
    m_pEdit->setAlignment(h | (m_pEdit->alignment() & Qt::AlignVertical_Mask));
    if (style & ES_NUMBER)
        m_pEdit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_pEdit));
    else
        m_pEdit->setValidator(nullptr);
    // Upper case wins when both case styles are set; eventFilter does the conversion.
    m_nCase = (style & ES_UPPERCASE) ? 1 : (style & ES_LOWERCASE) ? 2 : 0;
}

bool CThemeEdit::eventFilter(QObject* o, QEvent* e)
{
    if (o == m_pEdit && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        const QString typed = k->text();
        const bool printable = !typed.isEmpty() && typed.at(0).isPrint();
        // Typing into a full edit: the text stays and the owner hears EN_MAXTEXT.
        if (printable && !m_pEdit->hasSelectedText() &&
            m_pEdit->text().size() >= m_pEdit->maxLength()) {
            emit notify(CtrlId(this), EN_MAXTEXT);
            return true;
        }
        if (printable && m_nCase != 0) {
            // insert() replaces any selection, as a typed key would, while the event itself is
            // consumed so the unconverted text never arrives.
            m_pEdit->insert(m_nCase == 1 ? typed.toUpper() : typed.toLower());
            return true;
        }
    }
    // The wheel over an edit is a vertical scroll request, whether or not the text can move.
    if (o == m_pEdit && e->type() == QEvent::Wheel) {
        // The event is not consumed; the edit still handles it after the notification.
        if (static_cast<QWheelEvent*>(e)->angleDelta().y() != 0)
            emit notify(CtrlId(this), EN_VSCROLL);
    }
    if (o == m_pEdit) {
        if (e->type() == QEvent::FocusIn) {
            emit notify(CtrlId(this), EN_SETFOCUS);
        } else if (e->type() == QEvent::FocusOut) {
            emit notify(CtrlId(this), EN_KILLFOCUS);
            // The range check follows EN_KILLFOCUS, and the filter always lets the event through.
            CheckRange();
        }
    }
    return QWidget::eventFilter(o, e);
}

QString CThemeEdit::RangeMessage(const QString& text, double minimum, double maximum,
                                 bool integerRange)
{
    // Both bounds zero means no range, so every text passes. The bounds are inclusive.
    if (minimum == 0.0 && maximum == 0.0)
        return {};
    // The leading decimal number, with sign, fraction and exponent; 0 when there is none.
    const QByteArray bytes = text.toLatin1();
    // A text with no leading number reads as 0. For example, with range 1 to 10, "12abc" gives 12
    // and fails, while "" gives 0 and also fails.
    const double value = std::strtod(bytes.constData(), nullptr);
    if (value >= minimum && value <= maximum)
        return {};
    // An integer range shows the bounds truncated to int, such as [ 1 ~ 10 ]; otherwise they show
    // with six decimals, such as 1.000000.
    if (integerRange)
        return QStringLiteral("입력범위가 올바르지 않습니다. 입력범위 : [ %1 ~ %2 ] ")
            .arg(int(minimum))
            .arg(int(maximum));
    return QStringLiteral("입력범위가 올바르지 않습니다. 입력범위 : [ %1 ~ %2 ] ")
        .arg(minimum, 0, 'f', 6)
        .arg(maximum, 0, 'f', 6);
}

void CThemeEdit::CheckRange()
{
    const QString msg = RangeMessage(m_pEdit->text(), m_dMin, m_dMax, m_bIntRange);
    if (msg.isEmpty())
        return;
    // Not from inside the focus change: the box would steal the focus while it moves.
    QPointer<CThemeEdit> self(this);
    // QPointer drops the queued call if the edit is destroyed first. After the box, the text is
    // reset to the minimum in the message's format, which raises EN_UPDATE and EN_CHANGE, and the
    // focus returns, which raises EN_SETFOCUS.
    QMetaObject::invokeMethod(
        this,
        [self, msg] {
            if (!self)
                return;
            lks::platform::ShowMessageBox(msg, QString::fromUtf8(kCaption), lks::platform::MB_OK,
                                          self->window());
            self->m_pEdit->setText(self->m_bIntRange ? QString::number(int(self->m_dMin))
                                                     : QString::number(self->m_dMin, 'f', 6));
            self->m_pEdit->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

}  // namespace lks::kit
