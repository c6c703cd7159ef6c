/*
 * Wraps a QLineEdit in a painted, bordered frame and passes its changes and focus changes out as
 * notify signals. The reader build uses a CMyEditCtrl, copies the text into m_strText and moves
 * its own focus into the inner edit. The other build filters the inner edit's events to drive the
 * main window's search through KitHooks. The colour and font fields are read when painting and
 * when SetFont or Create run.
 */
#include "common/controls/SkinEdit.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "common/controls/KitHooks.h"
#include "common/controls/KitResources.h"
#include "common/controls/MyEditCtrl.h"
#include "common/controls/ThemeDraw.h"

namespace lks::kit {

CSkinEdit::CSkinEdit(QWidget* parent, bool readerBuild)
    : QWidget(parent), m_bReaderBuild(readerBuild)
{
    // The reader's font height and text colour must be set before SetFont and ApplyColors below
    // read them.
    if (readerBuild) {
        m_nFontHeight = 15;
        m_crText = 0x450308;
    }
    // The reader's skin edits have the reader's inner edit, which can show a cue text.
    m_pEdit = readerBuild ? new CMyEditCtrl(this) : new QLineEdit(this);
    SetupInnerEdit(m_pEdit, Qt::AlignHCenter);
    SetCtrlId(m_pEdit, IDC_INNER_EDIT);
    m_pEdit->setGeometry(0, 0, 40, 20);
    m_pEdit->installEventFilter(this);
    connect(m_pEdit, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (m_bReaderBuild)
            m_strText = t;
        emit notify(CtrlId(this), EN_CHANGE);
        // A search change is reported only while the search focus flag, set by a click in
        // eventFilter, is on.
        if (!m_bReaderBuild && m_bSearchFocus)
            KitHooks().SearchMessage(UM_MESSAGE_SEARCH_CHANGE);
    });
    SetFont(false, m_nFontHeight);
    ApplyColors();
}

bool CSkinEdit::Create(unsigned style, const WinRect& rect, QWidget* parent, int id)
{
    // Alignment, font and colours are applied again because the fields may have changed since
    // construction. The control is shown only when style has WS_VISIBLE.
    setParent(parent);
    SetCtrlId(this, id);
    const Qt::Alignment a = m_nAlign == 1   ? Qt::AlignHCenter
                            : m_nAlign == 2 ? Qt::AlignRight
                                            : Qt::AlignLeft;
    SetupInnerEdit(m_pEdit, a);
    setGeometry(ToQRect(rect));
    SetFont(m_bBold, m_nFontHeight);
    ApplyColors();
    setVisible((style & WS_VISIBLE) != 0);
    return true;
}

void CSkinEdit::SetText(const QString& text)
{
    m_pEdit->setText(text);
}
QString CSkinEdit::GetText() const
{
    return m_pEdit->text();
}

void CSkinEdit::SetFont(bool bold, int height)
{
    m_bBold = bold;
    m_nFontHeight = height;
    m_pEdit->setFont(
        MakeKitFont(QString::fromUtf8(kFontMalgun), height, bold, m_bReaderBuild ? 100 : 400));
}

void CSkinEdit::ApplyColors()
{
    SetInnerEditColors(m_pEdit, m_crText, m_crBack);
}

void CSkinEdit::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The inner edit is inset by the border and moved 2 pixels down: 100 x 24 with border 1 puts
    // it at (1, 3), 98 x 20. At 9 pixels or less it keeps its old place.
    if (width() > 9 && height() > 9) {
        const int b = m_nBorderWidth;
        m_pEdit->setGeometry(b, b + 2, width() - 2 * b, height() - 2 * b - 2);
    }
}

void CSkinEdit::paintEvent(QPaintEvent*)
{
    // Colours are applied again on every paint, so fields changed directly show at the next
    // repaint.
    ApplyColors();
    QPainter p(this);
    DrawBevelRect(p, m_nBorderWidth, ClientRect(this), m_crBack, m_crBorderLT, m_crBorderRB);
}

void CSkinEdit::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    if (m_bReaderBuild) {
        m_pEdit->setFocus(Qt::OtherFocusReason);
        m_pEdit->selectAll();
    }
}

bool CSkinEdit::eventFilter(QObject* o, QEvent* e)
{
    // Events are only watched, never eaten: every case ends in the base filter.
    if (o != m_pEdit || m_bReaderBuild)
        return QWidget::eventFilter(o, e);
    CKitHooks& hooks = KitHooks();
    switch (e->type()) {
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                hooks.SearchEnter();
            else if (key == Qt::Key_Tab || key == Qt::Key_Escape)
                hooks.SearchClear();
            break;
        }
        case QEvent::MouseButtonPress:
            if (m_bSearchBox && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
                emit notify(CtrlId(this), EN_SETFOCUS);
                if (m_pEdit->text() == QString::fromUtf8(kSearchCue))
                    hooks.SuppressEmptySearchRebuild();
                m_bSearchFocus = 1;
                hooks.SearchMessage(UM_MESSAGE_SEARCH_FOCUS);
            }
            break;
        case QEvent::FocusOut:
            // EN_KILLFOCUS goes out on every focus loss, but the search message only when a click
            // set the flag.
            emit notify(CtrlId(this), EN_KILLFOCUS);
            if (m_bSearchFocus) {
                m_bSearchFocus = 0;
                hooks.SearchMessage(UM_MESSAGE_SEARCH_KILLFOCUS);
            }
            break;
        default:
            break;
    }
    return QWidget::eventFilter(o, e);
}

}  // namespace lks::kit
