// LKSUninstallProc run as the removal script runs it, against the store simulator. Every test
// has its own system root (registry, data folder) and install folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <map>
#include <memory>

#include "TestSupport.h"
#include "common/text/Cp949.h"
#include "common/text/Xml.h"
#include "tools/store-sim/StoreSim.h"
#include "uninstall/UninstallTool.h"

using lks::uninstall::CUninstallTool;

namespace {

// Written both to the registry and to Localsettings.xml. The deregistration query must carry it
// unchanged.
const QString kPuid = QStringLiteral("0A1B2C3D4E5F");
// The message texts the tool prints. The tests compare stdout and stderr as exact concatenations
// of these, so order and line ends count.
const QString kBadArgument = QStringLiteral("잘못된 실행입니다.");
const QString kClosing = QStringLiteral("실행중인 프로세스를 종료하는 중입니다.\n");
const QString kClosed = QStringLiteral("실행중인 프로세스를 종료하였습니다.\n");
const QString kNoNetwork = QStringLiteral(
    "네트워크 연결을 할 수 없어서 단말기를 해지할 수 없습니다.\n[홈페이지-단말기관리]에서 해지 "
    "처리할 수 있습니다.");
const QString kDeregistering = QStringLiteral("단말기를 해지 처리하는 중입니다.\n");
const QString kDeregistered = QStringLiteral("단말기를 해지 처리하였습니다.\n");
const QString kDeregisterFailed = QStringLiteral(
    "단말기를 해지할 수 없습니다.\n[홈페이지-단말기관리]에서 해지 처리할 수 있습니다.");
const QString kDeleting = QStringLiteral("PC에 저장된 전자책파일들을 삭제하는 중입니다.\n");

// Gives an empty array for a file that cannot be opened, so a missing file and an empty file
// compare equal.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the parent folders first. A failed open ends only this helper, not the calling test.
void WriteAll(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(data);
}

// Every entry under folder with its kind, mode and content: equal maps mean an untouched tree.
std::map<QString, QByteArray> Snapshot(const QString& folder)
{
    // Keys each entry by path, and stores the octal mode followed by the content for regular files
    // only. lstat does not follow links, so a link is compared by its own mode, never by its
    // target.
    std::map<QString, QByteArray> out;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        QByteArray entry = QByteArray::number(st.st_mode, 8) + ":";
        if (S_ISREG(st.st_mode))
            entry += ReadAll(path);
        out[path] = entry;
    }
    return out;
}

// Deleter for the child processes: a child still running is killed and given up to 10 s to end
// before it is deleted, so a failed assertion leaves no stray process behind.
struct KillOnExit {
    void operator()(QProcess* p) const
    {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(10000);
        }
        delete p;
    }
};
using Process = std::unique_ptr<QProcess, KillOnExit>;

// exitCode stays -1 until Finish fills it from a finished process.
struct RunResult {
    int exitCode = -1;
    QString out, err;
};

