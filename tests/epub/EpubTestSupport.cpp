/*
 * Test helpers for the EPUB tests. Books writes EPUB archives into one directory from lists of
 * entries and offers ready-made samples and broken variants: damaged bytes, an archive cut in
 * half, a missing package file, and a book whose manifest and entry names point outside the root.
 * CatalogueBook finds a fixture file next to the test binaries, and WaitUntil runs the event loop
 * until a condition holds or time runs out.
 */
#include "EpubTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>

#include "TestSupport.h"

namespace epubtest {

using namespace lks::epub::testbook;

Books::Books() : m_dir(QDir::tempPath() + "/lks-epub-XXXXXX") {}

QString Books::Write(const QString& name, const QVector<Entry>& entries)
{
    const QString path = Dir() + "/" + name;
    // Returns an empty path when WriteZip fails, so a test opening it gets a failure instead of a
    // stale file.
    return WriteZip(path, entries) ? path : QString();
}

QString Books::Epub3()
{
    return Write("sample3.epub", Epub3Entries());
}

QString Books::Epub2()
{
    return Write("sample2.epub", Epub2Entries());
}

QString Books::Damaged()
{
    const QString path = Dir() + "/damaged.epub";
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    // The text is repeated 50 times to give the file some size, while its contents are still not a
    // valid archive.
    file.write(QByteArray("PK\x03\x04 this is not really a zip file at all").repeated(50));
    return path;
}

QString Books::Truncated()
{
    // A complete book is written first, then only its first half is copied, so the end of the
    // archive is lost.
    const QString whole = Epub3();
    QFile in(whole);
    in.open(QIODevice::ReadOnly);
    const QByteArray data = in.readAll();
    const QString path = Dir() + "/truncated.epub";
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(data.left(data.size() / 2));
    return path;
}

QString Books::MissingOpf()
{
    QVector<Entry> entries = Epub3Entries();
    entries.removeIf([](const Entry& e) { return e.strName == "OEBPS/content.opf"; });
    return Write("missing-opf.epub", entries);
}

QString Books::Hostile()
{
    QVector<Entry> entries = Epub3Entries();
    for (Entry& e : entries) {
        if (e.strName == "OEBPS/content.opf") {
            // The two outside items are inserted before ch1 in the spine, so if they were kept
            // they would take spine indices 0 and 1.
            e.data.replace(
                "<itemref idref=\"ch1\"/>",
                "<itemref idref=\"evil\"/><itemref idref=\"abs\"/><itemref idref=\"ch1\"/>");
            e.data.replace(
                "</manifest>",
                "<item id=\"evil\" href=\"../../evil.xhtml\" media-type=\"application/xhtml+xml\"/>"
                "<item id=\"abs\" href=\"/abs.xhtml\" media-type=\"application/xhtml+xml\"/>"
                "</manifest>");
        }
    }
    // Entries whose names climb above the root or start at it, plus an ordinary root-level
    // evil.xhtml that must stay reachable under its own name.
    entries.append(Entry{"../evil.xhtml", "<html><body><p>outside</p></body></html>"});
    entries.append(Entry{"evil.xhtml", "<html><body><p>outside</p></body></html>"});
    entries.append(Entry{"/abs.xhtml", "<html><body><p>absolute</p></body></html>"});
    return Write("hostile.epub", entries);
}

QString CatalogueBook(const QString& name)
{
    // The fixture path is relative to the test binary directory. An empty string means the fixture
    // is not present.
    const QString path = lkstest::BinDir() + "/../catalogue/fixtures/" + name;
    return QFileInfo::exists(path) ? QFileInfo(path).absoluteFilePath() : QString();
}

bool WaitUntil(const std::function<bool()>& done, int ms)
{
    QDeadlineTimer deadline(ms);
    // Events are processed for at most 20 ms per pass so the deadline is checked often. done() is
    // checked once more after the loop so a condition met on the last pass still counts.
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

}  // namespace epubtest
