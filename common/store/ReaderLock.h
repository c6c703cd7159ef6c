#pragma once

#include <QString>

#include "platform/NamedMutex.h"

namespace lks::store {

// The name of the mutex a reader holds while it shows a book of the library.
QString LibraryBookMutexName(const QString& ebFileNo, const QString& stackNo);

// Takes the library book's reader mutex, so that no reader opens the book while the caller
// writes its files. False when a reader shows the book now: such a reader writes its own
// reading data over the file later, so the caller must leave the file alone.
bool LockLibraryBook(const QString& ebFileNo, const QString& stackNo,
                     lks::platform::CNamedMutex* mutex);

}  // namespace lks::store
