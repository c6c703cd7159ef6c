// Renders every control of the kit in each state, and every artwork resource, into PNG files,
// so the look can be checked by eye: lks_kit_gallery <outdir>.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFont>
#include <QMenu>
#include <QPainter>
#include <cstdio>
#include <functional>
#include <vector>

#include "common/controls/BusyProgressCtrl.h"
#include "common/controls/DlgResizeWnd.h"
#include "common/controls/GdipButton.h"
#include "common/controls/HoverButton.h"
#include "common/controls/KitHooks.h"
#include "common/controls/KitResources.h"
#include "common/controls/LBEditorWnd.h"
#include "common/controls/Pics.h"
#include "common/controls/SkinEdit.h"
#include "common/controls/SkinMenu.h"
#include "common/controls/SkinProgress.h"
#include "common/controls/ThemeButton.h"
#include "common/controls/ThemeCheck.h"
#include "common/controls/ThemeDialog.h"
#include "common/controls/ThemeDraw.h"
#include "common/controls/ThemeEdit.h"
#include "common/controls/ThemeListBox.h"
#include "common/controls/ThemeListCtrl.h"
#include "common/controls/ThemeMenu.h"
#include "common/controls/ThemeProgress.h"
#include "common/controls/ThemeSlider.h"
#include "common/controls/ThemeStatic.h"
#include "common/controls/TransparentListBox.h"

using namespace lks::kit;

