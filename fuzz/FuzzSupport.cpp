#include "FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

// The atomic writer flushes every file to the disk; durability is not under test here, and a
// flush per input would slow the fuzzing of the savers a hundredfold.
extern "C" int fsync(int)
{
    return 0;
}

namespace lksfuzz {

namespace {

const QString& Folder()
{
    static QTemporaryDir* dir = [] {
        auto* d = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/lks-fuzz-XXXXXX"));
        if (!d->isValid())
            std::abort();
        std::atexit([] { QDir(Folder()).removeRecursively(); });
        return d;
    }();
    static const QString path = dir->path();
    return path;
}

}  // namespace

QString WriteInputFile(const QByteArray& bytes, const QString& name)
{
    const QString path = Folder() + QLatin1Char('/') + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        std::abort();
    return path;
}

QString ScratchPath(const QString& name)
{
    const QString path = Folder() + QLatin1Char('/') + name;
    QFile::remove(path);
    return path;
}

}  // namespace lksfuzz
