// The PDF book's per-book file: whatever a load accepts is saved, and saving what is loaded back
// from that changes nothing more (nothing grows or drifts from one open to the next).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdlib>

#include "FuzzSupport.h"
#include "reader/IpdFile.h"

using namespace lks::reader;

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Broken inputs are moved aside under new names; drop them so the folder stays small.
void RemoveMovedAside(const QString& path)
{
    const QFileInfo info(path);
    QDir dir = info.dir();
    for (const QString& name : dir.entryList({info.fileName() + QStringLiteral(".broken*")}))
        dir.remove(name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path =
        lksfuzz::WriteInputFile(lksfuzz::Bytes(data, size), QStringLiteral("book.ipd"));
    SIpdData first;
    if (LoadIpdData(path, &first) != IpdLoad::Loaded) {
        RemoveMovedAside(path);
        return 0;
    }
    if (!SaveIpdData(path, first))
        std::abort();
    const QByteArray once = ReadAll(path);
    SIpdData second;
    if (LoadIpdData(path, &second) != IpdLoad::Loaded)
        std::abort();  // what we wrote is a per-book file
    if (!SaveIpdData(path, second))
        std::abort();
    if (ReadAll(path) != once)
        std::abort();  // a second save of the same data writes the same file
    SIpdData third;
    if (!WriteIpdLastPage(path, 3, 10) || LoadIpdData(path, &third) != IpdLoad::Loaded ||
        third.nLastPage != 3 || third.nPageCount != 10)
        std::abort();
    RemoveMovedAside(path);
    return 0;
}
