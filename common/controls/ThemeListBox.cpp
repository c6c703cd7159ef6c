/*
 * A hand-drawn list box, and a combo box built from a CThemeEdit, a CThemeButton and a drop-down
 * CThemeListBox. The list keeps items (text plus a data value that picks the text colour), a
 * selection index and a vertical scroll bar whose value is the top row; rows have one fixed height
 * and are hit-tested from that top index. Mouse, key and focus events become themeCommand(id,
 * LBN_*) signals. As a drop-down the list is a frameless popup; the combo opens it below or above
 * itself, and on LBN_SELCHANGE copies the chosen text into its edit and emits CBN_SELCHANGE.
 */
#include "common/controls/ThemeListBox.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWheelEvent>

#include "common/controls/KitResources.h"
#include "common/controls/ThemeButton.h"
#include "common/controls/ThemeDraw.h"
#include "common/controls/ThemeEdit.h"

namespace lks::kit {

namespace {
// Taken from the rows' right side only while the scroll bar is shown.
constexpr int kScrollWidth = 17;
constexpr COLORREF kWindowText = 0x000000;
constexpr COLORREF kHighlightText = 0xFFFFFF;
}  // namespace

// ---------------------------------------------------------------- CThemeListBox

CThemeListBox::CThemeListBox(QWidget* parent, bool dropDown)
    : QWidget(parent, dropDown ? Qt::Popup | Qt::FramelessWindowHint : Qt::Widget),
      m_crText0(kWindowText),
      m_crSelText(kHighlightText),
      m_bDropDown(dropDown)
{
    setFocusPolicy(Qt::StrongFocus);
    if (dropDown)
        setAttribute(Qt::WA_NoMouseReplay);  // the click that closes the list goes nowhere
    m_pScroll = new QScrollBar(Qt::Vertical, this);
    SetCtrlId(m_pScroll, IDC_LISTBOX_INNER);
    // Hidden until UpdateScrollBar finds more rows than fit.
    m_pScroll->hide();
    connect(m_pScroll, &QScrollBar::valueChanged, this, [this] { update(); });
    // Only a plain list takes the focus when the user works the bar.
    connect(m_pScroll, &QScrollBar::actionTriggered, this, [this] {
        if (!m_bDropDown)
            setFocus();
        update();
    });
}

bool CThemeListBox::Create(unsigned style, const WinRect& rect, QWidget* parent, int id)
{
    if (m_bDropDown) {
        // Reparenting with the current flags keeps the popup window type; the list stays hidden
        // until the combo opens it.
        setParent(parent, windowFlags());
        SetCtrlId(this, id);
        setGeometry(ToQRect(rect));
        hide();
    } else {
        PlaceControl(this, style, rect, parent, id);
    }
    Layout();
    return true;
}

int CThemeListBox::AddString(const QString& text)
{
    // New items get data 0, so they draw in m_crText0; nothing is sorted, and the returned index
    // is the last one.
    m_items.push_back({text, 0});
    UpdateScrollBar();
    update();
    return GetCount() - 1;
}

QString CThemeListBox::GetText(int index) const
{
    return index >= 0 && index < GetCount() ? m_items[size_t(index)].text : QString();
}

bool CThemeListBox::SetItemData(int index, qint64 data)
{
    if (index < 0 || index >= GetCount())
        return false;
    m_items[size_t(index)].data = data;
    update();
    return true;
}

void CThemeListBox::SetCurSel(int index)
{
    // -1 clears the selection; any other index out of range is ignored. No notification is sent.
    if (index < -1 || index >= GetCount())
        return;
    m_nSelected = index;
    update();
}

int CThemeListBox::GetTopIndex() const
{
    return m_pScroll->value();
}

void CThemeListBox::SetTopIndex(int index)
{
    // QScrollBar clamps the value to its range, so a top index beyond the last page lands on the
    // last page.
    m_pScroll->setValue(index);
    update();
}

bool CThemeListBox::RowsFit() const
{
    const WinRect c = ClientRect(this).Inflate(-m_nBorderWidth, -m_nBorderWidth);
    // For example, 5 rows of 18 in a client 102 high with border 1 need 90 of 100 pixels, so they
    // fit and no bar shows.
    return GetCount() * m_nItemHeight <= c.Height();
}

WinRect CThemeListBox::RowsArea() const
{
    WinRect a = ClientRect(this).Inflate(-m_nBorderWidth, -m_nBorderWidth);
    if (!RowsFit() && m_bShowScrollBar)
        a.right -= kScrollWidth;
    return a;
}

WinRect CThemeListBox::GetRowRect(int index) const
{
    const int k = index - GetTopIndex();
    // Rows above the top index and rows starting below the area give an empty rectangle; a partly
    // visible last row keeps its full height.
    if (index < 0 || index >= GetCount() || k < 0)
        return {};
    const WinRect a = RowsArea();
    const int top = a.top + k * m_nItemHeight;
    if (top >= a.bottom)
        return {};
    return {a.left + m_nInsetLeft, top, a.right - m_nInsetRight, top + m_nItemHeight};
}

int CThemeListBox::HitTest(const QPoint& pt) const
{
    const WinRect a = RowsArea();
    if (pt.x() < a.left || pt.x() >= a.right || pt.y() < a.top || pt.y() >= a.bottom ||
        m_nItemHeight <= 0)
        return -1;
    // For example, area top 1, row height 18, top index 3 and y 40 give 3 + 39 / 18 = 5. Points in
    // the side insets still hit, because only the area is tested.
    const int row = GetTopIndex() + (pt.y() - a.top) / m_nItemHeight;
    return row < GetCount() ? row : -1;
}

void CThemeListBox::Layout()
{
    const WinRect c = ClientRect(this);
    // The bar runs down the right edge inside the border, whether or not it is shown.
    m_pScroll->setGeometry(c.right - m_nBorderWidth - kScrollWidth, c.top + m_nBorderWidth,
                           kScrollWidth, std::max(0, c.Height() - 2 * m_nBorderWidth));
    UpdateScrollBar();
}

void CThemeListBox::UpdateScrollBar()
{
    const WinRect a = RowsArea();
    // The visible count is the whole rows that fit, at least 1. For example, 20 items with 5
    // visible give a range of 0 to 15 and a page of 5, so the last page is full.
    const int visible = std::max(1, a.Height() / std::max(1, m_nItemHeight));
    m_pScroll->setRange(0, std::max(0, GetCount() - visible));
    m_pScroll->setPageStep(visible);
    m_pScroll->setVisible(!RowsFit() && m_bShowScrollBar);
}

void CThemeListBox::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Layout is skipped at 20 pixels or less in either direction; the tooltip refresh happens
    // regardless.
    if (width() > 20 && height() > 20)
        Layout();
    RefreshAfterResize(this, m_tooltip);
}

void CThemeListBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const WinRect client = ClientRect(this);
    const WinRect a = RowsArea();
    const QFont font = MakeKitFont(QString::fromUtf8(kFontDotum), m_nFontHeight, m_bBold);
    int top = a.top;
    const int left = a.left + m_nInsetLeft, right = a.right - m_nInsetRight;
    // Rows are drawn from the top index until the area's bottom; past the last item, the rest of
    // the area is filled with m_crEmpty.
    for (int row = GetTopIndex(); top < a.bottom; ++row, top += m_nItemHeight) {
        if (row >= GetCount()) {
            FillSolid(p, {left, top, right, a.bottom}, m_crEmpty);
            break;
        }
        const WinRect r{left, top, right, std::min(top + m_nItemHeight, a.bottom)};
        COLORREF text;
        if (row == m_nSelected) {
            FillSolid(p, r, m_crSelBack);
            text = m_crSelText;
        } else {
            // Backgrounds alternate by item index, so odd indexes use m_crOddBack whatever the
            // scroll position. Text colour comes from data: 0, 1 or anything else.
            FillSolid(p, r, (row & 1) ? m_crOddBack : m_crEvenBack);
            const qint64 d = m_items[size_t(row)].data;
            text = d == 0 ? m_crText0 : d == 1 ? m_crText1 : m_crTextOther;
        }
        if (!isEnabled())
            text = kGrayText;
        const int last = top + m_nItemHeight - 1;
        // The separator sits on the row's last pixel row; DrawLine leaves out its end point.
        DrawLine(p, m_crLine, r.left, last, r.right, last);
        // The text rectangle keeps the full row height even where the background was clipped at
        // the area's bottom.
        DrawTextLine(p, m_items[size_t(row)].text, font, text,
                     m_nFormat | DT_SINGLELINE | DT_END_ELLIPSIS,
                     {r.left, top, r.right, top + m_nItemHeight});
        if (row == m_nSelected && hasFocus())
            DrawFocusRect(p, {r.left, top, r.right, top + m_nItemHeight - 1}, text);
    }
    // The inset strips on both sides are filled after the rows, so rows never paint into them.
    FillSolid(p, {a.left, a.top, left, a.bottom}, m_crEmpty);
    FillSolid(p, {right, a.top, a.right, a.bottom}, m_crEmpty);
    WinRect b{client.left, client.top, client.right - 1, client.bottom - 1};
    // Each pass draws one ring and steps one pixel inwards: light on the top and left, dark on the
    // right and bottom.
    for (int i = 0; i < m_nBorderWidth; ++i, b = b.Inflate(-1, -1))
        DrawBorder(p, m_crLight, m_crLight, m_crDark, m_crDark, b);
}

