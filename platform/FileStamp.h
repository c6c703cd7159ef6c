#pragma once

#include <sys/stat.h>

#include <QString>

namespace lks::platform {

// What tells a file apart from another one, or from itself changed: device and inode, size and
// time of change. Invalid (and equal to nothing) for a path that is not a regular file.
struct SFileStamp {
    bool bValid = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};

    bool operator==(const SFileStamp& o) const
    {
        return bValid && o.bValid && dev == o.dev && ino == o.ino && size == o.size &&
               mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

SFileStamp FileStampOf(const QString& path);

}  // namespace lks::platform
