// Daily log: the switch, the line format, the day's file, whole lines from many threads, and no
// secrets in the file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <thread>
#include <vector>

#include "common/text/Cp949.h"
#include "tests/viewer-common/ViewerTestCommon.h"
#include "viewer/core/DailyLog.h"
#include "viewer/core/OrvexBooksReaderDlg.h"

using namespace viewertest;

namespace {

// Hands the log back its real clock when a test ends, so a fixed time set with SetLogClock cannot
// leak into later tests, even when an assertion leaves the test early.
struct ClockGuard {
    ~ClockGuard() { lks::viewer::SetLogClock(nullptr); }
};

}  // namespace

// ReadWriteLog is expected to switch logging on only for the word true in any letter case; a
// leading space, other words, an empty value and a missing value all read as off.
TEST(DailyLog, WriteLogSwitchValues)
{
    struct Case {
        const char* value;  // nullptr: absent
        bool on;
    } cases[] = {{"true", true}, {"TRUE", true}, {"True", true},   {"tRuE", true},  {"yes", false},
                 {"1", false},   {"", false},    {" true", false}, {nullptr, false}};
    for (const Case& c : cases) {
        // A null value deletes the entry so the absent case really has no value, instead of
        // keeping the one written by the case before.
        if (c.value)
            SetRegValue(QStringLiteral("WriteLog"), QString::fromLatin1(c.value));
        else
            lks::platform::RegDeleteValue(ProductKey(), QStringLiteral("WriteLog"));
        COrvexBooksReaderDlg dlg;
        EXPECT_EQ(dlg.ReadWriteLog(), c.on) << (c.value ? c.value : "<absent>");
    }
}

TEST(DailyLog, OffWritesNoFileOnWritesTheLineFormat)
{
    QTemporaryDir dir;
    ClockGuard guard;
    // With a fixed clock the file name and the line prefix are known in advance; 42 milliseconds
    // must be written zero-padded as .042.
    lks::viewer::SetLogClock([] { return QDateTime(QDate(2026, 3, 7), QTime(9, 5, 3, 42)); });

    // With the switch off nothing may be created, not even an empty file for the day.
    WriteLogFile(dir.path(), QStringLiteral("COrvexBooksReaderDlg::ReadPuid"), false);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());

    WriteLogFile(dir.path(), QStringLiteral("THREAD::OnLogIn::단말기 인증 확인"), true);
    const QByteArray bytes = ReadAll(dir.path() + "/20260307.log");
    // CP949 text with CR LF.
    EXPECT_EQ(bytes, lks::text::ToCp949(QStringLiteral(
                         "[09:05:03.042 내서재] THREAD::OnLogIn::단말기 인증 확인\r\n")));
}

TEST(DailyLog, MidnightRolloverAndSameMillisecond)
{
    QTemporaryDir dir;
    ClockGuard guard;
    // One millisecond before midnight, so the next clock value moves to a new day and a new year
    // at once; each line has to land in the file named after its own day.
    QDateTime now(QDate(2026, 12, 31), QTime(23, 59, 59, 999));
    lks::viewer::SetLogClock([&now] { return now; });
    WriteLogFile(dir.path(), QStringLiteral("a"), true);
    WriteLogFile(dir.path(), QStringLiteral("b"), true);  // same millisecond: both kept, in order
    now = QDateTime(QDate(2027, 1, 1), QTime(0, 0, 0, 0));
    WriteLogFile(dir.path(), QStringLiteral("c"), true);

    EXPECT_EQ(ReadAll(dir.path() + "/20261231.log"),
              QByteArray("[23:59:59.999 ") + lks::text::ToCp949(QStringLiteral("내서재")) +
                  "] a\r\n[23:59:59.999 " + lks::text::ToCp949(QStringLiteral("내서재")) +
                  "] b\r\n");
    EXPECT_EQ(
        ReadAll(dir.path() + "/20270101.log"),
        QByteArray("[00:00:00.000 ") + lks::text::ToCp949(QStringLiteral("내서재")) + "] c\r\n");
}

TEST(DailyLog, LinesFromManyThreadsStayWhole)
{
    QTemporaryDir dir;
    constexpr int kThreads = 8;
    constexpr int kLines = 300;
    const QString filler(400, QLatin1Char('x'));  // long lines make a torn write visible
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread writes 300 numbered lines; the thread and line numbers in every line mean
        // that two writes mixed together cannot still match the pattern below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i)
                WriteLogFile(dir.path(), QStringLiteral("THREAD::T%1::%2::").arg(t).arg(i) + filler,
                             true);
        });
    }
    for (auto& th : threads) th.join();

    const QStringList files = QDir(dir.path()).entryList({"*.log"}, QDir::Files);
    QByteArray all;
    for (const QString& f : files)  // a run across midnight splits over two files
        all += ReadAll(dir.path() + "/" + f);
    // The last line's LF leaves one empty piece after the split, so 8 threads × 300 lines give
    // 2401 pieces; any other count means lines were lost or broken up.
    const QList<QByteArray> lines = all.split('\n');
    ASSERT_EQ(lines.size(), kThreads * kLines + 1);
    const QRegularExpression form(QStringLiteral(
        "^\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d 내서재\\] THREAD::T\\d::\\d+::x{400}\\r$"));
    // The final piece is that empty tail and is skipped; every other piece must still end in CR,
    // which shows that CR and LF stayed together.
    for (int i = 0; i < lines.size() - 1; ++i)
        ASSERT_TRUE(form.match(lks::text::FromCp949(lines[i])).hasMatch()) << i;
}

TEST(DailyLog, RequestAddressesLoseSecrets)
{
    QTemporaryDir dir;
    ClockGuard guard;
    lks::viewer::SetLogClock([] { return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6)); });
    // The address holds five parameters with private values; each value must become *** while the
    // keys, the other parameters a and page, and their order stay as they were.
    WriteLogFile(dir.path(),
                 QStringLiteral("COrvexBooksReaderDlg::LoadMyContents:: strPage:http://h/x?a=1"
                                "&puid=0011AABBCCDD&memberNo=M123&userPwd=s3cret&page=2"
                                "&memberId=reader77&pwd=pw9"),
                 true);
    const QString text = lks::text::FromCp949(ReadAll(dir.path() + "/20260102.log"));
    EXPECT_FALSE(text.contains("0011AABBCCDD"));
    EXPECT_FALSE(text.contains("M123"));
    EXPECT_FALSE(text.contains("s3cret"));
    EXPECT_FALSE(text.contains("reader77"));
    EXPECT_FALSE(text.contains("pw9"));
    EXPECT_TRUE(text.contains("?a=1&puid=***&memberNo=***&userPwd=***&page=2&memberId=***&pwd=***"))
        << text.toStdString();
}

TEST(DailyLog, MissingFolderDropsTheLine)
{
    QTemporaryDir dir;
    // The folder is missing; the line is expected to be dropped, and the folder must not be
    // created to hold it.
    WriteLogFile(dir.path() + "/missing", QStringLiteral("x"), true);
    EXPECT_FALSE(QDir(dir.path() + "/missing").exists());
}
