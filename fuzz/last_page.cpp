// The store's last-page replies: the position asked for (0037) and the save's answer (0036).
#include <cstdlib>

#include "FuzzSupport.h"
#include "reader/LastPage.h"

using namespace lks::reader;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = lksfuzz::Bytes(data, size);
    SPosition pos;
    bool found = false;
    const bool ok = GetLastPageParseXML(bytes, &pos, &found);
    if (GetSaveLastPageParseXML(bytes) != ok)
        std::abort();  // both replies are framed by the same rule
    if (!ok && found)
        std::abort();
    if (found && pos.nReadPageCnt < 1)
        std::abort();  // a found position names a page
    for (const int ipdPage : {-1, 0, pos.nReadPageCnt - 1}) PdfOfferNeeded(pos, found, ipdPage);
    return 0;
}
