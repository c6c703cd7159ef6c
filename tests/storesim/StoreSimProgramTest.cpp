// The store-sim program as the run script and the other programs' tests use it.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>

#include "SimTestUtil.h"
#include "TestSupport.h"

using lks::text::CXmlDoc;
using namespace simtest;

// The simulator's fault file holds a single fault for PCVIEWER_0001. It is passed on the command
// line together with files for state, the request log and the interface table.
TEST(StoreSimProgram, StartsWritesInterfaceTakesFaultsAndLogs)
{
    QTemporaryDir dir;
    const QString faults = dir.path() + "/faults.txt";
    {
        QFile f(faults);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("PCVIEWER_0001 result=512\n");
    }
    QProcess sim;
    // With port 0 the program picks a free port and reports it as the first line on standard
    // output.
    sim.start(lkstest::BinDir() + "/store-sim",
              {"--port", "0", "--state", dir.path() + "/state", "--faults", faults, "--log",
               dir.path() + "/requests.log", "--write-interface", dir.path() + "/Interface.xml"});
    ASSERT_TRUE(sim.waitForStarted(30000));
    // Reads until a full line is available; stderr is shown if the process goes quiet for 30 s.
    while (!sim.canReadLine())
        ASSERT_TRUE(sim.waitForReadyRead(30000)) << sim.readAllStandardError().toStdString();
    const QByteArray first = sim.readLine().trimmed();
    ASSERT_TRUE(first.startsWith("listening on 127.0.0.1:")) << first.toStdString();
    const int port = first.mid(first.lastIndexOf(':') + 1).toInt();
    ASSERT_GT(port, 0);

    CXmlDoc table;
    ASSERT_TRUE(table.LoadFile(dir.path() + "/Interface.xml"));
    // The written table must point PCVIEWER_0001 of group LKS at the port actually chosen.
    const QString deviceCheck = table.Text(table.Root().child("LKS").child("PCVIEWER_0001"));
    EXPECT_TRUE(deviceCheck.startsWith(QString("http://127.0.0.1:%1/").arg(port)));

    EXPECT_EQ(Get(port, "/").status, 200);  // the probe page
    CXmlDoc doc;
    // The fault file's fault, then the admin endpoint's.
    ASSERT_TRUE(doc.Parse(GetUrl(deviceCheck + "&puid=AA&memberNo=100001").body));
    // The file's fault appears only on the first request; the second, identical request gets 511.
    EXPECT_EQ(ResultCode(doc), 512);
    ASSERT_TRUE(doc.Parse(GetUrl(deviceCheck + "&puid=AA&memberNo=100001").body));
    EXPECT_EQ(ResultCode(doc), 511);
    EXPECT_EQ(PostForm(port, "/admin/faults", "PCVIEWER_0001 result=522").status, 200);
    // A malformed fault line is refused with 400 and does not replace the 522 set just before, as
    // the next request shows.
    EXPECT_EQ(PostForm(port, "/admin/faults", "PCVIEWER_0001 nonsense").status, 400);
    ASSERT_TRUE(doc.Parse(GetUrl(deviceCheck + "&puid=AA&memberNo=100001").body));
    EXPECT_EQ(ResultCode(doc), 522);
    EXPECT_EQ(PostForm(port, "/admin/versions?program=9.9.9&interface=", "").status, 200);
    ASSERT_TRUE(
        doc.Parse(GetUrl(deviceCheck.section('?', 0, 0) + "?_method=PV0027&site=LKS").body));
    EXPECT_EQ(doc.ChildText(doc.Root().child("versionInfo"), "versionNo"), "9.9.9");

    const SReply log = Get(port, "/admin/log");
    // The five logged lines are the probe page, three PCVIEWER_0001 requests and PV0027.
    EXPECT_EQ(log.body.count('\n'), 5) << log.body.toStdString();  // admin requests are not logged

    ::kill(pid_t(sim.processId()), SIGTERM);
    ASSERT_TRUE(sim.waitForFinished(30000));
    EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.exitCode(), 0);
    QFile requests(dir.path() + "/requests.log");
    // It holds what clients sent, passwords included: for its owner only.
    EXPECT_EQ(requests.permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    ASSERT_TRUE(requests.open(QIODevice::ReadOnly));
    const QByteArray lines = requests.readAll();
    EXPECT_EQ(lines.count('\n'), 5);
    // Each log line is tab-separated: method, path and query, followed by two empty fields in this
    // case.
    EXPECT_TRUE(lines.contains(
        "\tGET\t/ebook/PCViewerInterface.do\t_method=PV0001&site=LKS&puid=AA&memberNo=100001\t\t"));
}