void CThemeListBox::mousePressEvent(QMouseEvent* e)
{
    // Only a popup gets presses outside its rectangle.
    if (m_bDropDown && !rect().contains(e->position().toPoint())) {
        hide();  // a click elsewhere closes the drop-down list
        return;
    }
    setFocus();
    QWidget::mousePressEvent(e);
}

void CThemeListBox::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const int row = HitTest(e->position().toPoint());
    // The selection changes on release. LBN_SELCHANGE goes out on every left release, even outside
    // the rows or on the same row, which the combo takes as a choice.
    if (row >= 0 && row != m_nSelected) {
        m_nSelected = row;
        update();
    }
    emit themeCommand(CtrlId(this), LBN_SELCHANGE);
}

void CThemeListBox::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && HitTest(e->position().toPoint()) >= 0)
        emit themeCommand(CtrlId(this), LBN_DBLCLK);
}

void CThemeListBox::wheelEvent(QWheelEvent* e)
{
    const int delta = e->angleDelta().y();
    // Only exact one-notch deltas move the list, one row per notch; finer deltas are ignored. The
    // event is always accepted, so the parent never scrolls.
    if (delta == -120 || delta == 120) {
        const int top = GetTopIndex() + (delta < 0 ? 1 : -1);
        if (top >= 0) {
            m_pScroll->setValue(top);
            // setValue already repaints through valueChanged; m_nWheelTop only avoids a second
            // update for the same top.
            if (top != m_nWheelTop) {
                m_nWheelTop = top;
                update();
            }
        }
    }
    e->accept();
}

void CThemeListBox::SelectByKey(int index)
{
    if (GetCount() == 0)
        return;
    // The index is clamped, then scrolled into view. For example, 5 visible rows, top 0 and index
    // 7 give top 3, showing rows 3 to 7.
    index = std::clamp(index, 0, GetCount() - 1);
    m_nSelected = index;
    const int visible = std::max(1, RowsArea().Height() / std::max(1, m_nItemHeight));
    if (index < GetTopIndex())
        m_pScroll->setValue(index);
    else if (index >= GetTopIndex() + visible)
        m_pScroll->setValue(index - visible + 1);
    update();
    // A drop-down stays silent here because the combo closes the list on LBN_SELCHANGE; key
    // browsing must keep it open until Enter.
    if (!m_bDropDown)
        emit themeCommand(CtrlId(this), LBN_SELCHANGE);
}

