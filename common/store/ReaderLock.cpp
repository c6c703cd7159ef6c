/*
 * Names and takes a library book's reader mutex, joining ebFileNo and stackNo into "LARKSPIRE
 * <ebFileNo>_<stackNo>".
 */
#include "common/store/ReaderLock.h"

namespace lks::store {

QString LibraryBookMutexName(const QString& ebFileNo, const QString& stackNo)
{
    return QStringLiteral("LARKSPIRE ") + ebFileNo + QLatin1Char('_') + stackNo;
}

bool LockLibraryBook(const QString& ebFileNo, const QString& stackNo,
                     lks::platform::CNamedMutex* mutex)
{
    return mutex->Create(LibraryBookMutexName(ebFileNo, stackNo));
}

}  // namespace lks::store
