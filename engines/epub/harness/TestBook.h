#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// Small EPUB books written on the fly, for tests, the harness and the benchmark.
namespace lks::epub::testbook {

struct Entry {
    QString strName;
    QByteArray data;
};

// Writes a zip with "mimetype" stored first when present (every entry stored, uncompressed,
// with storeAll). false on any libzip failure.
bool WriteZip(const QString& path, const QVector<Entry>& entries, bool storeAll = false);
// The mimetype, the container pointing at OEBPS/content.opf, and that package document.
QVector<Entry> PackageEntries(const QByteArray& opf);
// A minimal EPUB 3 around the given chapters (ch1.xhtml, ch2.xhtml, ...) and nav document.
QVector<Entry> SmallBookEntries(const QVector<QByteArray>& chapters, const QByteArray& nav);

QByteArray PngImage(int width, int height);
// Deterministic filler: paragraph n of a chapter, in English or Korean.
QString Paragraph(int chapter, int n, bool korean = false);

// EPUB 3 with a nav document: three chapters, nested contents with anchors and a web link,
// CSS with em and % sizes and text-indent, an image and Korean text in chapter 2, a script.
QVector<Entry> Epub3Entries();
// EPUB 2 with an NCX three levels deep.
QVector<Entry> Epub2Entries();
// A long book: chapters x paragraphs.
QVector<Entry> LongBookEntries(int chapters, int paragraphs);

bool MakeEpub3(const QString& path);
bool MakeEpub2(const QString& path);
bool MakeLongBook(const QString& path, int chapters, int paragraphs);

}  // namespace lks::epub::testbook