void CThemeListBox::keyPressEvent(QKeyEvent* e)
{
    const int page = std::max(1, RowsArea().Height() / std::max(1, m_nItemHeight));
    const int sel = m_nSelected;
    switch (e->key()) {
        case Qt::Key_Up:
            // With no selection, every movement key starts at row 0.
            SelectByKey(sel < 0 ? 0 : sel - 1);
            break;
        case Qt::Key_Down:
            SelectByKey(sel < 0 ? 0 : sel + 1);
            break;
        case Qt::Key_Home:
            SelectByKey(0);
            break;
        case Qt::Key_End:
            SelectByKey(GetCount() - 1);
            break;
        case Qt::Key_PageUp:
            SelectByKey(sel < 0 ? 0 : sel - page);
            break;
        case Qt::Key_PageDown:
            SelectByKey(sel < 0 ? 0 : sel + page);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (!m_bDropDown) {
                QWidget::keyPressEvent(e);  // the dialog's default button
                return;
            }
            // In a drop-down, Enter confirms the current row, and the combo closes the list on
            // this signal.
            emit themeCommand(CtrlId(this), LBN_SELCHANGE);
            break;
        case Qt::Key_Escape:
            if (!m_bDropDown) {
                QWidget::keyPressEvent(e);
                return;
            }
            // Esc closes the drop-down without a choice; hideEvent then reports the close.
            hide();
            break;
        default:
            QWidget::keyPressEvent(e);
            return;
    }
    e->accept();
}

void CThemeListBox::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    // The repaint draws or removes the selected row's focus rectangle.
    update();
    emit themeCommand(CtrlId(this), LBN_SETFOCUS);
}

void CThemeListBox::focusOutEvent(QFocusEvent* e)
{
    QWidget::focusOutEvent(e);
    update();
    emit themeCommand(CtrlId(this), LBN_KILLFOCUS);
}

void CThemeListBox::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    // Sent however the popup was hidden, so the combo can repaint the parent area it covered.
    if (m_bDropDown)
        emit dropDownClosed();
}

// ---------------------------------------------------------------- CThemeCombo

CThemeCombo::CThemeCombo(QWidget* parent) : QWidget(parent)
{
    // Single shot: each press of the button opens the list at most once.
    m_openTimer.setSingleShot(true);
    connect(&m_openTimer, &QTimer::timeout, this, &CThemeCombo::ShowList);
}

CThemeCombo::~CThemeCombo()
{
    // Stopping the timer keeps ShowList from running during destruction.
    m_openTimer.stop();
    delete m_pList;  // the drop-down popup goes before the parts it reports to
}

bool CThemeCombo::Create(unsigned style, const WinRect& rect, QWidget* parent, int id)
{
    setParent(parent);
    SetCtrlId(this, id);
    // The parts exist before the geometry is set, so FitHeight can lay them out right away.
    MakeParts(style);
    setGeometry(ToQRect(rect));
    FitHeight();
    setVisible((style & WS_VISIBLE) != 0);
    return true;
}

