#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace lks::text {

// Replaces path with data atomically: a temporary file in the same folder, flushed, renamed.
// The old file stays untouched on any failure. Mode is applied to the new file.
bool WriteFileAtomic(const QString& path, const QByteArray& data, int mode = 0600);

// Appends data to path with one write (O_APPEND, created 0600), then closes it: lines from
// several threads or processes never mix.
bool AppendToFile(const QString& path, const QByteArray& data);

bool ReadWholeFile(const QString& path, QByteArray* data, qint64 maxBytes = -1);

// When this program started.
QDateTime SessionStart();

// Removes what a killed program left in folder: unfinished downloads ("<file>.part") and
// WriteFileAtomic's temporaries (".<file>.XXXXXX") last written before since, so that files
// another running program is writing now stay. Not recursive; links are left alone. Returns
// how many were removed.
int RemoveLeftovers(const QString& folder, const QDateTime& since = SessionStart());

// Where a damaged file is kept beside itself: "<path>.broken", or "<path>.broken-N" when that
// is taken.
QString MovedAsidePath(const QString& path);

// Renames a file that could not be read to MovedAsidePath(path), so that a new one can be
// written without losing it. An empty file, a missing one or anything but a plain file is left
// as it is. True when it was moved (*pMovedTo, when given, then names where to).
bool MoveAsideIfKept(const QString& path, QString* pMovedTo = nullptr);

}  // namespace lks::text
