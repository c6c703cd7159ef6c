#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <memory>
#include <thread>

#include "PlatformTestUtil.h"
#include "TestSupport.h"
#include "platform/WindowDirectory.h"

using namespace lks::platform;
using namespace lkstest;

namespace {

// The runtime folder each case runs under: the test main's, and one whose path is too long for
// a socket name beside it (60 bytes or more), so the windows use the private fallback folder.
// That folder is shared by every process of this user: there the titles carry this process's
// id, so tests running side by side never meet.
bool g_bLongFolder = false;

QString Title(const char* title)
{
    const QString text = QString::fromUtf8(title);
    return g_bLongFolder ? text + QStringLiteral(" #%1").arg(::getpid()) : text;
}

class WindowDirectory : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        g_bLongFolder = GetParam();
        if (!g_bLongFolder)
            return;
        // The system root may already be longer than that, in a long temporary folder.
        QString dir = QString::fromLocal8Bit(qgetenv("LARKSPIRE_SYSTEM_ROOT")) + "/run-";
        dir += QString(std::max(0, 80 - int(QFile::encodeName(dir).size())), 'r');
        ASSERT_TRUE(QDir().mkpath(dir));
        ASSERT_GE(QFile::encodeName(dir).size(), 80);
        ASSERT_TRUE(
            QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        ::setenv("XDG_RUNTIME_DIR", QFile::encodeName(dir).constData(), 1);
    }
    void TearDown() override { g_bLongFolder = false; }

    EnvGuard m_env{"XDG_RUNTIME_DIR"};
};

INSTANTIATE_TEST_SUITE_P(, WindowDirectory, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "LongRuntimeFolder" : "RuntimeFolder";
                         });

// Registers window as "tessaly PC", recording the data of what it receives into *got. Returns
// the socket file the registration made (in the runtime folder or the fallback), or nothing.
QString RegisterRecording(CWindowEndpoint& window, QList<QByteArray>* got)
{
    QObject::connect(&window, &CWindowEndpoint::copyDataReceived,
                     [got](quint64, const QByteArray& d) { got->append(d); });
    if (!window.Register(Title("tessaly PC")))
        return QString();
    const QString path = detail::WindowSocketPath(Title("tessaly PC"));
    return QFileInfo::exists(path) ? path : QString();
}

// A sender that writes the wire bytes by hand, for what the library's own calls never send.
// Blocking, closed with the object.
struct SRawSender {
    int fd = -1;
    explicit SRawSender(const QString& path)
    {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        std::memcpy(addr.sun_path, native.constData(), size_t(native.size()));
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~SRawSender()
    {
        if (fd >= 0)
            ::close(fd);
    }
    SRawSender(const SRawSender&) = delete;
    SRawSender& operator=(const SRawSender&) = delete;

    bool Send(const QByteArray& bytes) const
    {
        return ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) ==
               ssize_t(bytes.size());
    }
    // True once the owner has closed its end (checked without waiting).
    bool OwnerHungUp() const
    {
        char c = 0;
        const ssize_t n = ::recv(fd, &c, 1, MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno == ECONNRESET);
    }
    // The acknowledgement bytes received so far, up to count (waits for each, bounded).
    QByteArray ReadAcks(int count) const
    {
        timeval tv{20, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        QByteArray got;
        char c = 0;
        while (got.size() < count && ::recv(fd, &c, 1, 0) == 1) got.append(c);
        return got;
    }
};

QByteArray Header(quint32 length)
{
    char be[4];
    qToBigEndian(length, be);
    return QByteArray(be, 4);
}

QByteArray CopyDataFrame(quint64 dwData, const QByteArray& data)
{
    char be[8];
    qToBigEndian(dwData, be);
    return Header(quint32(9 + data.size())) + '\x02' + QByteArray(be, 8) + data;
}

}  // namespace