class Uninstall : public ::testing::Test {
protected:
    // Builds root/ProgramData/<data folder>/ebook with one book file for the demo user, plus an
    // install folder holding the simulator's Interface.xml. The registry points at the install
    // folder and holds kPuid. Every test starts from this state.
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        m_root = m_tmp.path() + "/root";
        m_install = m_tmp.path() + "/install";
        m_appData = m_root + "/ProgramData";
        m_data = m_appData + "/Larkspire Tessaly PC Viewer";
        ASSERT_TRUE(QDir().mkpath(m_data + "/ebook"));
        ASSERT_TRUE(QDir().mkpath(m_install));
        QString error;
        ASSERT_TRUE(m_sim.Start({}, &error)) << error.toStdString();
        ASSERT_TRUE(m_sim.WriteInterfaceXml(m_install + "/Interface.xml", &error));
        // The demo account must exist in the simulator's catalogue, since tests use its member
        // number for deregistration.
        m_account = m_sim.Catalogue().FindAccountById("demo");
        ASSERT_NE(m_account, nullptr);
        WriteRegistry(kPuid);
        WriteAll(m_data + "/ebook/USER/demo/Contents/1_1.lkb", "book");
    }

    void WriteRegistry(const QString& puid)
    {
        // The registry is an INI file with the registry key as its section. InstallDir and Puid
        // are the only values written.
        WriteAll(m_root + "/registry.ini",
                 "[HKEY_LOCAL_MACHINE\\SOFTWARE\\LARKSPIRE tessaly\\LARKSPIRE eBook Viewer]\n"
                 "InstallDir=" +
                     m_install.toUtf8() + "\nPuid=" + puid.toUtf8() + "\n");
    }

    // Localsettings.xml as the library manager writes it.
    void WriteSettings(const QString& memberNo, const QString& userId, const QString& country)
    {
        lks::text::CXmlDoc doc;
        pugi::xml_node root = doc.NewDocument("TessalyPCViewerLocalSettings");
        pugi::xml_node settings = root.append_child("Settings");
        doc.AddTextChild(settings, "memberNo", memberNo, true);
        doc.AddTextChild(settings, "puid", kPuid, true);
        doc.AddTextChild(settings, "userID", userId, true);
        doc.AddTextChild(settings, "country", country, true);
        ASSERT_TRUE(doc.SaveFileAtomic(m_data + "/Localsettings.xml"));
    }

    QProcessEnvironment Environment(bool online) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                                 "LARKSPIRE_MSGBOX_LOG", "LANG", "LANGUAGE", "XDG_RUNTIME_DIR"})
            env.remove(name);
        env.insert("LARKSPIRE_SYSTEM_ROOT", m_root);
        env.insert("LC_ALL", "C.UTF-8");
        env.insert("LARKSPIRE_PROBE_URL", online ? m_sim.BaseUrl() + "/" : "http://127.0.0.1:9/");
        return env;
    }

    // Under root with unprivileged set, setpriv drops to uid and gid 65534 and clears the groups
    // before running the tool. Otherwise the tool runs as the test's own user.
    Process StartTool(const QStringList& args, const QProcessEnvironment& env,
                      bool unprivileged = false) const
    {
        Process p(new QProcess);
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(m_tmp.path());
        if (unprivileged && ::geteuid() == 0)
            p->start("setpriv", QStringList{"--reuid=65534", "--regid=65534", "--clear-groups",
                                            "--", LKS_UNINSTALL_PROGRAM} +
                                    args);
        else
            p->start(LKS_UNINSTALL_PROGRAM, args);
        return p;
    }

    // Root ignores file modes, so what depends on them runs as nobody: the test's tree is handed
    // to nobody (and the folders above it made passable) first.
    void HandTreeToNobody()
    {
        // Only root can change owners, so a non-root run keeps its tree as it is.
        if (::geteuid() != 0)
            return;
        QDirIterator it(m_tmp.path(),
                        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        // lchown changes the links themselves, never their targets, so links into outside folders
        // do not hand those folders over.
        ASSERT_EQ(::lchown(QFile::encodeName(m_tmp.path()).constData(), 65534, 65534), 0);
        while (it.hasNext())
            ASSERT_EQ(::lchown(QFile::encodeName(it.next()).constData(), 65534, 65534), 0);
        // Makes each folder from the tree's parent up to the temp folder passable with 0711, so
        // the unprivileged user can reach the tree without listing its neighbours.
        for (QString dir = QFileInfo(m_tmp.path()).path(); dir.startsWith(QDir::tempPath() + "/");
             dir = QFileInfo(dir).path())
            ::chmod(QFile::encodeName(dir).constData(), 0711);
    }

    RunResult RunUnprivileged(const QStringList& args, bool online = true)
    {
        Process p = StartTool(args, Environment(online), true);
        return Finish(*p);
    }

    // Waits up to 60 s. Both streams decode as UTF-8, matching the LC_ALL set in Environment.
    static RunResult Finish(QProcess& p)
    {
        RunResult r;
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        r.exitCode = p.exitCode();
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    RunResult Run(const QStringList& args, bool online = true)
    {
        Process p = StartTool(args, Environment(online));
        return Finish(*p);
    }

    // Copies the stand-in into folder under a program's name.
    static QString InstallStub(const QString& folder, const QString& name)
    {
        QDir().mkpath(folder);
        const QString path = folder + "/" + name;
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(LKS_UNINSTALL_STUB, path));
        QFile::setPermissions(
            path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }

    Process StartStub(const QString& program, const QString& marker, const char* mode,
                      const QString& root)
    {
        // Only the system root is overridden. The wait for the .ready file ensures the stub's
        // SIGTERM handler is in place before the tool can signal it.
        Process p(new QProcess);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LARKSPIRE_SYSTEM_ROOT", root);
        p->setProcessEnvironment(env);
        p->start(program, {marker, mode});
        EXPECT_TRUE(p->waitForStarted(10000));
        EXPECT_TRUE(lkstest::WaitFor([&] { return QFile::exists(marker + ".ready"); }, 20000));
        return p;
    }

    // account is the store-group folder (USER or GLOBAL_USER), and user is the user id, under
    // ebook.
    QString Thumb(const char* account, const QString& user) const
    {
        return m_data + "/ebook/" + account + "/" + user + "/Thumb";
    }

    // Lives under the per-run system root and is removed with everything in it when the fixture
    // ends.
    QTemporaryDir m_tmp{lkstest::SystemRoot() + "/uninstall-XXXXXX"};
    QString m_root, m_install, m_appData, m_data;
    lks::storesim::CStoreSim m_sim;
    const lks::storesim::SSimAccount* m_account = nullptr;
};

}  // namespace

