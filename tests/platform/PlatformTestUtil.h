#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "TestSupport.h"

namespace lkstest {

QByteArray ReadFile(const QString& path);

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