namespace {

// Output directory taken from argv[1] in main; SaveSheet writes every sheet as <name>.png directly
// under it.
QString g_out;
// Counts unwritable sheets, missing or unreadable artwork and failed state or colour checks; main
// turns any nonzero count into exit code 1.
int g_failures = 0;

// A labelled row of pictures.
struct Cell {
    // Drawn as a caption in the 16-pixel band above the picture.
    QString label;
    // Drawn scaled by the sheet's scale factor over a checkerboard, so transparent pixels stay
    // visible.
    QImage image;
};

// Lays the cells out in a grid whose cell size comes from the largest scaled picture, at least 120
// wide plus a 16 margin, plus 30 in height for the caption. Example: pictures 100x20 and 60x40 at
// scale 2 in 4 columns give cellW = max(200,120)+16 = 216 and cellH = 80+30 = 110, so the sheet is
// 4*216+16 = 880 by 1*110+16 = 126.
void SaveSheet(const QString& name, const std::vector<Cell>& cells, int columns = 4, int scale = 1)
{
    int cellW = 0, cellH = 0;
    for (const auto& c : cells) {
        cellW = std::max(cellW, c.image.width() * scale);
        cellH = std::max(cellH, c.image.height() * scale);
    }
    cellW = std::max(cellW, 120) + 16;
    cellH += 30;
    // Ceiling division: 5 cells in 4 columns make 2 rows, 4 cells make 1, and an empty list makes
    // 0 rows and a 16-pixel-high sheet.
    const int rows = (int(cells.size()) + columns - 1) / columns;
    // The sheet itself has no alpha, so pictures with alpha are composed onto the checkerboard
    // drawn below.
    QImage sheet(columns * cellW + 16, rows * cellH + 16, QImage::Format_RGB32);
    sheet.fill(QColor(225, 228, 232));
    QPainter p(&sheet);
    // kFontMalgun falls back to NanumGothic through the substitution that main installs before any
    // sheet is drawn.
    QFont f(QString::fromUtf8(kFontMalgun));
    f.setPixelSize(11);
    p.setFont(f);
    for (size_t i = 0; i < cells.size(); ++i) {
        // Cells fill row by row: index 5 with 4 columns lands in column 1 of row 1.
        const int x = 16 + int(i % size_t(columns)) * cellW,
                  y = 8 + int(i / size_t(columns)) * cellH;
        p.setPen(QColor(60, 60, 60));
        p.drawText(QRect(x, y, cellW - 8, 16), Qt::AlignLeft | Qt::AlignVCenter, cells[i].label);
        const QImage& img = cells[i].image;
        // The picture starts 18 pixels below the caption's top, which leaves the 16-pixel caption
        // band and a 2-pixel gap.
        const QRect target(x, y + 18, img.width() * scale, img.height() * scale);
        // A checkerboard behind pictures with alpha.
        for (int cy = target.top(); cy < target.bottom(); cy += 6)
            for (int cx = target.left(); cx < target.right(); cx += 6)
                p.fillRect(QRect(cx, cy, 6, 6).intersected(target),
                           ((cx / 6 + cy / 6) % 2) ? QColor(250, 250, 250) : QColor(235, 235, 235));
        // Drawing into a target rect larger than the image scales it, by 2 when scale is 2.
        p.drawImage(target, img);
    }
    // Painting is finished here, before the image is written out.
    p.end();
    const QString path = g_out + QLatin1Char('/') + name + QStringLiteral(".png");
    // A failed write only counts a failure; the remaining sheets are still produced.
    if (!sheet.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        ++g_failures;
    }
}

// QWidget::grab renders the widget and its children even when it was never shown, which lets the
// offscreen platform produce pictures.
QImage Grab(QWidget* w)
{
    return w->grab().toImage();
}

// A white backdrop so controls without a face show what lies behind them.
QWidget* Backdrop(int w, int h, const QColor& c = QColor(255, 255, 255))
{
    // The backdrop has no parent; the caller deletes it, and with it every control created as its
    // child.
    auto* bg = new QWidget;
    bg->resize(w, h);
    // Without auto-fill the Window colour set below would not be painted into the grab.
    bg->setAutoFillBackground(true);
    QPalette pal = bg->palette();
    pal.setColor(QPalette::Window, c);
    bg->setPalette(pal);
    return bg;
}

// Renders text and bitmap push buttons in four states, check boxes and radios in three, and two
// bitmap radios: 8 + 12 + 2 = 22 cells.
void Buttons()
{
    std::vector<Cell> cells;
    // Indexed by the state value s, 0 to 3; state 3 is also the only one that disables the
    // control.
    const char* names[] = {"normal", "hover", "pressed", "disabled"};
    for (int face = 0; face < 2; ++face) {
        for (int s = 0; s < 4; ++s) {
            QWidget* bg = Backdrop(140, 40);
            // Created as a child of the backdrop, so deleting bg at the end of the iteration frees
            // it.
            auto* b = new CThemeButton(bg);
            b->setGeometry(10, 6, 120, 28);
            // Face 1 shows bitmap 219 in bitmap mode 3 with a single-space caption; face 0 shows a
            // two-part text caption.
            if (face == 1) {
                b->SetBitmap(219);
                b->m_nBitmapMode = 3;
                b->SetText(QStringLiteral(" "));
            } else {
                // The literal holds a backslash followed by n, not a newline character.
                b->SetText(QStringLiteral("확인\\n두 줄"));
            }
            // The state is written directly instead of produced by mouse events, so each look is
            // rendered without any interaction.
            b->m_nState = s;
            // Only the disabled state disables the widget; the other three stay enabled.
            b->setEnabled(s != 3);
            cells.push_back(
                {QStringLiteral("%1 %2").arg(face ? "bitmap 219" : "colour", names[s]), Grab(bg)});
            delete bg;
        }
    }
    // kind 0 is a check box, kind 1 a radio; the pressed state 2 is skipped, giving 2 x 2 x 3 = 12
    // cells.
    for (int kind = 0; kind < 2; ++kind) {
        for (int checked = 0; checked < 2; ++checked) {
            for (int s : {0, 1, 3}) {
                QWidget* bg = Backdrop(150, 30);
                // Both are handled through the shared base so one block of setup code serves both
                // kinds.
                CThemeCheckBase* c = kind == 0 ? static_cast<CThemeCheckBase*>(new CThemeCheck(bg))
                                               : static_cast<CThemeCheckBase*>(new CThemeRadio(bg));
                c->setGeometry(5, 4, 140, 22);
                c->SetText(kind == 0 ? QStringLiteral("자동 로그인")
                                     : QStringLiteral("Larkspire도서"));
                // The loop's 0 or 1 is stored as the checked flag.
                c->m_bChecked = checked;
                c->m_nState = s;
                c->setEnabled(s != 3);
                cells.push_back(
                    {QStringLiteral("%1 %2 %3")
                         .arg(kind ? "radio" : "check", checked ? "on" : "off", names[s]),
                     Grab(bg)});
                delete bg;
            }
        }
    }
    // A radio with FACE_NONE that then loads its default bitmap, shown unchecked and checked.
    for (int checked = 0; checked < 2; ++checked) {
        QWidget* bg = Backdrop(150, 30);
        auto* r = new CThemeRadio(bg);
        r->setGeometry(5, 4, 140, 22);
        r->m_nFaceKind = FACE_NONE;
        r->LoadDefaultBitmap();
        r->m_bChecked = checked;
        r->SetText(QStringLiteral("Larkspire글로벌"));
        cells.push_back(
            {QStringLiteral("radio bitmap 181 %1").arg(checked ? "on" : "off"), Grab(bg)});
        delete bg;
    }
    // 22 cells in 4 columns make a sheet of 6 rows.
    SaveSheet(QStringLiteral("controls_buttons"), cells, 4);
}

// Renders themed statics (ticker, text logo, coloured two-line text, group box), four progress
// bars and a stretched picture: 9 cells.
void Statics()
{
    std::vector<Cell> cells;
    {
        QWidget* bg = Backdrop(420, 40);
        auto* s = new CThemeStatic(bg);
        s->setGeometry(10, 12, 400, 16);
        // The ticker's background is bitmap 253, behind text in format 5.
        s->SetBitmap(253);
        s->m_nFormat = 5;
        s->m_nFontHeight = 16;
        s->m_crText = 0x3C3C3C;
        s->m_bLink = 1;
        s->SetText(QStringLiteral("[공지] 새해 맞이 전자책 할인 이벤트"));
        cells.push_back({QStringLiteral("notice ticker (253)"), Grab(bg)});
        delete bg;
    }
    {
        // A light grey backdrop instead of white, so the logo's edges show against it.
        QWidget* bg = Backdrop(320, 40, QColor(246, 246, 246));
        auto* s = new CThemeStatic(bg);
        s->setGeometry(10, 5, 300, 30);
        s->SetBitmap(226);
        s->m_nFormat = 5;
        s->m_crText = 0;
        s->m_nFontHeight = 24;
        s->m_bBold = 1;
        s->SetText(QStringLiteral("나만의 서재"));
        cells.push_back({QStringLiteral("text logo (226)"), Grab(bg)});
        delete bg;
    }
    {
        QWidget* bg = Backdrop(200, 60);
        auto* s = new CThemeStatic(bg);
        s->setGeometry(10, 10, 180, 40);
        // Background kind 1 is the case the label calls the colour background.
        s->m_nBackKind = 1;
        s->SetText(QStringLiteral("첫 줄\\n둘째 줄"));
        cells.push_back({QStringLiteral("static colour, two lines"), Grab(bg)});
        delete bg;
    }
    {
        QWidget* bg = Backdrop(200, 80);
        auto* g = new CThemeGroup(bg);
        g->setGeometry(10, 10, 180, 60);
        g->SetText(QStringLiteral("그룹"));
        cells.push_back({QStringLiteral("group box"), Grab(bg)});
        delete bg;
    }
    // One progress case: position, gradient fill, whether the number is drawn, and the sheet
    // caption.
    struct P {
        int pos;
        bool grad;
        bool num;
        const char* label;
    };
    // Besides ordinary values, 95 and a negative position are included to show how the bar draws
    // near and below its ends.
    for (const P& pr :
         {P{40, false, false, "progress 40 solid"}, P{95, false, false, "progress 95 (high)"},
          P{-5, false, false, "progress -5"}, P{70, true, true, "gradient 70%"}}) {
        QWidget* bg = Backdrop(220, 36);
        auto* pb = new CThemeProgress(bg);
        pb->setGeometry(10, 8, 200, 20);
        pb->m_nPos = pr.pos;
        pb->m_bGradient = pr.grad;
        pb->m_bShowNumber = pr.num;
        // The suffix is set for every case, but only the last case turns on m_bShowNumber.
        pb->m_strSuffix = QStringLiteral("%");
        cells.push_back({QString::fromLatin1(pr.label), Grab(bg)});
        delete bg;
    }
    {
        QWidget* bg = Backdrop(140, 100);
        auto* pic = new CThemePicture(bg);
        pic->setGeometry(10, 10, 120, 80);
        pic->m_nDrawMode = 1;
        // Picture resource 260 in draw mode 1, labelled as stretched into the 120x80 control.
        pic->SetPicture(LoadBitmapResource(260));
        pic->SetText(QStringLiteral("picture"));
        cells.push_back({QStringLiteral("picture, stretched"), Grab(bg)});
        delete bg;
    }
    // 9 cells in 3 columns.
    SaveSheet(QStringLiteral("controls_statics"), cells, 3);
}

// Renders three theme edits (plain, password, disabled), a search box showing its cue, and a list
// box with its row editor open.
void Edits()
{
    std::vector<Cell> cells;
    for (int i = 0; i < 3; ++i) {
        QWidget* bg = Backdrop(240, 36);
        auto* e = new CThemeEdit(bg);
        // Create takes a WinRect whose right and bottom are exclusive: {10, 8, 226, 26} becomes a
        // 216x18 control at 10,8.
        e->Create(WS_VISIBLE | (i == 1 ? unsigned(ES_PASSWORD) : 0u), {10, 8, 226, 26}, bg, 1046);
        // COLORREF values are 0x00BBGGRR, so 0xFAFAFA is the same grey in any byte order.
        e->m_crBack = 0xFAFAFA;
        e->m_crText = 0x5A5A5A;
        e->SetText(i == 1 ? QStringLiteral("secret") : QStringLiteral("reader@example.com"));
        e->setEnabled(i != 2);
        cells.push_back({i == 1   ? QStringLiteral("theme edit, password")
                         : i == 2 ? QStringLiteral("theme edit, disabled")
                                  : QStringLiteral("theme edit"),
                         Grab(bg)});
        delete bg;
    }
    {
        QWidget* bg = Backdrop(140, 30, QColor(246, 246, 246));
        auto* e = new CSkinEdit(bg);
        e->m_crText = 0x787878;
        // Both borders get the same colour.
        e->m_crBorderLT = e->m_crBorderRB = 0xFFFFFF;
        // {10, 6, 113, 24} gives a 103x18 box.
        e->Create(WS_VISIBLE, {10, 6, 113, 24}, bg, 22002);
        // The cue text is set as the content, so the picture shows the search box's prompt.
        e->SetText(QString::fromUtf8(kSearchCue));
        cells.push_back({QStringLiteral("search box (cue)"), Grab(bg)});
        delete bg;
    }
    {
        QWidget* bg = Backdrop(212, 90, QColor(245, 245, 245));
        // A shelves-kind list with three rows, the target for the name editor below.
        auto* list = new CTransparentListBox(bg);
        list->setGeometry(0, 0, 212, 90);
        list->m_nListKind = LIST_SHELVES;
        for (const char* row : {" 소설", " 만화", " 여행"})
            list->AddItem(QString::fromUtf8(row), 0, true);
        // The editor is made a child of the list; the backdrop is shown before Edit(1) opens it on
        // the second row.
        auto* ed = new CLBEditorWnd(list);
        bg->show();
        ed->Edit(1);
        // Releases any mouse grab the editor took while opening, so the grab does not outlast the
        // picture.
        ed->releaseMouse();
        cells.push_back({QStringLiteral("shelf-name editor on row 2"), Grab(bg)});
        delete bg;
    }
    SaveSheet(QStringLiteral("controls_edits"), cells, 2);
}

// Renders a skin menu copied from a plain QMenu, and skin progress bars at 0, 40 and 100.
void Menus()
{
    std::vector<Cell> cells;
    // The source menu holds a separator and two long names, one in each script, to show how the
    // menu width copes.
    QMenu source;
    source.addAction(QStringLiteral("읽기"));
    source.addAction(QStringLiteral("다운로드"));
    source.addSeparator();
    source.addAction(QStringLiteral("아주 긴 책장 이름이 메뉴 폭을 넘는 경우"));
    source.addAction(QStringLiteral("A very long English shelf name"));
    source.addAction(QStringLiteral("삭제"));
    CSkinMenu menu;
    menu.LoadFromMenu(&source);
    // Sizes the menu to its loaded items before it is grabbed.
    menu.adjustSize();
    // Index 1 is the second row, the one the caption calls selected.
    menu.setActiveAction(menu.actions().at(1));
    cells.push_back({QStringLiteral("skin menu (row 2 selected)"), Grab(&menu)});
    for (int pos : {0, 40, 100}) {
        QWidget* bg = Backdrop(115, 24);
        auto* sp = new CSkinProgress(bg);
        sp->setGeometry(10, 6, 95, 12);
        sp->m_nPos = pos;
        cells.push_back({QStringLiteral("skin progress %1").arg(pos), Grab(bg)});
        delete bg;
    }
    // 4 cells at scale 2, because the controls are small.
    SaveSheet(QStringLiteral("controls_menus"), cells, 2, 2);
}

// Renders six frame-bitmap hover buttons in three states each and an image button in five states:
// 18 + 5 = 23 cells.
void HoverAndImageButtons()
{
    std::vector<Cell> cells;
    // One hover button case: frame bitmap id, sheet caption, and whether a caption text is set.
    struct H {
        int id;
        const char* label;
        bool text;
    };
    for (const H& h :
         {H{144, "list view 144", false}, H{175, "store 175", false}, H{163, "sort 163", true},
          H{294, "page 294", true}, H{148, "refresh 148", false}, H{158, "collapse 158", false}}) {
        for (int s = 0; s < 3; ++s) {
            QWidget* bg = Backdrop(160, 90, QColor(246, 246, 246));
            auto* b = new CHoverButton(bg);
            b->move(5, 5);
            // The backdrop is resized below from the button's width and height, so it relies on
            // LoadFrameBitmap having sized the button.
            b->LoadFrameBitmap(h.id);
            if (h.text)
                b->SetText(h.id == 294 ? QStringLiteral("3") : QStringLiteral("최근 읽은 순서"));
            // Only id 294 centres its caption, which is the digit "3".
            b->m_bCenterCaption = h.id == 294;
            // s 0 is normal, 1 pressed through setDown, 2 hover through the flag set directly.
            b->m_bHover = s == 2;
            b->setDown(s == 1);
            // 5 pixels of margin on each side, matching the move(5, 5) above.
            bg->resize(b->width() + 10, b->height() + 10);
            cells.push_back({QStringLiteral("%1 %2").arg(h.label, s == 0   ? "normal"
                                                                  : s == 1 ? "pressed"
                                                                           : "hover"),
                             Grab(bg)});
            delete bg;
        }
    }
    // s 0 to 4 map onto the names in n: normal, pressed, hover, alternate, disabled; each state
    // sets exactly one flag or setDown.
    for (int s = 0; s < 5; ++s) {
        QWidget* bg = Backdrop(40, 40, QColor(246, 246, 246));
        auto* g = new CGdipButton(bg);
        g->setGeometry(8, 8, 24, 24);
        // PNG 292 is the usual image and 291 the one used when m_bAltState is set.
        g->SetImage(LoadPngResource(292));
        g->SetAltImage(LoadPngResource(291));
        g->m_bDisabled = s == 4;
        g->m_bHover = s == 2;
        g->m_bAltState = s == 3;
        g->setDown(s == 1);
        const char* n[] = {"normal", "pressed", "hover", "alternate", "disabled"};
        cells.push_back({QStringLiteral("image button %1").arg(n[s]), Grab(bg)});
        delete bg;
    }
    // 23 cells in 3 columns.
    SaveSheet(QStringLiteral("controls_hover"), cells, 3);
}

// Renders the busy bar at three positions, the resize tracker outline, and what a picture object
// draws after a failed open.
void BusyAndGrips()
{
    std::vector<Cell> cells;
    for (int pos : {0, 3, 10}) {
        QWidget* bg = Backdrop(85, 15);
        auto* b = new CKCBusyProgressCtrl(bg);
        // {10, 5, 75, 10} makes a 65x5 bar.
        b->Create(WS_VISIBLE, {10, 5, 75, 10}, bg, 0);
        // The range 0..10 is sent before the position, so positions 0, 3 and 10 fall at its start,
        // inside it and at its end.
        b->SendMessage(UM_BUSY_RANGE, 0, 10);
        b->SendMessage(UM_BUSY_MODE, 2);
        b->SendMessage(UM_BUSY_BKCOLOR, 0xE6E6E6);
        // Through ColorFromRef, 0x3200D2 is red 0xD2, green 0, blue 0x32.
        b->SendMessage(UM_BUSY_HIFILLCOLOR, 0x3200D2);
        b->SendMessage(UM_BUSY_POS, quintptr(pos));
        cells.push_back({QStringLiteral("reading bar %1/10").arg(pos), Grab(bg)});
        delete bg;
    }
    {
        QWidget* bg = Backdrop(220, 140, QColor(200, 210, 220));
        // The tracker has no parent and lives on the stack; render paints it into the image at
        // 10,10 without showing it.
        CDlgResizeWnd tracker(nullptr);
        tracker.resize(200, 120);
        // Filled with the same colour as the backdrop, so the outline shows against it.
        QImage img(220, 140, QImage::Format_ARGB32_Premultiplied);
        img.fill(QColor(200, 210, 220));
        QPainter p(&img);
        tracker.render(&p, QPoint(10, 10));
        p.end();
        cells.push_back({QStringLiteral("resize tracker outline"), img});
        delete bg;
    }
    {
        QImage img(120, 180, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        CPics pics;
        // The path is not expected to exist, so the sheet shows what Draw paints when no picture
        // was loaded.
        pics.OpenFile(QStringLiteral("/nonexistent/cover.jpg"));
        pics.Draw(&p, {5, 5, 115, 175});
        p.end();
        cells.push_back({QStringLiteral("unreadable picture"), img});
    }
    // 3 cells at scale 2.
    SaveSheet(QStringLiteral("controls_busy"), cells, 3, 2);
}

void Dialog()
{
    // A dialog made from a four-entry template; each entry is then swapped for a themed control by
    // its id.
    CThemeDialog dlg(214);
    dlg.resize(320, 160);
    dlg.m_nBackKind = 2;
    dlg.m_nBitmapMode = 3;
    dlg.m_nAlignFlags = 0;
    dlg.m_bmpBack = LoadBitmapResource(215);
    dlg.m_strTitle = QStringLiteral("tessaly PC");
    dlg.m_crTitleShadow = kKeyColor;
    // Each entry gives id, window class name, style, a WinRect in dialog coordinates, text, and
    // one more empty field.
    dlg.BuildFromTemplate({
        {1046, QStringLiteral("Button"), WS_VISIBLE, {60, 128, 157, 150}, QStringLiteral(" "), {}},
        {1045, QStringLiteral("Button"), WS_VISIBLE, {163, 128, 260, 150}, QStringLiteral(" "), {}},
        {1050,
         QStringLiteral("Static"),
         WS_VISIBLE,
         {20, 50, 300, 90},
         QStringLiteral("선택한 책을 삭제하시겠습니까?"),
         {}},
        {1051, QStringLiteral("msctls_progress32"), WS_VISIBLE, {20, 96, 300, 112}, {}, {}},
    });
    // Receives a value from each CreateThemeControl call; it is not read afterwards.
    int type = 0;
    for (int id : {1046, 1045}) {
        // The casts assume CreateThemeControl returns a CThemeButton for the "Button" entries, a
        // CThemeStatic for the "Static" entry and a CThemeProgress for the progress entry.
        auto* b = static_cast<CThemeButton*>(dlg.CreateThemeControl(id, {}, &type));
        b->m_nBitmapMode = 3;
        // Id 1046 gets bitmap 219 and id 1045 gets 217, both in bitmap mode 3.
        b->SetBitmap(id == 1046 ? 219 : 217);
    }
    auto* s = static_cast<CThemeStatic*>(dlg.CreateThemeControl(1050, {}, &type));
    s->m_nFormat = 5;
    s->m_nFontHeight = 14;
    s->m_crText = 0x3C3C3C;
    auto* pr = static_cast<CThemeProgress*>(dlg.CreateThemeControl(1051, {}, &type));
    pr->m_bGradient = 1;
    pr->m_nPos = 60;
    // A one-cell sheet at scale 2.
    SaveSheet(QStringLiteral("controls_dialog"),
              {{QStringLiteral("theme dialog on bitmap 215"), Grab(&dlg)}}, 1, 2);
}

// The library manager's frame and the sign-in dialog put together from their pieces, to judge
// the pictures in place.
void Composed()
{
    // The frame is 900x150; the positions below are measured from its right edge (cx) or centre
    // (cx/2).
    const int cx = 900, cy = 150;
    QWidget frame;
    frame.resize(cx, cy);
    frame.setAutoFillBackground(true);
    QPalette pal = frame.palette();
    pal.setColor(QPalette::Window, Qt::white);
    frame.setPalette(pal);
    // Created first, so the buttons, search box and ticker created later stack above it as later
    // siblings.
    auto* paint = new CThemePicture(&frame);  // a surface for the painted frame pieces
    paint->setGeometry(0, 0, cx, cy);
    QImage surface(cx, cy, QImage::Format_RGB32);
    surface.fill(Qt::white);
    {
        QPainter p(&surface);
        const QImage header = LoadBitmapResource(140), footer = LoadBitmapResource(162);
        // Header and footer are tiled in strips up to 700 wide between x = 1 and cx - 1: at cx =
        // 900 the first strip covers 1..700 and the second 701..898 (198 wide), leaving the
        // 1-pixel border free.
        for (int x = 1; x < cx - 1; x += 700) {
            // The header is 66 rows high at y = 1; the footer is 23 rows high at cy - 24 = 126.
            p.drawImage(QPoint(x, 1), header, QRect(0, 0, std::min(700, cx - 1 - x), 66));
            p.drawImage(QPoint(x, cy - 24), footer, QRect(0, 0, std::min(700, cx - 1 - x), 23));
        }
        p.drawImage(cx - 149, 31, LoadBitmapResource(173));
        p.drawImage(cx / 2 - 48, 31, LoadBitmapResource(172));
        p.drawImage(cx - 113, cy - 23, LoadBitmapResource(171));
        p.setPen(QColor(100, 100, 100));
        // With a 1-pixel pen, drawRect(0, 0, cx-1, cy-1) covers the outermost rows and columns,
        // the same pixels the tiling leaves free.
        p.drawRect(0, 0, cx - 1, cy - 1);
    }
    // Hands the finished surface to the picture control in draw mode 3.
    paint->m_nDrawMode = 3;
    paint->SetPicture(surface);
    // One hover button: frame bitmap, top-left position, and an optional caption.
    struct B {
        int bmp, x, y;
        const char* text;
    };
    // Buttons on the right side are placed relative to cx, so they stay in place if the frame
    // width changes.
    for (const B& b :
         {B{222, 8, 1, nullptr}, B{170, 38, 33, nullptr}, B{170, 68, 33, nullptr},
          B{170, 98, 33, nullptr}, B{170, cx - 155, 33, nullptr}, B{144, 10, 32, nullptr},
          B{252, 39, 33, nullptr}, B{223, 70, 32, nullptr}, B{163, 104, 31, "최근 읽은 순서"},
          B{175, cx - 246, 31, nullptr}, B{174, cx - 35, 37, nullptr}, B{155, cx - 50, 6, nullptr},
          B{154, cx - 35, 6, nullptr}, B{153, cx - 20, 6, nullptr},
          B{293, cx - 168, cy - 23, "1/3"}}) {
        auto* h = new CHoverButton(&frame);
        h->LoadFrameBitmap(b.bmp);
        h->move(b.x, b.y);
        if (b.text)
            h->SetText(QString::fromUtf8(b.text));
    }
    auto* search = new CSkinEdit(&frame);
    search->m_crText = 0x787878;
    search->m_crBorderLT = search->m_crBorderRB = 0xFFFFFF;
    // {cx-139, 34, cx-139+103, 52} gives the same 103x18 box as the standalone search box.
    search->Create(WS_VISIBLE, {cx - 139, 34, cx - 139 + 103, 52}, &frame, 22002);
    search->SetText(QString::fromUtf8(kSearchCue));
    auto* ticker = new CThemeStatic(&frame);
    // A 400-wide ticker starting at cx/2 - 200 is centred horizontally, in the footer band.
    ticker->setGeometry(cx / 2 - 200, cy - 20, 400, 16);
    ticker->SetBitmap(253);
    ticker->m_nFormat = 5;
    ticker->m_nFontHeight = 16;
    ticker->m_crText = 0x3C3C3C;
    ticker->SetText(QStringLiteral("[공지] 새해 맞이 전자책 할인 이벤트"));
    SaveSheet(QStringLiteral("composed_main_frame"),
              {{QStringLiteral("main window frame"), Grab(&frame)}}, 1);

    // The sign-in dialog is 449x318, with picture 160 filling it as its background.
    QWidget login;
    login.resize(449, 318);
    auto* back = new CThemePicture(&login);
    back->setGeometry(0, 0, 449, 318);
    back->SetPicture(LoadBitmapResource(160));
    for (int i = 0; i < 2; ++i) {
        auto* e = new CThemeEdit(&login);
        e->m_crBack = Rgb(250, 250, 250);
        e->m_crText = Rgb(90, 90, 90);
        // Each field sits 36 pixels below the one before; ids 1046 and 1047, and only the second
        // is a password field.
        e->Create(WS_VISIBLE | (i ? unsigned(ES_PASSWORD) : 0u),
                  {90, 97 + 36 * i, 306, 115 + 36 * i}, &login, 1046 + i);
        e->SetText(i ? QStringLiteral("secret") : QStringLiteral("reader01"));
    }
    for (const B& b :
         {B{161, 320, 92, nullptr}, B{180, 226, 182, nullptr}, B{179, 226, 204, nullptr}}) {
        auto* h = new CHoverButton(&login);
        h->LoadFrameBitmap(b.bmp);
        h->move(b.x, b.y);
    }
    for (int i = 0; i < 2; ++i) {
        auto* r = new CThemeRadio(&login);
        r->LoadDefaultBitmap();
        // Radio 1033 on the left and 1034 on the right; only the first is checked.
        r->Create(WS_VISIBLE, i ? WinRect{145, 65, 258, 85} : WinRect{27, 65, 127, 85}, &login,
                  1033 + i);
        r->SetText(i ? QStringLiteral("Larkspire글로벌") : QStringLiteral("Larkspire도서"));
        r->m_bChecked = i == 0;
    }
    SaveSheet(QStringLiteral("composed_signin"), {{QStringLiteral("sign-in dialog"), Grab(&login)}},
              1);
}

// Collects every PNG in the resources and writes separate large and small sheets for the reader/,
// kit/ and remaining artwork.
void Artwork()
{
    std::vector<Cell> viewer, reader, kit;
    QStringList paths;
    // Walks the resource tree under :/res recursively.
    QDirIterator it(QStringLiteral(":/res"), QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        if (p.endsWith(QLatin1String(".png")))
            paths << p;
    }
    // Sorting fixes the sheet order, whatever order the iterator returns.
    paths.sort();
    // No artwork counts one failure; the loops below then just write no sheets.
    if (paths.isEmpty()) {
        std::fprintf(stderr, "no artwork in the resources\n");
        ++g_failures;
    }
    for (const QString& p : paths) {
        QImage img(p);
        // An unreadable file is counted and skipped; the other files are still placed.
        if (img.isNull()) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(p));
            ++g_failures;
            continue;
        }
        // The caption drops the ":/res/" prefix and adds the size: ":/res/kit/a.png" at 32x16
        // becomes "kit/a.png 32x16".
        const QString label = QString(p).remove(QStringLiteral(":/res/")) +
                              QStringLiteral(" %1x%2").arg(img.width()).arg(img.height());
        // Paths under reader/ and kit/ get their own sets; everything else, top-level files
        // included, goes to viewer.
        auto& set = p.startsWith(QLatin1String(":/res/reader/")) ? reader
                    : p.startsWith(QLatin1String(":/res/kit/"))  ? kit
                                                                 : viewer;
        set.push_back({label, img});
    }
    // Large pictures on their own sheet, small ones enlarged.
    for (auto* set : {&viewer, &reader, &kit}) {
        // A picture wider than 200 or taller than 100 counts as big: 180x120 is big because of its
        // height; 200x100 is small.
        std::vector<Cell> big, small;
        for (auto& c : *set)
            (c.image.width() > 200 || c.image.height() > 100 ? big : small).push_back(c);
        // The sheet name is chosen by comparing the set's address with the three sets.
        const QString name = set == &viewer   ? QStringLiteral("artwork_viewer")
                             : set == &reader ? QStringLiteral("artwork_reader")
                                              : QStringLiteral("artwork_kit");
        // Empty halves are skipped, so no blank sheets are written.
        if (!big.empty())
            SaveSheet(name + QStringLiteral("_large"), big, 3);
        if (!small.empty())
            SaveSheet(name + QStringLiteral("_small"), small, 6, 2);
    }
}
// ---- state checks: where two states must look different, a pixel must differ ----

