/*
 * Builds what the reader program needs (its window title, its argument list for a library book or
 * for a local file, and its path) and starts it as a detached process. StartReader then polls
 * every 50 ms until the process has ended, a window with the given title exists or the wait runs
 * out; how the wait ends never changes its result.
 */
#include "viewer/core/ReaderCommandLine.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include "platform/Processes.h"
#include "platform/WindowDirectory.h"

namespace lks::viewer {

QString ReaderWindowTitle(const QString& name)
{
    return name + QStringLiteral(" - LARKSPIRE");
}

QStringList LibraryReaderArguments(const QString& bookPath, const QString& ebFileName, int stackNo,
                                   int ebFileNo, const QString& fileType, const QString& fileVer)
{
    // Each switch and each value is its own list element, so spaces in the book path or name need
    // no quoting.
    return {bookPath,
            QStringLiteral("/ebname"),
            ebFileName,
            QStringLiteral("/stackno"),
            QString::number(stackNo),
            QStringLiteral("/ebfileno"),
            QString::number(ebFileNo),
            QStringLiteral("/contenttype"),
            fileType,
            QStringLiteral("/filever"),
            fileVer};
}

QStringList LocalFileReaderArguments(const QString& filePath)
{
    const QFileInfo info(filePath);
    // suffix() is the text after the last dot, so "a.b.EPUB" gives /contenttype "epub"; a name
    // without a dot gives an empty type.
    return {filePath, QStringLiteral("/ebname"), info.fileName(), QStringLiteral("/contenttype"),
            info.suffix().toLower()};
}

QString ReaderProgramPath(const QString& programDir)
{
    const QString dir = programDir.isEmpty() ? QCoreApplication::applicationDirPath() : programDir;
    return QDir(dir).filePath(QString::fromLatin1(kReaderProgramName));
}

bool StartReader(const QString& program, const QStringList& arguments, const QString& windowTitle,
                 int waitMs)
{
    qint64 pid = 0;
    // A pid of zero or below counts as a failed start even when startDetached itself succeeded.
    if (!QProcess::startDetached(program, arguments, QDir::currentPath(), &pid) || pid <= 0)
        return false;
    if (waitMs <= 0)
        return true;
    // Stands in for waiting until the new reader takes input: its window is there.
    QDeadlineTimer deadline(waitMs);
    while (!deadline.hasExpired()) {
        // A reader that has already exited will never show its window, so the wait stops at once.
        if (!lks::platform::IsProcessAlive(pid_t(pid)))
            break;
        if (!windowTitle.isEmpty() && lks::platform::FindWindowByTitle(windowTitle))
            break;
        QThread::msleep(50);
    }
    // True even when the deadline passed without the window, because the start itself worked.
    return true;
}

}  // namespace lks::viewer
