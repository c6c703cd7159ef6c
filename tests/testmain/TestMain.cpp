// Shared main for every test program: each test process gets its own temporary system root,
// runs offscreen, and never touches the real home folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>
#include <utility>

#ifdef LKS_HAVE_PLATFORM
#include "platform/AppInit.h"
#endif

namespace {

void MakeRuntimeFolder(const QString& root)
{
    // Window directory sockets and lock files of this test stay inside its own root.
    const QString runtime = root + "/run";
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Run whole (no CTest, one process for every test), each test still starts with an empty system
// root, as it does in a process of its own: files a test leaves behind never reach the next.
class FreshSystemRoot : public ::testing::EmptyTestEventListener {
public:
    explicit FreshSystemRoot(QString root) : m_strRoot(std::move(root)) {}
    void OnTestStart(const ::testing::TestInfo&) override
    {
        if (m_bFirst) {
            m_bFirst = false;
            return;
        }
        QDir(m_strRoot).removeRecursively();
        QDir().mkpath(m_strRoot);
        MakeRuntimeFolder(m_strRoot);
    }

private:
    QString m_strRoot;
    bool m_bFirst = true;
};

}  // namespace

int main(int argc, char** argv)
{
    // Listing the tests (CTest discovery) must work without a display or a QApplication.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0) {
            ::testing::InitGoogleTest(&argc, argv);
            return RUN_ALL_TESTS();
        }
    }

    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);

    QTemporaryDir root(QDir::tempPath() + "/lks-test-XXXXXX");
    if (!root.isValid())
        return 2;
    setenv("LARKSPIRE_SYSTEM_ROOT", root.path().toLocal8Bit().constData(), 1);
    MakeRuntimeFolder(root.path());
    setenv("XDG_RUNTIME_DIR", (root.path() + "/run").toLocal8Bit().constData(), 1);
    // The connectivity probe never leaves this machine in tests; a test that needs it online
    // points it at its own local server.
    setenv("LARKSPIRE_PROBE_URL", "http://127.0.0.1:9/", 0);
    setenv("XDG_DATA_HOME", (root.path() + "/data").toLocal8Bit().constData(), 1);

    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshSystemRoot(root.path()));
    QApplication app(argc, argv);
#ifdef LKS_HAVE_PLATFORM
    lks::platform::InitGuiProcess();
#endif
    return RUN_ALL_TESTS();
}