void ExpectDiffer(const QString& what, const QImage& a, const QImage& b, const QRect& area)
{
    // QRect's right() and bottom() are inclusive, so the <= loops visit exactly width x height
    // pixels. Alpha is masked off, and a pixel outside either image never counts as a difference;
    // an area wholly outside therefore fails. The scan stops at the first differing pixel.
    bool differ = false;
    for (int y = area.top(); y <= area.bottom() && !differ; ++y)
        for (int x = area.left(); x <= area.right() && !differ; ++x)
            differ = a.rect().contains(x, y) && b.rect().contains(x, y) &&
                     (a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF);
    if (!differ) {
        std::fprintf(stderr, "state check failed: %s in %d,%d %dx%d\n", qPrintable(what), area.x(),
                     area.y(), area.width(), area.height());
        ++g_failures;
    }
}

// Where two states must look alike, every pixel of the area.
void ExpectSame(const QString& what, const QImage& a, const QImage& b, const QRect& area)
{
    // Unlike ExpectDiffer, a pixel outside either image fails the check. Only the first mismatch
    // is reported, and it counts as one failure.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (!a.rect().contains(x, y) || !b.rect().contains(x, y) ||
                (a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF)) {
                std::fprintf(stderr, "state check failed: %s at %d,%d\n", qPrintable(what), x, y);
                ++g_failures;
                return;
            }
}

