/*
 * Checks the file-backed registry functions, which store string values in registry.ini under the
 * test's system root as bracketed key lines followed by name=value lines. Cases cover round trips
 * of awkward text, key paths and value names in any letter case, the kRegValueMax limit on reads,
 * hand-written files, and damaged files that are kept aside on the next write. Writes replace the
 * file by rename with owner-only permissions, and concurrent writers must not lose one another's
 * values.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <atomic>
#include <thread>
#include <vector>

#include "PlatformTestUtil.h"
#include "TestSupport.h"
#include "platform/Registry.h"

using namespace lks::platform;

namespace {

// The product's key path as text; its value names are what most cases write and read.
const QString kProduct = QString::fromLatin1(kProductKey);

QString RegistryFile()
{
    return lkstest::SystemRoot() + "/registry.ini";
}

QString Query(const QString& key, const QString& name)
{
    // The result is pre-filled so a failed query can be told apart from a found empty value: the
    // Empty case must read back as "", not "<missing>".
    QString v = QStringLiteral("<unset>");
    return RegQueryString(key, name, &v) ? v : QStringLiteral("<missing>");
}

}  // namespace

TEST(Registry, ValuesRoundTripThroughTheFile)
{
    struct Case {
        QString key, name, value;
    };
    // Values hold backslashes, '=', line breaks, a literal "\n", brackets, ';' and a NUL, and
    // every one must read back exactly, so the writer has to encode them to keep one value per
    // line.
    const Case cases[] = {
        {kProduct, "InstallDir", "/opt/larkspire/bin"},
        {kProduct, "Puid", "  0A1B2C3D4E5F  "},  // kept as written; callers trim
        {kProduct, "WriteLog", "TRUE"},
        {kProduct, "Korean", QStringLiteral("내서재 똠방각하")},
        {kProduct, "Escapes", "C:\\Program Files\\x\\ a=b\nsecond\r\nthird \\n literal"},
        {kProduct, "[odd=name;", "value with ] and ["},
        {kProduct, "Empty", ""},
        {kProduct, "Nul", QStringLiteral("before") + QChar(0) + QStringLiteral("after")},
        {"HKEY_CLASSES_ROOT\\.pdf", "Content Type", "application/pdf"},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Other", "InstallDir", "/elsewhere"},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Odd]Key[", "x", "y"},
    };
    for (const Case& c : cases)
        ASSERT_TRUE(RegSetString(c.key, c.name, c.value)) << c.name.toStdString();
    for (const Case& c : cases) EXPECT_EQ(Query(c.key, c.name), c.value) << c.name.toStdString();

    // Key paths and value names ignore letter case; the same name under two keys stays apart.
    EXPECT_EQ(Query(kProduct.toUpper(), "installdir"), "/opt/larkspire/bin");
    // The HKLM short form and a trailing backslash name the same key as
    // "HKEY_LOCAL_MACHINE\\SOFTWARE\\Other".
    EXPECT_EQ(Query("HKLM\\SOFTWARE\\OTHER\\", "INSTALLDIR"), "/elsewhere");

    // Overwrite and delete touch only their value.
    ASSERT_TRUE(RegSetString(kProduct, "WRITELOG", "false"));
    EXPECT_EQ(Query(kProduct, "WriteLog"), "false");
    ASSERT_TRUE(RegDeleteValue(kProduct, "Korean"));
    EXPECT_EQ(Query(kProduct, "Korean"), "<missing>");
    // Deleting an absent value still returns true.
    EXPECT_TRUE(RegDeleteValue(kProduct, "Korean")) << "already gone counts as gone";
    // cases[4] is the Escapes value; it must survive the overwrite and the delete of its
    // neighbours.
    EXPECT_EQ(Query(kProduct, "Escapes"), cases[4].value);

    // Missing key or value: false and the caller's text untouched.
    QString untouched = "default";
    EXPECT_FALSE(RegQueryString("HKEY_LOCAL_MACHINE\\SOFTWARE\\Nobody", "InstallDir", &untouched));
    EXPECT_FALSE(RegQueryString(kProduct, "NoSuchValue", &untouched));
    EXPECT_EQ(untouched, "default");

    // The file stays one value per line, in UTF-8.
    const QByteArray text = [] {
        QFile f(RegistryFile());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // The file layout: a bracketed key line, then the key's values as name=value lines ending in
    // "\n".
    EXPECT_TRUE(text.contains(
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\LARKSPIRE tessaly\\LARKSPIRE eBook Viewer]\n"));
    EXPECT_TRUE(text.contains("InstallDir=/opt/larkspire/bin\n"));
}

TEST(Registry, ValueOverTheBufferLimitIsRefusedOnRead)
{
    // kRegValueMax bytes include the terminating zero: 511 bytes of text fit, 512 do not.
    const QString fits(kRegValueMax - 1, QLatin1Char('a'));
    // kRegValueMax 'a' bytes leave no room for the terminating zero.
    const QString over(kRegValueMax, QLatin1Char('a'));
    // Counted in bytes, not characters: 170 Korean syllables are 510 bytes, 171 are 513.
    const QString koreanFits(170, QChar(0xB0B4));
    const QString koreanOver(171, QChar(0xB0B4));
    struct Case {
        QString value;
        bool readable;
    };
    const Case cases[] = {{fits, true}, {over, false}, {koreanFits, true}, {koreanOver, false}};
    for (const Case& c : cases) {
        // Writing never fails on length; only the read refuses an over-long value.
        ASSERT_TRUE(RegSetString(kProduct, "InstallDir", c.value));
        QString got = "default";
        EXPECT_EQ(RegQueryString(kProduct, "InstallDir", &got), c.readable) << c.value.size();
        // A refused read leaves the caller's text as "default".
        EXPECT_EQ(got, c.readable ? c.value : QString("default"));
    }
    // An over-long value does not spoil its neighbours.
    ASSERT_TRUE(RegSetString(kProduct, "Puid", "001122AABBCC"));
    // Puid is written after an over-long InstallDir is stored and must still read back.
    EXPECT_EQ(Query(kProduct, "Puid"), "001122AABBCC");
}

TEST(Registry, ReadsAHandWrittenFile)
{
    QFile f(RegistryFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // CRLF line ends, a comment, a line before any section, a line without '=', a value holding
    // '=', a NUL, and a header without its ']'.
    static const char kText[] =
        "; written by hand\r\n"
        "junk line without section\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\LARKSPIRE tessaly\\LARKSPIRE eBook Viewer]\r\n"
        "WriteLog=True\r\n"
        "no equals sign here\r\n"
        "InstallDir=/srv/lks=1\r\n"
        "Nul=a\0b\r\n"
        "[broken section\r\n"
        "Puid=ABC\r\n";
    // sizeof counts the array's terminating zero; subtracting 1 drops only that zero, not the
    // inner NUL.
    f.write(kText, sizeof kText - 1);  // the NUL inside is written too
    f.close();
    EXPECT_EQ(Query(kProduct, "WriteLog"), "True");
    // A line splits at its first '=', so the rest, "=1" included, is the value.
    EXPECT_EQ(Query(kProduct, "InstallDir"), "/srv/lks=1");
    EXPECT_EQ(Query(kProduct, "Nul"), QStringLiteral("a") + QChar(0) + QStringLiteral("b"))
        << "a value runs to the end of its line";
    EXPECT_EQ(Query(kProduct, "Puid"), "<missing>")
        << "values after a broken section line belong to no key";

    ASSERT_TRUE(RegSetString(kProduct, "Puid", "DEF"));
    // A write keeps the readable values of a hand-written file, CRLF endings and junk lines
    // notwithstanding.
    EXPECT_EQ(Query(kProduct, "WriteLog"), "True") << "a write keeps what was there";
    EXPECT_EQ(Query(kProduct, "Puid"), "DEF");
}

TEST(Registry, DamagedFileIsKeptAsideAndReadableValuesSurviveAWrite)
{
    const QByteArray product = kProductKey;
    // good and pdf are sound sections; each case puts one damaged part before, between or after
    // them.
    const QByteArray good = "[" + product + "]\nInstallDir=/opt/lks\nWriteLog=true\n";
    const QByteArray pdf = "[HKEY_CLASSES_ROOT\\.pdf]\nContent Type=application/pdf\n";
    struct Readable {
        QString key, name, value;
    };
    const Readable base[] = {{kProduct, "InstallDir", "/opt/lks"},
                             {kProduct, "WriteLog", "true"},
                             {"HKEY_CLASSES_ROOT\\.pdf", "Content Type", "application/pdf"}};
    struct Case {
        const char* what;
        QByteArray text;
        // A value of the damaged part that must not be read under any key nearby.
        QString lostName;
    };
    // lostName is a value placed right after the damaged part; it must not attach itself to the
    // key before it. Cases without one have no such value.
    const Case cases[] = {
        {"header without ]", good + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other\nLost=1\n" + pdf, "Lost"},
        {"indented header", good + pdf + "  [" + product + "]\nPuid=LOST\n", "Puid"},
        {"tab before header", good + pdf + "\t[HKEY_CLASSES_ROOT\\.pdf]\nLost=2\n", "Lost"},
        {"garbage line", good + "\x01\x02 garbage without equals\n" + pdf, QString()},
        {"value before any key", "Lost=3\n" + good + pdf, "Lost"},
        {"text after ]", good + pdf + "[" + product + "] trailing\nLost=4\n", "Lost"},
        {"not UTF-8", good + pdf + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Bytes]\nName=\xff\xfe\n",
         QString()},
    };
    const QString root = lkstest::SystemRoot();
    auto asideFiles = [&] {
        return QDir(root).entryList({"registry.ini.damaged-*"}, QDir::Files | QDir::Hidden);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Aside files from earlier cases are removed so that exactly one can be counted below.
        for (const QString& f : asideFiles()) QFile::remove(root + "/" + f);
        QFile f(RegistryFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.text);
        f.close();

        // The readable sections are read correctly before any write touches the damaged file.
        for (const Readable& r : base) EXPECT_EQ(Query(r.key, r.name), r.value);
        if (!c.lostName.isEmpty()) {
            EXPECT_EQ(Query(kProduct, c.lostName), "<missing>");
            EXPECT_EQ(Query("HKEY_CLASSES_ROOT\\.pdf", c.lostName), "<missing>");
        }

        // The first write after loading the damaged file is the one that moves it aside.
        ASSERT_TRUE(RegSetString(kProduct, "Puid", "00AA11BB22CC"));
        for (const Readable& r : base) EXPECT_EQ(Query(r.key, r.name), r.value);
        EXPECT_EQ(Query(kProduct, "Puid"), "00AA11BB22CC");

        // The damaged file is kept whole beside the new one, owner-only.
        const QStringList aside = asideFiles();
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(lkstest::ReadFile(root + "/" + aside.first()), c.text);
        // 0x0077 covers the group and other bits of QFile::Permissions, so only owner bits may be
        // set.
        EXPECT_EQ(QFile::permissions(root + "/" + aside.first()) & 0x0077, 0);

        // The new file is sound: the next write keeps nothing aside.
        ASSERT_TRUE(RegSetString(kProduct, "WriteLog", "false"));
        // Still one aside file: the file written by the last write was sound.
        EXPECT_EQ(asideFiles().size(), 1);
        EXPECT_EQ(Query(kProduct, "InstallDir"), "/opt/lks");
    }
}

TEST(Registry, FileIsReplacedAtomically)
{
    const QString a(400, QLatin1Char('A'));
    const QString b(400, QLatin1Char('B'));
    // 400 characters stay under kRegValueMax, so every read must return the whole value.
    ASSERT_TRUE(RegSetString(kProduct, "InstallDir", a));

    // Keep the first file open: replaced by rename, it keeps its whole old content.
    QFile old(RegistryFile());
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    const QByteArray oldContent = old.readAll();
    struct stat before {};
    // The descriptor stays open across the writes below, so its inode can be checked afterwards.
    ASSERT_EQ(::fstat(old.handle(), &before), 0);
    EXPECT_EQ(before.st_mode & 0777, 0600u);

    // A reader never sees a half-written file: every read gives one whole value.
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::thread reader([&] {
        while (!done) {
            QString v;
            // During the writes every query must succeed and give exactly a or b; a half-written
            // file would fail the query or give other text.
            if (!RegQueryString(kProduct, "InstallDir", &v) || (v != a && v != b))
                ++bad;
        }
    });
    // 150 writes alternating b, a, b, … while the reader thread runs.
    for (int i = 0; i < 150; ++i) ASSERT_TRUE(RegSetString(kProduct, "InstallDir", i % 2 ? a : b));
    done = true;
    reader.join();
    EXPECT_EQ(bad.load(), 0);

    struct stat oldNow {};
    ASSERT_EQ(::fstat(old.handle(), &oldNow), 0);
    // A link count of 0 on the held descriptor means its file was unlinked by a rename, not
    // truncated and rewritten.
    EXPECT_EQ(oldNow.st_nlink, 0u) << "replaced by rename, not rewritten in place";
    old.seek(0);
    // The old inode still holds exactly its first content.
    EXPECT_EQ(old.readAll(), oldContent);
    struct stat now {};
    ASSERT_EQ(::stat(QFile::encodeName(RegistryFile()).constData(), &now), 0);
    EXPECT_EQ(now.st_mode & 0777, 0600u);
    // No temporary file may be left beside registry.ini.
    const QStringList leftovers =
        QDir(lkstest::SystemRoot()).entryList({"registry.ini.tmp*"}, QDir::Files | QDir::Hidden);
    EXPECT_TRUE(leftovers.isEmpty()) << leftovers.join(",").toStdString();
}

TEST(Registry, ConcurrentWritersLoseNoValue)
{
    std::vector<std::thread> threads;
    // Six threads each write 20 distinct names; since each write replaces the whole file, writes
    // that were not serialized would drop values other threads had just added.
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 20; ++i)
                RegSetString(kProduct, QString("v%1_%2").arg(t).arg(i),
                             QString::number(t * 100 + i));
        });
    for (auto& th : threads) th.join();
    // Every one of the 120 values must be present, e.g. t = 5, i = 19 gives v5_19 = "519".
    for (int t = 0; t < 6; ++t)
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(Query(kProduct, QString("v%1_%2").arg(t).arg(i)),
                      QString::number(t * 100 + i));
}
