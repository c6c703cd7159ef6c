#pragma once

#include <QByteArray>
#include <QString>

namespace lks::text {

// Replaces path with data atomically: a temporary file in the same folder, flushed, renamed.
// The old file stays untouched on any failure. Mode is applied to the new file.
bool WriteFileAtomic(const QString& path, const QByteArray& data, int mode = 0600);

bool ReadWholeFile(const QString& path, QByteArray* data, qint64 maxBytes = -1);

}  // namespace lks::text
