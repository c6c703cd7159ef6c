// The EPUB engine's per-book reading data: loaded, saved and loaded again unchanged.
#include "FuzzSupport.h"
#include "engines/epub/EpubReadingData.h"

#include <cstdlib>

using namespace lks::epub;

namespace {

bool Same(const ReadingData& a, const ReadingData& b)
{
    return a.nLastPage == b.nLastPage && a.nPageCount == b.nPageCount &&
           a.nPosSpine == b.nPosSpine && a.nPosOffset == b.nPosOffset &&
           a.arrMemos == b.arrMemos && a.arrBookmarks == b.arrBookmarks;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const ReadingData first = LoadReadingData(lksfuzz::WriteInputFile(lksfuzz::Bytes(data, size)));
    const QString saved = lksfuzz::ScratchPath(QStringLiteral("saved.ipd"));
    if (!SaveReadingData(saved, first))
        std::abort();
    if (!Same(LoadReadingData(saved), first))
        std::abort();  // what was read survives a save
    return 0;
}
