#pragma once

#include <QString>

namespace lks::platform {

// The "open" verb for web pages: only absolute http/https addresses; anything else is refused.
// With LARKSPIRE_URL_LOG=<file> the address is appended to that file instead of starting a browser.
bool ShellOpenUrl(const QString& url);

bool IsWebAddress(const QString& url);

}  // namespace lks::platform