void CThemeCombo::MakeParts(unsigned style)
{
    if (style & CBS_SIMPLE)
        m_nListFormat |= DT_CENTER;
    m_pEdit = new CThemeEdit(this);
    m_pEdit->m_crBack = m_crFill;
    m_pEdit->m_crText = m_crEditText;
    m_pEdit->m_nBorderWidth = 0;
    m_pEdit->Create((style & 3) == CBS_DROPDOWNLIST ? 0x10010801u : 0x10010001u, {0, 0, 40, 20},
                    this, IDC_COMBO_EDIT);
    m_pEdit->SetFont(m_bBold, m_nFontHeight);
    // In a drop-down list the text can come only from the list.
    if ((style & 3) == CBS_DROPDOWNLIST)
        m_pEdit->InnerEdit()->setReadOnly(true);
    // The combo sees the edit's keys first, so HandleKey works while the edit has the focus.
    m_pEdit->InnerEdit()->installEventFilter(this);

    m_pButton = new CThemeButton(this);
    m_pButton->Create(WS_CHILD_VISIBLE_TABSTOP, {0, 0, m_nButtonWidth, m_nEditHeight - 2}, this,
                      IDC_COMBO_BUTTON);
    m_pButton->m_nFaceKind = 1;
    m_pButton->m_crFill = {0xFBD3C1, 0xFBD3C1, 0xFBD3C1, 0xFBD3C1};
    m_pButton->m_crText = {0x5D3925, 0x5D3925, 0x5D3925, 0x5D3925};
    m_pButton->m_nFontHeight = 12;
    m_pButton->m_bBold = 1;
    m_pButton->SetText(QStringLiteral("▽"));
    connect(m_pButton, &QAbstractButton::clicked, this, &CThemeCombo::OnButton);

    m_pList = new CThemeListBox(this, true);
    m_pList->Create(WS_CHILD_TABSTOP_HIDDEN, {0, 20, 100, 80}, this, IDC_COMBO_LIST);
    // The list copies the combo's border, colours and font once here; later changes to these combo
    // members do not reach it.
    m_pList->m_nBorderWidth = m_nBorderWidth;
    m_pList->m_crLight = m_crLight;
    m_pList->m_crDark = m_crDark;
    m_pList->m_crLine = m_crListLine;
    m_pList->m_crEmpty = m_crListLine;
    m_pList->m_nFontHeight = m_nFontHeight;
    m_pList->m_bBold = m_bBold;
    m_pList->m_nFormat = m_nListFormat;
    m_pList->Layout();
    connect(m_pList, &CThemeListBox::themeCommand, this, &CThemeCombo::OnListCommand);
    connect(m_pList, &CThemeListBox::dropDownClosed, this, [this] {
        // The list is top-level, so its global position is mapped into the parent before the area
        // it covered is repainted.
        if (QWidget* p = parentWidget())
            p->update(p->mapFromGlobal(m_pList->geometry().topLeft()).x(),
                      p->mapFromGlobal(m_pList->geometry().topLeft()).y(), m_pList->width(),
                      m_pList->height());
    });
}

void CThemeCombo::SetText(const QString& text)
{
    if (m_pEdit)
        m_pEdit->SetText(text);
}

QString CThemeCombo::GetText() const
{
    return m_pEdit ? m_pEdit->GetText() : QString();
}

int CThemeCombo::AddString(const QString& text)
{
    return m_pList ? m_pList->AddString(text) : -1;
}

WinRect CThemeCombo::DropDownRect(const WinRect& w, int editHeight, int dropHeight,
                                  int screenHeight)
{
    // The list is at least 49 high and opens below the edit. If it would pass the screen's bottom,
    // it opens above instead: top 700, edit 22, drop 100 and screen 768 give 822 > 768, so it
    // spans 600 to 700.
    const int h = std::max(dropHeight, 49);
    WinRect r{w.left, w.top + editHeight, w.right, w.top + editHeight + h};
    if (r.bottom > screenHeight) {
        r.bottom = w.top;
        r.top = r.bottom - h;
    }
    return r;
}

WinRect CThemeCombo::DropDownRect() const
{
    const QPoint g = mapToGlobal(QPoint(0, 0));
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    // Global coordinates are needed because the list is a top-level popup; 768 is used when no
    // screen is known.
    const int screenH = s ? s->geometry().height() : 768;
    return DropDownRect({g.x(), g.y(), g.x() + width(), g.y() + height()}, m_nEditHeight,
                        m_nDropHeight, screenH);
}

void CThemeCombo::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    FitHeight();
}

void CThemeCombo::FitHeight()
{
    if (width() <= 9 || height() <= 9)
        return;
    // The height asked for beyond the edit is the list's; the combo itself is one edit high.
    if (height() != m_nEditHeight) {
        // For example, a create height of 200 with edit height 22 keeps 178 for the list and
        // shrinks the combo to 22. The resize comes back here, and then only LayoutParts runs.
        m_nDropHeight = std::max(49, height() - m_nEditHeight);
        resize(width(), m_nEditHeight);
    }
    LayoutParts();
}

void CThemeCombo::LayoutParts()
{
    const int b = m_nBorderWidth, w = width();
    if (m_pEdit)
        m_pEdit->setGeometry(b, b + 2, w - 2 * b - m_nButtonWidth, m_nEditHeight - 2 * b - 2);
    if (m_pButton)
        m_pButton->setGeometry(w - b - m_nButtonWidth, b, m_nButtonWidth, m_nEditHeight - 2 * b);
    if (m_pList)
        m_pList->setGeometry(ToQRect(DropDownRect()));
    update();
}

