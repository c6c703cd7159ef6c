// The control kit's own pictures, in both programs: what a kit control or window draws without
// being handed a picture by its owner.
#include "common/controls/res/ArtPaint.h"

namespace lks::art {

std::vector<Resource> AllResources()
{
    std::vector<Resource> v;
    // The theme radio's default mark (bitmap 181), for a program that has none of its own.
    v.push_back(
        R(QStringLiteral("kit/bmp/181.png"), 26, 13, "radio mark", [] { return RadioMark(); }));
    // The about box: the program icon and the two store logos.
    v.push_back(R(QStringLiteral("kit/about/icon.png"), 64, 64, "about: program icon",
                  [] { return AppIcon(64); }));
    v.push_back(R(QStringLiteral("kit/about/logo-home.png"), 96, 21, "about: logo, home store",
                  [] { return Logo("tessaly"); }));
    v.push_back(R(QStringLiteral("kit/about/logo-global.png"), 96, 21, "about: logo, global store",
                  [] { return Logo("tessaly+"); }));
    return v;
}

std::vector<InstallPicture> InstallFolderPictures()
{
    return {};
}

}  // namespace lks::art
