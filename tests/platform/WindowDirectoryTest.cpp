#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QThread>
#include <future>
#include <thread>

#include "PlatformTestUtil.h"
#include "TestSupport.h"
#include "platform/WindowDirectory.h"

using namespace lks::platform;
using namespace lkstest;

TEST(WindowDirectory, RegisterFindAndUnregisterInOneProcess)
{
    EXPECT_FALSE(FindWindowByTitle("tessaly PC"));
    {
        CWindowEndpoint window;
        ASSERT_TRUE(window.Register("tessaly PC"));
        EXPECT_EQ(window.Title(), "tessaly PC");
        EXPECT_TRUE(FindWindowByTitle("tessaly PC"));
        EXPECT_TRUE(FindWindowByTitle("TESSALY pc")) << "titles are found in any letter case";
        EXPECT_FALSE(FindWindowByTitle("tessaly PC2"));
        EXPECT_FALSE(FindWindowByTitle(""));

        CWindowEndpoint twin;
        EXPECT_FALSE(twin.Register("Tessaly PC")) << "a live window holds the title";

        // Re-registering under another title frees the first.
        ASSERT_TRUE(window.Register(QStringLiteral("책 제목 - LARKSPIRE")));
        EXPECT_FALSE(FindWindowByTitle("tessaly PC"));
        EXPECT_TRUE(FindWindowByTitle(QStringLiteral("책 제목 - larkspire")));
        EXPECT_TRUE(twin.Register("tessaly PC"));
    }
    EXPECT_FALSE(FindWindowByTitle("tessaly PC"));
    EXPECT_FALSE(FindWindowByTitle(QStringLiteral("책 제목 - LARKSPIRE")));
}

TEST(WindowDirectory, MessagesOnTheGuiThreadToOwnWindowDoNotWaitForThemselves)
{
    CWindowEndpoint window;
    ASSERT_TRUE(window.Register("tessaly PC"));
    QByteArray got;
    int activations = 0, closes = 0;
    QObject::connect(&window, &CWindowEndpoint::copyDataReceived,
                     [&](quint64, const QByteArray& d) { got = d; });
    QObject::connect(&window, &CWindowEndpoint::activateRequested, [&] { ++activations; });
    QObject::connect(&window, &CWindowEndpoint::closeRequested, [&] { ++closes; });
    EXPECT_TRUE(SendCopyData("tessaly PC", 0, "12_3", 2000));
    EXPECT_EQ(got, "12_3");
    EXPECT_TRUE(ActivateWindowByTitle("tessaly pc"));
    EXPECT_EQ(activations, 1);
    EXPECT_TRUE(PostCloseByTitle("tessaly PC"));
    EXPECT_EQ(closes, 0) << "close is posted, not run inside the call";
    EXPECT_TRUE(WaitFor([&] { return closes == 1; }));
}

TEST(WindowDirectory, OtherProcessFindsSendsAndClosesWhileOwnerRunsItsLoop)
{
    // This process owns the window and runs its event loop; the helper is the other program.
    CWindowEndpoint window;
    ASSERT_TRUE(window.Register("tessaly PC"));
    quint64 gotDw = 99;
    QByteArray gotData;
    QObject::connect(&window, &CWindowEndpoint::copyDataReceived,
                     [&](quint64 dw, const QByteArray& d) {
                         gotDw = dw;
                         gotData = d;
                     });

    Helper client = StartHelper(LKS_PLATFORM_HELPER, {"client", "TESSALY PC", "0", "1234_5"});
    ASSERT_TRUE(WaitForExit(client.get()));
    EXPECT_EQ(client->exitCode(), 0) << "2: not found, 3: no acknowledgement";
    EXPECT_EQ(gotDw, 0u);
    EXPECT_EQ(gotData, "1234_5");
}

