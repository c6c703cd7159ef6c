// myfolder.xml and the server's shelf text: what is read is written and read back the same, but
// for what the file's encoding (CP949) cannot hold: a character outside it, or the U+FFFD a
// damaged byte was read as, is written "?". Book keys are written as plain text, which is read
// trimmed with runs of spaces condensed (other white space is written as a reference and
// kept): a key read from CDATA comes back so.
#include "viewer/core/Shelves.h"

#include <QRegularExpression>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "FuzzSupport.h"
#include "common/text/Cp949.h"

using namespace lks::viewer;

namespace {

QString AsWritten(const QString& text)
{
    return lks::text::FromCp949(lks::text::ToCp949(text));
}

QString Condensed(const QString& text)
{
    static const QRegularExpression space(QStringLiteral(" +"));
    QString out = text;
    out.replace(space, QStringLiteral(" "));
    if (out.startsWith(QLatin1Char(' ')))
        out.remove(0, 1);
    if (out.endsWith(QLatin1Char(' ')))
        out.chop(1);
    return out;
}

// read: as read from the input; reread: as read back from what was written of it.
bool Same(const std::vector<SShelf>& read, const std::vector<SShelf>& reread)
{
    if (read.size() != reread.size())
        return false;
    for (size_t i = 0; i < read.size(); ++i) {
        std::set<QString> books;
        for (const QString& key : read[i].books) {
            const QString written = Condensed(AsWritten(key));
            if (!written.isEmpty())
                books.insert(written);
        }
        if (AsWritten(read[i].name) != reread[i].name || books != reread[i].books)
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
    if (!Same(first, second)) {
        for (const auto* list : {&first, &second}) {
            for (const SShelf& shelf : *list) {
                std::fprintf(stderr, "shelf [%s]:", qPrintable(AsWritten(shelf.name)));
                for (const QString& key : shelf.books)
                    std::fprintf(stderr, " [%s]", qPrintable(AsWritten(key)));
                std::fprintf(stderr, "\n");
            }
            std::fprintf(stderr, "--\n");
        }
        std::abort();
    }
    return 0;
}
