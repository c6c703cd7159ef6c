#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QWidget;

#include <functional>

namespace lkstest {

// The temporary folder that this test process uses as LARKSPIRE_SYSTEM_ROOT.
QString SystemRoot();

// build/bin: where the programs and helper programs live.
QString BinDir();

// tests/data in the source tree.
QString DataDir();

// Runs the event loop until pred holds or timeoutMs passed; true when it held. (QTest's QTRY
// macros report to QTest, not to GoogleTest: a failed wait there passes silently.)
bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 30000);

// Calls step from the event loop every few milliseconds until it returns true, for as long as
// owner lives. For a test that acts on a box or menu that a call opens and runs modally: a
// single timer can fire before the box is up on a busy machine, and the box then never closes.
void PollUntil(QObject* owner, std::function<bool()> step);

// Types text as a keyboard and an input method deliver it: one key event per character, a
// character outside the basic plane as one event with its surrogate pair.
void TypeText(QWidget* w, const QString& text);

// The first bytes of a PNG file, signature and header chunk, that declare a grey picture of
// width x height and hold no pixel data: a few dozen bytes that claim any size.
QByteArray PngHeaderOnly(quint32 width, quint32 height);

// Runs the test under way again, alone, in a child process as the unprivileged user nobody, for
// a case that root's rights would hide (file modes). Call it as root only. Returns the child's
// exit code (0: the test passed there); its output is printed.
int RunCurrentTestAsNobody();

// Runs check in a forked child that has dropped to the unprivileged user nobody, for a case that
// root's rights would hide inside one test. Returns check's result, 12 when the child could not
// drop its rights, -1 when it did not end normally.
int RunInChildAsNobody(const std::function<int()>& check);

}  // namespace lkstest

// Waits for a condition under the event loop and fails the test when it never holds.
#define LKS_WAIT_TRUE(expr) \
    ASSERT_TRUE(::lkstest::WaitFor([&] { return bool(expr); })) << "waited for: " #expr
#define LKS_WAIT_TRUE_MS(expr, ms) \
    ASSERT_TRUE(::lkstest::WaitFor([&] { return bool(expr); }, ms)) << "waited for: " #expr