TEST_F(Uninstall, WrongArgumentClosesAndDeletesNothing)
{
    WriteSettings(m_account->memberNo, "demo", "LKS");
    const QString reader = InstallStub(m_install, "Larkspire PC Reader");
    Process running = StartStub(reader, m_tmp.path() + "/reader", "close", m_root);
    const auto before = Snapshot(m_tmp.path());

    // The switches are exact, letter case included; anything else is a wrong argument.
    const QStringList wrong[] = {{},   {"lksdeletefile"}, {"LKSIMAGEFILE"}, {"LKSDeleteFile "},
                                 {""}, {"/LKSDeleteFile"}};
    for (const QStringList& args : wrong) {
        SCOPED_TRACE(args.join("|").toStdString());
        const RunResult r = Run(args);
        EXPECT_EQ(r.exitCode, lks::uninstall::kExitBadArgument);
        // Without a display the box's text goes to stderr, in the locale's encoding.
        EXPECT_EQ(r.err, "LKSUninstallProc: " + kBadArgument + "\n");
        EXPECT_EQ(r.out, "");
    }
    // The snapshot includes the stub's marker files, so a close request would also show up here as
    // a change.
    EXPECT_EQ(Snapshot(m_tmp.path()), before) << "nothing deleted, nobody asked to close";
    EXPECT_EQ(running->state(), QProcess::Running);
    EXPECT_TRUE(m_sim.Requests().empty());

    // With a display the text is a message box (recorded through the box log here).
    QProcessEnvironment env = Environment(true);
    env.insert("DISPLAY", ":99");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("LARKSPIRE_MSGBOX_LOG", m_tmp.path() + "/boxes.log");
    // With DISPLAY set, the box text goes to the box log as program name, a tab and the text, and
    // nothing goes to stderr.
    Process boxed = StartTool({"lksdeletefile"}, env);
    const RunResult r = Finish(*boxed);
    EXPECT_EQ(r.exitCode, lks::uninstall::kExitBadArgument);
    // Nor does Qt's runtime-folder warning reach the console (no XDG_RUNTIME_DIR here).
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(QString::fromUtf8(ReadAll(m_tmp.path() + "/boxes.log")),
              "LKSUninstallProc\t" + kBadArgument + "\n");

    // --help names every exit code.
    const RunResult help = Run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // Each help line starts with two spaces, the exit code and two more spaces, so a code cannot
    // match inside another number.
    for (const char* line : {"  0  ", "  2  wrong argument", "  3  the PC could not be",
                             "  4  a folder could not", "  5  both"})
        EXPECT_TRUE(help.out.contains(line)) << line;
}

TEST_F(Uninstall, WithoutNetworkTheDataIsDeletedAndInterfaceXmlStays)
{
    WriteSettings(m_account->memberNo, "demo", "LKS");
    ASSERT_TRUE(m_sim.RegisterDevice("demo", kPuid));
    const QByteArray table = ReadAll(m_install + "/Interface.xml");
    WriteAll(m_appData + "/Other Program/keep.txt", "keep");

    // Offline, the tool still closes programs and deletes the data, then reports the network
    // message with the deregistration-failed code. No request reaches the simulator.
    const RunResult r = Run({"LKSDeleteFile"}, false);
    EXPECT_EQ(r.exitCode, lks::uninstall::kExitDeregisterFailed);
    EXPECT_EQ(r.out, kClosing + kClosed + kDeleting);
    EXPECT_EQ(r.err, "LKSUninstallProc: " + kNoNetwork + "\n");
    EXPECT_FALSE(QFileInfo::exists(m_data));
    EXPECT_EQ(ReadAll(m_appData + "/Other Program/keep.txt"), "keep")
        << "only the data folder goes";
    // Interface.xml is kept byte-identical when no deregistration request was sent.
    EXPECT_EQ(ReadAll(m_install + "/Interface.xml"), table);
    EXPECT_TRUE(m_sim.Requests().empty());
}

// The package's removal runs the tool for whoever removes it, also a user who never started the
// programs: the tool must not leave that user an empty data tree of its own making.
TEST_F(Uninstall, AUserWithoutDataIsLeftWithoutNewFolders)
{
    // An empty HOME with the system root unset, so the tool falls back to paths under HOME, where
    // this user has no data.
    const QString home = m_tmp.path() + "/home";
    ASSERT_TRUE(QDir().mkpath(home));
    QProcessEnvironment env = Environment(false);
    env.remove("LARKSPIRE_SYSTEM_ROOT");
    env.remove("XDG_DATA_HOME");
    env.insert("HOME", home);
    for (const char* mode : {"LKSImageFile", "LKSDeleteFile"}) {
        SCOPED_TRACE(mode);
        Process p = StartTool({mode}, env);
        const RunResult r = Finish(*p);
        EXPECT_TRUE(r.exitCode == lks::uninstall::kExitOk ||
                    r.exitCode == lks::uninstall::kExitDeregisterFailed)
            << r.exitCode;
        // HOME must still list no entries after both switches, hidden ones included, so the tool
        // created no folders there.
        EXPECT_EQ(QDir(home)
                      .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                      .join(' ')
                      .toStdString(),
                  "");
    }
    // The fixture's own data folder lies under another system root and must survive.
    EXPECT_TRUE(QFileInfo::exists(m_data)) << "another system root is not touched";
}

