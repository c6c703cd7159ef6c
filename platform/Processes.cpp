#include "platform/Processes.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <ctime>

#include "platform/Paths.h"

namespace lks::platform {

namespace {

const QLatin1String kExe(".exe");

QByteArray ProcPath(pid_t pid, const char* entry)
{
    return "/proc/" + QByteArray::number(pid) + "/" + entry;
}

QString ReadLink(const QByteArray& link)
{
    char buf[PATH_MAX + 1];
    const ssize_t n = ::readlink(link.constData(), buf, PATH_MAX);
    if (n <= 0)
        return QString();
    return QFile::decodeName(QByteArray(buf, int(n)));
}

// The executable's path as the kernel resolved it (empty for kernel threads and zombies).
QString ExePath(pid_t pid)
{
    QString target = ReadLink(ProcPath(pid, "exe"));
    // A program replaced on disk while it runs keeps its name.
    const QLatin1String deleted(" (deleted)");
    if (target.endsWith(deleted))
        target.chop(deleted.size());
    return target;
}

QString FileNameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// A path with symbolic links, "." and ".." resolved; a missing path is only cleaned.
QString Resolved(const QString& path)
{
    const QString real = QFileInfo(path).canonicalFilePath();
    return real.isEmpty() ? QDir::cleanPath(QDir(path).absolutePath()) : real;
}

qint64 BootTimeNs()
{
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Taken while the program's libraries initialise, before main: later than the start.
const qint64 g_nInitNs = BootTimeNs();

struct StatLine {
    char state = 0;
    unsigned long long startTime = 0;
};

bool ReadStat(pid_t pid, StatLine* out)
{
    QFile f(QString::fromLatin1(ProcPath(pid, "stat")));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = f.readAll();
    // "pid (comm) S ...": comm may hold spaces and parentheses, so take the last ')'.
    const int close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size())
        return false;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    // Fields from the state (3rd) on; the start time is the 22nd.
    if (fields.size() < 20 || fields.at(0).isEmpty())
        return false;
    bool ok = false;
    out->state = fields.at(0).at(0);
    out->startTime = fields.at(19).toULongLong(&ok);
    return ok;
}

bool IsGoneState(char state)
{
    return state == 'Z' || state == 'X' || state == 'x';
}

// The system root the process runs with, from its environment and folder, resolved. Empty
// when its environment cannot be read: such a process is never taken for ours.
QString ResolvedSystemRootOf(pid_t pid)
{
    QFile f(QString::fromLatin1(ProcPath(pid, "environ")));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QList<QByteArray> entries = f.readAll().split('\0');
    auto env = [&entries](const char* name) {
        const QByteArray prefix = QByteArray(name) + '=';
        for (const QByteArray& e : entries)
            if (e.startsWith(prefix))
                return e.mid(prefix.size());
        return QByteArray();
    };
    const QString cwd = ReadLink(ProcPath(pid, "cwd"));
    if (cwd.isEmpty())
        return QString();
    return Resolved(SystemRootFor(env, cwd));
}

bool IsInside(const QString& path, const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.startsWith(prefix);
}

// What a process is compared with, prepared once per search.
struct Criteria {
    QString imageName;
    QString installDir;  // resolved; empty: any folder
    QString systemRoot;  // ours, resolved
};

Criteria Prepare(const ProcessFilter& filter)
{
    Criteria c;
    c.imageName = filter.imageName;
    if (!filter.installDir.isEmpty())
        c.installDir = Resolved(filter.installDir);
    c.systemRoot = Resolved(SystemRootPath());
    return c;
}

bool Matches(pid_t pid, const Criteria& c)
{
    const QString exe = ExePath(pid);
    if (!ImageNameMatches(c.imageName, FileNameOf(exe)))
        return false;
    if (!c.installDir.isEmpty() && !IsInside(exe, c.installDir))
        return false;
    return ResolvedSystemRootOf(pid) == c.systemRoot;
}

int PidfdOpen(pid_t pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    errno = ENOSYS;
    return -1;
#endif
}

int PidfdSendSignal(int fd, int sig)
{
#ifdef SYS_pidfd_send_signal
    return int(::syscall(SYS_pidfd_send_signal, fd, sig, nullptr, 0));
#else
    errno = ENOSYS;
    return -1;
#endif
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
        const QString name = FileNameOf(ExePath(pid));  // empty for kernel threads and zombies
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

std::vector<ProcessRef> FindProcesses(const ProcessFilter& filter)
{
    const Criteria criteria = Prepare(filter);
    std::vector<ProcessRef> out;
    for (const ProcessEntry& p : ListOwnProcesses()) {
        StatLine stat;
        // The start time is read before the match: a process that replaced the one listed
        // shows another start time when it is signalled.
        if (ImageNameMatches(filter.imageName, p.imageName) && ReadStat(p.pid, &stat) &&
            !IsGoneState(stat.state) && Matches(p.pid, criteria))
            out.push_back(ProcessRef{p.pid, stat.startTime});
    }
    return out;
}

std::vector<pid_t> FindProcessesByImageName(const QString& imageName)
{
    std::vector<pid_t> out;
    for (const ProcessRef& p : FindProcesses(ProcessFilter{imageName, QString()}))
        out.push_back(p.pid);
    return out;
}

bool SignalFoundProcess(const ProcessRef& process, const ProcessFilter& filter, int sig)
{
    if (process.pid <= 0) {
        errno = EINVAL;
        return false;
    }
    // Pinned before the check: if the id is reused after this, the handle still names the
    // process checked and the signal fails instead of reaching the newcomer.
    const int fd = PidfdOpen(process.pid);
    if (fd < 0 && errno != ENOSYS)
        return false;  // ESRCH: gone already
    StatLine stat;
    const bool same = ReadStat(process.pid, &stat) && !IsGoneState(stat.state) &&
                      stat.startTime == process.startTime && Matches(process.pid, Prepare(filter));
    int rc = -1;
    if (same) {
        rc = fd >= 0 ? PidfdSendSignal(fd, sig) : -1;
        if (fd < 0 || (rc != 0 && errno == ENOSYS))
            rc = ::kill(process.pid, sig);  // no pidfd here: the check just made must do
    }
    const int err = same ? errno : ESRCH;
    if (fd >= 0)
        ::close(fd);
    errno = err;
    return same && rc == 0;
}

bool IsProcessAlive(const ProcessRef& process)
{
    StatLine stat;
    return process.pid > 0 && ReadStat(process.pid, &stat) && !IsGoneState(stat.state) &&
           stat.startTime == process.startTime;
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
    StatLine stat;
    return ReadStat(pid, &stat) && !IsGoneState(stat.state);
}

qint64 MsSinceProcessStart()
{
    // The kernel's start time is in whole clock ticks: the end of that tick is later than the
    // start too, and usually much nearer to it than the libraries' initialisation.
    qint64 startNs = g_nInitNs;
    StatLine stat;
    const long hz = ::sysconf(_SC_CLK_TCK);
    if (hz > 0 && ReadStat(::getpid(), &stat))
        startNs = std::min(startNs, qint64(stat.startTime + 1) * (1000000000 / hz));
    return (BootTimeNs() - startNs) / 1000000;
}

}  // namespace lks::platform
