#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "PlatformTestUtil.h"
#include "platform/GuiBridge.h"

using namespace lks::platform;
using lkstest::WaitFor;

namespace {

QThread* GuiThread()
{
    return QCoreApplication::instance()->thread();
}

}  // namespace

TEST(GuiBridge, SendFromAWorkerRunsOnTheGuiThreadAndWaits)
{
    EXPECT_TRUE(IsGuiThread());
    std::atomic<bool> workerDone{false};
    QThread* ranOn = nullptr;
    int value = 0;
    bool sawValueAfterSend = false;
    bool workerIsGui = true;
    std::thread worker([&] {
        workerIsGui = IsGuiThread();
        GuiSend([&] {
            ranOn = QThread::currentThread();
            value = 42;
        });
        sawValueAfterSend = (value == 42);  // Send returns only after fn ran
        // A failure inside fn reaches the sender.
        try {
            GuiSend([] { throw std::runtime_error("x"); });
        } catch (const std::runtime_error&) {
            value = 43;
        }
        workerDone = true;
    });
    ASSERT_TRUE(WaitFor([&] { return workerDone.load(); }));
    worker.join();
    EXPECT_FALSE(workerIsGui);
    EXPECT_EQ(ranOn, GuiThread());
    EXPECT_TRUE(sawValueAfterSend);
    EXPECT_EQ(value, 43);

    // On the GUI thread, Send runs at once, also nested.
    int nested = 0;
    GuiSend([&] { GuiSend([&] { nested = 1; }); });
    EXPECT_EQ(nested, 1);
}

TEST(GuiBridge, PostQueuesInOrderWithSends)
{
    std::vector<int> order;  // touched on the GUI thread only
    std::atomic<bool> posted{false};
    std::thread worker([&] {
        GuiPost([&] { order.push_back(1); });
        GuiPost([&] { order.push_back(2); });
        posted = true;
        GuiSend([&] { order.push_back(3); });
    });
    ASSERT_TRUE(WaitFor([&] { return order.size() == 3; }));
    worker.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));

    // Posted on the GUI thread: later, not inside the call.
    bool ran = false;
    GuiPost([&] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_TRUE(WaitFor([&] { return ran; }));
}

TEST(GuiBridge, CallDroppedWithTheApplicationReleasesItsSenderAndNeverRuns)
{
    // As at exit: the GUI thread will not run the queued call any more.
    bool ran = false;
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        GuiSend([&] { ran = true; });
        returned = true;
    });
    QElapsedTimer t;
    t.start();
    while (!returned && t.elapsed() < 20000) {
        QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
        QThread::msleep(2);
    }
    worker.join();
    EXPECT_TRUE(returned.load());
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran) << "the sender has gone on; running fn now would use its dead frame";
}

TEST(WorkerRegistry, StopJoinAndStragglers)
{
    CWorkerRegistry& reg = CWorkerRegistry::Instance();
    std::atomic<int> stoppedCleanly{0};
    for (int i = 0; i < 3; ++i)
        reg.Start("polite", [&](const std::atomic<bool>& stop) {
            while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ++stoppedCleanly;
        });
    // A worker that wants the GUI thread on its way out must not deadlock the join.
    reg.Start("sends at exit", [&](const std::atomic<bool>& stop) {
        while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        GuiSend([&] { ++stoppedCleanly; });
    });
    EXPECT_TRUE(WaitFor([&] { return reg.RunningCount() == 4; }));
    reg.RequestStopAll();
    EXPECT_TRUE(reg.JoinAll(60000));
    EXPECT_EQ(stoppedCleanly.load(), 4);
    EXPECT_EQ(reg.RunningCount(), 0);

    // One that ignores the flag: the join gives up, the worker is left running on its own.
    std::atomic<bool> release{false};
    reg.Start("stubborn", [&](const std::atomic<bool>&) {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    reg.RequestStopAll();
    EXPECT_FALSE(reg.JoinAll(200));
    EXPECT_EQ(reg.RunningCount(), 1);
    release = true;
    EXPECT_TRUE(WaitFor([&] { return reg.RunningCount() == 0; }));
    EXPECT_TRUE(reg.JoinAll(1000)) << "nothing left to join";
}

TEST(WorkerRegistry, AGivenUpWorkerNoLongerReachesTheGuiThread)
{
    // After the join gave up, the program destroys its windows: a straggler's later calls
    // would reach them, so they are dropped and the straggler goes on without waiting.
    CWorkerRegistry& reg = CWorkerRegistry::Instance();
    std::atomic<bool> release{false};
    std::atomic<bool> returned{false};
    std::atomic<int> ran{0};
    reg.Start("straggler", [&](const std::atomic<bool>&) {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        GuiSend([&] { ++ran; });
        GuiPost([&] { ++ran; });
        returned = true;
    });
    reg.RequestStopAll();
    EXPECT_FALSE(reg.JoinAll(100));
    release = true;
    ASSERT_TRUE(WaitFor([&] { return returned.load(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(ran.load(), 0);

    // Workers started later reach it as before.
    reg.Start("fresh", [&](const std::atomic<bool>&) { GuiSend([&] { ++ran; }); });
    EXPECT_TRUE(reg.JoinAll(60000));
    EXPECT_EQ(ran.load(), 1);
}
