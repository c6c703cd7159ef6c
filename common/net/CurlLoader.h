#pragma once

namespace lks::net {

// Loads and sets up libcurl now instead of at the first request: a worker that has to wait
// anyway takes the load off the way of its first exchange. False when the library is missing.
bool LoadCurl();

}  // namespace lks::net
