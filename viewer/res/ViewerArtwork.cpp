// The library manager's pictures: frame, panes, tiles, shaped windows and dialogs.
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "common/controls/res/ArtPaint.h"

namespace lks::art {

namespace {

// Link-like text button (sign-up, find account).
QImage LinkButton(int w, int h, const QString& text)
{
    // Three frames of 84×19 in the resources (252 = 3 × 84); Hover alone underlines, and every
    // state but Normal takes the accent, so Pressed is accent without underline.
    return Strip(3, w, h, kWhite, [&](QPainter& p, const QRect& r, State s) {
        Smooth(p);
        QFont f = Font(12);
        f.setUnderline(s == Hover);
        p.setFont(f);
        p.setPen(s == Normal ? kInkSoft : kAccent);
        p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("› ") + text);
    });
}

QImage SortButton()
{
    // Frames of 142×25, registered as 426 wide (3 × 142); the chevron's 8-pixel box starts 16
    // pixels left of the frame's right edge and is centred on its middle row.
    return Strip(3, 142, 25, kBar, [](QPainter& p, const QRect& r, State s) {
        Smooth(p);
        p.setPen(QPen(s == Normal ? QColor(200, 200, 200) : QColor(170, 170, 170), 1));
        p.setBrush(s == Pressed ? kHover : kWhite);
        // The half-pixel inset puts the one-pixel pen on pixel centres, so the outline stays sharp
        // and inside the frame.
        p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        Glyph(p, QStringLiteral("chevron-down"), QRectF(r.right() - 16, r.center().y() - 4, 8, 8),
              s == Normal ? kInkSoft : kAccent);
    });
}

QImage PageLabel()
{
    // The painter draws nothing: each of the three 32×22 frames is the footer colour only, 96 wide
    // in all.
    return Strip(3, 32, 22, kFoot, [](QPainter&, const QRect&, State) {});
}

QImage PageButton()
{
    return Strip(3, 25, 25, kWhite, [](QPainter& p, const QRect& r, State s) {
        Smooth(p);
        // Pressed fills and outlines with the accent, Hover a light grey, Normal white with the
        // line colour; the 1.5 inset keeps the rounded outline inside the 25-pixel frame.
        p.setPen(QPen(s == Pressed ? kAccent : s == Hover ? QColor(170, 170, 170) : kLine, 1));
        p.setBrush(s == Pressed ? kAccent : s == Hover ? QColor(243, 243, 243) : kWhite);
        p.drawRoundedRect(QRectF(r).adjusted(1.5, 1.5, -1.5, -1.5), 3, 3);
    });
}

QImage PaneTitle(int frames, const QString& text, bool alpha)
{
    // Each frame is 63 wide, so three frames give the 189 registered for the shelf titles; with
    // alpha the background is transparent instead of the pane colour.
    QImage img = Canvas(frames * 63, 14, alpha ? QColor(Qt::transparent) : kPane, alpha);
    QPainter p(&img);
    Smooth(p);
    for (int i = 0; i < frames; ++i) {
        // Only the third frame (index 2) is drawn in the accent, so a one-frame title never shows
        // it.
        p.setPen(i == 2 ? kAccent : kInk);
        p.setFont(Font(13, true));
        p.drawText(QRect(i * 63, 0, 63, 14), Qt::AlignVCenter | Qt::AlignLeft, text);
    }
    return img;
}

QImage PaneGlyphButton(const QString& glyph)
{
    // Three 13×14 frames (39 wide); only the glyph's colour changes with the state.
    return Strip(3, 13, 14, kPane, [&](QPainter& p, const QRect& r, State s) {
        Glyph(p, glyph, QRectF(r).adjusted(1.5, 2, -1.5, -1),
              s == Normal  ? kInkSoft
              : s == Hover ? kInk
                           : kAccent);
    });
}

QImage Spinner(int frame)
{
    QImage img = Canvas(18, 18, kPane);
    QPainter p(&img);
    Smooth(p);
    for (int i = 0; i < 8; ++i) {
        // Each frame turns the ring by 360/17 degrees, so the 17 frames AllResources asks for make
        // one full turn and a frame 17 would repeat frame 0.
        const double a = (i * 45.0 + frame * (360.0 / 17)) * M_PI / 180.0;
        const int fade = (i * 255) / 8;
        QColor c = kAccent;
        // Dot i's alpha climbs from 40 (i = 0) to 228 (i = 7: fade 223, 40 + 223 × 215 / 255), so
        // the ring fades around its circle.
        c.setAlpha(40 + fade * 215 / 255);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        // Dots sit on a circle of radius 6 around the 18×18 canvas centre (9, 9).
        p.drawEllipse(QPointF(9 + 6 * std::cos(a), 9 + 6 * std::sin(a)), 1.6, 1.6);
    }
    return img;
}

QImage PaneToggle(bool pointLeft)
{
    return Strip(3, 22, 75, kWhite, [&](QPainter& p, const QRect& r, State s) {
        Smooth(p);
        p.fillRect(r, kPane);
        // The one-pixel divider goes on the right edge when the arrow points left and on the left
        // edge otherwise; three 22×75 frames make the 66 registered.
        p.fillRect(QRect(pointLeft ? r.right() : r.left(), r.top(), 1, r.height()), kLine);
        p.setPen(Qt::NoPen);
        p.setBrush(s == Normal  ? QColor(226, 226, 226)
                   : s == Hover ? QColor(212, 212, 212)
                                : kAccent);
        // The 4 and 12 insets leave a 14×51 rounded handle in each 22×75 frame.
        p.drawRoundedRect(QRectF(r).adjusted(4, 12, -4, -12), 4, 4);
        Glyph(p, pointLeft ? QStringLiteral("chevron-left") : QStringLiteral("chevron-right"),
              QRectF(r.center().x() - 5, r.center().y() - 5, 10, 10), s == Pressed ? kWhite : kInk);
    });
}

QImage Placeholder()
{
    // A 110×173 grey cover with a darker 6-pixel strip along its left edge and a one-pixel frame
    // at half-pixel positions.
    QImage img = Canvas(110, 173, QColor(236, 236, 236));
    QPainter p(&img);
    Smooth(p);
    p.fillRect(0, 0, 6, 173, QColor(222, 222, 222));
    p.setPen(QPen(QColor(205, 205, 205), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, 109, 172));
    // The 44-pixel book glyph is centred across (33 = (110 − 44) / 2) and sits a little above the
    // vertical middle (60 against 64.5).
    Glyph(p, QStringLiteral("book"), QRectF(33, 60, 44, 44), QColor(180, 180, 180));
    return img;
}

// Shadow pieces around covers: grey fading to the white shelf.
QImage Shadow(int w, int h, const QString& edge)
{
    QImage img = Canvas(w, h, kWhite);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double d;  // 0 at the cover, 1 away from it
            // Straight edges fall off linearly across the piece; the corners use fixed offsets (9,
            // 10) that fit the 20×10 and 10×20 pieces, and any edge name not listed takes the
            // top-right formula.
            if (edge == "top")
                d = 1.0 - y / double(h - 1);
            else if (edge == "bottom")
                d = y / double(h - 1);
            else if (edge == "left")
                d = 1.0 - x / double(w - 1);
            else if (edge == "right")
                d = x / double(w - 1);
            else if (edge == "bl")
                d = std::min(1.0, std::hypot(std::max(0.0, 9.0 - x) / 10.0, y / 9.0));
            else if (edge == "br")
                d = std::min(1.0, std::hypot(std::max(0.0, x - 10.0) / 9.0, y / 9.0));
            else
                d = std::min(1.0, std::hypot(x / 9.0, std::max(0.0, 9.0 - y) / 10.0));  // tr
            // Top and left shadows are weaker: at the cover g = int(255 − 70 × 0.35) = 230,
            // against 185 for the other edges.
            const double strength = edge == "top" || edge == "left" ? 0.35 : 1.0;
            // The squared falloff keeps the grey close to the cover: for the bottom strip, row y 1
            // gives d = 1/9, (8/9)² × 70 ≈ 55.3, so g = 199.
            const int g = int(255 - (1.0 - d) * (1.0 - d) * 70 * strength);
            img.setPixelColor(x, y, QColor(g, g, g));
        }
    }
    return img;
}

