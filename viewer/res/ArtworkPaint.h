#pragma once

#include <QImage>
#include <QString>
#include <functional>
#include <vector>

namespace lks::art {

// One picture of the artwork: where it goes under :/res and how it is painted.
struct Resource {
    QString path;  // e.g. "viewer/bmp/140.png"
    int width;
    int height;
    QString what;  // a few words for the gallery sheet
    std::function<QImage()> paint;
};

std::vector<Resource> AllResources();

// The bookmark picture the PDF view puts in a page's top right corner ("module/bookmark.bmp"):
// a ribbon on the page's white, as wide and high as the bookmark's rectangle at 96 dpi.
QImage PaintBookmarkPicture();

}  // namespace lks::art
