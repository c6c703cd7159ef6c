// The reader's settings.xml: every value read is in its range and survives a save into the same
// file (which keeps what else it holds, or starts anew when it is not a settings file).
#include <cstdlib>

#include "FuzzSupport.h"
#include "reader/ReaderFiles.h"

using namespace lks::reader;

namespace {

bool Same(const SUserSettings& a, const SUserSettings& b)
{
    return a.nPdfLayout == b.nPdfLayout && a.nEpubLayout == b.nEpubLayout && a.nWidth == b.nWidth &&
           a.nHeight == b.nHeight && a.nPanelWidth == b.nPanelWidth;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path =
        lksfuzz::WriteInputFile(lksfuzz::Bytes(data, size), QStringLiteral("settings.xml"));
    const SUserSettings first = GetUserSettingsXML(path);
    if (first.nPdfLayout < 0 || first.nPdfLayout > 2 || first.nEpubLayout < 0 ||
        first.nEpubLayout > 1)
        std::abort();
    if (!SetUserSettingsXML(path, first))
        std::abort();
    if (!Same(GetUserSettingsXML(path), first))
        std::abort();
    return 0;
}