// A one-pixel area: only the pixel at that point is compared.
void ExpectDiffer(const QString& what, const QImage& a, const QImage& b, QPoint at)
{
    ExpectDiffer(what, a, b, QRect(at, QSize(1, 1)));
}

// The COLORREF goes through ColorFromRef, so 0xCC9933 is compared as RGB 0x33, 0x99, 0xCC. A null
// image or a point outside it counts as a failure.
void ExpectColor(const QString& what, const QImage& a, QPoint at, COLORREF c)
{
    if (a.isNull() || !a.rect().contains(at) ||
        (a.pixel(at) & 0xFFFFFF) != (ColorFromRef(c).rgb() & 0xFFFFFF)) {
        std::fprintf(stderr, "colour check failed: %s at %d,%d\n", qPrintable(what), at.x(),
                     at.y());
        ++g_failures;
    }
}

// Hooks the second-half sheets need: menus 132 and 188, book counts.
struct GalleryHooks : CKitHooks {
    // Builds one sub-menu, titled according to the id, holding a normal item, a separator, a
    // disabled item, a checked item and a nested sub-menu; the numbers in the action data are its
    // command ids. Always returns true.
    bool LoadMenuResource(int id, QMenu* into) override
    {
        QMenu* sub =
            into->addMenu(id == IDR_THEME_MENU ? QStringLiteral("내책장") : QStringLiteral("책장"));
        sub->addAction(QStringLiteral("열기"))->setData(32801);
        sub->addSeparator();
        QAction* grey = sub->addAction(QStringLiteral("삭제"));
        grey->setData(32803);
        grey->setEnabled(false);
        QAction* check = sub->addAction(QStringLiteral("표지 보기"));
        check->setData(32804);
        check->setCheckable(true);
        check->setChecked(true);
        QMenu* sort = sub->addMenu(QStringLiteral("정렬"));
        sort->addAction(QStringLiteral("제목"))->setData(32810);
        return true;
    }
    // List 0 reports 128 books, list 3 reports 7, any other list 42.
    int BookListCount(int list) const override { return list == 0 ? 128 : list == 3 ? 7 : 42; }
    int DownloadedBookCount() const override { return 96; }
};