TEST_P(WindowDirectory, RegisterFindAndUnregisterInOneProcess)
{
    EXPECT_FALSE(FindWindowByTitle(Title("tessaly PC")));
    {
        CWindowEndpoint window;
        ASSERT_TRUE(window.Register(Title("tessaly PC")));
        EXPECT_EQ(window.Title(), Title("tessaly PC"));
        EXPECT_TRUE(FindWindowByTitle(Title("tessaly PC")));
        EXPECT_TRUE(FindWindowByTitle(Title("TESSALY pc")))
            << "titles are found in any letter case";
        EXPECT_FALSE(FindWindowByTitle(Title("tessaly PC2")));
        EXPECT_FALSE(FindWindowByTitle(""));

        CWindowEndpoint twin;
        EXPECT_FALSE(twin.Register(Title("Tessaly PC"))) << "a live window holds the title";

        // Re-registering under another title frees the first.
        ASSERT_TRUE(window.Register(Title("책 제목 - LARKSPIRE")));
        EXPECT_FALSE(FindWindowByTitle(Title("tessaly PC")));
        EXPECT_TRUE(FindWindowByTitle(Title("책 제목 - larkspire")));
        EXPECT_TRUE(twin.Register(Title("tessaly PC")));
    }
    EXPECT_FALSE(FindWindowByTitle(Title("tessaly PC")));
    EXPECT_FALSE(FindWindowByTitle(Title("책 제목 - LARKSPIRE")));
}

TEST_P(WindowDirectory, MessagesOnTheGuiThreadToOwnWindowDoNotWaitForThemselves)
{
    CWindowEndpoint window;
    ASSERT_TRUE(window.Register(Title("tessaly PC")));
    QByteArray got;
    int activations = 0, closes = 0;
    QObject::connect(&window, &CWindowEndpoint::copyDataReceived,
                     [&](quint64, const QByteArray& d) { got = d; });
    QObject::connect(&window, &CWindowEndpoint::activateRequested, [&] { ++activations; });
    QObject::connect(&window, &CWindowEndpoint::closeRequested, [&] { ++closes; });
    EXPECT_TRUE(SendCopyData(Title("tessaly PC"), 0, "12_3", 2000));
    EXPECT_EQ(got, "12_3");
    EXPECT_TRUE(ActivateWindowByTitle(Title("tessaly pc")));
    EXPECT_EQ(activations, 1);
    EXPECT_TRUE(PostCloseByTitle(Title("tessaly PC")));
    EXPECT_EQ(closes, 0) << "close is posted, not run inside the call";
    EXPECT_TRUE(WaitFor([&] { return closes == 1; }));
}

TEST_P(WindowDirectory, OtherProcessFindsSendsAndClosesWhileOwnerRunsItsLoop)
{
    // This process owns the window and runs its event loop; the helper is the other program.
    CWindowEndpoint window;
    ASSERT_TRUE(window.Register(Title("tessaly PC")));
    quint64 gotDw = 99;
    QByteArray gotData;
    QObject::connect(&window, &CWindowEndpoint::copyDataReceived,
                     [&](quint64 dw, const QByteArray& d) {
                         gotDw = dw;
                         gotData = d;
                     });

    Helper client =
        StartHelper(LKS_PLATFORM_HELPER, {"client", Title("TESSALY PC"), "0", "1234_5"});
    ASSERT_TRUE(WaitForExit(client.get()));
    EXPECT_EQ(client->exitCode(), 0) << "2: not found, 3: no acknowledgement";
    EXPECT_EQ(gotDw, 0u);
    EXPECT_EQ(gotData, "1234_5");
}

