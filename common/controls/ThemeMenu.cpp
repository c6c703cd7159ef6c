/*
 * Implements a themed popup menu. CThemeMenu owns an SThemeMenuItem tree (m_menu) and one
 * CBaseMenu top-level window per open nesting level, at most ten. Each popup asks the owner for
 * its items through GetLevelMenu, which starts at entry m_nSubMenu and follows each upper popup's
 * hovered entry down. Resting on a submenu entry (id -1) for 200 ms opens the next level; a press
 * and release on one command entry updates check marks, closes every popup and emits themeCommand.
 * An application-wide event filter and a 50 ms focus timer close the popups when focus or a press
 * goes elsewhere, and g_openMenu keeps one menu's popups open at a time.
 */
#include "common/controls/ThemeMenu.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <functional>

#include "common/controls/KitResources.h"
#include "common/controls/ThemeDraw.h"

namespace lks::kit {

namespace {

// One value per TM_ property index; ResetProperties copies them into the menu, and ShowPopup
// passes the menu's copy on to each popup.
constexpr std::array<int, TM_PROPERTY_COUNT> kDefaults = {
    0xDCDCDC, 0xEDD4B2, 0x0080FF, 0x000000, 0x808080, 0xDCDCDC, 0x808080, 0x404040,
    0x808080, 0x000000, 23,       17,       13,       8,        2,        2};

// The theme menu whose popups are open: opening another one closes them.
QPointer<CThemeMenu> g_openMenu;

// Any non-ASCII character counts as wide; MeasureText gives it fontHeight + 3 instead of its
// measured advance.
bool IsDoubleByte(QChar c)
{
    return c.unicode() >= 0x80;
}

QFont ItemFont(int height, bool bold)
{
    return MakeKitFont(QString::fromUtf8(kFontDotum), height, bold);
}

}  // namespace

// Converts a QMenu recursively: separators become id 0, plain actions take their id from the
// action's integer data, and submenus keep the id -1 that the recursive call gives its root. A
// null menu yields an empty root with id -1.
SThemeMenuItem MenuFromQMenu(const QMenu* menu)
{
    SThemeMenuItem root;
    root.id = -1;
    if (!menu)
        return root;
    root.text = menu->title();
    for (const QAction* a : menu->actions()) {
        SThemeMenuItem item;
        if (a->isSeparator()) {
            item.id = 0;
        } else if (a->menu()) {
            item = MenuFromQMenu(a->menu());
            // The recursive result carries the submenu's title, so the action's text replaces it.
            item.text = a->text();
        } else {
            item.id = a->data().toInt();
            item.text = a->text();
        }
        item.grayed = !a->isEnabled();
        item.checked = a->isChecked();
        root.sub.push_back(std::move(item));
    }
    return root;
}

// ---------------------------------------------------------------- CBaseMenu

CBaseMenu::CBaseMenu(CThemeMenu* owner)
    // A top-level tool window over the window that holds the theme menu.
    : QWidget(owner ? owner->window() : nullptr,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_pOwner(owner)
{
    m_nProperty = kDefaults;
    // Popups are hidden and deleted by their owner, so closing one must not delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    m_subTimer.setSingleShot(true);
    connect(&m_subTimer, &QTimer::timeout, this, &CBaseMenu::OpenSubMenu);
}

CBaseMenu::~CBaseMenu()
{
    m_subTimer.stop();
}

// The result points into the owner's tree and depends on the upper popup's current hover, so it is
// looked up again on every use rather than kept.
const SThemeMenuItem* CBaseMenu::ShownMenu() const
{
    return m_pOwner && m_nLevel >= 0 ? m_pOwner->GetLevelMenu(m_nLevel) : nullptr;
}

// Sums a per-character width plus a 2-pixel gap over at most 255 characters; with fontHeight 12,
// "A가" gives advance('A') + 2 + 15 + 2.
int CBaseMenu::MeasureText(const QString& text, int fontHeight)
{
    const QFontMetrics fm(ItemFont(fontHeight, false));
    int w = 0;
    for (QChar c : text.left(255))
        w += (IsDoubleByte(c) ? fontHeight + 3 : fm.horizontalAdvance(c)) + 2;
    return w;
}

int CBaseMenu::MeasureTextWidth() const
{
    int widest = 0;
    if (const SThemeMenuItem* m = ShownMenu())
        for (const auto& item : m->sub)
            widest = std::max(widest, MeasureText(item.text, m_nFontHeight));
    return widest;
}

// Example: with TM_GAP and TM_BORDER_WIDTH both 2 the inset is 4, so two 23-high rows and one
// 8-high separator give 8 + 46 + 8 = 62. The width is the widest text, at least 70, plus 10 and
// both insets.
QSize CBaseMenu::CalcSize() const
{
    const int inset = m_nProperty[TM_GAP] + m_nProperty[TM_BORDER_WIDTH];
    int h = 2 * inset;
    if (const SThemeMenuItem* m = ShownMenu())
        for (const auto& item : m->sub)
            h += item.id == 0 ? m_nProperty[TM_SEP_HEIGHT] : m_nProperty[TM_ROW_HEIGHT];
    const int w = std::max(MeasureTextWidth(), 70) + 10 + 2 * inset;
    return {w, h};
}

void CBaseMenu::FitToContent()
{
    resize(CalcSize());
}

// The top is the inner top plus the heights of all earlier entries. With no menu or a bad index it
// returns a small 10x10 rectangle instead of an empty one.
WinRect CBaseMenu::GetItemRect(int pos) const
{
    const SThemeMenuItem* m = ShownMenu();
    if (!m || pos < 0 || pos >= int(m->sub.size()))
        return {0, 0, 10, 10};
    const int inset = m_nProperty[TM_GAP] + m_nProperty[TM_BORDER_WIDTH];
    const WinRect inner = ClientRect(this).Inflate(-inset, -inset);
    int top = inner.top;
    for (int i = 0; i < pos; ++i)
        top += m->sub[size_t(i)].id == 0 ? m_nProperty[TM_SEP_HEIGHT] : m_nProperty[TM_ROW_HEIGHT];
    const int h = m->sub[size_t(pos)].id == 0 ? m_nProperty[TM_SEP_HEIGHT]
                                              : m_nProperty[TM_ROW_HEIGHT];
    return {inner.left, top, inner.right, top + h};
}

// Edges are inclusive, so a point on the line shared by two entries matches the upper one first.
int CBaseMenu::HitTest(int x, int y) const
{
    const SThemeMenuItem* m = ShownMenu();
    if (m_nLevel < 0 || !m)
        return -1;
    for (int i = 0; i < int(m->sub.size()); ++i) {
        const WinRect r = GetItemRect(i);
        if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom)
            return i;
    }
    return -1;
}

void CBaseMenu::paintEvent(QPaintEvent*)
{
    // ShowPopup starts the window at 10x10; a paint that comes before the fit resizes instead of
    // drawing.
    if (width() <= 50) {
        FitToContent();
        return;  // the resize paints again
    }
    QPainter p(this);
    const WinRect client = ClientRect(this);
    const auto& P = m_nProperty;
    FillSolid(p, client, COLORREF(P[TM_CLIENT_BACK]));
    // Each pass draws one frame and shrinks the rectangle by one pixel, giving a border
    // TM_BORDER_WIDTH pixels thick.
    if (P[TM_BORDER_WIDTH] >= 1) {
        WinRect r{client.left, client.top, client.right - 1, client.bottom - 1};
        for (int i = 0; i < P[TM_BORDER_WIDTH]; ++i, r = r.Inflate(-1, -1))
            DrawBorder(p, COLORREF(P[TM_BORDER_LIGHT]), COLORREF(P[TM_BORDER_LIGHT]),
                       COLORREF(P[TM_BORDER_DARK]), COLORREF(P[TM_BORDER_DARK]), r);
    }
    const int inset = P[TM_GAP] + P[TM_BORDER_WIDTH];
    const WinRect inner = client.Inflate(-inset, -inset);
    FillSolid(p, inner, COLORREF(P[TM_ITEM_BACK]));
    const SThemeMenuItem* m = ShownMenu();
    if (!m)
        return;
    for (int i = 0; i < int(m->sub.size()); ++i) {
        const SThemeMenuItem& item = m->sub[size_t(i)];
        const WinRect r = GetItemRect(i);
        if (item.id == 0) {
            const int mid = (r.top + r.bottom) / 2;
            DrawLine(p, COLORREF(P[TM_SEP_UPPER]), r.left + 2, mid - 1, r.right - 2, mid - 1);
            DrawLine(p, COLORREF(P[TM_SEP_LOWER]), r.left + 2, mid, r.right - 2, mid);
            continue;
        }
        // A pressed entry's colour wins over the hover colour.
        if (i == m_nPressed)
            FillSolid(p, r, COLORREF(P[TM_PRESSED_BACK]));
        else if (i == m_nHover)
            FillSolid(p, r, COLORREF(P[TM_HOVER_BACK]));
        DrawTextLine(p, item.text, ItemFont(m_nFontHeight, false),
                     COLORREF(item.grayed ? P[TM_GRAY_TEXT] : P[TM_TEXT]),
                     DT_SINGLELINE | DT_VCENTER | DT_LEFT,
                     {r.left + P[TM_CHECK_WIDTH], r.top, r.right - P[TM_ARROW_WIDTH], r.bottom});
        // Submenu entries get an arrow in the right strip of width TM_ARROW_WIDTH; checked entries
        // get a mark in the left strip of width TM_CHECK_WIDTH, a small dot when their id falls in
        // a kind-2 property range and a bold check otherwise.
        if (item.id == -1) {
            DrawTextLine(p, QStringLiteral("▶"), ItemFont(m_nFontHeight - 2, false),
                         COLORREF(P[TM_TEXT]), DT_SINGLELINE | DT_VCENTER | DT_LEFT,
                         {r.right - P[TM_ARROW_WIDTH], r.top, r.right, r.bottom});
        } else if (item.checked) {
            const int prop = m_pOwner ? m_pOwner->FindItemProperty(item.id) : -1;
            const bool radio = prop >= 0 && m_pOwner->m_itemProps[size_t(prop)].kind == 2;
            DrawTextLine(p, radio ? QStringLiteral(" ●") : QStringLiteral("∨"),
                         ItemFont(radio ? m_nFontHeight - 4 : m_nFontHeight, !radio),
                         COLORREF(P[TM_TEXT]), DT_SINGLELINE | DT_VCENTER | DT_LEFT,
                         {r.left, r.top, r.left + P[TM_CHECK_WIDTH], r.bottom});
        }
    }
}

void CBaseMenu::mouseMoveEvent(QMouseEvent* e)
{
    const SThemeMenuItem* m = ShownMenu();
    const QPoint pt = e->position().toPoint();
    const int pos = HitTest(pt.x(), pt.y());
    // Moves off every entry, or onto an entry with blank text, leave the hover where it was.
    if (!m || pos < 0 || pos >= int(m->sub.size()) || m->sub[size_t(pos)].text.trimmed().isEmpty())
        return;
    if (pos != m_nHover) {
        // Repaints both the old and the new hover rows; an old hover of -1 is skipped.
        for (int old : {m_nHover, pos}) {
            const WinRect r = GetItemRect(old);
            if (old >= 0 && !r.IsEmpty())
                update(ToQRect(r));
        }
        m_nHover = pos;
        // The single-shot timer restarts whenever a new entry is targeted, so the submenu opens
        // only after the pointer rests 200 ms.
        if (pos != m_nPending) {
            m_nPending = pos;
            m_subTimer.start(200);
        }
    }
}

void CBaseMenu::OpenSubMenu()
{
    m_subTimer.stop();
    const SThemeMenuItem* m = ShownMenu();
    if (!m || m_nHover < 0 || m_nHover >= int(m->sub.size()) || m->sub[size_t(m_nHover)].id != -1)
        return;
    // The entry's rectangle is shifted by the window's position to get screen coordinates; the
    // next level opens at its right edge.
    const WinRect r = GetItemRect(m_nPending).Offset(pos().x(), pos().y());
    m_pOwner->OpenSubPopup(m_nLevel, r.right, r.top);
}

void CBaseMenu::mousePressEvent(QMouseEvent* e)
{
    const SThemeMenuItem* m = ShownMenu();
    if (e->button() == Qt::LeftButton && m && m_nHover >= 0 && m_nHover < int(m->sub.size())) {
        const SThemeMenuItem& item = m->sub[size_t(m_nHover)];
        // Only enabled command entries can be pressed; separators and submenu entries never are.
        if (item.id != 0 && item.id != -1 && !item.grayed) {
            m_nPressed = m_nHover;
            update(ToQRect(GetItemRect(m_nPressed)));
        }
    }
    QWidget::mousePressEvent(e);
}

void CBaseMenu::mouseReleaseEvent(QMouseEvent* e)
{
    QWidget::mouseReleaseEvent(e);
    const SThemeMenuItem* m = ShownMenu();
    // The command fires only when the button goes up over the same entry it went down on.
    if (e->button() == Qt::LeftButton && m && m_nPressed >= 0 && m_nPressed == m_nHover &&
        m_nPressed < int(m->sub.size()))
        OnItemClick(m_nPressed);
}

void CBaseMenu::OnItemClick(int pos)
{
    const int id = ShownMenu()->sub[size_t(pos)].id;
    CThemeMenu* owner = m_pOwner;
    // Toggling comes before delivery, so a receiver of themeCommand already sees the new checked
    // state in m_menu.
    owner->ToggleItemCheck(id);
    if (id != -1)
        owner->DeliverCommand(id);
}

void CBaseMenu::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    if (m_pOwner)
        m_pOwner->OnPopupFocus(m_nLevel, true);
}

