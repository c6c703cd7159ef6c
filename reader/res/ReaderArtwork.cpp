// The reader's pictures: its frame, tool bar, side panel and page edges (its own numbers).
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "common/controls/res/ArtPaint.h"

namespace lks::art {

namespace {

// The reader's EPUB page edge: stacked page lines at the left of the page.
QImage PageEdge(int h, int part, bool alt)
{
    // Column shade is 224 + x*30/17: x=0 gives 224, x=16 gives 252, so the 255 cap never applies.
    // Every third column (x % 3 == 2) is 14 darker: x=2 gives 227 - 14 = 213.
    QImage img = Canvas(17, h, kWhite);
    QPainter p(&img);
    const QColor base = alt ? QColor(236, 233, 226) : QColor(240, 240, 240);
    for (int x = 0; x < 17; ++x) {
        const int shade = 224 + (x * 30) / 17;
        p.fillRect(x, 0, 1, h,
                   (x % 3 == 2)
                       ? QColor(shade - 14, shade - 14, shade - 14)
                       : QColor(std::min(255, shade), std::min(255, shade), std::min(255, shade)));
    }
    // The last column is painted over with the layout's colour; alt changes only this column.
    p.fillRect(16, 0, 1, h, base.darker(110));
    // Part 0 gets a top line and part 2 a bottom line; part 1 has neither, so middle tiles stack
    // without seams.
    if (part == 0)
        p.fillRect(0, 0, 17, 1, kLine);
    if (part == 2)
        p.fillRect(0, h - 1, 17, 1, kLine);
    return img;
}

QImage TabButton()
{
    // Four 50 x 23 frames side by side, 200 wide, matching the "side panel tab" resource.
    return Strip(4, 50, 23, kTree, [](QPainter& p, const QRect& r, State s) {
        Smooth(p);
        // The disabled tab marks the current page: white, with the accent line.
        const QColor fill = s == Disabled  ? kWhite
                            : s == Hover   ? QColor(236, 236, 235)
                            : s == Pressed ? QColor(226, 226, 225)
                                           : kTree;
        p.setPen(QPen(kLine, 1));
        p.setBrush(fill);
        // Half-pixel insets place the 1-pixel pen on whole pixels on the left, top and right; the
        // bottom is moved half a pixel down instead.
        p.drawRect(QRectF(r).adjusted(0.5, 0.5, -0.5, 0.5));
        if (s == Disabled)
            p.fillRect(QRect(r.x() + 1, r.y(), r.width() - 2, 2), kAccent);
    });
}

QImage TreeBox(bool expanded)
{
    QImage img = Canvas(9, 9, kTree);
    QPainter p(&img);
    p.setPen(QColor(150, 150, 150));
    p.drawRect(0, 0, 8, 8);
    // The horizontal bar is always drawn; the vertical one is added only when collapsed, turning
    // the minus into a plus.
    p.fillRect(2, 4, 5, 1, kInk);
    if (!expanded)
        p.fillRect(4, 2, 1, 5, kInk);
    return img;
}

}  // namespace

// Each entry gives a path, width, height, description and the function that paints it. Four-frame
// strips are four frame widths wide: ToolButton(4, 12, 60) gives 48 x 60, and ToolButton(4, 27,
// 24) gives 108 x 24.
std::vector<Resource> AllResources()
{
    std::vector<Resource> v;
    // Reader (its own numbers; its hover strips have four frames: normal, pressed, hover,
    // disabled).
    const QString RB = QStringLiteral("reader/bmp/%1.png"),
                  RBT = QStringLiteral("reader/btn/%1.png");
    auto rb = [&](int n) { return RB.arg(n); };
    auto rbt = [&](int n) { return RBT.arg(n); };
    v.push_back(R(rb(131), 700, 66, "reader top strip", [] { return Header(700); }));
    v.push_back(R(rb(130), 700, 23, "reader bottom strip", [] { return Footer(700); }));
    v.push_back(R(rb(129), 170, 24, "reader search frame", [] { return SearchFrame(170, 24); }));
    v.push_back(R(rb(147), 112, 22, "reader corner", [] { return Corner(); }));
    v.push_back(
        R(rb(188), 300, 22, "status line background", [] { return PlainFill(300, 22, kFoot); }));
    // The message box, the same card and buttons as the library manager's.
    v.push_back(R(rb(215), 320, 160, "message box", [] { return MessageCard(); }));
    v.push_back(R(rb(219), 388, 22, "button: OK",
                  [] { return DialogButton(QStringLiteral("확인"), true); }));
    v.push_back(R(rb(217), 388, 22, "button: cancel",
                  [] { return DialogButton(QStringLiteral("취소"), false); }));
    v.push_back(R(rb(216), 388, 22, "button: yes",
                  [] { return DialogButton(QStringLiteral("예"), true); }));
    v.push_back(R(rb(218), 388, 22, "button: no",
                  [] { return DialogButton(QStringLiteral("아니오"), false); }));
    v.push_back(R(rb(153), 48, 60, "hide side panel",
                  [] { return ToolButton(4, 12, 60, "chevron-left", kWhite); }));
    v.push_back(R(rb(152), 48, 60, "show side panel",
                  [] { return ToolButton(4, 12, 60, "chevron-right", kWhite); }));
    // The top and bottom edge tiles are 38 high and the middle one 26; parts 0, 1 and 2 choose the
    // lines.
    v.push_back(R(rb(169), 17, 38, "page edge top", [] { return PageEdge(38, 0, false); }));
    v.push_back(R(rb(170), 17, 26, "page edge middle", [] { return PageEdge(26, 1, false); }));
    v.push_back(R(rb(171), 17, 38, "page edge bottom", [] { return PageEdge(38, 2, false); }));
    v.push_back(
        R(rb(172), 17, 38, "page edge top, layout 1", [] { return PageEdge(38, 0, true); }));
    v.push_back(
        R(rb(195), 17, 26, "page edge middle, layout 1", [] { return PageEdge(26, 1, true); }));
    v.push_back(
        R(rb(173), 17, 38, "page edge bottom, layout 1", [] { return PageEdge(38, 2, true); }));
    v.push_back(R(rb(154), 200, 23, "side panel tab", [] { return TabButton(); }));
    v.push_back(R(rb(136), 68, 14, "search button",
                  [] { return ToolButton(4, 17, 14, "search", kWhite); }));
    v.push_back(
        R(rb(164), 36, 9, "clear search", [] { return ToolButton(4, 9, 9, "clear", kWhite); }));
    v.push_back(R(rb(165), 197, 23, "search page frame", [] { return SearchFrame(197, 23); }));
    v.push_back(R(rb(161), 9, 9, "tree: collapsed", [] { return TreeBox(false); }));
    v.push_back(R(rb(160), 9, 9, "tree: expanded", [] { return TreeBox(true); }));
    v.push_back(R(QStringLiteral("reader/icon/128.png"), 64, 64, "reader icon",
                  [] { return ReaderIcon(64); }));
    // Caption and tool bar buttons, named by their control ids.
    v.push_back(R(rbt(1004), 228, 19, "menu",
                  [] { return BandTextButton(4, 57, 19, QStringLiteral("메뉴")); }));
    v.push_back(R(rbt(1000), 36, 9, "minimise", [] { return CaptionButton(4, 9, 9, "min"); }));
    v.push_back(
        R(rbt(1001), 48, 10, "restore", [] { return CaptionButton(4, 12, 10, "restore"); }));
    v.push_back(R(rbt(1002), 36, 9, "maximise", [] { return CaptionButton(4, 9, 9, "max"); }));
    v.push_back(R(rbt(1003), 36, 9, "close", [] { return CaptionButton(4, 9, 9, "close"); }));
    // Control id and glyph name for each tool bar button; all are drawn the same way, as 4-frame
    // 27 x 24 strips.
    const std::vector<std::pair<int, const char*>> tools = {
        {1006, "library"},   {1007, "review"},  {1008, "bookmark"}, {1011, "layout"},
        {1009, "hand"},      {1143, "textsel"}, {1010, "share"},    {1013, "note"},
        {1014, "highlight"}, {1121, "zoomin"},  {1125, "zoomout"},  {1133, "fitwidth"},
        {1138, "fitpage"},   {1129, "goto"},    {1012, "font"},     {1114, "underline"}};
    for (const auto& [id, glyph] : tools) {
        // The lambda captures its own copy of g, so each entry keeps its glyph after the loop
        // moves on.
        const QString g = QString::fromLatin1(glyph);
        v.push_back(R(rbt(id), 108, 24, QStringLiteral("tool: %1").arg(g),
                      [g] { return ToolButton(4, 27, 24, g, kBar); }));
    }
    v.push_back(
        R(rbt(1005), 68, 14, "search", [] { return ToolButton(4, 17, 14, "search", kWhite); }));
    v.push_back(R(QStringLiteral("reader/btn/separator.png"), 4, 22, "tool bar separator",
                  [] { return Separator(4); }));
    return v;
}

// The bookmark picture the PDF view puts in a page's top right corner ("module/bookmark.bmp"):
// a ribbon on the page's white, as wide and high as the bookmark's rectangle at 96 dpi.
QImage BookmarkPicture()
{
    // 36.75 x 57.75 page units at 96 dpi.
    QImage img(49, 77, QImage::Format_RGB32);
    // RGB32 has no alpha, so the white fill is what shows beside the ribbon.
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath ribbon;
    // Ribbon from x 8 to 41, with its tail notched up to (24.5, 58), halfway across, from corners
    // at height 74.
    ribbon.moveTo(8, 0);
    ribbon.lineTo(41, 0);
    ribbon.lineTo(41, 74);
    ribbon.lineTo(24.5, 58);
    ribbon.lineTo(8, 74);
    ribbon.closeSubpath();
    // The gradient runs across the ribbon's width, lighter in the middle than at the edges.
    QLinearGradient g(8, 0, 41, 0);
    g.setColorAt(0, QColor(196, 52, 44));
    g.setColorAt(0.5, QColor(226, 78, 64));
    g.setColorAt(1, QColor(184, 44, 38));
    p.fillPath(ribbon, g);
    p.setPen(QPen(QColor(150, 34, 30), 1));
    p.drawPath(ribbon);
    p.setPen(QPen(QColor(255, 255, 255, 150), 1, Qt::DashLine));
    p.drawLine(QPointF(12, 2), QPointF(12, 62));
    p.drawLine(QPointF(37, 2), QPointF(37, 62));
    return img;
}

std::vector<InstallPicture> InstallFolderPictures()
{
    // The same relative path that LoadIpdFile and ToggleBookmark append to the install folder.
    return {{QStringLiteral("module/bookmark.bmp"), BookmarkPicture}};
}

}  // namespace lks::art
