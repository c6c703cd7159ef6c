#include "viewer/core/DailyLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <QRegularExpression>
#include <cerrno>
#include <mutex>

#include "common/text/Cp949.h"

namespace lks::viewer {

namespace {

std::mutex g_clockMutex;
std::function<QDateTime()> g_clock;

QDateTime Now()
{
    std::function<QDateTime()> clock;
    {
        std::lock_guard<std::mutex> lock(g_clockMutex);
        clock = g_clock;
    }
    return clock ? clock() : QDateTime::currentDateTime();
}

}  // namespace

void SetLogClock(std::function<QDateTime()> clock)
{
    std::lock_guard<std::mutex> lock(g_clockMutex);
    g_clock = std::move(clock);
}

QString ScrubLogText(const QString& text)
{
    // Request addresses reach the log through a few step texts; they must not carry the
    // account's secrets or identifiers.
    static const QRegularExpression secret(
        QStringLiteral("([?&](?:puid|memberNo|memberId|userId|pwd|passwd|password|userPwd|userPw|"
                       "pw)=)[^&#\\s]*"),
        QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    out.replace(secret, QStringLiteral("\\1***"));
    return out;
}

QByteArray FormatLogLine(const QDateTime& t, const QString& text)
{
    const QTime time = t.time();
    const QString line = QStringLiteral("[%1:%2:%3.%4 내서재] ")
                             .arg(time.hour(), 2, 10, QLatin1Char('0'))
                             .arg(time.minute(), 2, 10, QLatin1Char('0'))
                             .arg(time.second(), 2, 10, QLatin1Char('0'))
                             .arg(time.msec(), 3, 10, QLatin1Char('0')) +
                         ScrubLogText(text) + QLatin1Char('\n');
    QByteArray bytes = lks::text::ToCp949(line);
    // The file is text with CR LF line ends.
    bytes.replace("\n", "\r\n");
    return bytes;
}

}  // namespace lks::viewer

void WriteLogFile(const QString& strLogDir, const QString& strText, bool bWriteLog)
{
    if (!bWriteLog)
        return;
    const QDateTime now = lks::viewer::Now();
    const QDate date = now.date();
    const QString path = strLogDir + QLatin1Char('/') + date.toString(QStringLiteral("yyyyMMdd")) +
                         QStringLiteral(".log");
    const QByteArray line = lks::viewer::FormatLogLine(now, strText);
    const QByteArray native = path.toLocal8Bit();
    const int fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;  // no folder or no rights: the line is dropped
    // One write per line keeps lines of several threads and processes whole.
    ssize_t n;
    do {
        n = ::write(fd, line.constData(), static_cast<size_t>(line.size()));
    } while (n < 0 && errno == EINTR);
    ::close(fd);
}