void CBaseMenu::focusOutEvent(QFocusEvent* e)
{
    QWidget::focusOutEvent(e);
    // Focus moving from one popup to another sends this out and then an in within the 50 ms timer,
    // which leaves the popups open.
    if (m_pOwner)
        m_pOwner->OnPopupFocus(m_nLevel, false);
}

// ---------------------------------------------------------------- CThemeMenu

CThemeMenu::CThemeMenu(QWidget* parent) : QWidget(parent)
{
    ResetProperties();
    // The CThemeMenu widget itself is never shown; only its popup windows are.
    hide();
    m_focusTimer.setSingleShot(true);
    connect(&m_focusTimer, &QTimer::timeout, this, &CThemeMenu::OnFocusTimer);
}

CThemeMenu::~CThemeMenu()
{
    m_focusTimer.stop();
    for (auto& p : m_popups)
        delete p.data();
    if (m_bFiltering)
        qApp->removeEventFilter(this);
}

bool CThemeMenu::Create(unsigned style, const WinRect& rect, QWidget* parent, int id)
{
    PlaceControl(this, style, rect, parent, id);
    hide();
    return true;
}

void CThemeMenu::ResetProperties()
{
    m_nProperty = kDefaults;
    m_nFontHeight = 12;
    m_nFocusLevel = -1;
    m_nAlpha = 255;
    m_itemProps.clear();
}