TEST_F(Uninstall, DeregistrationOutcomes)
{
    struct Case {
        const char* what;
        QString memberNo;
        QString country;
        QString fault;  // store-sim fault line for the deregistration, if any
        bool sent;
        bool success;
    };
    // Simulator fault lines change the reply to PCVIEWER_0043. A missing resultCode still counts
    // as success, but 512 or a non-XML reply count as failure. Country USA sends site=USA. An
    // empty member number sends nothing and exits 0.
    const Case cases[] = {
        {"result 200", m_account->memberNo, "LKS", "", true, true},
        {"result 512", m_account->memberNo, "LKS", "PCVIEWER_0043 result=512", true, false},
        {"no resultCode", m_account->memberNo, "LKS", "PCVIEWER_0043 drop=resultCode", true, true},
        {"not XML", m_account->memberNo, "LKS", "PCVIEWER_0043 notxml", true, false},
        {"global store group", m_account->memberNo, "USA", "", true, true},
        {"empty member number", "", "LKS", "", false, true},
    };
    const QByteArray table = ReadAll(m_install + "/Interface.xml");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_sim.ClearFaults();
        m_sim.ClearRequests();
        if (!c.fault.isEmpty()) {
            QString error;
            ASSERT_TRUE(m_sim.AddFaults(c.fault, &error)) << error.toStdString();
        }
        // Registration, Interface.xml and the book are restored on every round, because the
        // previous run deleted them.
        ASSERT_TRUE(m_sim.RegisterDevice("demo", kPuid));
        WriteAll(m_install + "/Interface.xml", table);
        WriteAll(m_data + "/ebook/USER/demo/Contents/1_1.lkb", "book");
        WriteSettings(c.memberNo, "demo", c.country);

        const RunResult r = Run({"LKSDeleteFile"});
        EXPECT_FALSE(QFileInfo::exists(m_data)) << "the data folder goes in every case";

        std::vector<lks::storesim::SSimRequest> sent;
        for (const auto& q : m_sim.Requests())
            if (q.code == "PCVIEWER_0043")
                sent.push_back(q);
        if (!c.sent) {
            EXPECT_TRUE(sent.empty());
            EXPECT_EQ(r.exitCode, 0);
            EXPECT_EQ(r.out, kClosing + kClosed + kDeleting);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(ReadAll(m_install + "/Interface.xml"), table) << "kept when nothing sent";
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        // The query must carry puid and memberNo next to each other in that order.
        EXPECT_TRUE(sent[0].query.contains("&puid=" + kPuid.toLatin1() +
                                           "&memberNo=" + m_account->memberNo.toLatin1()))
            << sent[0].query.constData();
        EXPECT_TRUE(sent[0].query.contains(c.country == "LKS" ? "site=LKS" : "site=USA"));
        // Interface.xml is removed whenever a request was sent, whatever the outcome.
        EXPECT_FALSE(QFileInfo::exists(m_install + "/Interface.xml"));
        if (c.success) {
            EXPECT_EQ(r.exitCode, 0);
            EXPECT_EQ(r.out, kClosing + kClosed + kDeregistering + kDeregistered + kDeleting);
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_EQ(r.exitCode, lks::uninstall::kExitDeregisterFailed);
            EXPECT_EQ(r.out, kClosing + kClosed + kDeregistering + kDeleting);
            EXPECT_EQ(r.err, "LKSUninstallProc: " + kDeregisterFailed + "\n");
        }
    }
}

