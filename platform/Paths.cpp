#include "platform/Paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <cerrno>
#include <cstdlib>

namespace lks::platform {

namespace {

QString EnvPath(const char* name)
{
    const char* v = std::getenv(name);
    if (!v || !*v)
        return QString();
    return QDir::cleanPath(QFile::decodeName(QByteArray(v)));
}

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
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString cur;
    for (const QString& part : parts) {
        cur += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(cur);
        if (IsDirectory(native))
            continue;
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return IsDirectory(QFile::encodeName(clean));
}

QString SystemRoot()
{
    QString root = EnvPath("LARKSPIRE_SYSTEM_ROOT");
    if (root.isEmpty()) {
        QString data = EnvPath("XDG_DATA_HOME");
        // The base directory rules ignore relative values.
        if (data.isEmpty() || !QDir::isAbsolutePath(data))
            data = QDir::homePath() + QStringLiteral("/.local/share");
        root = data + QStringLiteral("/larkspire");
    }
    root = QDir(root).absolutePath();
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
    const QString xdg = EnvPath("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg) && IsDirectory(QFile::encodeName(xdg)))
        return xdg;
    const QString dir = SystemRoot() + QStringLiteral("/run");
    MakePrivateDirs(dir);
    ::chmod(QFile::encodeName(dir).constData(), 0700);
    return dir;
}

}  // namespace lks::platform
