#include "common/controls/ThemeDialog.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "common/controls/DlgResizeWnd.h"
#include "common/controls/KitHooks.h"
#include "common/controls/KitResources.h"
#include "common/controls/ThemeButton.h"
#include "common/controls/ThemeCheck.h"
#include "common/controls/ThemeDraw.h"
#include "common/controls/ThemeEdit.h"
#include "common/controls/ThemeListBox.h"
#include "common/controls/ThemeListCtrl.h"
#include "common/controls/ThemeMenu.h"
#include "common/controls/ThemeProgress.h"
#include "common/controls/ThemeSlider.h"
#include "common/controls/ThemeStatic.h"

namespace lks::kit {

namespace {

// Gives access to the anchor array of the theme control types listed here. Any other widget yields
// nullptr, and RecalcLayout then leaves it where it is. CThemeCheckBase covers both the check and
// the radio.
std::array<int, 4>* AnchorsOf(QWidget* w)
{
    if (auto* c = qobject_cast<CThemeButton*>(w))
        return &c->m_nAnchor;
    if (auto* c = qobject_cast<CThemeCheckBase*>(w))
        return &c->m_nAnchor;
    if (auto* c = qobject_cast<CThemeStatic*>(w))
        return &c->m_nAnchor;
    if (auto* c = qobject_cast<CThemeEdit*>(w))
        return &c->m_nAnchor;
    if (auto* c = qobject_cast<CThemeProgress*>(w))
        return &c->m_nAnchor;
    if (auto* c = qobject_cast<CThemePicture*>(w))
        return &c->m_nAnchor;
    if (auto* c = qobject_cast<CThemeMenu*>(w))
        return &c->m_nAnchor;
    if (auto* c = qobject_cast<CThemeSlider*>(w))
        return &c->m_nAnchor;
    if (auto* c = qobject_cast<CThemeCombo*>(w))
        return &c->m_nAnchor;
    if (auto* c = qobject_cast<CThemeListBox*>(w))
        return &c->m_nAnchor;
    if (auto* c = qobject_cast<CThemeListCtrl*>(w))
        return &c->m_nAnchor;
    if (auto* c = qobject_cast<CThemeDialog*>(w))
        return &c->m_nAnchor;
    return nullptr;
}

void SetNameOf(QWidget* w, const QString& name)
{
    if (auto* c = qobject_cast<CThemeButton*>(w))
        c->SetCtrlName(name);
    else if (auto* c = qobject_cast<CThemeCheckBase*>(w))
        c->SetCtrlName(name);
    else if (auto* c = qobject_cast<CThemeStatic*>(w))
        c->SetCtrlName(name);
    else if (auto* c = qobject_cast<CThemeEdit*>(w))
        c->SetCtrlName(name);
    else if (auto* c = qobject_cast<CThemeProgress*>(w))
        c->SetCtrlName(name);
    else if (auto* c = qobject_cast<CThemePicture*>(w))
        c->SetCtrlName(name);
    else if (auto* c = qobject_cast<CThemeMenu*>(w))
        c->SetCtrlName(name);
    else if (auto* c = qobject_cast<CThemeSlider*>(w))
        c->SetCtrlName(name);
    else if (auto* c = qobject_cast<CThemeCombo*>(w))
        c->SetCtrlName(name);
    else if (auto* c = qobject_cast<CThemeListBox*>(w))
        c->SetCtrlName(name);
    else if (auto* c = qobject_cast<CThemeListCtrl*>(w))
        c->SetCtrlName(name);
    // The object name is set for every widget, including types that have no name field of their
    // own.
    w->setObjectName(name);
}

// Controls returns a reference, so a kind that has no list needs a lasting empty vector to refer
// to.
const std::vector<QPointer<QWidget>> kEmptyList;

}  // namespace

int ChooseThemeControl(const QString& cls, quint32 style)
{
    // The tests run in this order because a value containing all three low bits also matches the
    // later masks. Style 7 gives a group, 3 or 0xB a check, and 9 a radio, since 9 & 3 is only 1.
    if (cls == QLatin1String("Button")) {
        if ((style & 7) == 7)
            return THEME_GROUP;
        if ((style & 3) == 3)
            return THEME_CHECK;
        if ((style & 9) == 9)
            return THEME_RADIO;
        return THEME_BUTTON;
    }
    if (cls == QLatin1String("Static"))
        return (style & 7) == 7 ? THEME_PICTURE : THEME_STATIC;
    if (cls == QLatin1String("Edit"))
        return THEME_EDIT;
    if (cls == QLatin1String("ListBox"))
        return THEME_LISTBOX;
    if (cls == QLatin1String("ComboBox"))
        return THEME_COMBO;
    // The remaining classes are matched by substring, so a decorated class name still qualifies.
    if (cls.contains(QLatin1String("_progress")))
        return THEME_PROGRESS;
    if (cls.contains(QLatin1String("_trackbar")))
        return THEME_SLIDER;
    if (cls.contains(QLatin1String("SysListView32")))
        return THEME_LISTCTRL;
    return THEME_NONE;
}

QString DefaultCtrlName(int type, int count)
{
    // The count is the number of controls of that kind already tracked, so the first static is
    // named Static0. An unknown kind gives an empty name.
    static const std::map<int, const char*> names = {
        {THEME_STATIC, "Static%1"},     {THEME_GROUP, "Group%1"},   {THEME_BUTTON, "Btn%1"},
        {THEME_CHECK, "Check%1"},       {THEME_RADIO, "Radio%1"},   {THEME_EDIT, "Edit%1"},
        {THEME_LISTBOX, "ListBox%1"},   {THEME_COMBO, "Combo%1"},   {THEME_PROGRESS, "Progress%1"},
        {THEME_LISTCTRL, "ListCtrl%1"}, {THEME_SLIDER, "Slider%1"}, {THEME_MENU, "Menu%1"},
        {THEME_PICTURE, "Picture%1"}};
    const auto it = names.find(type);
    return it == names.end() ? QString() : QString::fromLatin1(it->second).arg(count);
}

quint32 ThemeCtrlStyle(int type, quint32 t)
{
    // Check, radio, edit, combo and slider keep the template's style bits with fixed ones added.
    // The list control, the menu and every other kind get a fixed style, and the template's bits
    // are dropped.
    switch (type) {
        case THEME_CHECK:
            return t | 0x50010003u;
        case THEME_RADIO:
            return t | 0x50010009u;
        case THEME_EDIT:
        case THEME_COMBO:
        case THEME_SLIDER:
            return t | 0x50010000u;
        case THEME_LISTCTRL:
            return 0x50810000u;
        case THEME_MENU:
            return 0x40010000u;
        default:
            return 0x50010000u;
    }
}

int HitTestBorder(int x, int y, int b, int W, int H)
{
    // The zone is tested against the dialog's own rectangle, with its origin at 0, 0 and b pixels
    // deep.
    return HitTestRect({0, 0, W, H}, x, y, b);
}

Qt::CursorShape ResizeCursorShape(int code)
{
    // Codes 1 and 3 share the horizontal cursor, 2 and 4 the vertical one, 5 and 8 one diagonal,
    // and 6 and 7 the other. A code of 0 or any unknown value gives the arrow.
    switch (code) {
        case 1:
        case 3:
            return Qt::SizeHorCursor;
        case 2:
        case 4:
            return Qt::SizeVerCursor;
        case 5:
        case 8:
            return Qt::SizeFDiagCursor;
        case 6:
        case 7:
            return Qt::SizeBDiagCursor;
        default:
            return Qt::ArrowCursor;
    }
}

void SetResizeCursor(QWidget* w, int code)
{
    if (w)
        w->setCursor(ResizeCursorShape(code));
}

CThemeDialog::CThemeDialog(int templateId, QWidget* parent)
    : QDialog(parent,
              parent ? Qt::Dialog | Qt::FramelessWindowHint : Qt::Window | Qt::FramelessWindowHint),
      m_nTemplateId(templateId)
{
    ResetTheme();
    setMouseTracking(true);
    // The tracker's border is overwritten from m_nBorder at each press that starts a resize.
    m_pTracker = new CDlgResizeWnd(this, 7);
    SetCtrlId(m_pTracker, IDC_DLG_RESIZE_TRACKER);
}

CThemeDialog::~CThemeDialog() = default;

void CThemeDialog::ResetTheme()
{
    m_strTitle.clear();
    m_nTitleLeft = 27;
    m_nTitleTop = 8;
    // This right margin is replaced by width minus the left margin each time the dialog is shown.
    m_nTitleRight = 170;
    m_nTitleBottom = 24;
    m_nTitleFormat = 4;
    m_nTitleFontHeight = 12;
    m_bTitleBold = 1;
    m_crTitle = 0xFFFFFF;
    m_crTitleShadow = 0x000000;
    m_nBackKind = 1;
    m_nBitmapMode = 0;
    m_nAlignFlags = 36;
    m_crBack = 0xFFFFFF;
    m_bmpBack = QImage();
    m_bmpInactive = QImage();
    m_bHasInactive = 0;
    m_nHitCode = 0;
    m_nBorder = 7;
    m_bActive = 1;
    m_ptDrag = QPoint();
    m_bResizable = 0;
    m_bDragAnywhere = 0;
    m_nMinWidth = m_nMinHeight = 50;
    m_nMaxWidth = m_nMaxHeight = 4000;
    m_bEraseWithKey = 0;
    m_crKey = kKeyColor;
    m_bChild = 0;
}

void CThemeDialog::BuildFromTemplate(const std::vector<ST_TEMPLATE_CTRL>& controls)
{
    for (const auto& c : controls) {
        QWidget* w;
        if (c.className == QLatin1String("Button")) {
            w = new QPushButton(c.caption, this);
        } else if (c.className == QLatin1String("Static")) {
            w = new QLabel(c.caption, this);
        } else if (c.className == QLatin1String("Edit")) {
            w = new QLineEdit(c.caption, this);
        } else if (c.className == QLatin1String("ComboBox")) {
            auto* combo = new QComboBox(this);
            combo->addItems(c.items);
            w = combo;
        } else {
            w = new QWidget(this);
        }
        w->setProperty("lksTemplateClass", c.className);
        SetCtrlId(w, c.id);
        w->setGeometry(ToQRect(c.rect));
        w->setVisible((c.style & WS_VISIBLE) != 0);
        m_template[c.id] = c;
    }
}

QWidget* CThemeDialog::TemplateChild(int id) const
{
    // Only a template control: a theme control may share its id (the resize tracker is 1012,
    // like a button of the top bar).
    for (QObject* o : children()) {
        auto* w = qobject_cast<QWidget*>(o);
        // The first matching child wins.
        if (w && CtrlId(w) == id && w->property("lksTemplateClass").isValid())
            return w;
    }
    return nullptr;
}

bool CThemeDialog::TakeTemplate(int id, ST_TEMPLATE_CTRL* out, bool keepHidden)
{
    const auto it = m_template.find(id);
    QWidget* w = TemplateChild(id);
    if (it == m_template.end() || !w)
        return false;
    *out = it->second;
    out->rect = FromQRect(w->geometry());
    w->hide();
    if (!keepHidden) {
        delete w;
        m_template.erase(it);
    }
    return true;
}

void CThemeDialog::Track(QWidget* ctrl, int type, const QString& name)
{
    SetNameOf(ctrl, name);
    m_lists[type].push_back(ctrl);
}

QWidget* CThemeDialog::Finish(int type, QWidget* ctrl, const QString& name)
{
    Track(ctrl, type, name);
    return ctrl;
}

QWidget* CThemeDialog::CreateThemeControl(int id, const QString& name, int* type)
{
    // Cleared up front, so any failure reports THEME_NONE.
    if (type)
        *type = THEME_NONE;
    const auto it = m_template.find(id);
    if (it == m_template.end() || !TemplateChild(id))
        return nullptr;
    const int kind = ChooseThemeControl(it->second.className, it->second.style);
    QWidget* made = nullptr;
    switch (kind) {
        case THEME_STATIC:
            made = CreateStaticCtrl(id, name);
            break;
        case THEME_GROUP:
            made = CreateGroupCtrl(id, name);
            break;
        case THEME_BUTTON:
            made = CreateButtonCtrl(id, name);
            break;
        case THEME_CHECK:
            made = CreateCheckCtrl(id, name);
            break;
        case THEME_RADIO:
            made = CreateRadioCtrl(id, name);
            break;
        case THEME_EDIT:
            made = CreateEditCtrl(id, name);
            break;
        case THEME_PROGRESS:
            made = CreateProgressCtrl(id, name);
            break;
        case THEME_PICTURE:
            made = CreatePictureCtrl(id, name);
            break;
        case THEME_LISTCTRL:
            made = CreateListCtrl(id, name);
            break;
        case THEME_LISTBOX:
            made = CreateListBoxCtrl(id, name);
            break;
        case THEME_COMBO:
            made = CreateComboCtrl(id, name);
            break;
        case THEME_SLIDER:
            made = CreateSliderCtrl(id, name);
            break;
        case THEME_NONE:
            return nullptr;
        default:
            return nullptr;
    }
    if (made && type)
        *type = kind;
    return made;
}

// Each generated creator picks the name before filing the control, so the default name counts only
// earlier controls of that kind. The creator returns nullptr without building anything when the
// template entry cannot be taken. When CopyCaption is false, the caption call is never made.
#define LKS_MAKE_CREATOR(Func, Kind, Class, CopyCaption, CaptionCall)                 \
    QWidget* CThemeDialog::Func(int id, const QString& name)                          \
    {                                                                                 \
        const QString nm =                                                            \
            name.isEmpty() ? DefaultCtrlName(Kind, int(m_lists[Kind].size())) : name; \
        ST_TEMPLATE_CTRL t;                                                           \
        if (!TakeTemplate(id, &t, false))                                             \
            return nullptr;                                                           \
        auto* c = new Class(this);                                                    \
        c->Create(ThemeCtrlStyle(Kind, t.style), t.rect, this, id);                   \
        if (CopyCaption)                                                              \
            c->CaptionCall(t.caption);                                                \
        return Finish(Kind, c, nm);                                                   \
    }

LKS_MAKE_CREATOR(CreateStaticCtrl, THEME_STATIC, CThemeStatic, true, SetText)
LKS_MAKE_CREATOR(CreateGroupCtrl, THEME_GROUP, CThemeGroup, true, SetText)
LKS_MAKE_CREATOR(CreateButtonCtrl, THEME_BUTTON, CThemeButton, true, SetText)
LKS_MAKE_CREATOR(CreateCheckCtrl, THEME_CHECK, CThemeCheck, true, SetText)
LKS_MAKE_CREATOR(CreateRadioCtrl, THEME_RADIO, CThemeRadio, true, SetText)
LKS_MAKE_CREATOR(CreateEditCtrl, THEME_EDIT, CThemeEdit, false, SetText)
LKS_MAKE_CREATOR(CreateProgressCtrl, THEME_PROGRESS, CThemeProgress, false, setWindowTitle)
LKS_MAKE_CREATOR(CreatePictureCtrl, THEME_PICTURE, CThemePicture, true, SetText)
LKS_MAKE_CREATOR(CreateListCtrl, THEME_LISTCTRL, CThemeListCtrl, false, setWindowTitle)
LKS_MAKE_CREATOR(CreateListBoxCtrl, THEME_LISTBOX, CThemeListBox, false, setWindowTitle)

#undef LKS_MAKE_CREATOR

QWidget* CThemeDialog::CreateComboCtrl(int id, const QString& name)
{
    const QString nm =
        name.isEmpty() ? DefaultCtrlName(THEME_COMBO, int(m_lists[THEME_COMBO].size())) : name;
    ST_TEMPLATE_CTRL t;
    if (!TakeTemplate(id, &t, true))
        return nullptr;
    auto* c = new CThemeCombo(this);
    c->Create(ThemeCtrlStyle(THEME_COMBO, t.style), t.rect, this, id);
    c->SetText(t.caption);
    // The template's item list is copied into the theme combo one string at a time.
    for (const QString& item : t.items) c->AddString(item);
    return Finish(THEME_COMBO, c, nm);
}

QWidget* CThemeDialog::CreateSliderCtrl(int id, const QString& name)
{
    const QString nm =
        name.isEmpty() ? DefaultCtrlName(THEME_SLIDER, int(m_lists[THEME_SLIDER].size())) : name;
    ST_TEMPLATE_CTRL t;
    if (!TakeTemplate(id, &t, true))
        return nullptr;
    auto* c = new CThemeSlider(this);
    c->Create(ThemeCtrlStyle(THEME_SLIDER, t.style), t.rect, this, id);
    return Finish(THEME_SLIDER, c, nm);
}

QWidget* CThemeDialog::CreateMenuCtrl(const QString& name)
{
    const QString nm =
        name.isEmpty() ? DefaultCtrlName(THEME_MENU, int(m_lists[THEME_MENU].size())) : name;
    auto* menu = new CThemeMenu(this);
    // A menu has no template entry, so it gets a fixed 10 by 10 rectangle and id -1.
    menu->Create(ThemeCtrlStyle(THEME_MENU, 0), {0, 0, 10, 10}, this, -1);
    // The menu's commands reach this dialog's owner as they would through WM_COMMAND.
    return Finish(THEME_MENU, menu, nm);
}

QWidget* CThemeDialog::CreateThemeMenu(int index, const QString& name)
{
    auto* menu = static_cast<CThemeMenu*>(CreateMenuCtrl(name));
    QMenu source;
    // If the resource fails to load, the menu is left unattached, but the submenu index is still
    // set.
    if (KitHooks().LoadMenuResource(IDR_THEME_MENU, &source))
        menu->Attach(&source);
    menu->SetSubMenuIndex(index);
    return menu;
}

const std::vector<QPointer<QWidget>>& CThemeDialog::Controls(int type) const
{
    const auto it = m_lists.find(type);
    return it == m_lists.end() ? kEmptyList : it->second;
}

void CThemeDialog::RecalcLayout()
{
    static const int order[] = {THEME_STATIC,   THEME_GROUP,    THEME_BUTTON,  THEME_CHECK,
                                THEME_RADIO,    THEME_EDIT,     THEME_LISTBOX, THEME_COMBO,
                                THEME_PROGRESS, THEME_LISTCTRL, THEME_SLIDER,  THEME_PICTURE,
                                THEME_MENU};
    // Kinds are laid out in this fixed order, so among controls whose anchor rectangles overlap, a
    // later kind is moved last.
    for (int kind : order) {
        for (const auto& w : Controls(kind)) {
            // Entries are guarded pointers, so a control deleted since it was tracked shows up as
            // null and is skipped.
            if (!w)
                continue;
            auto* a = AnchorsOf(w);
            // A control whose anchors are fixed keeps its template geometry.
            if (!a || IsFixedAnchor((*a)[0], (*a)[1], (*a)[2], (*a)[3]))
                continue;
            w->setGeometry(ToQRect(GetAnchorRect(this, (*a)[0], (*a)[1], (*a)[2], (*a)[3])));
            w->update();
        }
    }
    RecalcPlainLayout();
}

void CThemeDialog::AddChildDialog(CThemeDialog* child)
{
    if (!child)
        return;
    child->m_bChild = 1;
    m_children.push_back(child);
}

void CThemeDialog::RecalcPlainLayout()
{
    for (const auto& child : m_children) {
        // Entries are guarded pointers; a deleted child, or one whose child flag was cleared, is
        // passed over.
        if (!child || !child->m_bChild)
            continue;
        const auto& a = child->m_nAnchor;
        const WinRect r = GetAnchorRect(this, a[0], a[1], a[2], a[3]);
        // A child dialog is a window of its own, so its anchor rectangle is mapped to screen
        // coordinates before it is placed.
        const QPoint g = mapToGlobal(QPoint(r.left, r.top));
        child->setGeometry(g.x(), g.y(), r.Width(), r.Height());
    }
    for (const auto& pc : m_plain) {
        if (!pc.w)
            continue;
        const auto& a = pc.anchor;
        if (IsFixedAnchor(a[0], a[1], a[2], a[3]))
            continue;
        pc.w->setGeometry(ToQRect(GetAnchorRect(this, a[0], a[1], a[2], a[3])));
    }
}

void CThemeDialog::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The title strip is kept symmetric: its right margin equals the left margin.
    m_nTitleRight = width() - m_nTitleLeft;
    // Several shows within the delay share one layout pass. The timer is tied to this dialog, so
    // it does not fire after the dialog is destroyed.
    if (!m_bLayoutPending) {
        m_bLayoutPending = true;
        QTimer::singleShot(10, this, [this] {
            m_bLayoutPending = false;
            RecalcPlainLayout();
            update();
        });
    }
}