// Opens a themed popup built from the hook's menu and grabs it normal, with row 0 hovered, with
// row 0 pressed, and with a replaced property set; checks that hover and press change the row.
void ThemeMenus()
{
    std::vector<Cell> cells;
    QWidget host;
    host.resize(200, 100);
    auto* menu = new CThemeMenu(&host);
    QMenu source;
    // A temporary GalleryHooks fills the source menu directly; this does not depend on the hooks
    // that main installs.
    GalleryHooks().LoadMenuResource(IDR_THEME_MENU, &source);
    menu->Attach(&source);
    // The popup must be open before Popup(0) is fetched and sized to its content.
    menu->ShowPopup(0, 0, 0);
    CBaseMenu* p = menu->Popup(0);
    p->FitToContent();
    const QImage normal = Grab(p);
    cells.push_back({QStringLiteral("normal (greyed, check, sub-menu)"), normal});
    // Hover and pressed rows are set directly, without mouse events.
    p->m_nHover = 0;
    const QImage hover = Grab(p);
    cells.push_back({QStringLiteral("hover"), hover});
    p->m_nPressed = 0;
    const QImage pressed = Grab(p);
    cells.push_back({QStringLiteral("pressed"), pressed});
    // Samples 3 pixels inside the row's left edge, halfway down: a row spanning 2..25 gives y =
    // 13.
    const WinRect r = p->GetItemRect(0);
    const QPoint inRow(r.left + 3, (r.top + r.bottom) / 2);
    ExpectDiffer(QStringLiteral("menu hover"), normal, hover, inRow);
    ExpectDiffer(QStringLiteral("menu pressed"), hover, pressed, inRow);
    // The top bar's colours.
    p->m_nPressed = -1;
    // Sixteen values replace the popup's whole property set.
    p->m_nProperty = {0x373B41, 0x5A5A5A, 0x444444, 0xFFFFFF, 0x686A6D, 0x373B41,
                      0x686A6D, 0x21282E, 0x13181B, 0x9B9DA0, 23,       17,
                      13,       8,        2,        2};
    cells.push_back({QStringLiteral("top bar colours, hover"), Grab(p)});
    // Closes the popups before the host and the source menu go out of scope.
    menu->CloseAllPopups();
    SaveSheet(QStringLiteral("controls_theme_menu"), cells, 4, 2);
}