QImage Badge(int w, int h, const QString& text)
{
    // A transparent canvas, so only the rounded accent plate shows, with bold white text centred
    // on it.
    QImage img = Canvas(w, h, Qt::transparent, true);
    QPainter p(&img);
    Smooth(p);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawRoundedRect(QRectF(0, 0, w, h), 3, 3);
    p.setPen(kWhite);
    p.setFont(Font(11, true));
    p.drawText(QRect(0, 0, w, h), Qt::AlignCenter, text);
    return img;
}

// Shaped window: a rounded card, pure red outside, with an optional accent band on top.
QImage Splash()
{
    QImage img = ShapedCard(495, 236, 10, kWhite, 0, kAccent);
    QPainter p(&img);
    Smooth(p);
    QPainterPath card;
    card.addRoundedRect(QRectF(0, 0, 495, 236), 10, 10);
    // Clipping to the same rounded outline keeps the bottom band and accent line from painting the
    // corners outside the card.
    p.setClipPath(card);
    // The band covers rows 176 to 235, and the two-row accent line at 175–176 overlaps its top
    // row.
    p.fillRect(0, 176, 495, 60, kBand);
    p.fillRect(0, 175, 495, 2, kAccent);
    p.setPen(kAccent);
    p.setFont(Font(46, true));
    p.drawText(QRect(0, 40, 495, 70), Qt::AlignCenter, QStringLiteral("tessaly"));
    p.setPen(kInk);
    p.setFont(Font(20));
    p.drawText(QRect(0, 108, 495, 34), Qt::AlignCenter, QStringLiteral("PC 뷰어"));
    // The window writes "Loading..." into the band itself.
    return img;
}

