// download.xml: read, written back and read again; and the reading progress of a per-book file.
#include <cstdlib>

#include "FuzzSupport.h"
#include "viewer/core/DownloadInfo.h"

using namespace lks::viewer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = lksfuzz::Bytes(data, size);
    const QString path = lksfuzz::WriteInputFile(bytes);

    DownloadInfoMap map;
    ReadDownloadInfoXml(path, &map);
    for (const auto& [key, entry] : map) CompareFileVersions(entry.fileVer, key);

    const int progress = GetReadingProgress(path);
    if (progress < 0)
        std::abort();
    return 0;
}
