#include "viewer/core/LibraryHost.h"

#include "common/net/Connectivity.h"
#include "platform/GuiBridge.h"

namespace lks::viewer {

bool CLibraryHost::IsOnline()
{
    return lks::net::CheckInternetConnection() != 0;
}

int CLibraryHost::MessageBox(const QString& text, const QString& caption, unsigned type)
{
    int answer = lks::platform::IDCANCEL;
    lks::platform::GuiSend(
        [&] { answer = lks::platform::ShowMessageBox(text, caption, type, nullptr); });
    return answer;
}

void CLibraryHost::StartWorker(const std::string& name,
                               std::function<void(const std::atomic<bool>& stop)> fn)
{
    lks::platform::CWorkerRegistry::Instance().Start(name, std::move(fn));
}

}  // namespace lks::viewer
