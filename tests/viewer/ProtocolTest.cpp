// Interface table, result-code table and the device-check and deregistration replies.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <thread>

#include "common/store/StoreProtocol.h"
#include "tests/viewer-common/ViewerTestCommon.h"
#include "viewer/core/OrvexBooksReaderApp.h"
#include "viewer/core/OrvexBooksReaderDlg.h"

using namespace viewertest;

namespace {

// A table with both groups unless told otherwise; PCVIEWER_0003 is left out of each group.
QByteArray InterfaceXml(bool withLks, bool withUsa)
{
    // The header carries the version 1.0.12 and interface version 7 that the tests read back.
    // These two values stay in the file even when neither group is added.
    QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"euc-kr\" ?>\n"
        "<TessalyPCViewerInterfaceSettings>\n"
        "  <VERSION>1.0.12</VERSION>\n  <INTERFACE_VERSION>7</INTERFACE_VERSION>\n";
    // Builds one group element holding codes 0001, 0004 and 0043 plus PCVIEWER_9999. The tests
    // expect only the first three in the parsed table, so an unknown code in the file must not
    // reach it.
    auto group = [](const char* name, const char* host) {
        QByteArray g = QByteArray("  <") + name + ">\n";
        g += QByteArray("    <PCVIEWER_0001>http://") + host + "/dev?x=1</PCVIEWER_0001>\n";
        g +=
            QByteArray("    <PCVIEWER_0004>http://") + host + "/list?a=1&amp;b=2</PCVIEWER_0004>\n";
        g += QByteArray("    <PCVIEWER_0043>http://") + host + "/bye?</PCVIEWER_0043>\n";
        g += "    <PCVIEWER_9999>http://nowhere/</PCVIEWER_9999>\n";
        g += QByteArray("  </") + name + ">\n";
        return g;
    };
    // LKS is written before USA when both are asked for. Which one is used must depend on the
    // account, not on the order in the file.
    if (withLks)
        xml += group("LKS", "home.example");
    if (withUsa)
        xml += group("USA", "global.example");
    xml += "</TessalyPCViewerInterfaceSettings>\n";
    return xml;
}

// Every call writes the same Interface.xml in the folder, so a second call in one test replaces
// the first fixture. The path is returned for tests that hand it straight to GetInterfaceParseXML.
QString WriteFixture(const QTemporaryDir& dir, const QByteArray& bytes)
{
    const QString path = dir.path() + "/Interface.xml";
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

}  // namespace

TEST(InterfaceTable, GroupFollowsTheAccount)
{
    QTemporaryDir dir;
    // The application object is created because the dialog's choice of group follows its
    // m_bGlobalUser flag, which this test flips.
    COrvexBooksReaderApp app;
    COrvexBooksReaderDlg dlg;
    // InitInterfaceXmlList finds Interface.xml under m_strInstallDir, so the fixture is written
    // into that same folder.
    dlg.m_strInstallDir = dir.path();
    WriteFixture(dir, InterfaceXml(true, true));

    // With the application's default flag the LKS group is chosen, which gives the home.example
    // addresses below.
    dlg.InitInterfaceXmlList();
    EXPECT_EQ(dlg.m_strVersion, "1.0.12");
    EXPECT_EQ(dlg.m_strInterfaceVersion, "7");
    EXPECT_EQ(dlg.m_mapInterface,
              (lks::viewer::TextMap{{"PCVIEWER_0001", "http://home.example/dev?x=1"},
                                    {"PCVIEWER_0004", "http://home.example/list?a=1&b=2"},
                                    {"PCVIEWER_0043", "http://home.example/bye?"}}));

    // Re-reading after the flag is set replaces the table with the USA group's addresses rather
    // than merging the two groups.
    app.m_bGlobalUser = true;
    dlg.InitInterfaceXmlList();
    EXPECT_EQ(dlg.m_mapInterface["PCVIEWER_0001"], "http://global.example/dev?x=1");
    EXPECT_EQ(dlg.m_mapInterface.count("PCVIEWER_0003"), 0u);  // missing code: no entry
}

TEST(InterfaceTable, OnlyUsaGroupServesOnlyGlobalAccounts)
{
    QTemporaryDir dir;
    COrvexBooksReaderApp app;
    COrvexBooksReaderDlg dlg;
    const QString path = WriteFixture(dir, InterfaceXml(false, true));

    app.m_bGlobalUser = true;
    dlg.GetInterfaceParseXML(path);
    // The three entries are 0001, 0004 and 0043. PCVIEWER_9999 is dropped here as well.
    EXPECT_EQ(dlg.m_mapInterface.size(), 3u);

    app.m_bGlobalUser = false;
    dlg.GetInterfaceParseXML(path);
    // A non-global account finds no LKS group and gets an empty table. The version is still read,
    // so the header fields do not depend on which group is found.
    EXPECT_TRUE(dlg.m_mapInterface.empty());
    EXPECT_EQ(dlg.m_strVersion, "1.0.12");
}

TEST(InterfaceTable, BrokenOrMissingFileEmptiesTheTable)
{
    QTemporaryDir dir;
    COrvexBooksReaderApp app;
    COrvexBooksReaderDlg dlg;
    // The three cases are plain text, a valid document with the wrong root, and a document cut off
    // inside an element.
    const QByteArray broken[] = {"not xml at all", "<Other><LKS/></Other>",
                                 "<TessalyPCViewerInterfaceSettings><LKS><PCVIEWER_0001>x"};
    for (const QByteArray& bytes : broken) {
        // The table is filled with a stale entry before each parse, which shows that a failed
        // parse clears the table instead of leaving old addresses behind.
        dlg.m_mapInterface = {{"PCVIEWER_0001", "stale"}};
        dlg.GetInterfaceParseXML(WriteFixture(dir, bytes));
        EXPECT_TRUE(dlg.m_mapInterface.empty()) << bytes.constData();
    }
    dlg.m_mapInterface = {{"PCVIEWER_0001", "stale"}};
    dlg.GetInterfaceParseXML(dir.path() + "/missing.xml");
    EXPECT_TRUE(dlg.m_mapInterface.empty());
}

TEST(ResultCodes, TableTextsAreExact)
{
    COrvexBooksReaderDlg dlg;
    dlg.InitErrorCode();
    // The table holds exactly 37 codes. Adding or removing one changes this count.
    EXPECT_EQ(dlg.m_mapErrorCode.size(), 37u);
    // Codes 524 and 514 map to the same text, so an edit to one of them must be made to the other
    // as well.
    EXPECT_EQ(dlg.GetErrorText("524"), dlg.GetErrorText("514"));
    EXPECT_EQ(dlg.GetErrorText("524"), "분실 신고 취소 상태 단말기");
    EXPECT_EQ(dlg.GetErrorText("551"), "다운로드 가능 횟수 초과 \n\n(동시 사용 단말기 수)");
    EXPECT_EQ(dlg.GetErrorText("560"), "현재 주문번호는 단말기에 \n\n다운로드 받았습니다.");
    EXPECT_EQ(dlg.GetErrorText("582"),
              "죄송합니다. 본상품은 준비중이거나 \n\n판매중지된 상품입니다.");
    EXPECT_EQ(dlg.GetErrorText("516"), "인증 정보 없음\n\n(로그인 세션을 찾을 수 없는 경우)");
    // A code that is not in the table gives an empty string, not an error.
    EXPECT_EQ(dlg.GetErrorText("999"), "");
}

namespace {

// Wraps a result code in the reply shape the account calls expect. resultMsg is always "m", so any
// box text checked in these tests comes from the result-code table, not from the reply.
QByteArray Reply(const char* code)
{
    return QByteArray(
               "<?xml version=\"1.0\" encoding=\"euc-kr\"?><ebook-response><result>"
               "<resultCode>") +
           code + "</resultCode><resultMsg>m</resultMsg></result></ebook-response>";
}

// One row of the reply tests: the reply bytes, the expected return value and output flag, the
// expected registration state, and the box text, if any.
struct ReplyCase {
    const char* name;
    QByteArray reply;
    bool returns;
    bool outFlag;
    // In DeviceCheck only 1 counts as registered. In Deregistration, 0 and 1 are exact values, and
    // -1 means the starting state is kept.
    int registered;     // after the call; -1: unchanged from the start value
    const char* shown;  // nullptr: no box
};

}  // namespace

TEST(AccountReplies, DeviceCheck)
{
    // Only 200 succeeds. 512 and 522 also set the output flag. The unknown code still shows a box,
    // with the empty text from the table. A reply whose resultCode is not inside a result element,
    // and a reply that is not XML, fail without any box.
    const ReplyCase cases[] = {
        {"200", Reply("200"), true, false, 1, nullptr},
        {"512", Reply("512"), false, true, -1, "해지된 단말기입니다."},
        {"522", Reply("522"), false, true, -1, "이미 해지된 단말기입니다."},
        {"519", Reply("519"), false, false, -1, "비밀번호 오류입니다."},
        {"524", Reply("524"), false, false, -1, "분실 신고 취소 상태 단말기"},
        {"unknown", Reply("777"), false, false, -1, ""},
        {"no result", "<ebook-response><resultCode>200</resultCode></ebook-response>", false, false,
         -1, nullptr},
        {"not xml", "<html>502 Bad Gateway", false, false, -1, nullptr},
    };
    for (const ReplyCase& c : cases) {
        // A fresh recorder for each case means the box count covers only this one call.
        BoxRecorder boxes;
        COrvexBooksReaderDlg dlg;
        dlg.InitErrorCode();
        // The dialog starts unregistered, so only a call that sets the flag, as 200 does, can make
        // the check pass.
        dlg.m_bRegistered = false;
        bool out = false;
        EXPECT_EQ(dlg.GetDeviceInfoParseXML(c.reply, &out), c.returns) << c.name;
        EXPECT_EQ(out, c.outFlag) << c.name;
        EXPECT_EQ(bool(dlg.m_bRegistered), c.registered == 1) << c.name;
        const auto shown = boxes.Boxes();
        if (c.shown) {
            ASSERT_EQ(shown.size(), 1u) << c.name;
            EXPECT_EQ(shown[0].caption, "tessaly PC");
            EXPECT_EQ(shown[0].text, QString::fromUtf8(c.shown)) << c.name;
        } else {
            EXPECT_TRUE(shown.empty()) << c.name;
        }
    }
}

// Unlike DeviceCheck, a reply that can be parsed always sets the registration state. 200, 512 and
// 522 clear it, while 519 and unknown codes set it. Only replies that cannot be parsed leave the
// state as it was.
TEST(AccountReplies, Deregistration)
{
    const ReplyCase cases[] = {
        {"200", Reply("200"), true, false, 0, nullptr},
        {"512", Reply("512"), false, true, 0, "해지된 단말기입니다."},
        {"522", Reply("522"), false, true, 0, "이미 해지된 단말기입니다."},
        {"519", Reply("519"), false, false, 1, "비밀번호 오류입니다."},
        {"unknown", Reply("777"), false, false, 1, ""},
        {"no result", "<ebook-response/>", false, false, -1, nullptr},
        {"not xml", "garbage", false, false, -1, nullptr},
    };
    // Each case runs from both starting states. This tells a value that is set apart from one that
    // is merely left unchanged.
    for (bool startRegistered : {false, true}) {
        for (const ReplyCase& c : cases) {
            BoxRecorder boxes;
            COrvexBooksReaderDlg dlg;
            dlg.InitErrorCode();
            dlg.m_bRegistered = startRegistered;
            bool out = false;
            EXPECT_EQ(dlg.GetUnRegisterParseXML(&dlg, c.reply, &out), c.returns) << c.name;
            EXPECT_EQ(out, c.outFlag) << c.name;
            // For example, "519" starting from false expects true, and "no result" starting from
            // true expects true because -1 keeps the start.
            const bool expected = c.registered == -1 ? startRegistered : c.registered == 1;
            EXPECT_EQ(bool(dlg.m_bRegistered), expected) << c.name;
            const auto shown = boxes.Boxes();
            // One assertion covers both outcomes: exactly one box when text is expected, none
            // otherwise.
            ASSERT_EQ(shown.size(), c.shown ? 1u : 0u) << c.name;
            if (c.shown) {
                EXPECT_EQ(shown[0].text, QString::fromUtf8(c.shown)) << c.name;
            }
        }
    }
}

TEST(AccountReplies, WorkerThreadBoxGoesThroughTheGuiThread)
{
    BoxRecorder boxes;
    COrvexBooksReaderDlg dlg;
    dlg.InitErrorCode();
    // The flag is atomic because the worker writes it while the main thread polls it.
    std::atomic<bool> done{false};
    bool result = true;
    bool out = false;
    std::thread worker([&] {
        result = dlg.GetDeviceInfoParseXML(Reply("512"), &out);
        done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // After join, the worker's writes to result and out are visible to this thread.
    worker.join();
    EXPECT_FALSE(result);
    EXPECT_TRUE(out);
    const auto shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), 1u);
    // The handler ran on the main thread even though the call was made from the worker.
    EXPECT_TRUE(shown[0].onGuiThread);
}
