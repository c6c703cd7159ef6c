// One chapter of a book, prepared and laid out in pages. The input is the chapter's XHTML; a line
// "=== style.css" splits off a style sheet the chapter links. Pages start in order inside the
// chapter (a picture taller than a page leaves pages that start where the next line does), and
// every anchor lands inside the chapter. The chapter's start alone (shown first for long
// chapters) is made too: its pages start in order inside it.
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "FuzzSupport.h"
#include "engines/epub/EpubChapter.h"
#include "engines/epub/EpubPackage.h"
#include "engines/epub/harness/TestBook.h"

using namespace lks::epub;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "fuzz_epub_chapter";
        static char* argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    (void)app;

    QByteArray chapter = lksfuzz::Bytes(data, size);
    QByteArray css;
    const qsizetype split = chapter.indexOf("\n=== style.css\n");
    if (split >= 0) {
        css = chapter.mid(split + 15);
        chapter.truncate(split);
    }
    QVector<testbook::Entry> entries = testbook::SmallBookEntries({chapter}, QByteArray());
    entries.push_back({QStringLiteral("OEBPS/style.css"), css});
    const QString path = lksfuzz::ScratchPath(QStringLiteral("chapter.epub"));
    if (!testbook::WriteZip(path, entries))
        return 0;
    auto package = std::make_shared<CEpubPackage>();
    if (package->Open(path) != OpenResult::Ok || package->SpineCount() < 1)
        return 0;

    LayoutSettings settings;
    settings.sizePage = QSizeF(420, 560);
    const ChapterInfo info = LayoutChapter(package, 0, settings);
    if (info.nPages < 1 || info.arrPageStarts.size() != info.nPages)
        std::abort();
    for (int i = 0; i < info.arrPageStarts.size(); ++i) {
        if (info.arrPageStarts[i] < 0 || info.arrPageStarts[i] > info.strText.size() ||
            (i > 0 && info.arrPageStarts[i] < info.arrPageStarts[i - 1])) {
            std::fprintf(stderr, "page %d of %d starts at %d, the one before at %d, text %lld\n", i,
                         int(info.arrPageStarts.size()), info.arrPageStarts[i],
                         i > 0 ? info.arrPageStarts[i - 1] : -1,
                         static_cast<long long>(info.strText.size()));
            std::abort();
        }
    }
    for (auto it = info.mapAnchors.cbegin(); it != info.mapAnchors.cend(); ++it) {
        if (it.value() < 0 || it.value() > info.strText.size())
            std::abort();
    }
    // A start cut after a few characters, so that short inputs have one.
    if (const auto start = CChapterDocument::MakePrefix(package, 0, settings, 16)) {
        int last = 0;
        for (int page = 0; page < start->SettledPages(); ++page) {
            const int at = start->PageStart(page);
            if (at < last || start->PageEnd(page) < at ||
                start->PageEnd(page) > start->characterCount())
                std::abort();
            last = at;
        }
    }
    return 0;
}
