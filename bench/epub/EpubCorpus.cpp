// Runs the EPUB engine over a folder of books and reports, per book and in total: opened or
// refused (with the reason), pages, blank pages, contents entries whose page (the one going to
// the entry shows) carries the entry's own text, and in-book links whose target exists.
// Usage: epub-corpus FOLDER [FOLDER...]   (QT_QPA_PLATFORM=offscreen without a display)
#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextBlock>
#include <cstdio>

#include "engines/epub/EpubChapter.h"
#include "engines/epub/EpubPackage.h"

using namespace lks::epub;

namespace {

const char* ResultName(OpenResult r)
{
    switch (r) {
        case OpenResult::Ok:
            return "ok";
        case OpenResult::NoFile:
            return "no file";
        case OpenResult::BadZip:
            return "bad zip";
        case OpenResult::NoContainer:
            return "no container";
        case OpenResult::NoPackage:
            return "no package";
        case OpenResult::NoSpine:
            return "no spine";
    }
    return "?";
}

struct Totals {
    int nBooks = 0, nOpened = 0, nPages = 0, nBlank = 0;
    int nTargets = 0, nLanded = 0;
    int nEntries = 0, nEntriesShown = 0;
};

// Letters and digits only, lower case: titles and headings differ in case, spacing and marks.
QString Letters(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        if (c.isLetterOrNumber())
            out += c.toLower();
    }
    return out;
}

// Whether the page that going to a contents entry shows carries the entry's text (its first
// letters: a heading may go on where the title stops). A page of pictures only counts as right.
bool EntryTextOnPage(const ChapterInfo& info, int offset, const QString& title)
{
    const QString want = Letters(title).left(12);
    if (want.isEmpty() || info.arrPageStarts.isEmpty())
        return true;  // nothing to look for
    const int page = PageForOffset(info.arrPageStarts, offset);
    const int start = info.arrPageStarts[page];
    const int end = page + 1 < info.arrPageStarts.size() ? info.arrPageStarts[page + 1]
                                                         : int(info.strText.size());
    const QString shown = Letters(info.strText.mid(start, end - start));
    return shown.isEmpty() || shown.contains(want);  // a picture page has no text to look for
}

// A page is blank when it shows neither text nor a picture.
bool PageIsBlank(const ChapterInfo& info, int page)
{
    const int start = info.arrPageStarts[page];
    const int end = page + 1 < info.arrPageStarts.size() ? info.arrPageStarts[page + 1]
                                                         : int(info.strText.size());
    for (int i = start; i < end && i < info.strText.size(); ++i) {
        const QChar c = info.strText.at(i);
        if (!c.isSpace() && c != QChar(0x2029) && c != QChar(0x2028) && c != QChar(0x200B))
            return false;  // text, or U+FFFC for a picture
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: epub-corpus FOLDER [FOLDER...]\n");
        return 2;
    }
    const LayoutSettings settings{"NanumGothic", 18, QSizeF(560, 760)};
    Totals t;
    std::printf("%-48s %-12s %6s %6s %9s %8s %7s %7s\n", "book", "result", "pages", "blank",
                "links", "exist", "entries", "shown");
    for (int a = 1; a < argc; ++a) {
        QDirIterator it(QString::fromLocal8Bit(argv[a]), {"*.epub"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            ++t.nBooks;
            auto package = std::make_shared<CEpubPackage>();
            const OpenResult result = package->Open(path);
            const QString name = QFileInfo(path).fileName().left(48);
            if (result != OpenResult::Ok) {
                std::printf("%-48s %-12s\n", qPrintable(name), ResultName(result));
                continue;
            }
            ++t.nOpened;
            QElapsedTimer timer;
            timer.start();
            QVector<ChapterInfo> chapters;
            int pages = 0, blank = 0;
            for (int s = 0; s < package->SpineCount(); ++s) {
                chapters.append(LayoutChapter(package, s, settings));
                pages += chapters.last().nPages;
                for (int p = 0; p < chapters.last().nPages; ++p) {
                    if (!PageIsBlank(chapters.last(), p))
                        continue;
                    ++blank;
                    if (qEnvironmentVariableIsSet("EPUB_CORPUS_VERBOSE")) {
                        const ChapterInfo& c = chapters.last();
                        const int at = c.arrPageStarts[p];
                        std::printf("  blank: %s page %d/%d after \"%s\"\n",
                                    qPrintable(package->SpinePath(s)), p, c.nPages,
                                    qPrintable(c.strText.mid(qMax(0, at - 60), 60).simplified()));
                    }
                }
            }
            // Contents entries with an anchor, and "#id" links inside chapters.
            int targets = 0, landed = 0;
            auto check = [&](int spine, const QString& fragment) {
                if (spine < 0 || spine >= chapters.size() || fragment.isEmpty())
                    return;
                ++targets;
                landed += chapters[spine].mapAnchors.contains(fragment);
            };
            int entries = 0, shown = 0;
            for (const TocEntry& e : package->Toc()) {
                if (e.nKind != 2 || e.nSpine < 0 || e.nSpine >= chapters.size())
                    continue;
                const ChapterInfo& c = chapters[e.nSpine];
                const int offset =
                    e.strFragment.isEmpty() ? 0 : c.mapAnchors.value(e.strFragment, 0);
                ++entries;
                if (EntryTextOnPage(c, offset, e.strTitle))
                    ++shown;
                else if (qEnvironmentVariableIsSet("EPUB_CORPUS_VERBOSE"))
                    std::printf("  entry \"%s\" (%s#%s) not on the page shown\n",
                                qPrintable(e.strTitle), qPrintable(package->SpinePath(e.nSpine)),
                                qPrintable(e.strFragment));
            }
            static const QRegularExpression href(
                R"re(<a\s[^>]*?href\s*=\s*["']([^"'#]*)#([^"']+)["'])re");
            for (int s = 0; s < package->SpineCount(); ++s) {
                const QString xhtml = QString::fromUtf8(package->Read(package->SpinePath(s)));
                auto links = href.globalMatch(xhtml);
                while (links.hasNext()) {
                    const auto m = links.next();
                    const int target = m.captured(1).isEmpty()
                                           ? s
                                           : package->SpineIndexOf(CEpubPackage::ResolveHref(
                                                 package->SpinePath(s), m.captured(1)));
                    check(target, m.captured(2));
                }
            }
            t.nPages += pages;
            t.nBlank += blank;
            t.nTargets += targets;
            t.nLanded += landed;
            t.nEntries += entries;
            t.nEntriesShown += shown;
            std::printf("%-48s %-12s %6d %6d %9d %8d %7d %7d  (%.0f ms)\n", qPrintable(name), "ok",
                        pages, blank, targets, landed, entries, shown, timer.nsecsElapsed() / 1e6);
        }
    }
    std::printf(
        "\nbooks %d, opened %d, refused %d, pages %d, blank pages %d\n"
        "contents entries %d, landing right (their text on the page shown) %d (%.1f%%)\n"
        "in-book link targets %d, found %d (%.1f%%)\n",
        t.nBooks, t.nOpened, t.nBooks - t.nOpened, t.nPages, t.nBlank, t.nEntries, t.nEntriesShown,
        t.nEntries ? 100.0 * t.nEntriesShown / t.nEntries : 100.0, t.nTargets, t.nLanded,
        t.nTargets ? 100.0 * t.nLanded / t.nTargets : 100.0);
    return 0;
}