TEST_F(Uninstall, ImageFileDeletesOnlyTheUsersCovers)
{
    // Covers of globaldemo in GLOBAL_USER, plus decoys: the same user's contents and download
    // list, the same user under USER, and another user's covers.
    for (const QString& f :
         {Thumb("GLOBAL_USER", "globaldemo") + "/1_1.jpg",
          Thumb("GLOBAL_USER", "globaldemo") + "/sub/2_1.jpg",
          m_data + "/ebook/GLOBAL_USER/globaldemo/Contents/1_1.lkb",
          m_data + "/ebook/GLOBAL_USER/globaldemo/Myebook/download.xml",
          Thumb("USER", "globaldemo") + "/1_1.jpg", Thumb("GLOBAL_USER", "other") + "/1_1.jpg"})
        WriteAll(f, "x");
    // Country USA selects GLOBAL_USER as the account folder, and user globaldemo selects the
    // covers to delete.
    WriteSettings("123", "globaldemo", "USA");
    const QString gone = Thumb("GLOBAL_USER", "globaldemo");
    auto before = Snapshot(m_tmp.path());
    // The expected snapshot is the current one minus everything under gone, so any other change
    // fails the comparison.
    for (auto it = before.begin(); it != before.end();)
        it = it->first.startsWith(gone) ? before.erase(it) : std::next(it);

    const RunResult r = Run({"LKSImageFile"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, kClosing + kClosed);
    EXPECT_FALSE(QFileInfo::exists(gone));
    EXPECT_EQ(Snapshot(m_tmp.path()), before) << "nothing else changed";
    EXPECT_TRUE(m_sim.Requests().empty());
}

TEST_F(Uninstall, UserIdThatLeavesItsFolderDeletesNothing)
{
    // "../x" would name ebook/x/Thumb; "." and an id with a separator would name other folders.
    WriteAll(m_data + "/ebook/x/Thumb/1_1.jpg", "x");
    WriteAll(m_data + "/ebook/USER/Thumb/1_1.jpg", "x");
    WriteAll(m_data + "/ebook/USER/a/b/Thumb/1_1.jpg", "x");
    // Each id would lead out of the USER folder or into a nested one. The tool must refuse with
    // the delete-failed code and leave the tree byte-identical.
    for (const char* id : {"../x", ".", "a/b", "..", "a\\b"}) {
        SCOPED_TRACE(id);
        WriteSettings("123", id, "LKS");
        const auto before = Snapshot(m_tmp.path());
        const RunResult r = Run({"LKSImageFile"});
        EXPECT_EQ(r.exitCode, lks::uninstall::kExitDeleteFailed);
        EXPECT_EQ(Snapshot(m_tmp.path()), before);
    }
}

TEST_F(Uninstall, DeleteRemovesReadOnlyEntriesAndNeverFollowsLinks)
{
    // The outside tree has a read-only 0555 folder. The links below reach it, and it must stay
    // unchanged.
    const QString outside = m_tmp.path() + "/outside";
    WriteAll(outside + "/keep.txt", "keep");
    WriteAll(outside + "/deep/keep2.txt", "keep2");
    ASSERT_EQ(::chmod(QFile::encodeName(outside + "/deep").constData(), 0555), 0);

    // A read-only file, a read-only folder and a folder with no access at all. The tool must still
    // delete each one while running without root.
    WriteAll(m_data + "/ro.txt", "x");
    ASSERT_EQ(::chmod(QFile::encodeName(m_data + "/ro.txt").constData(), 0400), 0);
    WriteAll(m_data + "/rodir/inner.txt", "x");
    ASSERT_EQ(::chmod(QFile::encodeName(m_data + "/rodir").constData(), 0500), 0);
    WriteAll(m_data + "/noaccess/inner.txt", "x");
    ASSERT_EQ(::chmod(QFile::encodeName(m_data + "/noaccess").constData(), 0), 0);
    // Links to a folder, to a file and to a read-only folder. Only the links themselves may go.
    ASSERT_TRUE(QFile::link(outside, m_data + "/ebook/link-to-folder"));
    ASSERT_TRUE(QFile::link(outside + "/keep.txt", m_data + "/link-to-file"));
    ASSERT_TRUE(QFile::link(outside + "/deep", m_data + "/ebook/USER/deep-link"));
    const auto outsideBefore = Snapshot(outside);
    ASSERT_EQ(outsideBefore.size(), 3u);
    // Root ignores modes, so the tree goes to nobody and the tool runs as nobody for the modes to
    // matter.
    HandTreeToNobody();

    const RunResult r = RunUnprivileged({"LKSDeleteFile"}, false);
    EXPECT_EQ(r.exitCode, lks::uninstall::kExitDeregisterFailed) << "only the network failed";
    EXPECT_FALSE(QFileInfo::exists(m_data));
    EXPECT_FALSE(QFileInfo(m_data).isSymLink());
    EXPECT_EQ(Snapshot(outside), outsideBefore) << "the links' targets are byte-identical";
    ::chmod(QFile::encodeName(outside + "/deep").constData(), 0755);
}

TEST_F(Uninstall, CoverFolderBehindALinkIsRefused)
{
    // The account folder leads out of the data folder: its covers are not ours to delete.
    const QString outside = m_tmp.path() + "/outside";
    WriteAll(outside + "/globaldemo/Thumb/1_1.jpg", "keep");
    // The account folder GLOBAL_USER is replaced by a link out of the data folder.
    ASSERT_TRUE(QFile::link(outside, m_data + "/ebook/GLOBAL_USER"));
    WriteSettings("123", "globaldemo", "USA");
    const auto before = Snapshot(outside);

    const RunResult r = Run({"LKSImageFile"});
    EXPECT_EQ(r.exitCode, lks::uninstall::kExitDeleteFailed);
    EXPECT_EQ(Snapshot(outside), before);
}

TEST_F(Uninstall, DataFolderThatIsALinkIsRefused)
{
    const QString outside = m_tmp.path() + "/outside";
    WriteAll(outside + "/keep.txt", "keep");
    // The data folder itself becomes a link. Offline, both deregistration and delete fail, so the
    // combined exit code is expected.
    ASSERT_TRUE(QDir(m_data).removeRecursively());
    ASSERT_TRUE(QFile::link(outside, m_data));
    const auto before = Snapshot(outside);

    const RunResult r = Run({"LKSDeleteFile"}, false);
    EXPECT_EQ(r.exitCode, lks::uninstall::kExitDeregisterAndDeleteFailed);
    EXPECT_EQ(Snapshot(outside), before);
}

TEST_F(Uninstall, ClosesTheUsersProgramsWhereverTheyStartedAndOnlyThoseItAsked)
{
    const QString reader = InstallStub(m_install, "Larkspire PC Reader");
    const QString viewer = InstallStub(m_install, "Larkspire PC Viewer");
    const QString m = m_tmp.path() + "/m-";
    // A reader that ignores the request (it would ask the user first) and a manager that closes.
    Process stubbornReader = StartStub(reader, m + "reader", "ignore", m_root);
    Process manager = StartStub(viewer, m + "viewer", "close", m_root);
    // A reader started from another folder works on the same data folder: it goes too.
    const QString elsewhere = InstallStub(m_tmp.path() + "/elsewhere", "Larkspire PC Reader");
    Process otherFolder = StartStub(elsewhere, m + "other-folder", "close", m_root);
    // The same programs running with another system root use other data: they stay.
    const QString otherRoot = m_tmp.path() + "/other-root";
    QDir().mkpath(otherRoot);
    // Same programs and folder, but another system root: the tool must leave them alone.
    Process foreignReader = StartStub(reader, m + "foreign-reader", "ignore", otherRoot);
    Process foreignViewer = StartStub(viewer, m + "foreign-viewer", "close", otherRoot);

    WriteSettings("", "demo", "LKS");
    // Offline with an empty member number, so no deregistration is attempted and exit 0 is
    // expected.
    Process tool = StartTool({"LKSImageFile"}, Environment(false));
    // While the tool waits for the stubborn reader, another reader starts.
    ASSERT_TRUE(lkstest::WaitFor([&] { return QFile::exists(m + "reader"); }, 20000));
    // Started after the close requests went out. The tool must not ask or end it.
    Process late = StartStub(reader, m + "late", "ignore", m_root);
    const RunResult r = Finish(*tool);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, kClosing + kClosed);

    // Asked, ignored, then ended.
    EXPECT_EQ(ReadAll(m + "reader"), "close\n");
    ASSERT_TRUE(stubbornReader->waitForFinished(10000));
    // The stubborn reader ignored its request and was then ended forcibly, which QProcess reports
    // as CrashExit.
    EXPECT_EQ(stubbornReader->exitStatus(), QProcess::CrashExit);
    // The manager and the reader of the other folder got their close request and closed.
    for (const auto& [name, p] : {std::pair<const char*, QProcess*>{"viewer", manager.get()},
                                  {"other-folder", otherFolder.get()}}) {
        EXPECT_EQ(ReadAll(m + name), "close\n") << name;
        // Already seen ending while the other one was waited for, or ending now.
        ASSERT_TRUE(p->state() == QProcess::NotRunning || p->waitForFinished(10000)) << name;
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit) << name;
        EXPECT_EQ(p->exitCode(), 0) << name;
    }
    // The others were neither asked nor ended.
    for (const auto& [name, p] : {std::pair<const char*, QProcess*>{"late", late.get()},
                                  {"foreign-reader", foreignReader.get()},
                                  {"foreign-viewer", foreignViewer.get()}}) {
        // No marker file means no close request ever reached that process.
        EXPECT_FALSE(QFile::exists(m + name)) << name;
        EXPECT_EQ(p->state(), QProcess::Running) << name;
    }
}

