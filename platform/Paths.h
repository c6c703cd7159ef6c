#pragma once

#include <QString>

namespace lks::platform {

// $LARKSPIRE_SYSTEM_ROOT if set, else $XDG_DATA_HOME/larkspire (default ~/.local/share/larkspire).
// Created owner-only (0700) on first use.
QString SystemRoot();

// The common application-data folder: <system root>/ProgramData, created 0700.
QString CommonAppDataFolder();

// Lock files and window-directory sockets: $XDG_RUNTIME_DIR, else <system root>/run (0700).
QString RuntimeFolder();

// Makes path and its missing parents, each new folder owner-only. True when it exists afterwards.
bool MakePrivateDirs(const QString& path);

}  // namespace lks::platform