// Builds a four-column list with up to rows items. The height 20 + 17*5 + 20 = 125 fits a 20-pixel
// header and five 17-pixel rows, the sizes the checks in ListControls assume.
CThemeListCtrl* SampleList(QWidget* parent, int rows)
{
    auto* list = new CThemeListCtrl(parent);
    list->setGeometry(0, 0, 360, 20 + 17 * 5 + 20);
    list->InsertColumn(0, QStringLiteral("번호"), LVCFMT_LEFT, 40);
    list->InsertColumn(1, QStringLiteral("제목"), LVCFMT_LEFT, 160);
    list->InsertColumn(2, QStringLiteral("저자"), LVCFMT_LEFT, 80);
    list->InsertColumn(3, QStringLiteral("쪽"), LVCFMT_RIGHT, 50);
    // Titles repeat every five rows; the third is long enough to show text being cut off.
    const char* titles[] = {"나무의 시간", "바다로 가는 길",
                            "아주 긴 한글 제목이 칸을 넘어가면 줄임표로 잘립니다", "가을 편지",
                            "Zebra"};
    for (int r = 0; r < rows; ++r) {
        list->InsertItem(r, QString::number(r + 1));
        list->SetItemText(r, 1, QString::fromUtf8(titles[r % 5]));
        list->SetItemText(r, 2, QStringLiteral("김작가"));
        // Page numbers step by 37: 100, 137, 174, 211, 248 for five rows.
        list->SetItemText(r, 3, QString::number(100 + r * 37));
    }
    list->m_header.m_nSortCode = 3;
    return list;
}