CBaseMenu* CThemeMenu::Popup(int level) const
{
    // Returns null for any level outside 0 to 9.
    return level >= 0 && level < 10 ? m_popups[size_t(level)].data() : nullptr;
}

// Level 0 shows the children of m_menu.sub[m_nSubMenu], and deeper levels show the children of the
// upper popup's hovered entry; for example, with m_nSubMenu 1 and level 0 hovering entry 2, level
// 1 shows m_menu.sub[1].sub[2]. Any link that is not a submenu entry yields null.
const SThemeMenuItem* CThemeMenu::GetLevelMenu(int level) const
{
    if (level < 0 || level >= 10)
        return nullptr;
    if (level == 0) {
        if (m_nSubMenu < 0 || m_nSubMenu >= int(m_menu.sub.size()))
            return nullptr;
        const SThemeMenuItem& s = m_menu.sub[size_t(m_nSubMenu)];
        return s.id == -1 ? &s : nullptr;
    }
    const CBaseMenu* up = Popup(level - 1);
    const SThemeMenuItem* upMenu = GetLevelMenu(level - 1);
    if (!up || !upMenu || up->m_nHover < 0 || up->m_nHover >= int(upMenu->sub.size()))
        return nullptr;
    const SThemeMenuItem& s = upMenu->sub[size_t(up->m_nHover)];
    return s.id == -1 ? &s : nullptr;
}