// An unparsable port gives exit code 2, while a catalogue folder without catalogue.json gives 1
// and names that file on stderr. One QProcess is reused for both runs.
TEST(StoreSimProgram, RefusesBadArguments)
{
    QProcess sim;
    sim.start(lkstest::BinDir() + "/store-sim", {"--port", "x"});
    ASSERT_TRUE(sim.waitForFinished(30000));
    EXPECT_EQ(sim.exitCode(), 2);
    sim.start(lkstest::BinDir() + "/store-sim", {"--port", "0", "--catalogue", "/nonexistent"});
    ASSERT_TRUE(sim.waitForFinished(30000));
    EXPECT_EQ(sim.exitCode(), 1);
    EXPECT_TRUE(sim.readAllStandardError().contains("catalogue.json"));
}

// Two simulators on one port would each take a share of the requests, with their own accounts
// and faults: the second must refuse to start and say which port, leaving no state folder.
TEST(StoreSimProgram, ATakenPortIsAnErrorThatNamesIt)
{
    // The first simulator runs in this process and holds the port that the second one is given.
    auto first = StartSim();
    ASSERT_TRUE(first);
    const QString port = QString::number(first->Port());
    QTemporaryDir dir;
    QProcess second;
    second.start(lkstest::BinDir() + "/store-sim",
                 {"--port", port, "--state", dir.path() + "/demo/store-sim-state"});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_FALSE(second.readAllStandardOutput().contains("listening"));
    EXPECT_TRUE(second.readAllStandardError().contains("127.0.0.1:" + port.toLatin1()));
    // No part of the requested state path may be created when the port is taken.
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/demo"));
}

TEST(StoreSimProgram, InterfaceOnlyWritesTheTableForThePortAndServesNothing)
{
    // The installed Interface.xml: written at build time for the simulator's usual port, which
    // may be in use by a running demo meanwhile.
    QTemporaryDir dir;
    const QString path = dir.path() + "/Interface.xml";
    QProcess sim;
    // The port is only written into the URLs and never opened, so this works while something else
    // listens on 18080.
    sim.start(lkstest::BinDir() + "/store-sim", {"--port", "18080", "--interface-only", path});
    ASSERT_TRUE(sim.waitForFinished(30000));
    EXPECT_EQ(sim.exitCode(), 0) << sim.readAllStandardError().toStdString();
    EXPECT_TRUE(sim.readAllStandardOutput().isEmpty()) << "nothing listens";
    CXmlDoc table;
    ASSERT_TRUE(table.LoadFile(path));
    // Both groups must carry URLs for the given port.
    for (const char* group : {"LKS", "USA"}) {
        const QString deregister = table.Text(table.Root().child(group).child("PCVIEWER_0043"));
        EXPECT_TRUE(deregister.startsWith("http://127.0.0.1:18080/ebook/PCViewerInterface.do?"))
            << deregister.toStdString();
    }

    // A path whose folder does not exist makes the run fail with exit code 1.
    sim.start(lkstest::BinDir() + "/store-sim",
              {"--port", "18080", "--interface-only", dir.path() + "/missing/Interface.xml"});
    ASSERT_TRUE(sim.waitForFinished(30000));
    EXPECT_EQ(sim.exitCode(), 1);
}
