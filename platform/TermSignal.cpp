/*
 * Turns SIGTERM into a callback on the GUI thread by way of a self-pipe. The signal handler only
 * writes one byte to the pipe; a QSocketNotifier on the read end wakes the event loop, which
 * drains the pipe and runs the stored callback. Setup always runs on the application's thread, and
 * a later install only swaps the callback.
 */
#include "platform/TermSignal.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <cerrno>
#include <csignal>

namespace lks::platform {

namespace {

int g_pipe[2] = {-1, -1};
std::function<void()>* g_onTerm = nullptr;  // lives as long as the process

void OnSignal(int)
{
    // write may change errno, so restoring it leaves the interrupted code's errno as it was.
    const int saved = errno;
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &c, 1);
    errno = saved;
}

void Drain()
{
    char buf[64];
    // The read end is non-blocking, so the loop stops once the pipe is empty; several signals that
    // arrive before it runs give one callback.
    while (::read(g_pipe[0], buf, sizeof buf) > 0) {
    }
    if (g_onTerm && *g_onTerm)
        (*g_onTerm)();
}

}  // namespace

void InstallTermHandler(std::function<void()> onTerm)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // The notifier and the callback belong to the GUI thread.
    auto setup = [app, fn = std::move(onTerm)]() mutable {
        if (g_onTerm) {  // installed before: only the callback changes
            *g_onTerm = std::move(fn);
            return;
        }
        if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        g_onTerm = new std::function<void()>(std::move(fn));
        auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, app);
        QObject::connect(notifier, &QSocketNotifier::activated, app, [] { Drain(); });

        struct sigaction sa {};
        sa.sa_handler = OnSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &sa, nullptr);
    };
    if (app->thread() != QThread::currentThread())
        QMetaObject::invokeMethod(app, std::move(setup), Qt::BlockingQueuedConnection);
    else
        setup();
}

}  // namespace lks::platform
