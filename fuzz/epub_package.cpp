// The EPUB container, package document and contents (nav or NCX). The input lists the book's
// entries, each as a line "=== <zip path>" followed by its bytes; a book is written from them
// (entries stored as they are) and opened, and every spine item and contents target is read.
#include <cstdlib>

#include "FuzzSupport.h"
#include "engines/epub/EpubPackage.h"
#include "engines/epub/harness/TestBook.h"

using namespace lks::epub;

namespace {

QVector<testbook::Entry> Entries(const QByteArray& bytes)
{
    static const QByteArray kMark("=== ");
    QVector<testbook::Entry> entries;
    qsizetype at = bytes.startsWith(kMark) ? 0 : bytes.indexOf("\n" + kMark);
    if (at > 0)
        ++at;
    while (at >= 0 && at < bytes.size()) {
        const qsizetype nameEnd = bytes.indexOf('\n', at);
        if (nameEnd < 0)
            break;
        const QString name =
            QString::fromUtf8(bytes.mid(at + kMark.size(), nameEnd - at - kMark.size()));
        qsizetype next = bytes.indexOf("\n" + kMark, nameEnd);
        const QByteArray data = bytes.mid(nameEnd + 1, next < 0 ? -1 : next - nameEnd - 1);
        if (!name.isEmpty() && entries.size() < 64)
            entries.push_back({name, data});
        at = next < 0 ? -1 : next + 1;
    }
    return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QVector<testbook::Entry> entries = Entries(lksfuzz::Bytes(data, size));
    const QString path = lksfuzz::ScratchPath(QStringLiteral("book.epub"));
    if (!testbook::WriteZip(path, entries))
        return 0;  // names libzip refuses (duplicates)

    CEpubPackage package;
    if (package.Open(path) != OpenResult::Ok)
        return 0;
    package.Title();
    for (int i = 0; i < package.SpineCount(); ++i) {
        const QString item = package.SpinePath(i);
        if (!CEpubPackage::IsSafeEntryName(item) || package.SpineIndexOf(item) < 0)
            std::abort();
        package.Read(item);
    }
    int depth = -1;
    for (const TocEntry& entry : package.Toc()) {
        if (entry.nDepth < 0 || entry.nDepth > depth + 1)
            std::abort();  // never more than one level deeper than the entry before
        depth = entry.nDepth;
        if (entry.nKind == 2 && (entry.nSpine < 0 || entry.nSpine >= package.SpineCount()))
            std::abort();
    }
    return 0;
}
