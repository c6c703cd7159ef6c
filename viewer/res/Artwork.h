#pragma once

namespace lks::res {

// Registers the compiled-in artwork with Qt's resource system (once; cheap afterwards).
// Paths: :/res/<viewer|reader>/<bmp|png|btn|icon>/<number>.png (see README.md).
void EnsureArtworkLoaded();

}  // namespace lks::res
