/*
 * Shared helpers for the test programs. They find the build's programs and data, rerun a test or a
 * check as the user nobody, wait on or poll under the Qt event loop, type text as key events and
 * build PNG headers. The nobody helpers follow two paths: RunCurrentTestAsNobody starts this test
 * binary again through setpriv, filtered to the current test, while RunInChildAsNobody forks and
 * drops rights in place. Both report -1 when the child does not end normally.
 */
#include "TestSupport.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>

namespace lkstest {

namespace {
// The uid and gid used for the user nobody in both child paths.
constexpr uid_t kNobody = 65534;
}  // namespace

QString SystemRoot()
{
    return QString::fromLocal8Bit(qgetenv("LARKSPIRE_SYSTEM_ROOT"));
}

QString BinDir()
{
    const QByteArray dir = qgetenv("LKS_BIN_DIR");
    if (!dir.isEmpty())
        return QString::fromLocal8Bit(dir);
    // Without LKS_BIN_DIR, the programs are looked for in a bin folder beside the test binary's
    // folder.
    return QCoreApplication::applicationDirPath() + "/../bin";
}

QString DataDir()
{
    return QStringLiteral(LKS_TEST_DATA_DIR);
}

int RunCurrentTestAsNobody()
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Outside a running test there is nothing to rerun.
    if (!test)
        return -1;
    // The child's test main makes its system root in its temporary folder: one nobody owns.
    QTemporaryDir tmp(QDir::tempPath() + "/lks-nobody-XXXXXX");
    const QByteArray native = QFile::encodeName(tmp.path());
    // The child's TMPDIR and HOME point at this folder, so it must belong to nobody for the child
    // to create its system root in it.
    if (!tmp.isValid() || ::chown(native.constData(), kNobody, kNobody) != 0)
        return -1;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMPDIR", tmp.path());
    env.insert("HOME", tmp.path());
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const QString uid = QString::number(kNobody);
    // setpriv clears the supplementary groups and sets real and effective ids before starting this
    // same binary, filtered to suite.name.
    child.start(
        "setpriv",
        {"--reuid=" + uid, "--regid=" + uid, "--clear-groups", "--",
         QCoreApplication::applicationFilePath(),
         QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
    // Merged output is printed only after the child ends or the 120 s run out. A hung child is
    // killed and reaped before -1 is returned.
    const bool finished = child.waitForFinished(120000);
    std::fputs(child.readAll().constData(), stdout);
    if (!finished) {
        child.kill();
        child.waitForFinished();
        return -1;
    }
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

int RunInChildAsNobody(const std::function<int()>& check)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        // Groups and gid are dropped before uid, because once the uid is nobody the process no
        // longer has the rights to change them.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
            ::setresuid(kNobody, kNobody, kNobody) != 0)
            ::_exit(12);
        ::_exit(check());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

bool WaitFor(const std::function<bool()>& pred, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // pred is tested before the deadline, so a condition that already holds returns true even with
    // a timeout of 0. qWait keeps processing events between tries.
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(10);
    }
    return true;
}

void PollUntil(QObject* owner, std::function<bool()> step)
{
    // The timer is a child of owner and dies with it. deleteLater stops the polling once step
    // returns true.
    auto* timer = new QTimer(owner);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, step = std::move(step)] {
        if (step())
            timer->deleteLater();
    });
    timer->start(20);
}

void TypeText(QWidget* w, const QString& text)
{
    for (int i = 0; i < text.size();) {
        // A high surrogate followed by another character is sent as one two-unit event; a lone
        // high surrogate at the end of the text goes alone.
        const int n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text.mid(i, n));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text.mid(i, n));
        QApplication::sendEvent(w, &release);
        i += n;
    }
}

QByteArray PngHeaderOnly(quint32 width, quint32 height)
{
    const auto be32 = [](QByteArray* out, quint32 v) {
        for (int shift = 24; shift >= 0; shift -= 8) out->append(char((v >> shift) & 0xFF));
    };
    QByteArray chunk("IHDR");
    be32(&chunk, width);
    be32(&chunk, height);
    // The header chunk's data is 13 bytes: 4 for width, 4 for height and 5 for these fields.
    chunk.append("\x08\x00\x00\x00\x00", 5);  // 8-bit grey, no interlace
    quint32 crc = 0xFFFFFFFFu;
    // A bitwise CRC-32 runs over the chunk type and data, which is what PNG requires, and its
    // complement is written after the chunk.
    for (char c : chunk) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    // The output holds the 8-byte signature, the length 13, the 17 bytes of type and data, and the
    // 4-byte CRC: 33 bytes for any size.
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    be32(&png, 13);
    png.append(chunk);
    be32(&png, ~crc);
    return png;
}

}  // namespace lkstest