QImage SpinBox()
{
    // Light card: the window writes its text in dark grey below the first 17 pixels.
    QImage img = ShapedCard(216, 49, 8, QColor(246, 246, 246), 3, kAccent);
    QPainter p(&img);
    Smooth(p);
    // Eight still dots of radius 2 on a circle of radius 8 around (194, 27), at the card's right;
    // their alpha rises from 60 to 228.
    for (int i = 0; i < 8; ++i) {
        const double a = i * 45.0 * M_PI / 180.0;
        QColor c = kAccentHover;
        c.setAlpha(60 + i * 24);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QPointF(194 + 8 * std::cos(a), 27 + 8 * std::sin(a)), 2, 2);
    }
    return img;
}

QImage ResultCard()
{
    QImage img = ShapedCard(500, 262, 8, kWhite, 36, QColor(242, 242, 242));
    QPainter p(&img);
    // Two one-pixel rules at rows 36 and 224 split the 262-high card into a 36-row top, the
    // middle, and a 37-row bottom (225 to 261).
    p.fillRect(0, 36, 500, 1, kLine);
    p.fillRect(0, 224, 500, 1, kLine);
    return img;
}

QImage LoginBackground(int h, bool signOut)
{
    QImage img = Canvas(449, h, kWhite);
    QPainter p(&img);
    Smooth(p);
    // Header band on rows 0–51, with the two-row accent line at 52–53 beneath it.
    p.fillRect(0, 0, 449, 52, kBand);
    p.fillRect(0, 52, 449, 2, kAccent);
    p.setPen(kWhite);
    p.setFont(Font(16, true));
    p.drawText(QRect(24, 0, 400, 52), Qt::AlignVCenter | Qt::AlignLeft,
               signOut ? QStringLiteral("PC 등록해지") : QStringLiteral("tessaly PC 로그인"));
    p.setPen(kInk);
    p.setFont(Font(12, true));
    p.drawText(QRect(27, 97, 60, 18), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("아이디"));
    p.drawText(QRect(27, 133, 60, 18), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("비밀번호"));
    // The edits draw their own frames at (90, 97) and (90, 133).
    p.fillRect(24, 172, 401, 1, QColor(235, 235, 235));
    // Sign-in shows both link captions, at rows 182 and 204; sign-out shows only the find-account
    // line, at 182.
    if (!signOut) {
        p.setPen(kInkSoft);
        p.setFont(Font(11));
        p.drawText(QRect(27, 182, 190, 19), Qt::AlignVCenter | Qt::AlignLeft,
                   QStringLiteral("아직 회원이 아니신가요?"));
        p.drawText(QRect(27, 204, 190, 19), Qt::AlignVCenter | Qt::AlignLeft,
                   QStringLiteral("계정을 잊으셨나요?"));
    } else {
        p.setPen(kInkSoft);
        p.setFont(Font(11));
        p.drawText(QRect(27, 182, 190, 19), Qt::AlignVCenter | Qt::AlignLeft,
                   QStringLiteral("계정을 잊으셨나요?"));
    }
    return img;
}

