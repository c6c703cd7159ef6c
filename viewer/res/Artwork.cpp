#include "viewer/res/Artwork.h"

#include <QtGlobal>

// Defined by the rcc output compiled into this library.
int qInitResources_lks_artwork();

namespace lks::res {

void EnsureArtworkLoaded()
{
    static const int once = qInitResources_lks_artwork();
    Q_UNUSED(once);
}

}  // namespace lks::res
