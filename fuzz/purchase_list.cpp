// The purchase-list reply (and the cached contents.xml, which holds the same bytes).
#include <cstdlib>

#include "FuzzSupport.h"
#include "viewer/core/PurchaseList.h"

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

    ContentMap added;
    QStringList removed;
    DiffContents(ContentMap(), reply.contents, &added, &removed);
    if (added.size() != reply.contents.size() || !removed.isEmpty())
        std::abort();
    DiffContents(reply.contents, reply.contents, &added, &removed);
    if (!added.empty() || !removed.isEmpty())
        std::abort();
    return 0;
}
