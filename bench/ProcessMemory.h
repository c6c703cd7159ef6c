// Memory figures of the benchmark's own process.
#pragma once

#include <QByteArray>
#include <QFile>

namespace lksbench {

// The high-water mark of this process's resident memory in KiB, -1 when unknown (getrusage's
// would count the parent's too, from before the exec).
inline long PeakRssKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

}  // namespace lksbench
