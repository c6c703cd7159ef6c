// The store's other replies: the result frame every reply carries (device, sign-in, download,
// delete) and the reading-data reply with its xmlBody sections.
#include <cstdlib>

#include "FuzzSupport.h"
#include "common/store/StoreProtocol.h"
#include "common/text/Xml.h"
#include "viewer/core/DownloadInfo.h"
#include "viewer/core/SyncToPC.h"

using namespace lks::viewer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = lksfuzz::Bytes(data, size);

    QString code;
    const bool hasCode = ReadResultCode(bytes, &code);
    QString code2;
    const EReplyResult result = ReadReplyResult(bytes, &code2);
    if (!hasCode && result != EReplyResult::NoFrame)
        std::abort();  // both readers find the same frame
    if (hasCode && result == EReplyResult::NoFrame)
        std::abort();

    SSyncToPCReply sync;
    ParseSyncToPCReply(bytes, &sync);

    lks::text::DecodeXmlBytes(bytes);
    lks::text::CDataSafe(bytes);
    lks::text::CXmlDoc doc;
    doc.Parse(bytes);
    return 0;
}