void CThemeDialog::moveEvent(QMoveEvent* e)
{
    QDialog::moveEvent(e);
    // Child dialogs sit at screen positions, so they must follow every move of this dialog.
    RecalcPlainLayout();
}

void CThemeDialog::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    // Layout is skipped while either side is 7 pixels or less.
    if (width() <= 7 || height() <= 7)
        return;
    RecalcLayout();
    CKitHooks& hooks = KitHooks();
    hooks.RepaintLeftPane();
    const QScreen* s = screen();
    hooks.RepaintRightPaneStrip(22, s ? s->geometry().height() : 0);
    if (m_tooltip.HasWindow())
        m_tooltip.SetTipText(m_tooltip.GetTipText());
}

void CThemeDialog::PaintBackground(QPainter& p)
{
    const WinRect c = ClientRect(this);
    // The client area is first erased with the key colour or the back colour. Kind 1 then fills it
    // with the back colour again, and kind 2 draws a bitmap over it.
    FillSolid(p, c, m_bEraseWithKey ? m_crKey : m_crBack);
    if (m_nBackKind == 1) {
        FillSolid(p, c, m_crBack);
    } else if (m_nBackKind == 2) {
        // The inactive bitmap is used only while the dialog is inactive and one has been supplied.
        const QImage& bmp = (!m_bActive && m_bHasInactive) ? m_bmpInactive : m_bmpBack;
        switch (m_nBitmapMode) {
            case 0:
                DrawNineGrid(p, bmp, c);
                break;
            case 1:
                DrawStretchedBitmap(bmp, p, c);
                break;
            case 2:
                DrawPatternBitmap(c, bmp, p);
                break;
            // Bitmap modes other than 0, 1 and 2 draw the bitmap once, placed by the align flags.
            default:
                DrawAlignedBitmap(p, bmp, m_nAlignFlags, c);
                break;
        }
    }
    const WinRect t = GetMarginRect(c, m_nTitleLeft, m_nTitleTop, m_nTitleRight, m_nTitleBottom);
    if (!m_strTitle.isEmpty()) {
        // The title is always drawn on one line, with its shadow one pixel down and right unless
        // the shadow is the key colour.
        if (m_crTitleShadow != kKeyColor)
            DrawThemeText(p, m_strTitle, m_nTitleFontHeight, m_crTitleShadow,
                          m_nTitleFormat | DT_SINGLELINE, m_bTitleBold, t.Offset(1, 1));
        DrawThemeText(p, m_strTitle, m_nTitleFontHeight, m_crTitle, m_nTitleFormat | DT_SINGLELINE,
                      m_bTitleBold, t);
    }
}

void CThemeDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    PaintBackground(p);
}

void CThemeDialog::mousePressEvent(QMouseEvent* e)
{
    const QPoint pt = e->position().toPoint();
    if (e->button() == Qt::LeftButton) {
        m_nHitCode = HitTestBorder(pt.x(), pt.y(), m_nBorder, width(), height());
        // Only a click outside every border zone starts a move, and only when dragging anywhere is
        // allowed.
        if (m_bDragAnywhere && m_nHitCode == 0) {
            emit dragRequested();
            if (windowHandle())
                windowHandle()->startSystemMove();
        }
        // A resize starts only when m_bResizable is exactly 1 and the window is not maximised.
        // Grabbing the mouse keeps move and release events arriving after the pointer leaves the
        // window.
        if (m_nHitCode != 0 && m_bResizable == 1 && !isMaximized()) {
            grabMouse();
            SetResizeCursor(this, m_nHitCode);
            m_ptDrag = e->globalPosition().toPoint();
            m_pTracker->m_nBorder = m_nBorder;
            m_pTracker->m_limits = {m_nMinWidth, m_nMinHeight, m_nMaxWidth, m_nMaxHeight};
            m_pTracker->BeginTrack(this, m_ptDrag.x(), m_ptDrag.y());
            // The tracker tests against the window rectangle; the zone is the dialog's.
            m_pTracker->m_nHit = m_nHitCode;
        }
        // A click on an inactive dialog marks it active and repaints only the top 30-pixel strip.
        if (!m_bActive) {
            m_bActive = 1;
            update(0, 0, width(), 30);
        }
    }
    QDialog::mousePressEvent(e);
}

