#pragma once

#include <QString>
#include <QStringList>

namespace lks::viewer {

// The reader program's file name (Windows image name without ".exe").
inline constexpr const char* kReaderProgramName = "Larkspire PC Reader";

// "%s - LARKSPIRE": the title of the reader window that shows the book or file name.
QString ReaderWindowTitle(const QString& name);

// Arguments for a book of the library: the book file, then /ebname, /stackno, /ebfileno,
// /contenttype and /filever, each followed by its value as one argument.
QStringList LibraryReaderArguments(const QString& bookPath, const QString& ebFileName, int stackNo,
                                   int ebFileNo, const QString& fileType, const QString& fileVer);

// Arguments for a local file: the file, /ebname with its file name (extension included) and
// /contenttype with its extension in small letters, without the dot.
QStringList LocalFileReaderArguments(const QString& filePath);

// The reader beside the program folder given (empty: the running program's folder).
QString ReaderProgramPath(const QString& programDir = QString());

// Starts the reader with an argument list (no shell, no joined command line) in the current
// folder and environment. With waitMs > 0 it waits until the reader's window titled
// windowTitle is registered, the process ends or waitMs pass. False when it could not start.
bool StartReader(const QString& program, const QStringList& arguments, const QString& windowTitle,
                 int waitMs);

}  // namespace lks::viewer
