#pragma once

#include <QString>
#include <QStringList>

namespace lks::reader {

// The reader's command line: the book file, then switches "/ebname", "/stackno", "/ebfileno",
// "/contenttype" and "/filever" (or with "-"), each followed by its value as one argument.
//
// Only those five names are switches (letter case ignored), so a path such as "/home/a.pdf" or
// a title such as "-외전-" is a value. A value belongs to the switch right before it; the first
// value of a switch wins. The first value that follows no switch is the book file.
class CMyCommandLineInfo {
public:
    void Parse(const QStringList& arguments);  // without the program name

    QString m_strFileName;  // the book file
    int contentType = -1;   // -1 not given, 0 EPUB, 1 PDF
    QString stackNo, ebFileNo, fileVer, ebName;

private:
    bool m_bStackNo = false, m_bEbFileNo = false, m_bContentType = false, m_bFileVer = false,
         m_bEbName = false;
};

// "epub" (any case) or an empty value is EPUB (0); anything else PDF (1).
int ContentTypeOf(const QString& value);

// A library book's numbers are decimal digits only (they go into file names and requests).
bool IsBookNumber(const QString& text);

// What the launch checks and the per-book mutex accept: a book file and a name, and for a book
// of the library two book numbers.
bool IsLaunchableCommandLine(const CMyCommandLineInfo& cmd);

// "%s - LARKSPIRE": the window title the library manager looks for.
QString ReaderWindowTitle(const QString& ebName);

// The per-book mutex: "LARKSPIRE <ebFileNo>_<stackNo>" for a library book, else the file's
// absolute path with every "\", "/" and ":" turned into "_".
QString BookMutexName(const QString& stackNo, const QString& ebFileNo, const QString& bookPath);

// The per-book file beside the book: whatever extension follows the last "." of the file name
// becomes ".ipd" (a name without one gets ".ipd" added).
QString IpdPathOf(const QString& bookPath);

}  // namespace lks::reader
