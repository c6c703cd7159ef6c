/*
 * Draws QMenu pop-ups itself, with fixed row sizes, flat colours and optional text shortening. A
 * shared proxy style makes Qt take row sizes from MeasureItem and gives the menu a one-pixel
 * frame. paintEvent draws that frame and each damaged row through DrawItem. LoadFromMenu copies
 * another menu's items and takes sub-menus from a pool of 100 that is filled on demand. The pool
 * is indexed by the global SkinMenuPoolCount, which must be reset before each build so the slots
 * are reused.
 */
#include "common/controls/SkinMenu.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <algorithm>
#include <array>
#include <memory>

#include "common/controls/ThemeDraw.h"

namespace lks::kit {

// The next free pool slot, shared by every LoadFromMenu call, nested ones included.
int SkinMenuPoolCount = 0;

namespace {

// Rows get exactly the skin menu's item sizes; the menu has the window system's one-pixel frame
// and no margins.
class CSkinMenuStyle : public QProxyStyle {
public:
    QSize sizeFromContents(ContentsType type, const QStyleOption* opt, const QSize& size,
                           const QWidget* w) const override
    {
        if (type == CT_MenuItem) {
            if (auto* m = qobject_cast<const CSkinMenu*>(w)) {
                auto* mi = qstyleoption_cast<const QStyleOptionMenuItem*>(opt);
                return m->MeasureItem(mi && mi->menuItemType == QStyleOptionMenuItem::Separator);
            }
        }
        return QProxyStyle::sizeFromContents(type, opt, size, w);
    }
    int pixelMetric(PixelMetric m, const QStyleOption* o, const QWidget* w) const override
    {
        // One pixel matches the frame that paintEvent draws around the rows.
        if (qobject_cast<const CSkinMenu*>(w) && m == PM_MenuPanelWidth)
            return 1;
        if (qobject_cast<const CSkinMenu*>(w) &&
            (m == PM_MenuHMargin || m == PM_MenuVMargin || m == PM_MenuDesktopFrameWidth))
            return 0;
        return QProxyStyle::pixelMetric(m, o, w);
    }
};

QStyle* SkinStyle()
{
    // One style serves all skin menus; it is created once and kept for the program's life.
    static CSkinMenuStyle* style = new CSkinMenuStyle;
    return style;
}

}  // namespace

CSkinMenu* SkinMenuPool(int index)
{
    // Menus are created on first use and kept; an index outside 0 to 99 gives null.
    static std::array<std::unique_ptr<CSkinMenu>, 100> pool;
    if (index < 0 || index >= 100)
        return nullptr;
    if (!pool[size_t(index)])
        pool[size_t(index)] = std::make_unique<CSkinMenu>();
    return pool[size_t(index)].get();
}

CSkinMenu::CSkinMenu(QWidget* parent) : QMenu(parent)
{
    setStyle(SkinStyle());
    setFont(MakeKitFont(QString::fromUtf8(kFontMalgun), m_nFontHeight, m_bBold));
}

QSize CSkinMenu::MeasureItem(bool separator) const
{
    int width = m_nItemWidth;
    // With shortening on, every row is m_nItemWidth wide. Otherwise 10 matches DrawItem's text
    // indent and 16 leaves room for the arrow, so a 200-pixel text gives a 226-pixel row.
    if (!m_bShorten) {
        // Whole texts: the rows are as wide as the longest one needs (text from x 10, and room
        // for a sub-menu's arrow at the right).
        const QFontMetrics fm(MakeKitFont(QString::fromUtf8(kFontMalgun), m_nFontHeight, m_bBold));
        for (const QAction* a : actions())
            if (!a->isSeparator())
                width = std::max(width, 10 + fm.horizontalAdvance(a->text()) + 16);
    }
    return QSize(width, separator ? m_nSepHeight : m_nItemHeight);
}

int CSkinMenu::Cp949Bytes(QChar c)
{
    return c.unicode() < 0x80 ? 1 : 2;
}

QString CSkinMenu::ShortenText(const QString& text, const std::function<int(const QString&)>& width,
                               float* averageOut, int limit)
{
    const int measured = width(text);
    if (measured <= limit)
        return text;
    int bytes = 0;
    for (QChar c : text) bytes += Cp949Bytes(c);
    // Spreads the width evenly over the bytes. For 10 Hangul characters measuring 150 pixels there
    // are 20 bytes at 7.5 each, so each character adds 15. The sum passes 110 at the eighth
    // character (120), which is kept, giving 8 characters plus "...". averageOut is written only
    // when the text is shortened.
    const float avg = bytes > 0 ? float(measured) / float(bytes) : 0.f;
    if (averageOut)
        *averageOut = avg;
    QString out;
    float sum = 0.f;
    for (QChar c : text) {
        out += c;
        sum += avg * float(Cp949Bytes(c));
        if (sum > float(limit))
            break;
    }
    return out + QStringLiteral("...");
}

void CSkinMenu::LoadFromMenu(const QMenu* source)
{
    if (!source)
        return;
    int nItems = 0;
    for (QAction* a : source->actions()) {
        if (a->isSeparator()) {
            addSeparator();
            continue;
        }
        // Separators do not count. A sub-menu counts even when the pool is full and it is skipped.
        if (nItems >= 100)
            break;  // room for 100 items
        ++nItems;
        if (QMenu* sub = a->menu()) {
            CSkinMenu* entry = SkinMenuPool(SkinMenuPoolCount);
            if (!entry)
                continue;
            ++SkinMenuPoolCount;
            // Pool menus keep their items from an earlier build, so they are cleared. Frame, font
            // and alignment are not copied.
            entry->clear();
            entry->m_crText = m_crText;
            entry->m_crItemBack = m_crItemBack;
            entry->m_crSelBack = m_crSelBack;
            entry->m_crFourth = m_crFourth;
            entry->m_crSepUpper = m_crSepUpper;
            entry->m_crSepLower = m_crSepLower;  // the parent's lower-line colour
            entry->m_bShorten = m_bShorten;
            // The recursion takes further slots for deeper sub-menus from the same count.
            entry->LoadFromMenu(sub);
            entry->setTitle(a->text());
            addMenu(entry)->setEnabled(a->isEnabled());
        } else {
            QAction* copy = addAction(a->text());
            copy->setData(a->data());
            copy->setEnabled(a->isEnabled());
            copy->setCheckable(a->isCheckable());
            copy->setChecked(a->isChecked());
            // Triggering the copy triggers the source action, so the source's own connections run.
            connect(copy, &QAction::triggered, a, &QAction::trigger);
        }
    }
}

namespace {
const COLORREF kDisabledText = 0xA0A0A0;
}  // namespace

void CSkinMenu::DrawItem(QPainter& p, const QRect& qr, const QAction* action, bool selected)
{
    const WinRect r = FromQRect(qr);
    if (action->isSeparator()) {
        FillSolid(p, r, m_crItemBack);
        // At the 4-pixel separator height, top 0 and bottom 4 give mid 2, so the lines lie at y 1
        // and 2, inset 5 pixels at each side.
        const int mid = (r.top + r.bottom) / 2;
        DrawLine(p, m_crSepUpper, r.left + 5, mid - 1, r.right - 5, mid - 1);
        DrawLine(p, m_crSepLower, r.left + 5, mid, r.right - 5, mid);
        return;
    }
    FillSolid(p, r, selected ? m_crSelBack : m_crItemBack);
    const QFont font = MakeKitFont(QString::fromUtf8(kFontMalgun), m_nFontHeight, m_bBold);
    QString text = action->text();
    if (m_bShorten) {
        // Measures with the painter's font, which paintEvent set to the same kit font, and keeps
        // the average width in m_fAvgWidth.
        const QFontMetrics fm(p.font());
        text = ShortenText(
            text, [&fm](const QString& s) { return fm.horizontalAdvance(s); }, &m_fAvgWidth);
    }
    // A row that cannot be chosen is greyed, as its arrow is: the same colour for every row
    // let the entries of the other kind of book look usable.
    DrawTextLine(p, text, font, action->isEnabled() ? m_crText : kDisabledText,
                 m_nAlign | DT_VCENTER | DT_SINGLELINE, {r.left + 10, r.top, r.right, r.bottom});
    // A row that opens a sub-menu shows the arrow the system adds to such rows after the
    // owner has drawn them: without it nothing tells these rows from commands.
    if (action->menu()) {
        // A right-pointing triangle, 4 wide and 8 tall, 10 pixels in from the right edge, inside
        // the 16 pixels that MeasureItem adds.
        const int cx = r.right - 10;
        const int cy = (r.top + r.bottom) / 2;
        const QColor arrow = ColorFromRef(action->isEnabled() ? m_crText : kDisabledText);
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(arrow);
        p.drawPolygon(QPolygon{QPoint(cx - 2, cy - 4), QPoint(cx + 2, cy), QPoint(cx - 2, cy + 4)});
        p.restore();
    }
}

void CSkinMenu::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    p.setFont(MakeKitFont(QString::fromUtf8(kFontMalgun), m_nFontHeight, m_bBold));
    p.fillRect(rect(), ColorFromRef(m_crItemBack));
    DrawBorder(p, m_crFrame, m_crFrame, m_crFrame, m_crFrame, {0, 0, width() - 1, height() - 1});
    for (QAction* a : actions()) {
        const QRect r = actionGeometry(a);
        // Only rows inside the damaged region are redrawn, and a separator is never drawn as
        // selected.
        if (!r.isEmpty() && e->rect().intersects(r))
            DrawItem(p, r, a, a == activeAction() && !a->isSeparator());
    }
}

}  // namespace lks::kit