TEST_P(WindowDirectory, ThisProcessDrivesAWindowOfAnother)
{
    const QString root = TestFolder();
    const QString title = Title("시험 책 - LARKSPIRE");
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

TEST_P(WindowDirectory, StaleSocketOfAKilledOwnerDoesNotBlockANewWindow)
{
    const QString root = TestFolder();
    Helper owner = StartHelper(LKS_PLATFORM_HELPER,
                               {"window", Title("tessaly PC"), root + "/log", root + "/ready"});
    ASSERT_EQ(WaitForReady(root + "/ready"), "registered");
    owner->kill();
    ASSERT_TRUE(WaitForExit(owner.get()));

    // The socket file is still there, with nobody behind it.
    EXPECT_TRUE(QFileInfo::exists(detail::WindowSocketPath(Title("tessaly PC"))));
    EXPECT_FALSE(FindWindowByTitle(Title("tessaly PC")));
    EXPECT_FALSE(SendCopyData(Title("tessaly PC"), 0, "1_1", 2000));

    CWindowEndpoint window;
    EXPECT_TRUE(window.Register(Title("tessaly PC")));
    EXPECT_TRUE(FindWindowByTitle(Title("tessaly PC")));
}

TEST_P(WindowDirectory, SendToABusyOwnerGivesUpWithinTheBound)
{
    CWindowEndpoint window;
    ASSERT_TRUE(window.Register(Title("tessaly PC")));
    // The GUI thread is busy (it waits right here), so no acknowledgement can come; an
    // unbounded wait would hang this test.
    auto sent = std::async(std::launch::async,
                           [] { return SendCopyData(Title("tessaly PC"), 0, "1_1", 300); });
    EXPECT_FALSE(sent.get());
    EXPECT_FALSE(SendCopyData(Title("no such window"), 0, "1_1", 300));

    // The late request is still handled once the owner is free; its acknowledgement goes to a
    // sender that has left, which must not hurt the owner.
    QList<QByteArray> got;
    QObject::connect(&window, &CWindowEndpoint::copyDataReceived,
                     [&](quint64, const QByteArray& d) { got.append(d); });
    EXPECT_TRUE(WaitFor([&] { return got.size() == 1; }));
    auto again = std::async(std::launch::async,
                            [] { return SendCopyData(Title("tessaly PC"), 0, "2_2", 20000); });
    EXPECT_TRUE(WaitFor([&] { return got.size() == 2; }));
    EXPECT_TRUE(again.get());
    EXPECT_EQ(got, (QList<QByteArray>{"1_1", "2_2"}));
}

TEST_P(WindowDirectory, ABadRequestCostsOnlyItsOwnConnection)
{
    struct SCase {
        const char* name;
        QByteArray bytes;
        bool bSenderLeaves;  // closes its sending side after the bytes
    };
    const QByteArray good = CopyDataFrame(3, "ok");
    const SCase cases[] = {
        {"length 0", Header(0), false},
        {"length over the limit", Header(16u * 1024 * 1024 + 1) + '\x02', false},
        {"unknown kind", Header(1) + '\x09', false},
        {"copydata without its dwData", Header(5) + QByteArray("\x02\x00\x00\x00\x00", 5), false},
        {"cut short, then the sender leaves", good.left(good.size() - 1), true},
    };

    CWindowEndpoint window;
    QList<QByteArray> got;
    const QString path = RegisterRecording(window, &got);
    ASSERT_FALSE(path.isEmpty());

    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SRawSender bad(path);
        ASSERT_GE(bad.fd, 0);
        ASSERT_TRUE(bad.Send(c.bytes));
        if (c.bSenderLeaves)
            ::shutdown(bad.fd, SHUT_WR);
        EXPECT_TRUE(WaitFor([&] { return bad.OwnerHungUp(); })) << "the owner drops the sender";

        // The owner goes on serving the next sender.
        auto next = std::async(std::launch::async,
                               [] { return SendCopyData(Title("tessaly PC"), 1, "next", 20000); });
        EXPECT_TRUE(WaitFor([&] { return got.size() == 1; }));
        EXPECT_TRUE(next.get());
        EXPECT_EQ(got, QList<QByteArray>{"next"}) << "nothing of the bad request is delivered";
        got.clear();
    }
}

