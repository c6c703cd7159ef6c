#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

// Appends one line "[hh:mm:ss.zzz 내서재] text" (CP949, CR LF) to "<logDir>/YYYYMMDD.log" when
// bWriteLog is set. Safe from any thread: each line is one open, one O_APPEND write and a close.
// Values of query parameters that carry a password, member number or device id are masked.
void WriteLogFile(const QString& strLogDir, const QString& strText, bool bWriteLog);

namespace lks::viewer {

// The clock the log takes its local time from; nullptr restores the system clock. For tests.
void SetLogClock(std::function<QDateTime()> clock);

// The log's form of a text: secret query values replaced by "***".
QString ScrubLogText(const QString& text);

// The bytes WriteLogFile appends for text at time t.
QByteArray FormatLogLine(const QDateTime& t, const QString& text);

}  // namespace lks::viewer
