#pragma once

#include <QByteArray>
#include <QString>

namespace lks::platform::detail {

// Replaces path with data: temporary file in the same folder, fsync, rename, fsync of the folder.
// The old file is untouched on any failure.
bool WriteFileAtomic(const QString& path, const QByteArray& data, int mode = 0600);

// Appends one chunk to a log file (O_APPEND, one write) and closes it again.
bool AppendToFile(const QString& path, const QByteArray& data);

// First 32 hex digits of SHA-256 of data: short, file-name safe.
QString ShortHash(const QByteArray& data);

}  // namespace lks::platform::detail
