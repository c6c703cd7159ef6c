// Shared main for every test program: each test process gets its own temporary system root,
// runs offscreen, and never touches the real home folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#ifdef LKS_HAVE_PLATFORM
#include "platform/AppInit.h"
#include "platform/WindowDirectory.h"
#endif

namespace {

void MakeRuntimeFolder(const QString& runtime)
{
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Window directory sockets and lock files of this test program stay in a folder of its own: in
// its root, or, when socket names would not fit beside that (a long temporary folder), in a
// private folder in /tmp. Otherwise its windows would go to the programs' shared fallback
// folder, where test programs running side by side meet.
QString RuntimeFolderFor(const QString& root, std::unique_ptr<QTemporaryDir>* pShort)
{
    const QString runtime = root + "/run";
#ifdef LKS_HAVE_PLATFORM
    if (!lks::platform::detail::FitsSocketNames(runtime)) {
        *pShort = std::make_unique<QTemporaryDir>("/tmp/lks-test-run-XXXXXX");
        if ((*pShort)->isValid())
            return (*pShort)->path();
    }
#endif
    return runtime;
}

// Run whole (no CTest, one process for every test), each test still starts with an empty system
// root, as it does in a process of its own: files a test leaves behind never reach the next.
class FreshSystemRoot : public ::testing::EmptyTestEventListener {
public:
    FreshSystemRoot(QString root, QString runtime)
        : m_strRoot(std::move(root)), m_strRuntime(std::move(runtime))
    {
    }
    void OnTestStart(const ::testing::TestInfo&) override
    {
        if (m_bFirst) {
            m_bFirst = false;
            return;
        }
        QDir(m_strRoot).removeRecursively();
        QDir(m_strRuntime).removeRecursively();
        QDir().mkpath(m_strRoot);
        MakeRuntimeFolder(m_strRuntime);
    }

private:
    QString m_strRoot;
    QString m_strRuntime;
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
    std::unique_ptr<QTemporaryDir> shortRuntime;
    const QString runtime = RuntimeFolderFor(root.path(), &shortRuntime);
    MakeRuntimeFolder(runtime);
    setenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit().constData(), 1);
    // The connectivity probe never leaves this machine in tests; a test that needs it online
    // points it at its own local server.
    setenv("LARKSPIRE_PROBE_URL", "http://127.0.0.1:9/", 0);
    setenv("XDG_DATA_HOME", (root.path() + "/data").toLocal8Bit().constData(), 1);

    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(
        new FreshSystemRoot(root.path(), runtime));
    QApplication app(argc, argv);
#ifdef LKS_HAVE_PLATFORM
    lks::platform::InitGuiProcess();
#endif
    return RUN_ALL_TESTS();
}
