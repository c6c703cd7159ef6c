#include "viewer/core/ViewerMessageBox.h"

#include "platform/GuiBridge.h"
#include "viewer/core/WorkerStop.h"

namespace lks::viewer {

int ViewerMessageBox(const QString& text, const QString& caption, unsigned type, QWidget* owner)
{
    int answer = lks::platform::IDCANCEL;
    // A worker asked to stop ends quietly: nobody is left to answer.
    if (StopRequested())
        return answer;
    lks::platform::GuiSend(
        [&] { answer = lks::platform::ShowMessageBox(text, caption, type, owner); });
    return answer;
}

void OnGuiThread(const std::function<void()>& fn)
{
    lks::platform::GuiSend(fn);
}

}  // namespace lks::viewer