// A process of another user may reach the socket (a folder opened up, or a root process): its
// connection is dropped before anything it sends is delivered.
TEST_P(WindowDirectory, AConnectionFromAnotherUserIsDroppedUnheard)
{
    CWindowEndpoint window;
    QList<QByteArray> got;
    const QString path = RegisterRecording(window, &got);
    ASSERT_FALSE(path.isEmpty());

    struct SCase {
        const char* name;
        detail::PeerUidLookup lookup;
        bool bDelivered;
    };
    const SCase cases[] = {
        {"another user",
         [](int, unsigned* uid) {
             *uid = ::geteuid() + 1;
             return true;
         },
         false},
        // The lookup fails after writing this very user's id: only its answer may refuse.
        {"a user that cannot be learnt",
         [](int, unsigned* uid) {
             *uid = ::geteuid();
             return false;
         },
         false},
        {"the same user", nullptr, true},
    };
    struct SSystemLookupAfter {
        ~SSystemLookupAfter() { detail::SetPeerUidLookup(nullptr); }
    } systemLookupAfter;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        detail::SetPeerUidLookup(c.lookup);
        SRawSender sender(path);
        ASSERT_GE(sender.fd, 0);
        ASSERT_TRUE(sender.Send(CopyDataFrame(4, "from a sender")));
        if (c.bDelivered) {
            EXPECT_TRUE(WaitFor([&] { return !got.isEmpty(); }));
            EXPECT_EQ(got, QList<QByteArray>{"from a sender"});
            EXPECT_EQ(sender.ReadAcks(1), QByteArray(1, '\x06'));
        } else {
            EXPECT_TRUE(WaitFor([&] { return sender.OwnerHungUp(); }));
            QCoreApplication::processEvents();
            EXPECT_TRUE(got.isEmpty());
        }
        got.clear();
    }
}

TEST_P(WindowDirectory, RequestsArriveWholeHoweverTheirBytesAreSplit)
{
    CWindowEndpoint window;
    QList<QByteArray> got;
    const QString path = RegisterRecording(window, &got);
    ASSERT_FALSE(path.isEmpty());

    // The first frame in pieces that split its length and its dwData; the next two in one write.
    const QByteArray first = CopyDataFrame(1, "first");
    const QByteArray both = CopyDataFrame(2, "second") + CopyDataFrame(3, "third");
    auto acks = std::async(std::launch::async, [&] {
        SRawSender sender(path);
        for (const QByteArray& piece :
             {first.left(1), first.mid(1, 2), first.mid(3, 4), first.mid(7)}) {
            if (!sender.Send(piece))
                return QByteArray();
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        if (!sender.Send(both))
            return QByteArray();
        return sender.ReadAcks(3);
    });
    EXPECT_TRUE(WaitFor([&] { return got.size() == 3; }));
    EXPECT_EQ(acks.get(), QByteArray(3, '\x06'));
    EXPECT_EQ(got, (QList<QByteArray>{"first", "second", "third"}));
}

TEST_P(WindowDirectory, AHandlerMayEndTheWindowWhileItsRequestRuns)
{
    struct SCase {
        const char* name;
        bool bDelete;     // else unregistered
        bool bInItsLoop;  // in an event loop the handler runs (as a message box does), where the
                          // dropped connection may be deleted under the request still running
    };
    const SCase cases[] = {
        {"deleted at once", true, false},
        {"unregistered at once", false, false},
        {"deleted in the handler's event loop", true, true},
        {"unregistered in the handler's event loop", false, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = std::make_unique<CWindowEndpoint>();
        ASSERT_TRUE(window->Register(Title("tessaly PC")));
        bool bHandled = false;
        QObject::connect(window.get(), &CWindowEndpoint::copyDataReceived, [&] {
            bHandled = true;
            auto end = [&] {
                if (c.bDelete)
                    window.reset();
                else
                    window->Unregister();
            };
            if (!c.bInItsLoop)
                end();
            QEventLoop loop;
            if (c.bInItsLoop)
                QTimer::singleShot(10, &loop, end);
            QTimer::singleShot(100, &loop, &QEventLoop::quit);
            loop.exec();
        });

        auto sent = std::async(std::launch::async,
                               [] { return SendCopyData(Title("tessaly PC"), 0, "1_1", 20000); });
        EXPECT_TRUE(WaitFor([&] { return bHandled; }));
        EXPECT_FALSE(sent.get()) << "the window went before it acknowledged";
        EXPECT_FALSE(FindWindowByTitle(Title("tessaly PC")));
        CWindowEndpoint next;
        EXPECT_TRUE(next.Register(Title("tessaly PC")));
        EXPECT_TRUE(SendCopyData(Title("tessaly PC"), 0, "2_2", 2000));  // own window: direct
    }
}
