#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "TestSupport.h"

namespace lkstest {

QByteArray ReadFile(const QString& path);

// An empty folder of the running test inside the system root (made on the test's first call).
// Ready files, logs and markers that helpers write never meet another test's leftovers when
// the whole program runs as one process.
QString TestFolder();

// Puts the named environment variables back as they were when it was made, so the tests after
// one that changes them (in the same process) see what the test main set.
class EnvGuard {
public:
    explicit EnvGuard(std::initializer_list<const char*> names);
    ~EnvGuard();
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    std::vector<std::pair<const char*, QByteArray>> m_saved;
};

// A helper process; killed (SIGKILL) and reaped when the pointer goes.
struct HelperDeleter {
    void operator()(QProcess* p) const;
};
using Helper = std::unique_ptr<QProcess, HelperDeleter>;

// Starts tests/helpers/<program> with args; the helper inherits this test's system root and
// runtime folder.
Helper StartHelper(const QString& program, const QStringList& args);

// Waits until the helper has ended (also when it ended before the call).
bool WaitForExit(QProcess* helper, int timeoutMs = 20000);

// Waits for the helper to write its ready file and returns the file's text ("" on time-out).
QString WaitForReady(const QString& readyFile, int timeoutMs = 20000);

}  // namespace lkstest
