#include "platform/Processes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <climits>
#include <csignal>

namespace lks::platform {

namespace {

const QLatin1String kExe(".exe");

QString ExeFileName(pid_t pid)
{
    const QByteArray link = "/proc/" + QByteArray::number(pid) + "/exe";
    char buf[PATH_MAX + 1];
    const ssize_t n = ::readlink(link.constData(), buf, PATH_MAX);
    if (n <= 0)
        return QString();
    QString target = QFile::decodeName(QByteArray(buf, int(n)));
    // A program replaced on disk while it runs keeps its name.
    const QLatin1String deleted(" (deleted)");
    if (target.endsWith(deleted))
        target.chop(deleted.size());
    return target.mid(target.lastIndexOf(QLatin1Char('/')) + 1);
}

// The system root a process runs with (empty when it uses the default one).
QByteArray SystemRootOf(pid_t pid)
{
    QFile f(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    static const QByteArray kName("LARKSPIRE_SYSTEM_ROOT=");
    for (const QByteArray& entry : f.readAll().split('\0'))
        if (entry.startsWith(kName))
            return entry.mid(kName.size());
    return QByteArray();
}

}  // namespace

std::vector<ProcessEntry> ListOwnProcesses()
{
    std::vector<ProcessEntry> out;
    const uid_t me = ::geteuid();
    const pid_t self = ::getpid();
    const QStringList entries =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& e : entries) {
        bool ok = false;
        const pid_t pid = pid_t(e.toInt(&ok));
        if (!ok || pid <= 0 || pid == self)
            continue;
        struct stat st {};
        if (::stat(QByteArray("/proc/" + e.toLatin1()).constData(), &st) != 0 || st.st_uid != me)
            continue;
        const QString name = ExeFileName(pid);  // empty for kernel threads and zombies
        if (name.isEmpty())
            continue;
        out.push_back(ProcessEntry{pid, name});
    }
    return out;
}

bool ImageNameMatches(const QString& imageName, const QString& exeFileName)
{
    // Programs carry no ".exe" here: "X.exe" names the program X. A name without ".exe"
    // names no program, as it never would have.
    if (!imageName.endsWith(kExe, Qt::CaseInsensitive) || exeFileName.isEmpty())
        return false;
    return imageName.chopped(kExe.size()).compare(exeFileName, Qt::CaseInsensitive) == 0;
}

std::vector<pid_t> FindProcessesByImageName(const QString& imageName)
{
    // Only the programs of this installation's data: a copy running with another system root
    // (a second installation, a test) keeps its own books and is left alone.
    const QByteArray root = qgetenv("LARKSPIRE_SYSTEM_ROOT");
    std::vector<pid_t> out;
    for (const ProcessEntry& p : ListOwnProcesses())
        if (ImageNameMatches(imageName, p.imageName) && SystemRootOf(p.pid) == root)
            out.push_back(p.pid);
    return out;
}

bool CloseProcess(pid_t pid)
{
    return pid > 0 && ::kill(pid, SIGTERM) == 0;
}

bool EndProcess(pid_t pid)
{
    return pid > 0 && ::kill(pid, SIGKILL) == 0;
}

bool IsProcessAlive(pid_t pid)
{
    if (pid <= 0)
        return false;
    if (::kill(pid, 0) != 0 && errno != EPERM)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // "pid (comm) S ...": comm may hold spaces and parentheses, so take the last ')'.
    const int close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size())
        return false;
    const char state = line.at(close + 2);
    return state != 'Z' && state != 'X' && state != 'x';
}

}  // namespace lks::platform
