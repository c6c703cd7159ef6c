// The notices, recommendations and event banners reply.
#include "viewer/core/Notices.h"

#include <cstdlib>

#include "FuzzSupport.h"

using namespace lks::viewer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SNoticeReply reply;
    if (!ParseNoticeReply(lksfuzz::Bytes(data, size), &reply))
        return 0;
    for (const ST_NOTICE_INFO& notice : reply.notices) {
        if (notice.title.isEmpty())
            std::abort();  // notices without a title are left out
        if (ShortenText(notice.title).toUcs4().size() > 25)
            std::abort();  // 22 characters and "..." at most, counted as characters
    }
    return 0;
}