void CThemeDialog::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pt = e->position().toPoint();
    if (!(e->buttons() & Qt::LeftButton)) {
        const int code = HitTestBorder(pt.x(), pt.y(), m_nBorder, width(), height());
        // With no button held, the cursor shows the zone under the pointer. It is reset to the
        // default only when no resize is in progress.
        if (code != 0 && m_bResizable == 1 && !isMaximized())
            SetResizeCursor(this, code);
        else if (m_nHitCode == 0)
            unsetCursor();
    } else if (m_bResizable == 1 && m_nHitCode != 0 && !isMaximized()) {
        m_ptDrag = e->globalPosition().toPoint();
        // While the button is held during a resize, the tracker follows the pointer in screen
        // coordinates.
        m_pTracker->TrackTo(this, m_ptDrag.x(), m_ptDrag.y());
    }
    QDialog::mouseMoveEvent(e);
}

void CThemeDialog::mouseReleaseEvent(QMouseEvent* e)
{
    if (m_nHitCode != 0 && m_bResizable) {
        releaseMouse();
        const QPoint g = e->globalPosition().toPoint();
        WinRect r = m_pTracker->EndTrack(this, g.x(), g.y());
        m_nHitCode = 0;
        SetResizeCursor(this, 0);
        // The tracker's rectangle is clamped to the limits. For example, 30 by 5000 with the
        // defaults of 50 and 4000 gives 50 by 4000, placed at the tracker's top-left corner.
        int w = std::max(r.Width(), m_nMinWidth), h = std::max(r.Height(), m_nMinHeight);
        w = std::min(w, m_nMaxWidth);
        h = std::min(h, m_nMaxHeight);
        setGeometry(QRect(r.left, r.top, w, h));
        update();
    }
    // Cleared on every release, so a press that never started a resize leaves no hit code behind.
    m_nHitCode = 0;
    QDialog::mouseReleaseEvent(e);
}

void CThemeDialog::changeEvent(QEvent* e)
{
    QDialog::changeEvent(e);
    if (e->type() == QEvent::ActivationChange)
        m_bActive = isActiveWindow() ? 1 : 0;
}

void CThemeDialog::accept()
{
    // A dialog without a parent closes without emitting the signal. When one is emitted, it comes
    // before the base class closes the dialog.
    if (parentWidget())
        emit themeOk(m_nTemplateId);
    QDialog::accept();
}

void CThemeDialog::reject()
{
    if (parentWidget())
        emit themeCancel(m_nTemplateId);
    QDialog::reject();
}

}  // namespace lks::kit