void ListControls()
{
    std::vector<Cell> cells;
    // Each shot builds a fresh host and list on the stack, shows it and runs pending events, then
    // clears focus so only setups that call setFocus render focused. The picture is taken after
    // the setup's events are processed; host and list are freed when the lambda returns.
    auto shot = [&](const QString& label, const std::function<void(CThemeListCtrl*)>& setup) {
        QWidget host;
        host.resize(360, 140);
        CThemeListCtrl* list = SampleList(&host, 5);
        host.show();
        QApplication::processEvents();
        list->clearFocus();
        setup(list);
        QApplication::processEvents();
        QImage img = Grab(list);
        cells.push_back({label, img});
        return img;
    };
    const QImage normal = shot(QStringLiteral("normal (long Hangul text cut)"), [](auto*) {});
    const QImage selected =
        shot(QStringLiteral("selected row 2"), [](auto* l) { l->SetSelectedItem(1); });
    const QImage focused = shot(QStringLiteral("selected and focused"), [](auto* l) {
        l->SetSelectedItem(1);
        l->setFocus();
    });
    const QImage disabled = shot(QStringLiteral("disabled"), [](auto* l) { l->setEnabled(false); });
    // SortColumn(3) is called twice; the caption calls the result descending.
    const QImage sorted = shot(QStringLiteral("sorted by 쪽, descending"), [](auto* l) {
        l->m_header.SortColumn(3);
        l->m_header.SortColumn(3);
    });
    // Two header rows with merged cells; the last two arguments of SetCell give the span.
    shot(QStringLiteral("two-row header, merged cells"), [](auto* l) {
        l->m_header.SetRowCount(2);
        l->m_header.SetCell(0, 0, QStringLiteral("번호"), 1, 0);
        l->m_header.SetCell(0, 1, QStringLiteral("책"), 0, 1);
        l->m_header.SetCell(1, 1, QStringLiteral("제목"));
        l->m_header.SetCell(1, 2, QStringLiteral("저자"));
        l->m_header.SetCell(0, 3, QStringLiteral("쪽"), 1, 0);
    });
    // Columns 0 and 1 get kinds 3 and 1, and cell (2, 1) is opened for editing.
    shot(QStringLiteral("edit and button cells"), [](auto* l) {
        l->SetColumnKind(0, 3);
        l->SetColumnKind(1, 1);
        l->EditCell(2, 1);
    });
    // Columns end at 40, 200, 280 and 330, so x = 300 lies in the page column; y = 20 + 17 + 8 =
    // 45 is the middle of the second row, the one that gets selected.
    const QPoint row2(300, 20 + 17 + 8);
    ExpectDiffer(QStringLiteral("list selected"), normal, selected, row2);
    ExpectColor(QStringLiteral("list selection fill"), selected, row2, 0xCC9933);
    // A focused list draws no dotted frame around its selected row.
    ExpectSame(QStringLiteral("list focused"), selected, focused, QRect(0, 20 + 17, 360, 17));
    // The first 40 pixels of the header, the number column, must change once the list is sorted.
    ExpectDiffer(QStringLiteral("list sorted"), normal, sorted, QRect(0, 20, 40, 17));
    // Scans y = 28, the middle of the first row, from x 60 to 189 inside the title column, for any
    // pixel the disabled state changed.
    bool greyer = false;
    for (int x = 60; x < 190 && !greyer; ++x)
        greyer = (normal.pixel(x, 20 + 8) & 0xFFFFFF) != (disabled.pixel(x, 20 + 8) & 0xFFFFFF);
    if (!greyer) {
        std::fprintf(stderr, "state check failed: list disabled text\n");
        ++g_failures;
    }
    SaveSheet(QStringLiteral("controls_list_ctrl"), cells, 2);
}

void ListBoxComboSlider()
{
    std::vector<Cell> cells;
    // Each list box shot uses its own host; rows 2 and 4 get item data 1 and 2, row 0 keeps 0.
    auto listShot = [&](const QString& label, const std::function<void(CThemeListBox*)>& setup) {
        QWidget host;
        host.resize(160, 90);
        auto* lb = new CThemeListBox(&host);
        // {0, 0, 160, 82} gives a 160x82 list box in the 160x90 host.
        lb->Create(WS_CHILD_VISIBLE_TABSTOP, {0, 0, 160, 82}, &host, 1);
        for (const char* s : {"첫째 항목", "둘째 항목", "셋째 항목",
                              "아주 긴 한글 항목 이름이 잘리는 모습", "다섯째", "여섯째"})
            lb->AddString(QString::fromUtf8(s));
        lb->SetItemData(2, 1);
        lb->SetItemData(4, 2);
        host.show();
        QApplication::processEvents();
        lb->clearFocus();
        setup(lb);
        QApplication::processEvents();
        QImage img = Grab(lb);
        cells.push_back({label, img});
        return img;
    };
    const QImage lNormal = listShot(QStringLiteral("list box (item data 0/1/2)"), [](auto*) {});
    const QImage lSel = listShot(QStringLiteral("selected"), [](auto* l) { l->SetCurSel(1); });
    const QImage lFocus = listShot(QStringLiteral("selected, focused"), [](auto* l) {
        l->SetCurSel(1);
        l->setFocus();
    });
    const QImage lOff = listShot(QStringLiteral("disabled"), [](auto* l) { l->setEnabled(false); });
    // 5,20 is inside the second row, the one selected.
    ExpectDiffer(QStringLiteral("list box selected"), lNormal, lSel, QPoint(5, 20));
    // Focus must change something in the 2-pixel band at y 17..18.
    ExpectDiffer(QStringLiteral("list box focused"), lSel, lFocus, QRect(3, 17, 150, 2));
    // Disabling must change something in the first row, y 1..15.
    ExpectDiffer(QStringLiteral("list box disabled"), lNormal, lOff, QRect(3, 1, 150, 15));

    // The open list is a separate widget, so it is grabbed on its own and drawn 20 pixels down on
    // a 150x100 white image.
    auto comboShot = [&](const QString& label, const std::function<void(CThemeCombo*)>& setup) {
        QWidget host;
        host.resize(160, 140);
        auto* c = new CThemeCombo(&host);
        c->Create(WS_CHILD_VISIBLE_TABSTOP | CBS_DROPDOWNLIST, {0, 0, 150, 100}, &host, 2);
        for (const char* s : {"50%", "100%", "150%", "200%"}) c->AddString(QString::fromUtf8(s));
        c->SetText(QStringLiteral("100%"));
        host.show();
        setup(c);
        QApplication::processEvents();
        QImage img(150, 100, QImage::Format_RGB32);
        img.fill(QColor(255, 255, 255));
        {
            QPainter p(&img);
            p.drawImage(0, 0, Grab(c));
            if (c->IsListOpen())
                p.drawImage(0, 20, Grab(c->List()));
        }
        cells.push_back({label, img});
        return img;
    };
    const QImage cNormal = comboShot(QStringLiteral("combo"), [](auto*) {});
    const QImage cHover = comboShot(QStringLiteral("combo, button hover"), [](CThemeCombo* c) {
        // An Enter event sent straight to the drop button gives the hover look without a pointer.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(c->Button(), &enter);
    });
    const QImage cOpen = comboShot(QStringLiteral("combo, list open"), [](CThemeCombo* c) {
        c->ShowList();
        c->List()->SetCurSel(2);
    });
    comboShot(QStringLiteral("combo, disabled"), [](CThemeCombo* c) { c->setEnabled(false); });
    // 30,50 lies below the closed combo's face, where only an open list is drawn.
    ExpectDiffer(QStringLiteral("combo open"), cNormal, cOpen, QPoint(30, 50));
    (void)cHover;

    // Horizontal sliders are 220x24; a vertical one gets TBS_VERT and 24x120.
    auto sliderShot = [&](const QString& label, bool vertical,
                          const std::function<void(CThemeSlider*)>& setup) {
        QWidget host;
        host.resize(230, 130);
        auto* s = new CThemeSlider(&host);
        s->Create(WS_CHILD_VISIBLE_TABSTOP | (vertical ? TBS_VERT : 0u),
                  vertical ? WinRect{0, 0, 24, 120} : WinRect{0, 0, 220, 24}, &host, 3);
        // The position is set before the host is shown.
        s->SetPos(40);
        host.show();
        QApplication::processEvents();
        s->clearFocus();
        setup(s);
        QApplication::processEvents();
        QImage img = Grab(s);
        cells.push_back({label, img});
        return img;
    };
    const QImage sNormal = sliderShot(QStringLiteral("slider at 40"), false, [](auto*) {});
    const QImage sHover = sliderShot(QStringLiteral("thumb hover"), false, [](CThemeSlider* s) {
        // Thumb fill colour 1 is changed before the Enter event, so the hover picture differs at
        // the thumb.
        s->Thumb()->m_crFill[1] = 0xF0A080;
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(s->Thumb(), &enter);
    });
    const QImage sFocus =
        sliderShot(QStringLiteral("focused"), false, [](CThemeSlider* s) { s->setFocus(); });
    // Focus must change something in the left part of the track.
    ExpectDiffer(QStringLiteral("slider focused"), sNormal, sFocus, QRect(1, 1, 80, 22));
    sliderShot(QStringLiteral("disabled"), false, [](CThemeSlider* s) { s->setEnabled(false); });
    sliderShot(QStringLiteral("vertical at 40"), true, [](auto*) {});
    // 88,12 must differ between the normal and the hover shot.
    ExpectDiffer(QStringLiteral("slider thumb hover"), sNormal, sHover, QPoint(88, 12));
    SaveSheet(QStringLiteral("controls_listbox_combo_slider"), cells, 4);
}