TEST_F(Uninstall, AnotherUsersProgramsAreNeverTouched)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to start a program as another user (nobody)";
    // A reader of nobody's with the same system root and folder: root may signal it, the tool
    // must not.
    QTemporaryDir shared(QDir::tempPath() + "/lks-uninstall-other-XXXXXX");
    ASSERT_TRUE(shared.isValid());
    ::chmod(QFile::encodeName(shared.path()).constData(), 0777);
    // A copy runnable by everyone in a folder open to all, started as nobody with the fixture's
    // system root.
    const QString program = shared.path() + "/Larkspire PC Reader";
    ASSERT_TRUE(QFile::copy(LKS_UNINSTALL_STUB, program));
    ::chmod(QFile::encodeName(program).constData(), 0755);
    Process p(new QProcess);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LARKSPIRE_SYSTEM_ROOT", m_root);
    p->setProcessEnvironment(env);
    const QString marker = shared.path() + "/m-nobody";
    p->start("setpriv",
             {"--reuid=65534", "--regid=65534", "--clear-groups", "--", program, marker, "close"});
    ASSERT_TRUE(p->waitForStarted(10000));
    ASSERT_TRUE(lkstest::WaitFor([&] { return QFile::exists(marker + ".ready"); }, 20000));

    const RunResult r = Run({"LKSDeleteFile"}, false);
    EXPECT_EQ(r.exitCode, lks::uninstall::kExitDeregisterFailed);
    // The tool must not even send a close request to another user's process.
    EXPECT_FALSE(QFile::exists(marker)) << "asked to close";
    EXPECT_EQ(p->state(), QProcess::Running);
}

