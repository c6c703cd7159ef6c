/*
 * Test helpers that record message boxes and reach the product's registry key. BoxRecorder
 * installs a process-wide message-box handler when built and clears it when destroyed, answering
 * OK to every box. A mutex guards the list, so boxes from worker threads are recorded safely.
 * Destroying a nested recorder removes the handler for the outer one as well.
 */
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QThread>
#include <mutex>
#include <vector>

#include "platform/GuiBridge.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"

namespace viewertest {

struct ShownBox {
    QString caption;
    QString text;
    bool onGuiThread = false;
};

// Records every message box (answering OK) for the life of the object.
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

private:
    std::mutex m_mutex;
    std::vector<ShownBox> m_boxes;
};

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

}  // namespace viewertest
