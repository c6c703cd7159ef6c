// The purchase-list reply (and the cached contents.xml, which holds the same bytes).
#include <cstdlib>

#include "FuzzSupport.h"
#include "viewer/core/PurchaseList.h"
#include "viewer/core/Refresh.h"

using namespace lks::viewer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = lksfuzz::Bytes(data, size);
    SContentsReply reply;
    const bool parsed = ParseContentsReply(bytes, &reply);
    for (const auto& [key, book] : reply.contents)
        if (key != book.Key())
            std::abort();  // every book is filed under its own key

    SContentsReply fromFile;
    if (ParseContentsFile(lksfuzz::WriteInputFile(bytes), &fromFile) != parsed ||
        fromFile.contents.size() != reply.contents.size() || fromFile.strCode != reply.strCode)
        std::abort();  // the file and the reply are read alike

    // The refresh's comparison against list 0's keys: against none, every book is new; against
    // its own keys, none is new and none removed.
    QStringList keys;
    for (const auto& item : reply.contents) keys << item.first;
    SRefreshDiff diff;
    DiffRefresh({}, ContentMap(reply.contents), &diff);
    if (diff.newBooks.size() != reply.contents.size() || !diff.removedKeys.isEmpty())
        std::abort();
    DiffRefresh(keys, ContentMap(reply.contents), &diff);
    if (!diff.Empty())
        std::abort();
    return 0;
}
