#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace lks::platform {

// $LARKSPIRE_SYSTEM_ROOT if set, else $XDG_DATA_HOME/larkspire (default ~/.local/share/larkspire).
// Created owner-only (0700) on first use.
QString SystemRoot();
// Where SystemRoot() is, without making it: for a reader that must leave no folder behind.
QString SystemRootPath();

// The system root that a process with this environment uses, made absolute against cwd (a
// relative LARKSPIRE_SYSTEM_ROOT is taken from the folder the process runs in), not resolved
// and not created. env returns a variable's value, empty when unset.
QString SystemRootFor(const std::function<QByteArray(const char*)>& env, const QString& cwd);

// The common application-data folder: <system root>/ProgramData, created 0700.
QString CommonAppDataFolder();

// Lock files and window-directory sockets: $XDG_RUNTIME_DIR, else <system root>/run (0700).
QString RuntimeFolder();

// Makes path and its missing parents, each new folder owner-only. True when it exists afterwards.
bool MakePrivateDirs(const QString& path);

// Whether path is a folder this process can create files in: tried with a file made and
// removed again (permissions alone do not tell, for a read-only mount or the superuser).
bool IsWritableDir(const QString& path);

}  // namespace lks::platform
