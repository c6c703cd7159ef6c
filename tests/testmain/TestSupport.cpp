#include "TestSupport.h"

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>

namespace lkstest {

QString SystemRoot()
{
    return QString::fromLocal8Bit(qgetenv("LARKSPIRE_SYSTEM_ROOT"));
}

QString BinDir()
{
    const QByteArray dir = qgetenv("LKS_BIN_DIR");
    if (!dir.isEmpty())
        return QString::fromLocal8Bit(dir);
    return QCoreApplication::applicationDirPath() + "/../bin";
}

QString DataDir()
{
    return QStringLiteral(LKS_TEST_DATA_DIR);
}

bool WaitFor(const std::function<bool()>& pred, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(10);
    }
    return true;
}

void PollUntil(QObject* owner, std::function<bool()> step)
{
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
    chunk.append("\x08\x00\x00\x00\x00", 5);  // 8-bit grey, no interlace
    quint32 crc = 0xFFFFFFFFu;
    for (char c : chunk) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    be32(&png, 13);
    png.append(chunk);
    be32(&png, ~crc);
    return png;
}

}  // namespace lkstest