TEST_F(Uninstall, TheProgramsLeftoversGoWithTheDataFolder)
{
    // What a run of the programs leaves in the system root besides the data folder.
    WriteAll(m_root + "/registry.ini.lock", "");
    // Lock files named as the programs name their mutexes and windows.
    WriteAll(m_root + "/run/lks-mutex-0123456789abcdef.lock", "");
    WriteAll(m_root + "/run/lks-win-fedcba9876543210.lock", "");
    const QByteArray registry = ReadAll(m_root + "/registry.ini");

    RunResult r = Run({"LKSDeleteFile"}, false);
    EXPECT_EQ(r.exitCode, lks::uninstall::kExitDeregisterFailed);
    // Only registry.ini remains: ProgramData, the run folder and all lock files are gone.
    EXPECT_EQ(QDir(m_root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"registry.ini"});
    EXPECT_EQ(ReadAll(m_root + "/registry.ini"), registry) << "the registry values stay";

    // A mutex somebody still holds stays, and so do files that are not the programs'.
    ASSERT_TRUE(QDir().mkpath(m_data));
    WriteAll(m_root + "/run/other.sock", "");
    WriteAll(m_root + "/run/lks-mutex-held.lock", "");
    // An exclusive flock stands for a running program holding the mutex, so its file must stay.
    const int fd =
        ::open(QFile::encodeName(m_root + "/run/lks-mutex-held.lock").constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    r = Run({"LKSDeleteFile"}, false);
    ::close(fd);
    EXPECT_EQ(r.exitCode, lks::uninstall::kExitDeregisterFailed);
    EXPECT_FALSE(QFileInfo::exists(m_data));
    EXPECT_FALSE(QFileInfo::exists(m_appData));
    // A held mutex file and a file that is not one of the programs' stay, while the run folder
    // itself is kept for them.
    EXPECT_EQ(QDir(m_root + "/run").entryList(QDir::Files | QDir::System),
              (QStringList{"lks-mutex-held.lock", "other.sock"}));

    // "run" is a link to another folder: the lock files there are not ours to take away.
    ASSERT_TRUE(QDir(m_root + "/run").removeRecursively());
    const QString elsewhere = m_tmp.path() + "/elsewhere";
    WriteAll(elsewhere + "/lks-mutex-0123456789abcdef.lock", "");
    WriteAll(elsewhere + "/lks-win-fedcba9876543210.lock", "");
    // run is replaced by a link to another folder. Both the lock files reached through it and the
    // link itself must stay.
    ASSERT_TRUE(QFile::link(elsewhere, m_root + "/run"));
    ASSERT_TRUE(QDir().mkpath(m_data));
    r = Run({"LKSDeleteFile"}, false);
    EXPECT_EQ(r.exitCode, lks::uninstall::kExitDeregisterFailed);
    EXPECT_EQ(QDir(elsewhere).entryList(QDir::Files | QDir::System),
              (QStringList{"lks-mutex-0123456789abcdef.lock", "lks-win-fedcba9876543210.lock"}));
    EXPECT_TRUE(QFileInfo(m_root + "/run").isSymLink());
}

TEST_F(Uninstall, LinkInPlaceOfProgramDataIsNotFollowed)
{
    // ProgramData itself leads elsewhere: a folder of the data folder's name there is not ours.
    const QString outside = m_tmp.path() + "/outside";
    WriteAll(outside + "/Larkspire Tessaly PC Viewer/keep.txt", "keep");
    WriteAll(outside + "/Larkspire Tessaly PC Viewer/ebook/USER/demo/Thumb/1_1.jpg", "keep");
    ASSERT_TRUE(QDir(m_appData).removeRecursively());
    ASSERT_TRUE(QFile::link(outside, m_appData));
    WriteSettings("123", "demo", "LKS");
    const auto before = Snapshot(outside);

    struct Case {
        const char* sw;
        int exitCode;
    };
    // A linked ProgramData fails the delete for both switches. LKSDeleteFile also fails the
    // offline deregistration, so its code is the combined one.
    for (const Case& c : {Case{"LKSDeleteFile", lks::uninstall::kExitDeregisterAndDeleteFailed},
                          Case{"LKSImageFile", lks::uninstall::kExitDeleteFailed}}) {
        SCOPED_TRACE(c.sw);
        const RunResult r = Run({c.sw}, false);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(Snapshot(outside), before);
        EXPECT_TRUE(QFileInfo(m_appData).isSymLink());
    }
}

TEST_F(Uninstall, WalkGoesPastWhatItCannotDeleteAndSaysSo)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the data folder an entry its user cannot delete";
    // The tool runs as nobody; one folder in the tree stays root's, so nobody can neither empty
    // it nor change its rights. Everything else must still go, and the exit code must say that
    // the delete did not complete.
    struct Case {
        const char* what;
        QString stuck;  // a root-owned folder with one file in it
        const char* sw;
        int exitCode;
    };
    const QString thumb = Thumb("USER", "demo");
    const Case cases[] = {
        {"at the top", m_data + "/m-stuck", "LKSDeleteFile",
         lks::uninstall::kExitDeregisterAndDeleteFailed},
        {"deep, first in its folder", m_data + "/ebook/USER/demo/Contents/a-stuck", "LKSDeleteFile",
         lks::uninstall::kExitDeregisterAndDeleteFailed},
        {"among the covers", thumb + "/m-stuck", "LKSImageFile", lks::uninstall::kExitDeleteFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir().mkpath(m_data + "/ebook"));
        WriteSettings("123", "demo", "LKS");
        const QStringList gone = {m_data + "/a-first.txt",
                                  m_data + "/z-last/inner.txt",
                                  m_data + "/ebook/USER/demo/Contents/1_1.lkb",
                                  m_data + "/ebook/USER/demo/Contents/z.ipd",
                                  thumb + "/1_1.jpg",
                                  thumb + "/z/2_1.jpg"};
        for (const QString& f : gone) WriteAll(f, "x");
        WriteAll(c.stuck + "/keep.txt", "keep");
        HandTreeToNobody();
        // After the hand-over, the stuck folder and its file go back to root with mode 0755.
        // Nobody can then read the folder but can neither empty it nor change its rights.
        ASSERT_EQ(::lchown(QFile::encodeName(c.stuck).constData(), 0, 0), 0);
        ASSERT_EQ(::lchown(QFile::encodeName(c.stuck + "/keep.txt").constData(), 0, 0), 0);
        ::chmod(QFile::encodeName(c.stuck).constData(), 0755);

        const RunResult r = RunUnprivileged({c.sw}, false);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(ReadAll(c.stuck + "/keep.txt"), "keep");
        for (const QString& f : gone) {
            // LKSImageFile deletes only covers, so only files under thumb are expected gone for
            // that switch.
            const bool expectGone = QString(c.sw) == "LKSDeleteFile" || f.startsWith(thumb);
            EXPECT_EQ(QFileInfo::exists(f), !expectGone) << f.toStdString();
        }
        // Runs as root between cases, clearing what nobody could not delete.
        ASSERT_TRUE(QDir(m_data).removeRecursively());
    }
}

