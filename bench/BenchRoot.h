// A benchmark's own system root and runtime folder, so that it never touches a user's data.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace lksbench {

// Points the programs' system root and runtime folder into root (a fresh temporary folder).
inline void UseSystemRoot(const QTemporaryDir& root)
{
    qputenv("LARKSPIRE_SYSTEM_ROOT", root.path().toLocal8Bit());
    QDir().mkpath(root.path() + "/run");
    QFile::setPermissions(root.path() + "/run",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", (root.path() + "/run").toLocal8Bit());
}

}  // namespace lksbench
