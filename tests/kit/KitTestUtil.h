/*
 * Shared helpers for the kit tests. Pixel and colour helpers drop the alpha byte so values compare
 * as 0xRRGGBB, and Grab renders a widget in one fixed format. RecordingHooks answers the kit's
 * requests from fields the test sets and logs every action in order. ScopedHooks installs that
 * recorder for its own lifetime, so a test creates it before acting.
 */
#pragma once

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <vector>

#include "common/controls/KitHooks.h"
#include "common/controls/WinGeom.h"

namespace kittest {

inline QImage Canvas(int w, int h, QColor fill = Qt::white)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(fill);
    return img;
}

inline QRgb Px(const QImage& img, int x, int y)
{
    // Masks off alpha so a pixel compares equal to a plain 0xRRGGBB constant.
    return img.pixel(x, y) & 0xFFFFFF;
}
inline QRgb Rgb(lks::kit::COLORREF c)
{
    // Goes through ColorFromRef, so expected colours can be written in the same COLORREF form as
    // the widgets' m_cr fields.
    return lks::kit::ColorFromRef(c).rgb() & 0xFFFFFF;
}

inline QImage Grab(QWidget* w)
{
    // Renders offscreen and converts to RGB32, so pixel reads do not depend on the grab's native
    // format.
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Records what the kit asks of the library manager.
struct RecordingHooks : lks::kit::CKitHooks {
    // calls is the ordered log of requests. notices, link, shelfCount and shelfKeys are answers
    // the test sets beforehand.
    std::vector<QString> calls;
    int notices = 0;
    QString link;
    int shelfCount = 0;
    QStringList shelfKeys;

    void RepaintLeftPane() override { calls.push_back("left"); }
    void RepaintRightPaneStrip(int w, int h) override
    {
        // Only the width is logged and h is dropped, so tests can match on width alone.
        calls.push_back(QString("right %1").arg(w));
    }
    void SearchMessage(int m) override { calls.push_back(QString("msg 0x%1").arg(m, 0, 16)); }
    void SearchEnter() override { calls.push_back("enter"); }
    void SearchClear() override { calls.push_back("clear"); }
    void SuppressEmptySearchRebuild() override { calls.push_back("suppress"); }
    void BringMainWindowToFront() override { calls.push_back("front"); }
    int NoticeCount() const override { return notices; }
    QString CurrentNoticeLink() const override { return link; }
    void SetShelfRenaming(bool on) override
    {
        calls.push_back(on ? "renaming on" : "renaming off");
    }
    void SetLeftPaneRenaming(bool on) override { calls.push_back(on ? "pane on" : "pane off"); }
    int ShelfCount() const override { return shelfCount; }
    // An index out of range yields an empty string rather than failing.
    QString ShelfKey(int i) const override { return shelfKeys.value(i); }
    void SetNewShelfName(const QString& n) override { calls.push_back("name " + n); }
    void WriteAndReloadShelves() override { calls.push_back("write"); }
    void LeftPaneRefresh() override { calls.push_back("refresh"); }
    void RightPaneEnterKey() override { calls.push_back("right enter"); }
};

// Installs a recording hook set for the test's lifetime.
struct ScopedHooks {
    RecordingHooks hooks;
    ScopedHooks() { lks::kit::SetKitHooks(&hooks); }
    // Uninstalling on destruction keeps later tests from calling into a recorder that has been
    // destroyed.
    ~ScopedHooks() { lks::kit::SetKitHooks(nullptr); }
};

}  // namespace kittest