// x and y are relative to the parent widget and are turned into screen coordinates, because popups
// are top-level windows.
void CThemeMenu::PopupAt(int x, int y)
{
    QWidget* parent = parentWidget();
    const QPoint origin = parent ? parent->mapToGlobal(QPoint(0, 0)) : QPoint();
    ShowPopup(0, origin.x() + x, origin.y() + y);
}

void CThemeMenu::PopupAt(QWidget* buttonParent, const QPoint& pt)
{
    const QPoint g = buttonParent ? buttonParent->mapToGlobal(pt) : pt;
    const QPoint origin = parentWidget() ? parentWidget()->mapToGlobal(QPoint(0, 0)) : QPoint();
    // Converts the point from buttonParent's coordinates into the parent's, which the other
    // overload turns back into screen coordinates.
    PopupAt(g.x() - origin.x(), g.y() - origin.y());
}

void CThemeMenu::ShowPopup(int level, int x, int y)
{
    if (level < 0 || level >= 10)
        return;
    // Opening a new top level closes the popups of any other theme menu first.
    if (level == 0 && g_openMenu && g_openMenu != this)
        g_openMenu->CloseAllPopups();
    // An existing popup at the same level is replaced; deleteLater lets an event it is handling
    // finish.
    if (CBaseMenu* old = m_popups[size_t(level)]) {
        old->hide();
        old->deleteLater();
    }
    auto* popup = new CBaseMenu(this);
    m_popups[size_t(level)] = popup;
    popup->m_nLevel = level;
    SetCtrlId(popup, IDC_BASEMENU_FIRST + level);
    popup->m_nProperty = m_nProperty;
    popup->m_nFontHeight = m_nFontHeight;
    popup->setGeometry(x, y, 10, 10);
    // Only the low byte of m_nAlpha is used; a value of zero leaves the popup at default opacity.
    if ((m_nAlpha & 0xFF) != 0)
        popup->setWindowOpacity((m_nAlpha & 0xFF) / 255.0);
    popup->show();
    // The popup is fitted after it is shown, while it is still at its 10x10 start size.
    popup->FitToContent();
    popup->activateWindow();
    popup->setFocus();
    g_openMenu = this;
    // The application filter is installed once for all open levels and removed in CloseAllPopups.
    if (!m_bFiltering) {
        qApp->installEventFilter(this);
        m_bFiltering = true;
    }
}

