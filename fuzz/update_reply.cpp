// The update check's reply and the interface table it carries, which becomes Interface.xml.
#include <cstdlib>

#include "FuzzSupport.h"
#include "common/store/StoreProtocol.h"
#include "viewer/core/UpdateCheck.h"

using namespace lks::viewer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = lksfuzz::Bytes(data, size);
    // InterfaceFileFromReply runs on every input, before ParseUpdateReply decides whether the
    // reply is valid, so replies that do not parse still reach it.
    InterfaceFileFromReply(bytes);
    SUpdateReply reply;
    if (!ParseUpdateReply(bytes, &reply))
        return 0;
    // The reply's version is compared with two fixed versions and with its own interface version;
    // for any of these pairs, IsNewerVersion must not hold in both directions.
    for (const QString& other :
         {QStringLiteral("1.0.0"), QStringLiteral("2.10.3"), reply.strInterfaceVersion}) {
        if (IsNewerVersion(reply.strVersion, other) && IsNewerVersion(other, reply.strVersion))
            std::abort();  // newer both ways
    }
    // No version may count as newer than itself.
    if (IsNewerVersion(reply.strVersion, reply.strVersion))
        std::abort();
    if (!reply.interfaceFile.isEmpty()) {
        const QString path =
            lksfuzz::WriteInputFile(reply.interfaceFile, QStringLiteral("Interface.xml"));
        // The extracted table is written to Interface.xml and parsed once with global false and
        // once with true.
        for (const bool global : {false, true}) {
            InterfaceTable table;
            ParseInterfaceXml(path, global, &table);
        }
    }
    return 0;
}
