// Shared main for every test program: each test process gets its own temporary system root,
// runs offscreen, and never touches the real home folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>

#ifdef LKS_HAVE_PLATFORM
#include "platform/AppInit.h"
#endif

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
    // Window directory sockets and lock files of this test stay inside its own root.
    const QByteArray runtime = (root.path() + "/run").toLocal8Bit();
    QDir().mkpath(QString::fromLocal8Bit(runtime));
    QFile::setPermissions(QString::fromLocal8Bit(runtime),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
    // The connectivity probe never leaves this machine in tests; a test that needs it online
    // points it at its own local server.
    setenv("LARKSPIRE_PROBE_URL", "http://127.0.0.1:9/", 0);
    setenv("XDG_DATA_HOME", (root.path() + "/data").toLocal8Bit().constData(), 1);

    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
#ifdef LKS_HAVE_PLATFORM
    lks::platform::InitGuiProcess();
#endif
    return RUN_ALL_TESTS();
}
