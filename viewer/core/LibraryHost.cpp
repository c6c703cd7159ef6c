/*
 * Default bodies for CLibraryHost's non-pure methods, each handing off to a shared helper: the
 * per-book progress reader, the connectivity probe, the viewer message box and the worker
 * registry.
 */
#include "viewer/core/LibraryHost.h"

#include <algorithm>

#include "common/net/Connectivity.h"
#include "platform/GuiBridge.h"
#include "viewer/core/DownloadInfo.h"
#include "viewer/core/ViewerMessageBox.h"

namespace lks::viewer {

int CLibraryHost::ReadReadingProgress(const QString&, const QString& ipdPath)
{
    // The clamp keeps the 0-to-10 range that SBookViewState expects: a stored 12 comes back as 10,
    // and -1 as 0.
    return std::clamp(GetReadingProgress(ipdPath), 0, 10);
}

bool CLibraryHost::IsOnline()
{
    // Any nonzero result of the probe counts as online.
    return lks::net::CheckInternetConnection() != 0;
}

int CLibraryHost::MessageBox(const QString& text, const QString& caption, unsigned type)
{
    return ViewerMessageBox(text, caption, type, nullptr);
}

void CLibraryHost::StartWorker(const std::string& name,
                               std::function<void(const std::atomic<bool>& stop)> fn)
{
    lks::platform::CWorkerRegistry::Instance().Start(name, std::move(fn));
}

}  // namespace lks::viewer
