// A file that replaces another is flushed to disk before the rename that puts it in place: the
// atomic save and the book download, seen through a shim that records both calls in order.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include "TestSupport.h"

namespace {

QStringList Lines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

// Whether the file renamed onto target was synced after it was last renamed to, before the
// rename that put it there.
bool SyncedBeforeRename(const QStringList& log, const QString& target, QString* why)
{
    for (qsizetype i = 0; i < log.size(); ++i) {
        const QStringList parts = log[i].split(' ');
        if (parts.size() != 3 || parts[0] != "rename" || parts[2] != target)
            continue;
        for (qsizetype j = i - 1; j >= 0; --j) {
            if (log[j] == "sync " + parts[1])
                return true;
            if (log[j].startsWith("rename ") && log[j].endsWith(" " + parts[1]))
                break;
        }
        *why = "no sync of " + parts[1] + " before it was renamed to " + target;
        return false;
    }
    *why = "never renamed to " + target;
    return false;
}

}  // namespace

TEST(SyncOrder, TheAtomicSaveAndTheBookDownloadSyncBeforeTheyRename)
{
    const QString folder = lkstest::SystemRoot();
    const QString log = folder + "/sync.log";
    QProcess helper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LD_PRELOAD", QStringLiteral(LKS_SYNC_SHIM));
    env.insert("LKS_SYNC_LOG", log);
    // A sanitizer runtime would insist on being loaded before the shim.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
    helper.setProcessEnvironment(env);
    helper.setProcessChannelMode(QProcess::ForwardedChannels);
    helper.start(QStringLiteral(LKS_SYNC_HELPER), {folder});
    ASSERT_TRUE(helper.waitForFinished(60000));
    ASSERT_EQ(helper.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(helper.exitCode(), 0);

    const QStringList lines = Lines(log);
    ASSERT_FALSE(lines.isEmpty()) << "the shim recorded nothing";
    for (const char* name : {"/saved.xml", "/1_1.lkb"}) {
        QString why;
        EXPECT_TRUE(SyncedBeforeRename(lines, folder + name, &why))
            << why.toStdString() << "\n"
            << lines.join('\n').toStdString();
    }
}