// Renders transparent lists of three kinds, with selection, highlight off, drag hover and rename
// mark, and checks that the corner pixel changes.
void TransparentLists()
{
    std::vector<Cell> cells;
    // Each shot owns a parentless list on the stack; the kind is set before items are added, and
    // the items added depend on the kind.
    auto shot = [&](const QString& label, int kind,
                    const std::function<void(CTransparentListBox*)>& setup) {
        CTransparentListBox l;
        l.resize(180, 95);
        l.m_nListKind = kind;
        if (kind == LIST_SHELVES) {
            for (const char* s : {"소설", "아주 긴 한글 책장 이름이 잘리는 모습", "만화"})
                l.AddItem(QString::fromUtf8(s), 0, false);
        } else if (kind == LIST_DOWNLOADS) {
            l.AddItem(QStringLiteral("다운로드 완료"), 0, false);
            l.AddItem(QStringLiteral("다운로드 대기"), 0, true);
        } else {
            l.AddItem(QStringLiteral("전체"), 0, false);
        }
        setup(&l);
        QImage img = Grab(&l);
        cells.push_back({label, img});
        return img;
    };
    const QImage lib =
        shot(QStringLiteral("library, selected, badge 128"), LIST_LIBRARY, [](auto*) {});
    const QImage off =
        shot(QStringLiteral("library, highlight off"), LIST_LIBRARY, [](auto* l) { l->Refresh(); });
    shot(QStringLiteral("downloads (96 / 32)"), LIST_DOWNLOADS, [](auto*) {});
    const QImage shelves =
        shot(QStringLiteral("shelves, long name cut"), LIST_SHELVES, [](auto*) {});
    // Refresh first, then drag hover on row 1, compared at 2,2 with the plain shelves picture.
    const QImage drag = shot(QStringLiteral("shelves, drag over row 1"), LIST_SHELVES, [](auto* l) {
        l->Refresh();
        l->SetDragHover(1, 0);
    });
    shot(QStringLiteral("shelves, row 2 renaming"), LIST_SHELVES,
         [](auto* l) { l->m_nRenameMark = 1; });
    ExpectDiffer(QStringLiteral("transparent selected"), lib, off, QPoint(2, 2));
    ExpectDiffer(QStringLiteral("transparent drag hover"), shelves, drag, QPoint(2, 2));
    SaveSheet(QStringLiteral("controls_transparent_list"), cells, 3);
}

}  // namespace

// Writes every sheet into the directory given as argument and returns 0, 1 if any write or check
// failed, or 2 without an argument.
int main(int argc, char** argv)
{
    // Must be set before QApplication is built; a platform the caller chose is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Kit font names resolve to NanumGothic where the requested family is not found.
    QFont::insertSubstitution(QString::fromUtf8(kFontMalgun), QStringLiteral("NanumGothic"));
    QFont::insertSubstitution(QString::fromUtf8(kFontDotum), QStringLiteral("NanumGothic"));
    // The argument is checked only after QApplication is built.
    if (argc < 2) {
        std::fprintf(stderr, "usage: lks_kit_gallery <outdir>\n");
        return 2;
    }
    g_out = QString::fromLocal8Bit(argv[1]);
    // Creates nested directories as needed; if that fails, the failure shows up as write errors
    // from SaveSheet.
    QDir().mkpath(g_out);
    Buttons();
    Statics();
    Edits();
    Menus();
    HoverAndImageButtons();
    BusyAndGrips();
    Dialog();
    Composed();
    Artwork();
    {
        // The hooks live only in this block; the second-half sheets need the menus and book counts
        // they supply, and the hooks are reset to nullptr before the block ends, while the object
        // still exists.
        GalleryHooks hooks;
        SetKitHooks(&hooks);
        ThemeMenus();
        ListControls();
        ListBoxComboSlider();
        TransparentLists();
        SetKitHooks(nullptr);
    }
    // Any counted failure turns into exit code 1.
    return g_failures == 0 ? 0 : 1;
}
