/*
 * Lets a worker thread show a modal dialog and block until it ends. The dialog is built and shown
 * on the GUI thread through GuiSend; its finished signal stores the result in a shared SDialogWait
 * and wakes the worker. The worker waits in 100 ms slices, so a raised stop rejects the dialog
 * through GuiPost and returns IDCANCEL. SleepUnlessStopped polls the same flag in steps of 20 ms.
 */
#include "viewer/core/WorkerDialog.h"

#include <QDialog>
#include <QPointer>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/GuiBridge.h"
#include "platform/MessageBox.h"

namespace lks::viewer {

namespace {

struct SDialogWait {
    std::mutex mutex;
    std::condition_variable cv;
    bool bDone = false;
    int nResult = lks::platform::IDCANCEL;
};

}  // namespace

int ExecDialogFromWorker(const std::function<QDialog*()>& make, const std::atomic<bool>& stop)
{
    // Shared ownership keeps the state alive for the finished handler after the worker has
    // returned early on stop.
    auto wait = std::make_shared<SDialogWait>();
    QPointer<QDialog> dialog;
    // GuiSend waits for the lambda, as OnGuiThread relies on, so capturing dialog and wait by
    // reference is valid here.
    lks::platform::GuiSend([&] {
        QDialog* dlg = make();
        // With no dialog the wait ends at once with the default IDCANCEL.
        if (!dlg) {
            std::lock_guard<std::mutex> lock(wait->mutex);
            wait->bDone = true;
            return;
        }
        dialog = dlg;
        // With dlg as the context object, the connection goes away with the dialog, and
        // deleteLater frees it once finished has been handled.
        QObject::connect(dlg, &QDialog::finished, dlg, [wait, dlg](int result) {
            {
                std::lock_guard<std::mutex> lock(wait->mutex);
                wait->bDone = true;
                wait->nResult =
                    result == QDialog::Accepted ? lks::platform::IDOK : lks::platform::IDCANCEL;
            }
            wait->cv.notify_all();
            dlg->deleteLater();
        });
        dlg->setWindowModality(Qt::ApplicationModal);
        dlg->show();
        dlg->raise();
        dlg->activateWindow();
    });

    std::unique_lock<std::mutex> lock(wait->mutex);
    while (!wait->bDone) {
        // The lock is released before posting, and GuiPost does not wait; the QPointer check skips
        // a dialog that has already been deleted.
        if (stop) {
            lock.unlock();
            lks::platform::GuiPost([dialog] {
                if (dialog)
                    dialog->reject();
            });
            return lks::platform::IDCANCEL;
        }
        // The timeout lets a raised stop be seen within about 100 ms even when no notify arrives.
        wait->cv.wait_for(lock, std::chrono::milliseconds(100));
    }
    return wait->nResult;
}

bool SleepUnlessStopped(int ms, const std::atomic<bool>& stop)
{
    // For ms 50 the loop sleeps 20, 20 and 10 ms, then sees that the deadline has passed and
    // returns false.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stop) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end)
            return false;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            end - now, std::chrono::milliseconds(20)));
    }
    // True is returned only when stop was seen before the deadline.
    return true;
}

}  // namespace lks::viewer
