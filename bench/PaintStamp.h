// The moment a floor program's first paint was made, for the benchmark that started it.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QWidget>
#include <ctime>
#include <utility>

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

// A floor program's window: at its first paint it appends the clock to log and ends the
// program. PaintPage draws what the window shows, before the stamp.
class CStampWindow : public QWidget {
public:
    explicit CStampWindow(QString log) : m_strLog(std::move(log)) {}

protected:
    virtual void PaintPage() {}
    void paintEvent(QPaintEvent*) override
    {
        PaintPage();
        if (m_bDone)
            return;
        m_bDone = true;
        AppendStamp(m_strLog);
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }

private:
    QString m_strLog;
    bool m_bDone = false;
};

}  // namespace lksbench
