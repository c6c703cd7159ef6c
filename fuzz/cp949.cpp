// CP949 conversion both ways.
#include "common/text/Cp949.h"

#include <cstdlib>

#include "FuzzSupport.h"

using namespace lks::text;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = lksfuzz::Bytes(data, size);

    // Text that decoded cleanly encodes back to the same bytes.
    const QString text = FromCp949(bytes);
    if (!text.contains(QChar(0xFFFD)) && ToCp949(text) != bytes)
        std::abort();

    // Any text encodes; what encodes decodes again without replacement characters.
    const QString utf = QString::fromUtf8(bytes);
    const QByteArray encoded = ToCp949(utf);
    if (FromCp949(encoded).contains(QChar(0xFFFD)) && !utf.contains(QChar(0xFFFD)))
        std::abort();
    return 0;
}