void CThemeMenu::OpenSubPopup(int level, int x, int y)
{
    // Every deeper level is closed before level + 1 is opened, so a deeper popup never outlives
    // the branch it came from.
    for (int l = level + 1; l < 10; ++l) {
        if (CBaseMenu* p = m_popups[size_t(l)]) {
            p->hide();
            p->deleteLater();
        }
        m_popups[size_t(l)] = nullptr;
    }
    ShowPopup(level + 1, x - 2, y);
}

void CThemeMenu::CloseAllPopups()
{
    // Popups go away after the event that closed them (a click inside one of them) is done.
    for (auto& p : m_popups) {
        if (p) {
            p->hide();
            p->deleteLater();
        }
        p = nullptr;
    }
    m_nFocusLevel = -1;
    if (g_openMenu == this)
        g_openMenu = nullptr;
    if (m_bFiltering) {
        qApp->removeEventFilter(this);
        m_bFiltering = false;
    }
}

void CThemeMenu::DeliverCommand(int id)
{
    // Closed first (hidden), the command goes out, and the popup objects die afterwards.
    CloseAllPopups();
    emit themeCommand(id);
}

// Returns the first record that matches: kind 1 matches one id, kind 2 an inclusive id range; -1
// when none does.
int CThemeMenu::FindItemProperty(int id) const
{
    for (size_t i = 0; i < m_itemProps.size(); ++i) {
        const auto& r = m_itemProps[i];
        if ((r.kind == 1 && id == r.first) || (r.kind == 2 && r.first <= id && id <= r.last))
            return int(i);
    }
    return -1;
}

namespace {
// Visits every descendant depth-first; the root passed in is not itself visited.
void ForEachItem(SThemeMenuItem& m, const std::function<void(SThemeMenuItem&)>& f)
{
    for (auto& s : m.sub) {
        f(s);
        ForEachItem(s, f);
    }
}
}  // namespace

// A kind-1 record flips every item carrying that id in the whole tree. A kind-2 record acts as a
// radio group: only the clicked id ends up checked within the range.
void CThemeMenu::ToggleItemCheck(int id)
{
    const int i = FindItemProperty(id);
    if (i < 0)
        return;
    const ST_MENU_ITEM_PROPERTY r = m_itemProps[size_t(i)];
    ForEachItem(m_menu, [&](SThemeMenuItem& item) {
        if (item.id == 0 || item.id == -1)
            return;
        if (r.kind == 1 && item.id == id)
            item.checked = !item.checked;
        else if (r.kind == 2 && r.first <= item.id && item.id <= r.last)
            item.checked = item.id == id;
    });
}

void CThemeMenu::OnPopupFocus(int level, bool in)
{
    if (in) {
        m_nFocusLevel = level;
    } else {
        m_nFocusLevel = -1;
        // Losing focus closes nothing at once; OnFocusTimer decides 50 ms later.
        m_focusTimer.start(50);
    }
}

void CThemeMenu::OnFocusTimer()
{
    // Closes when no popup took the focus back, or when a press landed outside them; the flag is
    // then cleared for the next round.
    if (m_nFocusLevel < 0 || m_bOutsidePress)
        CloseAllPopups();
    m_bOutsidePress = false;
}

bool CThemeMenu::IsOwnPopup(const QObject* o) const
{
    for (const auto& p : m_popups) {
        if (!p)
            continue;
        // Walks up the parent chain, so a press on a child widget of a popup counts as inside.
        for (const QObject* w = o; w; w = w->parent())
            if (w == p)
                return true;
    }
    return false;
}

bool CThemeMenu::eventFilter(QObject* o, QEvent* e)
{
    // A press on any other window takes the focus away from the popups.
    if ((e->type() == QEvent::MouseButtonPress || e->type() == QEvent::NonClientAreaMouseButtonPress) &&
        o->isWidgetType() && !IsOwnPopup(o)) {
        m_bOutsidePress = true;
        m_focusTimer.start(50);
    }
    // The event is only observed, never consumed.
    return QWidget::eventFilter(o, e);
}

}  // namespace lks::kit
