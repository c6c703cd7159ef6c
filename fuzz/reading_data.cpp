// The EPUB engine's per-book reading data: loaded, saved and loaded again unchanged.
#include <cstdlib>

#include "FuzzSupport.h"
#include "engines/epub/EpubReadingData.h"

using namespace lks::epub;

namespace {

// A position without a spine (a negative one) is no position, whatever its offset.
bool SamePosition(const ReadingData& a, const ReadingData& b)
{
    if (a.nPosSpine < 0 || b.nPosSpine < 0)
        return a.nPosSpine < 0 && b.nPosSpine < 0;
    return a.nPosSpine == b.nPosSpine && a.nPosOffset == b.nPosOffset;
}

bool SameSent(const ReadingData& a, const ReadingData& b)
{
    if (a.nSentSpine < 0 || b.nSentSpine < 0)
        return a.nSentSpine < 0 && b.nSentSpine < 0;
    return a.nSentSpine == b.nSentSpine && a.nSentTotal == b.nSentTotal &&
           a.nSentPage == b.nSentPage && a.nSentOffset == b.nSentOffset;
}

bool Same(const ReadingData& a, const ReadingData& b)
{
    return a.nLastPage == b.nLastPage && a.nPageCount == b.nPageCount && SamePosition(a, b) &&
           SameSent(a, b) &&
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
