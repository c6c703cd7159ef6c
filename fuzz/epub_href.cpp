// Href resolution inside the EPUB container: the input is "<base file>\n<href>".
#include <cstdlib>

#include "FuzzSupport.h"
#include "engines/epub/EpubPackage.h"

using lks::epub::CEpubPackage;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(lksfuzz::Bytes(data, size));
    const qsizetype nl = text.indexOf(QLatin1Char('\n'));
    const QString base = nl < 0 ? QString() : text.left(nl);
    const QString href = nl < 0 ? text : text.mid(nl + 1);

    CEpubPackage::IsSafeEntryName(text);
    const QString resolved = CEpubPackage::ResolveHref(base, href);
    // From a file inside the container, whatever the href, the result never leaves it.
    if (!base.isEmpty() && !CEpubPackage::IsSafeEntryName(base))
        return 0;
    if (resolved.startsWith(QLatin1Char('/')) ||
        resolved.split(QLatin1Char('/')).contains(QLatin1String("..")))
        std::abort();
    return 0;
}