TEST(WindowDirectory, ThisProcessDrivesAWindowOfAnother)
{
    const QString root = TestFolder();
    const QString title = QStringLiteral("시험 책 - LARKSPIRE");
    Helper owner =
        StartHelper(LKS_PLATFORM_HELPER, {"window", title, root + "/log", root + "/ready"});
    ASSERT_EQ(WaitForReady(root + "/ready"), "registered");

    CWindowEndpoint twin;
    EXPECT_FALSE(twin.Register(title)) << "the title belongs to the other process";

    EXPECT_TRUE(FindWindowByTitle(title));
    EXPECT_TRUE(ActivateWindowByTitle(title));
    EXPECT_TRUE(SendCopyData(title, 7, QByteArray("\x00\xff key", 6)));
    // Workers send too (the reader-close signal comes from a worker in the manager).
    auto fromWorker =
        std::async(std::launch::async, [&] { return SendCopyData(title, 0, "55_1"); });
    EXPECT_TRUE(fromWorker.get());
    // Large payloads arrive whole.
    const QByteArray big(300000, 'x');
    EXPECT_TRUE(SendCopyData(title, 1, big));

    EXPECT_TRUE(PostCloseByTitle(title));
    ASSERT_TRUE(WaitForExit(owner.get()));
    EXPECT_EQ(owner->exitCode(), 0);
    EXPECT_EQ(ReadFile(root + "/log"),
              "activate\ncopydata 7 00ff206b6579\ncopydata 0 35355f31\ncopydata 1 " + big.toHex() +
                  "\nclose\n");
    EXPECT_FALSE(FindWindowByTitle(title));
}

TEST(WindowDirectory, StaleSocketOfAKilledOwnerDoesNotBlockANewWindow)
{
    const QString root = TestFolder();
    Helper owner =
        StartHelper(LKS_PLATFORM_HELPER, {"window", "tessaly PC", root + "/log", root + "/ready"});
    ASSERT_EQ(WaitForReady(root + "/ready"), "registered");
    owner->kill();
    ASSERT_TRUE(WaitForExit(owner.get()));

    // The socket file is still there, with nobody behind it.
    const QStringList left = QDir(QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR")))
                                 .entryList({"lks-win-*"}, QDir::System | QDir::Files);
    EXPECT_FALSE(left.filter(QRegularExpression("^lks-win-[0-9a-f]+$")).isEmpty());
    EXPECT_FALSE(FindWindowByTitle("tessaly PC"));
    EXPECT_FALSE(SendCopyData("tessaly PC", 0, "1_1", 2000));

    CWindowEndpoint window;
    EXPECT_TRUE(window.Register("tessaly PC"));
    EXPECT_TRUE(FindWindowByTitle("tessaly PC"));
}

TEST(WindowDirectory, SendToABusyOwnerGivesUpWithinTheBound)
{
    CWindowEndpoint window;
    ASSERT_TRUE(window.Register("tessaly PC"));
    // The GUI thread is busy (it waits right here), so no acknowledgement can come; an
    // unbounded wait would hang this test.
    auto sent =
        std::async(std::launch::async, [] { return SendCopyData("tessaly PC", 0, "1_1", 300); });
    EXPECT_FALSE(sent.get());
    EXPECT_FALSE(SendCopyData("no such window", 0, "1_1", 300));

    // The late request is still handled once the owner is free; its acknowledgement goes to a
    // sender that has left, which must not hurt the owner.
    QList<QByteArray> got;
    QObject::connect(&window, &CWindowEndpoint::copyDataReceived,
                     [&](quint64, const QByteArray& d) { got.append(d); });
    EXPECT_TRUE(WaitFor([&] { return got.size() == 1; }));
    auto again =
        std::async(std::launch::async, [] { return SendCopyData("tessaly PC", 0, "2_2", 20000); });
    EXPECT_TRUE(WaitFor([&] { return got.size() == 2; }));
    EXPECT_TRUE(again.get());
    EXPECT_EQ(got, (QList<QByteArray>{"1_1", "2_2"}));
}