void CThemeCombo::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Only the edit-high strip is painted; the list draws itself.
    const WinRect r{0, 0, width(), m_nEditHeight};
    FillSolid(p, r, m_crFill);
    WinRect b{r.left, r.top, r.right - 1, r.bottom - 1};
    for (int i = 0; i < m_nBorderWidth; ++i, b = b.Inflate(-1, -1))
        DrawBorder(p, m_crLight, m_crLight, m_crDark, m_crDark, b);
}

bool CThemeCombo::IsListOpen() const
{
    return m_pList && m_pList->isVisible();
}

void CThemeCombo::OnButton()
{
    if (!m_pList)
        return;
    // The button toggles the list; opening waits 50 ms on the timer, while closing is immediate.
    if (IsListOpen())
        CloseList();
    else
        m_openTimer.start(50);
}

void CThemeCombo::ShowList()
{
    // Stopping the timer cancels a pending open when a key opens the list directly.
    m_openTimer.stop();
    if (!m_pList)
        return;
    // The position is recomputed at each opening because the combo may have moved on screen since
    // the last layout.
    m_pList->setGeometry(ToQRect(DropDownRect()));
    m_pList->show();
    // With the focus on the list, keys go to it and its focus loss can close it.
    m_pList->setFocus();
}

void CThemeCombo::CloseList()
{
    if (!m_pList || !m_pList->isVisible())
        return;
    m_pList->hide();
    // The focus goes to the combo's parent, not to the combo or its edit.
    if (QWidget* p = parentWidget())
        p->setFocus();
}

void CThemeCombo::OnListCommand(int, int code)
{
    if (code == LBN_SELCHANGE) {
        const int sel = m_pList->GetCurSel();
        // Without a selection nothing happens and the list stays open.
        if (sel < 0)
            return;
        const QString text = m_pList->GetText(sel);
        // The list closes before the text is set, so the edit's change notifications come before
        // CBN_SELCHANGE.
        CloseList();
        SetText(text);
        if (m_pEdit)
            m_pEdit->InnerEdit()->setFocus();
        emit themeCommand(CtrlId(this), CBN_SELCHANGE);
    } else if (code == LBN_KILLFOCUS) {
        // While the pointer is over the button, the focus loss leaves the list open, and the
        // button's click then does the closing.
        if (!(m_pButton && m_pButton->m_bHover))
            CloseList();
    }
}

void CThemeCombo::mousePressEvent(QMouseEvent* e)
{
    // A click on the combo's own frame gives the focus to the edit.
    if (m_pEdit)
        m_pEdit->InnerEdit()->setFocus();
    QWidget::mousePressEvent(e);
}

bool CThemeCombo::HandleKey(QKeyEvent* e)
{
    // Alt+Down or F4 opens the list; Up and Down step through the entries, as a combo box does.
    const int key = e->key();
    // These keys only open the list; they never close it.
    if ((key == Qt::Key_Down && (e->modifiers() & Qt::AltModifier)) || key == Qt::Key_F4) {
        ShowList();
        return true;
    }
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && m_pList && m_pList->GetCount() > 0) {
        const int sel = m_pList->GetCurSel();
        const int next =
            std::clamp(key == Qt::Key_Up ? sel - 1 : sel + 1, 0, m_pList->GetCount() - 1);
        if (next != sel) {
            m_pList->SetCurSel(next);
            SetText(m_pList->GetText(next));
            emit themeCommand(CtrlId(this), CBN_SELCHANGE);
        }
        return true;
    }
    return false;
}

void CThemeCombo::keyPressEvent(QKeyEvent* e)
{
    if (HandleKey(e))
        e->accept();
    else
        QWidget::keyPressEvent(e);
}

bool CThemeCombo::eventFilter(QObject* o, QEvent* e)
{
    // Consumed keys never reach the inner edit, so Up and Down step through the list instead of
    // going to the edit.
    if (m_pEdit && o == m_pEdit->InnerEdit() && e->type() == QEvent::KeyPress &&
        HandleKey(static_cast<QKeyEvent*>(e)))
        return true;
    return QWidget::eventFilter(o, e);
}

}  // namespace lks::kit
