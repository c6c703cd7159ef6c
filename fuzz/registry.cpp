// registry.ini: reading any file is safe, and a write keeps every other value as it was read.
#include "platform/Registry.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>

#include "FuzzSupport.h"

using namespace lks::platform;

namespace {

// A write keeps a damaged file aside under a new name each time; those copies are dropped so
// that the folder stays small over millions of inputs.
void RemoveKeptAside(const QString& path)
{
    const QFileInfo info(path);
    QDir dir = info.dir();
    for (const QString& name : dir.entryList({info.fileName() + QStringLiteral(".damaged-*")}))
        dir.remove(name);
}

void Check()
{
    const QString key = QString::fromLatin1(kProductKey);
    QString installDir, writeLog;
    const bool hasInstallDir = RegQueryString(key, QStringLiteral("InstallDir"), &installDir);
    const bool hasWriteLog = RegQueryString(key, QStringLiteral("WriteLog"), &writeLog);
    if (!RegSetString(key, QStringLiteral("Puid"), QStringLiteral("0A1B2C3D4E5F")))
        return;  // a file that cannot be rewritten stays as it is
    QString value;
    if (!RegQueryString(key, QStringLiteral("Puid"), &value) ||
        value != QStringLiteral("0A1B2C3D4E5F"))
        std::abort();
    QString after;
    if (RegQueryString(key, QStringLiteral("InstallDir"), &after) != hasInstallDir ||
        (hasInstallDir && after != installDir)) {
        std::fprintf(stderr, "InstallDir %d [%s] -> [%s]\n", hasInstallDir,
                     installDir.toUtf8().toHex().constData(), after.toUtf8().toHex().constData());
        std::abort();
    }
    if (RegQueryString(key, QStringLiteral("WriteLog"), &after) != hasWriteLog ||
        (hasWriteLog && after != writeLog))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path =
        lksfuzz::WriteInputFile(lksfuzz::Bytes(data, size), QStringLiteral("registry.ini"));
    static const bool rooted = [&] {
        return qputenv("LARKSPIRE_SYSTEM_ROOT", QFileInfo(path).absolutePath().toLocal8Bit());
    }();
    if (!rooted)
        std::abort();
    Check();
    RemoveKeptAside(path);
    return 0;
}
