#pragma once

// What the library manager's tests share: its data folder and daily logs, its registry values,
// a recorder that answers message boxes, and ending its workers. Header-only, included by path.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QThread>
#include <mutex>
#include <vector>

#include "common/text/Cp949.h"
#include "platform/GuiBridge.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Registry.h"

namespace viewertest {

// The program's data folder under this test's system root.
inline QString DataRoot()
{
    return lks::platform::CommonAppDataFolder() + QStringLiteral("/Larkspire Tessaly PC Viewer");
}

// A file's bytes; empty when it cannot be read.
inline QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every daily log written so far, decoded.
inline QString LogText()
{
    QString text;
    const QString dir = DataRoot() + QStringLiteral("/log");
    for (const QString& f : QDir(dir).entryList({QStringLiteral("*.log")}, QDir::Files))
        text += lks::text::FromCp949(ReadAll(dir + QLatin1Char('/') + f));
    return text;
}

inline QString ProductKey()
{
    return QString::fromLatin1(lks::platform::kProductKey);
}

inline void SetRegValue(const QString& name, const QString& value)
{
    lks::platform::RegSetString(ProductKey(), name, value);
}

inline QString RegValue(const QString& name)
{
    QString v;
    return lks::platform::RegQueryString(ProductKey(), name, &v) ? v : QStringLiteral("<none>");
}

struct ShownBox {
    QString caption;
    QString text;
    bool onGuiThread = false;
};

// Records every message box (answering OK at once) for the life of the object.
class BoxRecorder {
public:
    BoxRecorder()
    {
        lks::platform::SetMessageBoxHandler([this](const QString& caption, const QString& text,
                                                   unsigned, QWidget*) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_boxes.push_back({caption, text,
                               QThread::currentThread() == QCoreApplication::instance()->thread()});
            return int(lks::platform::IDOK);
        });
    }
    ~BoxRecorder() { lks::platform::SetMessageBoxHandler({}); }

    std::vector<ShownBox> Boxes()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_boxes;
    }
    QStringList Texts()
    {
        QStringList texts;
        for (const ShownBox& b : Boxes()) texts << b.text;
        return texts;
    }
    bool Has(const QString& text) { return Texts().contains(text); }

private:
    std::mutex m_mutex;
    std::vector<ShownBox> m_boxes;
};

// As the program ends: asks every worker to stop and joins them; false when one outlived
// timeoutMs.
inline bool StopWorkers(int timeoutMs = 30000)
{
    auto& workers = lks::platform::CWorkerRegistry::Instance();
    workers.RequestStopAll();
    return workers.JoinAll(timeoutMs);
}

}  // namespace viewertest
