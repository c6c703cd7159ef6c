/*
 * Works out where the program's per-user data root and its subfolders lie, and creates them
 * owner-only. SystemRootFor derives the root only from an environment lookup and a working folder,
 * so it can be applied to another process's environment too. SystemRootPath applies it to this
 * process, and SystemRoot, CommonAppDataFolder and RuntimeFolder also create their folders through
 * MakePrivateDirs. IsWritableDir tests a folder by creating and removing a probe file in it.
 */
#include "platform/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace lks::platform {

namespace {

// An empty value counts as unset; a set value is cleaned, so "/a//b/../c/" becomes "/a/c".
QString EnvPath(const std::function<QByteArray(const char*)>& env, const char* name)
{
    const QByteArray v = env(name);
    if (v.isEmpty())
        return QString();
    return QDir::cleanPath(QFile::decodeName(v));
}

QByteArray OwnEnv(const char* name)
{
    const char* v = std::getenv(name);
    return v ? QByteArray(v) : QByteArray();
}

// stat follows symbolic links, so a link to a folder counts as a folder.
bool IsDirectory(const QByteArray& path)
{
    struct stat st {};
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool MakePrivateDirs(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    // Walks down from the file system's root one component at a time: "/x/y" tries "/x", then
    // "/x/y". Folders that already exist keep their own modes, and only newly made ones get 0700.
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString cur;
    for (const QString& part : parts) {
        cur += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(cur);
        if (IsDirectory(native))
            continue;
        // EEXIST is tolerated because another process may make the folder between the check and
        // mkdir. The final check then still fails if a plain file holds that name.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return IsDirectory(QFile::encodeName(clean));
}

bool IsWritableDir(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (path.isEmpty() || !IsDirectory(native))
        return false;
    // The process id plus a per-process counter gives threads and processes distinct probe names,
    // and O_EXCL fails rather than reuse a file that already exists.
    static std::atomic<unsigned> counter{0};
    const QByteArray probe = native + "/.lks-probe-" + QByteArray::number(::getpid()) + '-' +
                             QByteArray::number(counter++);
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(probe.constData());
    return true;
}

QString SystemRootFor(const std::function<QByteArray(const char*)>& env, const QString& cwd)
{
    QString root = EnvPath(env, "LARKSPIRE_SYSTEM_ROOT");
    if (root.isEmpty()) {
        QString data = EnvPath(env, "XDG_DATA_HOME");
        // The base directory rules ignore relative values.
        if (data.isEmpty() || !QDir::isAbsolutePath(data)) {
            // As QDir::homePath(): $HOME, else the file system's root.
            QString home = EnvPath(env, "HOME");
            if (home.isEmpty())
                home = QDir::rootPath();
            data = home + QStringLiteral("/.local/share");
        }
        root = data + QStringLiteral("/larkspire");
    }
    // A relative root is taken against cwd: root "data" with cwd "/home/u" gives "/home/u/data".
    return QDir::cleanPath(QDir(cwd).absoluteFilePath(root));
}

QString SystemRootPath()
{
    return SystemRootFor(OwnEnv, QDir::currentPath());
}

QString SystemRoot()
{
    const QString root = SystemRootPath();
    MakePrivateDirs(root);
    return root;
}

QString CommonAppDataFolder()
{
    const QString dir = SystemRoot() + QStringLiteral("/ProgramData");
    MakePrivateDirs(dir);
    return dir;
}

QString RuntimeFolder()
{
    const QString xdg = EnvPath(OwnEnv, "XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg) && IsDirectory(QFile::encodeName(xdg)))
        return xdg;
    const QString dir = SystemRoot() + QStringLiteral("/run");
    MakePrivateDirs(dir);
    ::chmod(QFile::encodeName(dir).constData(), 0700);
    return dir;
}

}  // namespace lks::platform