TEST(UninstallParts, ResultCodeAndPort)
{
    struct Reply {
        QByteArray text;
        bool success;
    };
    // Success means resultCode 200 under ebook-response/result, or no resultCode there at all. A
    // CP949 message beside it does not matter. A wrong root, wrong nesting, an empty code, 2000,
    // non-XML or an empty reply all fail.
    const Reply replies[] = {
        {"<ebook-response><result><resultCode>200</resultCode></result></ebook-response>", true},
        {"<?xml version=\"1.0\" encoding=\"euc-kr\"?><ebook-response><result><resultCode>200"
         "</resultCode><resultMsg>" +
             lks::text::ToCp949(QStringLiteral("성공")) + "</resultMsg></result></ebook-response>",
         true},
        {"<ebook-response><result><resultMsg>x</resultMsg></result></ebook-response>", true},
        {"<ebook-response><result><resultCode>512</resultCode></result></ebook-response>", false},
        {"<ebook-response><result><resultCode>2000</resultCode></result></ebook-response>", false},
        {"<ebook-response><result><resultCode></resultCode></result></ebook-response>", false},
        {"<ebook-response><resultCode>200</resultCode></ebook-response>", false},
        {"<other><result><resultCode>200</resultCode></result></other>", false},
        {"not xml", false},
        {"", false},
    };
    for (const Reply& r : replies)
        EXPECT_EQ(CUninstallTool::ParseResultCode(r.text), r.success) << r.text.constData();

    // The deregistration goes to the address's own port, else its scheme's.
    EXPECT_EQ(CUninstallTool::DeregistrationPort("https://store.example/ebook/x.do?a=1"), 443);
    EXPECT_EQ(CUninstallTool::DeregistrationPort("http://store.example/ebook/x.do?a=1"), 80);
    EXPECT_EQ(CUninstallTool::DeregistrationPort("https://store.example:8443/x.do?a=1"), 8443);
}

TEST(UninstallParts, ConsoleTextFollowsTheLocaleCharacterSet)
{
    const QString text = QStringLiteral("단말기 똠 é\n");
    // UTF-8 and the plain C character set both give UTF-8 bytes, and EUC-KR gives CP949.
    // ISO-8859-1 keeps é as E9 and turns each Korean character into ?.
    EXPECT_EQ(lks::uninstall::EncodeForConsole(text, "UTF-8"), text.toUtf8());
    EXPECT_EQ(lks::uninstall::EncodeForConsole(text, "ANSI_X3.4-1968"), text.toUtf8())
        << "the plain C locale has no Korean";
    EXPECT_EQ(lks::uninstall::EncodeForConsole(text, "EUC-KR"), lks::text::ToCp949(text));
    EXPECT_EQ(lks::uninstall::EncodeForConsole(text, "ISO-8859-1"), QByteArray("??? ? \xe9\n"));
}
