// The moment a floor program's first paint was made, for the benchmark that started it.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <ctime>

namespace lksbench {

// The monotonic clock in ns (the same clock in every process of the machine).
inline qint64 MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Appends the clock to log as one line.
inline void AppendStamp(const QString& log)
{
    QFile f(log);
    if (f.open(QIODevice::Append))
        f.write(QByteArray::number(MonotonicNs()) + '\n');
}

}  // namespace lksbench
