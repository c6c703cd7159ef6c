// The store's last-page replies: the position asked for (0037) and the save's answer (0036).
#include <cstdlib>

#include "FuzzSupport.h"
#include "reader/LastPage.h"

using namespace lks::reader;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = lksfuzz::Bytes(data, size);
    GetSaveLastPageParseXML(bytes);
    SPosition pos;
    bool found = false;
    if (GetLastPageParseXML(bytes, &pos, &found) && found && pos.nReadPageCnt < 1)
        std::abort();  // a found position names a page
    return 0;
}
