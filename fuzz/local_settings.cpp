// The library manager's own files: Localsettings.xml, Option.xml and Interface.xml.
#include "FuzzSupport.h"
#include "common/store/LocalFiles.h"
#include "common/store/StoreProtocol.h"

using namespace lks::viewer;

// Feeds one input file to all three readers, and to the interface parser both as global and not.
// Results go unchecked, so only a crash or a sanitizer report fails an input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = lksfuzz::WriteInputFile(lksfuzz::Bytes(data, size));

    TextMap settings;
    ReadLocalSettings(path, &settings);
    TextMap options;
    ReadUserOptions(path, &options);
    for (const bool global : {false, true}) {
        InterfaceTable table;
        ParseInterfaceXml(path, global, &table);
    }
    return 0;
}
