// myfolder.xml and the server's shelf text: what is read is written and read back the same.
#include "viewer/core/Shelves.h"

#include <cstdlib>

#include "FuzzSupport.h"

using namespace lks::viewer;

namespace {

bool Same(const std::vector<SShelf>& a, const std::vector<SShelf>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].books != b[i].books)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<SShelf> first;
    if (!ShelvesFromXml(lksfuzz::Bytes(data, size), nullptr, &first))
        return 0;
    for (size_t row = 0; row < first.size(); ++row)
        ShelfNameOfKey(ShelfKey(first[row].name, int(row)));
    std::vector<SShelf> second;
    if (!ShelvesFromXml(ShelvesToXml(first), nullptr, &second))
        std::abort();  // our own file always reads
    if (!Same(first, second))
        std::abort();
    return 0;
}
