/*
 * Builds a fixed 470 by 190 about dialog whose only child widget is an OK button that accepts it,
 * and paints everything else itself on each paint. The painted product line comes from ProductLine
 * with the reader flag kept from construction, so the version shown follows which program opened
 * the box. Below the text, a two-tone rule separates the program icon and the two logos.
 */
#include "common/controls/AboutBoxEx.h"

#include <QPainter>
#include <QPushButton>

#include "common/controls/KitResources.h"
#include "common/controls/ThemeDraw.h"

CAboutBoxEx::CAboutBoxEx(QWidget* parent, bool bReader) : QDialog(parent), m_bReader(bReader)
{
    // Both programs title it after the library manager's window.
    setWindowTitle(QStringLiteral("tessaly PC 정보"));
    setFixedSize(470, 190);
    auto* ok = new QPushButton(QStringLiteral("확인"), this);
    ok->setObjectName(QStringLiteral("IDOK"));
    ok->setDefault(true);
    // The button sits 20 pixels from the right edge and 14 from the bottom of the fixed box: 370 +
    // 80 = 450 of 470 wide, and 150 + 26 = 176 of 190 high.
    ok->setGeometry(370, 150, 80, 26);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

QString CAboutBoxEx::ProductLine(bool bReader)
{
    // The reader gets its own version number; every other box shows the manager's.
    return bReader ? QStringLiteral("Larkspire Tessaly PC뷰어 1.2.03")
                   : QStringLiteral("Larkspire Tessaly PC뷰어 1.2.05");
}

void CAboutBoxEx::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setFont(lks::kit::MakeKitFont(QStringLiteral("맑은 고딕"), 15, false));
    p.setPen(Qt::black);
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    p.drawText(QRect(25, 20, 425, 16), flags, ProductLine(m_bReader));
    p.drawText(QRect(25, 40, 425, 16), flags,
               QStringLiteral("Copyright (C) Larkspire. All rights reserved."));
    // A darker line over a lighter one a pixel below gives the rule its two tones; both stop at x
    // = 393.
    p.setPen(QColor(0xE0, 0xE0, 0xE0));
    p.drawLine(20, 65, 393, 65);
    p.setPen(QColor(0xF5, 0xF5, 0xF5));
    p.drawLine(20, 66, 393, 66);
    // The pictures below the lines: the program icon and the two store logos.
    const QImage icon(QStringLiteral(":/res/kit/about/icon.png"));
    // An icon that fails to load is skipped, leaving its square blank.
    if (!icon.isNull())
        p.drawImage(QRect(25, 85, 48, 48), icon);
    p.drawImage(95, 90, lks::kit::LoadSkinImage(QStringLiteral(":/res/kit/about/logo-home.png")));
    p.drawImage(95, 118,
                lks::kit::LoadSkinImage(QStringLiteral(":/res/kit/about/logo-global.png")));
}