// The text logo's box sits on the header's accent line (window row 26), so it carries that
// line on its top row and the bar below it.
QImage TextLogoBack(int w, int h)
{
    QImage img = Canvas(w, h, kBar);
    QPainter p(&img);
    p.fillRect(0, 0, w, 1, kAccent);
    return img;
}

}  // namespace

std::vector<Resource> AllResources()
{
    std::vector<Resource> v;
    // %1 takes the picture number, so vb(140) gives "viewer/bmp/140.png" and vp(201) gives
    // "viewer/png/201.png".
    const QString V = QStringLiteral("viewer/bmp/%1.png"), VP = QStringLiteral("viewer/png/%1.png");
    auto vb = [&](int n) { return V.arg(n); };
    auto vp = [&](int n) { return VP.arg(n); };

    // Library manager: main window frame and tool bar.
    v.push_back(R(vb(140), 700, 66, "header strip / top bar shape", [] { return Header(700); }));
    v.push_back(R(vb(162), 700, 23, "footer strip", [] { return Footer(700); }));
    v.push_back(R(vb(173), 138, 24, "search box frame", [] { return SearchFrame(138, 24); }));
    v.push_back(R(vb(172), 96, 21, "logo, home store", [] { return Logo("tessaly"); }));
    v.push_back(R(vb(199), 96, 21, "logo, global store", [] { return Logo("tessaly+"); }));
    v.push_back(R(vb(171), 112, 22, "corner grip", [] { return Corner(); }));
    // Where a picture has states, its registered width is the frame width times the frame count:
    // 171 = 3 × 57 here, and 426 = 3 × 142 for the sort button.
    v.push_back(R(vb(222), 171, 19, "main menu button",
                  [] { return BandTextButton(3, 57, 19, QStringLiteral("메뉴")); }));
    v.push_back(R(vb(163), 426, 25, "sort menu button", [] { return SortButton(); }));
    v.push_back(R(vb(170), 3, 22, "tool bar separator", [] { return Separator(3); }));
    v.push_back(R(vb(155), 27, 9, "minimise", [] { return CaptionButton(3, 9, 9, "min"); }));
    v.push_back(R(vb(154), 27, 9, "maximise", [] { return CaptionButton(3, 9, 9, "max"); }));
    // Restore's frames are 12 wide, so 36 in all, where the other caption buttons use 9 and 27.
    v.push_back(R(vb(152), 36, 10, "restore", [] { return CaptionButton(3, 12, 10, "restore"); }));
    v.push_back(R(vb(153), 27, 9, "close", [] { return CaptionButton(3, 9, 9, "close"); }));
    v.push_back(
        R(vb(144), 81, 24, "list view", [] { return ToolButton(3, 27, 24, "list", kBar); }));
    v.push_back(
        R(vb(143), 81, 24, "bookshelf view", [] { return ToolButton(3, 27, 24, "shelf", kBar); }));
    v.push_back(R(vb(252), 81, 24, "open selected book",
                  [] { return ToolButton(3, 27, 24, "book", kBar); }));
    v.push_back(
        R(vb(223), 81, 24, "open own file", [] { return ToolButton(3, 27, 24, "open", kBar); }));
    v.push_back(R(vb(175), 258, 25, "store",
                  [] { return AccentButton(3, 86, 25, QStringLiteral("스토어"), 12, kBar, 12); }));
    v.push_back(
        R(vb(174), 42, 14, "search", [] { return ToolButton(3, 14, 14, "search", kWhite); }));
    v.push_back(
        R(vb(250), 42, 14, "clear search", [] { return ToolButton(3, 14, 14, "clear", kWhite); }));
    v.push_back(R(vb(226), 300, 30, "text logo background", [] { return TextLogoBack(300, 30); }));
    v.push_back(
        R(vb(253), 400, 16, "notice ticker background", [] { return PlainFill(400, 16, kFoot); }));
    v.push_back(R(vb(293), 96, 22, "page label", [] { return PageLabel(); }));

    // Left pane.
    v.push_back(R(vb(168), 189, 14, "title: library",
                  [] { return PaneTitle(3, QStringLiteral("내 서재"), false); }));
    v.push_back(R(vb(169), 189, 14, "title: shelves",
                  [] { return PaneTitle(3, QStringLiteral("내 책장"), false); }));
    v.push_back(R(vb(148), 39, 14, "refresh", [] { return PaneGlyphButton("refresh"); }));
    v.push_back(R(vb(139), 39, 14, "add shelf", [] { return PaneGlyphButton("plus"); }));
    v.push_back(R(vp(201), 63, 14, "title: recommended",
                  [] { return PaneTitle(1, QStringLiteral("추천 도서"), true); }));
    v.push_back(R(vp(200), 63, 14, "title: events",
                  [] { return PaneTitle(1, QStringLiteral("이벤트"), true); }));
    // Seventeen frames numbered 274 to 290; each lambda captures i by value, so each paints its
    // own frame.
    for (int i = 0; i < 17; ++i)
        v.push_back(R(vb(274 + i), 18, 18, QStringLiteral("refresh frame %1").arg(i),
                      [i] { return Spinner(i); }));

    // Right pane, list pane, pager.
    v.push_back(R(vb(158), 66, 75, "collapse left pane", [] { return PaneToggle(true); }));
    v.push_back(R(vb(159), 66, 75, "expand left pane", [] { return PaneToggle(false); }));
    v.push_back(R(vb(259), 66, 75, "list: collapse", [] { return PaneToggle(true); }));
    v.push_back(R(vb(258), 66, 75, "list: expand", [] { return PaneToggle(false); }));
    v.push_back(R(vb(294), 75, 25, "page button", [] { return PageButton(); }));

    // Book tiles and drag picture.
    v.push_back(R(vb(260), 110, 173, "placeholder cover", [] { return Placeholder(); }));
    // Seven shadow pieces frame a cover: two 120×10 strips, two 10×170 sides and three corners
    // (bottom-left and bottom-right at 20×10, top-right at 10×20).
    v.push_back(R(vb(263), 120, 10, "shadow top", [] { return Shadow(120, 10, "top"); }));
    v.push_back(R(vb(264), 20, 10, "shadow bottom-left", [] { return Shadow(20, 10, "bl"); }));
    v.push_back(R(vb(265), 10, 170, "shadow left", [] { return Shadow(10, 170, "left"); }));
    v.push_back(R(vb(266), 20, 10, "shadow bottom-right", [] { return Shadow(20, 10, "br"); }));
    v.push_back(R(vb(267), 10, 20, "shadow top-right", [] { return Shadow(10, 20, "tr"); }));
    v.push_back(R(vb(268), 10, 170, "shadow right", [] { return Shadow(10, 170, "right"); }));
    v.push_back(R(vb(269), 120, 10, "shadow bottom", [] { return Shadow(120, 10, "bottom"); }));
    v.push_back(
        R(vp(196), 28, 28, "download arrow", [] { return RoundMark(28, kAccent, "download"); }));
    v.push_back(R(vp(261), 40, 17, "PDF badge", [] { return Badge(40, 17, "PDF"); }));
    v.push_back(R(vp(197), 24, 24, "drag: outside shelves",
                  [] { return RoundMark(24, QColor(140, 140, 140), "", true); }));
    v.push_back(
        R(vp(198), 24, 24, "drag: over a shelf", [] { return RoundMark(24, kAccent, "plus"); }));
    v.push_back(R(vp(291), 24, 24, "image button: alternate",
                  [] { return RoundMark(24, kInkSoft, "chevron-left"); }));
    v.push_back(R(vp(292), 24, 24, "image button: standard",
                  [] { return RoundMark(24, kInkSoft, "chevron-right"); }));

    // Shaped windows and dialogs.
    v.push_back(R(vb(186), 216, 49, "waiting window", [] { return SpinBox(); }));
    v.push_back(R(vb(254), 495, 236, "splash", [] { return Splash(); }));
    v.push_back(R(vb(215), 320, 160, "message box", [] { return MessageCard(); }));
    v.push_back(R(vb(229), 500, 262, "download-error list", [] { return ResultCard(); }));
    // The four dialog buttons share one 388×22 size; OK and yes pass true, cancel and no pass
    // false.
    v.push_back(R(vb(219), 388, 22, "button: OK",
                  [] { return DialogButton(QStringLiteral("확인"), true); }));
    v.push_back(R(vb(217), 388, 22, "button: cancel",
                  [] { return DialogButton(QStringLiteral("취소"), false); }));
    v.push_back(R(vb(216), 388, 22, "button: yes",
                  [] { return DialogButton(QStringLiteral("예"), true); }));
    v.push_back(R(vb(218), 388, 22, "button: no",
                  [] { return DialogButton(QStringLiteral("아니오"), false); }));
    v.push_back(
        R(vb(160), 449, 318, "sign-in background", [] { return LoginBackground(318, false); }));
    v.push_back(R(vb(220), 449, 249, "deregistration background",
                  [] { return LoginBackground(249, true); }));
    // Sign-in and deregister use three 89×64 frames (267 wide) and differ only in caption.
    v.push_back(R(vb(161), 267, 64, "sign in",
                  [] { return AccentButton(3, 89, 64, QStringLiteral("로그인"), 15, kWhite, 4); }));
    v.push_back(R(vb(225), 267, 64, "deregister", [] {
        return AccentButton(3, 89, 64, QStringLiteral("등록해지"), 15, kWhite, 4);
    }));
    v.push_back(R(vb(180), 252, 19, "sign-up page",
                  [] { return LinkButton(84, 19, QStringLiteral("회원가입")); }));
    v.push_back(R(vb(179), 252, 19, "find account",
                  [] { return LinkButton(84, 19, QStringLiteral("계정 찾기")); }));
    // The icon goes under viewer/icon rather than viewer/bmp, painted at 64 pixels.
    v.push_back(R(QStringLiteral("viewer/icon/128.png"), 64, 64, "program icon",
                  [] { return AppIcon(64); }));
    return v;
}

std::vector<InstallPicture> InstallFolderPictures()
{
    // Returns an empty list: no install-folder pictures are registered here.
    return {};
}

}  // namespace lks::art
