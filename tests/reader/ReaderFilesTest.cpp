// What the reader reads of the library manager's files, and its own settings.xml.
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QMenu>
#include <algorithm>
#include <memory>

#include "ReaderTestSupport.h"
#include "common/text/HitContext.h"
#include "engines/epub/EpubOpenAhead.h"
#include "engines/pdf/OrvexPDFSDK.h"
#include "engines/pdf/PdfOpenAhead.h"
#include "engines/pdf/PdfTexts.h"
#include "reader/IpdFile.h"
#include "reader/ReaderApp.h"
#include "reader/ReaderFiles.h"

using namespace lks::reader;
using namespace readertest;

// Each case writes its settings file, or leaves none when xml is empty, and compares all four
// fields that GetUserSettingsXML reads. Whatever cannot be read gives the same result as no file:
// PDF layout 0, EPUB layout 1, and -1 for both width and height, meaning no size.
TEST(ReaderSettings, ReadTable)
{
    // One path serves every case, so each case sees only the file it writes itself.
    const QString path = lks::platform::SystemRoot() + "/settings-read.xml";
    struct SCase {
        const char* name;
        QByteArray xml;  // empty: no file
        // Expected values in field order nPdfLayout, nEpubLayout, nWidth, nHeight, the order the
        // checks below compare them in.
        SUserSettings want;
    };
    // The euc-kr declaration and the PCViewerUserSettings/Settings wrapper are shared by the
    // cases, which put only their child elements between head and tail.
    const QByteArray head =
        "<?xml version=\"1.0\" encoding=\"euc-kr\"?><PCViewerUserSettings><Settings>";
    const QByteArray tail = "</Settings></PCViewerUserSettings>";
    // Worked ranges from these cases: PDF layout 7 becomes 2 and EPUB layout 2 becomes 1, so PDF
    // keeps 0..2 and EPUB keeps 0..1. Negative layouts become 0. A width of 999999 is capped at
    // 16384 while a height of 800 is kept. A 0 x 0 size, another root element or text that is not
    // XML all read as the no-file defaults.
    const SCase cases[] = {
        {"no file: EPUB two pages, PDF one page, no size", "", {0, 1, -1, -1}},
        {"whole file",
         head +
             "<pdfsetting layout=\"2\"/><epubsetting layout=\"0\"/>"
             "<viewsetting width=\"1000\" height=\"700\"/>" +
             tail,
         {2, 0, 1000, 700}},
        {"pdf without layout takes the working value 1",
         head + "<pdfsetting/><epubsetting layout=\"0\"/>" + tail,
         {1, 0, -1, -1}},
        {"epub without layout takes pdf's value",
         head + "<pdfsetting layout=\"0\"/><epubsetting/>" + tail,
         {0, 0, -1, -1}},
        {"out-of-range layouts are brought into range",
         head + "<pdfsetting layout=\"7\"/><epubsetting layout=\"2\"/>" + tail,
         {2, 1, -1, -1}},
        {"negative layouts",
         head + "<pdfsetting layout=\"-3\"/><epubsetting layout=\"-1\"/>" + tail,
         {0, 0, -1, -1}},
        {"a minimised size (0 x 0) is no size",
         head + "<viewsetting width=\"0\" height=\"0\"/>" + tail,
         {0, 1, -1, -1}},
        {"a huge size is capped",
         head + "<viewsetting width=\"999999\" height=\"800\"/>" + tail,
         {0, 1, 16384, 800}},
        {"someone else's document", "<?xml version=\"1.0\"?><Other/>", {0, 1, -1, -1}},
        {"not XML", "garbage <<", {0, 1, -1, -1}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the file first makes an empty-xml case find no file, rather than the one the
        // previous case wrote.
        QFile::remove(path);
        if (!c.xml.isEmpty()) {
            ASSERT_TRUE(WriteFile(path, c.xml));
        }
        const SUserSettings s = GetUserSettingsXML(path);
        EXPECT_EQ(s.nPdfLayout, c.want.nPdfLayout);
        EXPECT_EQ(s.nEpubLayout, c.want.nEpubLayout);
        EXPECT_EQ(s.nWidth, c.want.nWidth);
        EXPECT_EQ(s.nHeight, c.want.nHeight);
    }
}

// A fresh write must declare euc-kr, put pdfsetting before epubsetting before viewsetting, and
// read back the same four values. An update of an existing file must keep elements the reader does
// not know about.
TEST(ReaderSettings, WriteKeepsOtherContentAndRoundTrips)
{
    const QString path = lks::platform::SystemRoot() + "/settings-write.xml";
    QFile::remove(path);
    ASSERT_TRUE(SetUserSettingsXML(path, {2, 0, 1024, 768}));
    const QByteArray fresh = ReadFile(path);
    EXPECT_TRUE(fresh.contains("encoding=\"euc-kr\"")) << fresh.constData();
    EXPECT_LT(fresh.indexOf("pdfsetting"), fresh.indexOf("epubsetting"));
    EXPECT_LT(fresh.indexOf("epubsetting"), fresh.indexOf("viewsetting"));
    SUserSettings back = GetUserSettingsXML(path);
    EXPECT_EQ(back.nPdfLayout, 2);
    EXPECT_EQ(back.nEpubLayout, 0);
    EXPECT_EQ(back.nWidth, 1024);
    EXPECT_EQ(back.nHeight, 768);

    // An existing file is updated in place; what the reader does not know stays.
    ASSERT_TRUE(WriteFile(path,
                          "<?xml version=\"1.0\" encoding=\"euc-kr\"?><PCViewerUserSettings>"
                          "<Settings><extra keep=\"1\"/><epubsetting layout=\"1\"/></Settings>"
                          "</PCViewerUserSettings>"));
    // The file at this point has an epubsetting of 1, no pdfsetting and no viewsetting. Writing
    // {1, 0, 900, 650} must set EPUB to 0 and add the PDF layout and the size, while the extra
    // element survives.
    ASSERT_TRUE(SetUserSettingsXML(path, {1, 0, 900, 650}));
    const QByteArray updated = ReadFile(path);
    EXPECT_TRUE(updated.contains("<extra keep=\"1\""));
    back = GetUserSettingsXML(path);
    EXPECT_EQ(back.nPdfLayout, 1);
    EXPECT_EQ(back.nEpubLayout, 0);
    EXPECT_EQ(back.nWidth, 900);

    // Written atomically: no temporary file is left beside it.
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList({"settings-write.xml*"}, QDir::Files).size(),
              1);
    // A folder that does not exist is not made.
    EXPECT_FALSE(SetUserSettingsXML(lks::platform::SystemRoot() + "/no/such/settings.xml", {}));
}

// Country LKS maps to the USER folder and USA to GLOBAL_USER, both under the ebook folder and
// followed by the user id, Myebook and settings.xml.
TEST(ReaderSettings, PathRefusesUserIdsThatLeaveTheFolder)
{
    const QString ebook = DataRoot() + "/ebook";
    EXPECT_EQ(UserSettingsPath(ebook, "LKS", "demo"), ebook + "/USER/demo/Myebook/settings.xml");
    EXPECT_EQ(UserSettingsPath(ebook, "USA", "demo"),
              ebook + "/GLOBAL_USER/demo/Myebook/settings.xml");
    // For each of these ids (a dot entry, a forward or back slash, a drive-style colon, or
    // nothing) the path comes back empty instead of pointing outside the user's folder.
    for (const char* bad : {"..", ".", "a/b", "../../etc", "a\\b", "c:d", ""})
        EXPECT_TRUE(UserSettingsPath(ebook, "LKS", QString::fromUtf8(bad)).isEmpty()) << bad;
    // An empty path reads as the no-file defaults, which is why the EPUB layout is 1, and writing
    // to it fails.
    EXPECT_EQ(GetUserSettingsXML(QString()).nEpubLayout, 1);
    EXPECT_FALSE(SetUserSettingsXML(QString(), {}));
}

TEST(ReaderSharedFiles, LocalSettingsDeviceIdAndInterfaceTable)
{
    lks::storesim::CStoreSim sim;
    QString error;
    // The simulator is started before WriteAccount, and the later checks expect the files it
    // writes to carry the simulator's interface URLs.
    ASSERT_TRUE(sim.Start({}, &error));
    WriteAccount(&sim);
    const SReaderFolders folders = MakeDataFolders();
    EXPECT_EQ(folders.strInstallDir, InstallDir());
    EXPECT_TRUE(QFileInfo(folders.strLogDir).isDir());
    EXPECT_TRUE(QFileInfo(folders.strEbookDir).isDir());

    SLocalInfo info;
    ASSERT_TRUE(GetLocalInfoXML(folders.strDataDir, &info));
    EXPECT_EQ(info.strUserID, QStringLiteral("demo"));
    EXPECT_EQ(info.strMemberNo, QStringLiteral("M1001"));
    EXPECT_EQ(info.strCountry, QStringLiteral("LKS"));
    EXPECT_EQ(info.strPuid, kPuid);

    SInterfaceInfo table;
    // The country from the account picks the group in the interface table; the USA group below
    // holds its own URL for the same code.
    ASSERT_TRUE(ReadInterfaceXml(folders.strInstallDir, info.strCountry, &table));
    EXPECT_EQ(InterfaceAddress(table, "PCVIEWER_0037"), sim.InterfaceUrl("PCVIEWER_0037"));
    EXPECT_EQ(InterfaceAddress(table, "PCVIEWER_0036"), sim.InterfaceUrl("PCVIEWER_0036"));
    SInterfaceInfo global;
    ASSERT_TRUE(ReadInterfaceXml(folders.strInstallDir, "USA", &global));
    EXPECT_EQ(InterfaceAddress(global, "PCVIEWER_0037"), sim.InterfaceUrl("PCVIEWER_0037", "USA"));
    // The table holds the codes the reader may ask for that have a text, nothing else of the
    // group: not 0042 and 0043, not a code it never asks for, not an empty element.
    const QByteArray own = ReadFile(InstallDir() + "/Interface.xml");
    // A hand-made LKS group replaces the installed table here; the original bytes kept in own are
    // written back afterwards, so the later checks use the simulator's table again.
    ASSERT_TRUE(WriteFile(
        InstallDir() + "/Interface.xml",
        "<?xml version=\"1.0\" encoding=\"euc-kr\"?><TessalyPCViewerInterfaceSettings><LKS>"
        "<PCVIEWER_0001></PCVIEWER_0001><PCVIEWER_0002>http://h/2</PCVIEWER_0002>"
        "<PCVIEWER_0005>http://h/5</PCVIEWER_0005><PCVIEWER_0033>http://h/33</PCVIEWER_0033>"
        "<PCVIEWER_0036>http://h/36</PCVIEWER_0036><PCVIEWER_0037>http://h/37</PCVIEWER_0037>"
        "<PCVIEWER_0038>http://h/38</PCVIEWER_0038><PCVIEWER_0041>http://h/41</PCVIEWER_0041>"
        "<PCVIEWER_0042>http://h/42</PCVIEWER_0042><PCVIEWER_0043>http://h/43</PCVIEWER_0043>"
        "</LKS></TessalyPCViewerInterfaceSettings>"));
    SInterfaceInfo chosen;
    ASSERT_TRUE(ReadInterfaceXml(folders.strInstallDir, "LKS", &chosen));
    QStringList codes;
    // The expected list is sorted because mapInterface is walked in key order. 0001 is left out
    // because it is empty, 0005 because the reader never asks for it, and 0042 and 0043 because
    // they belong to the group but are not kept in the map.
    for (const auto& [code, url] : chosen.mapInterface) codes << code;
    EXPECT_EQ(codes, (QStringList{"PCVIEWER_0002", "PCVIEWER_0033", "PCVIEWER_0036",
                                  "PCVIEWER_0037", "PCVIEWER_0038", "PCVIEWER_0041"}));
    // PCVIEWER_0042 is kept apart from the map as the guide URL.
    EXPECT_EQ(chosen.strGuideUrl, "http://h/42");
    ASSERT_TRUE(WriteFile(InstallDir() + "/Interface.xml", own));

    // Without a device id the account is not usable.
    SetRegValue("Puid", "  ");
    // A Puid made only of blanks counts as no device id, so the account info is refused. The real
    // value is put back at once for the interface checks that follow.
    EXPECT_FALSE(GetLocalInfoXML(folders.strDataDir, &info));
    SetRegValue("Puid", kPuid);
    // A group without PCVIEWER_0042 fails; an empty one passes.
    QByteArray xml = ReadFile(InstallDir() + "/Interface.xml");
    // Byte offsets of the PCVIEWER_0042 element: start is at its opening tag and end is just past
    // its closing tag, so end - start covers the whole element, tags included.
    const int start = xml.indexOf("<PCVIEWER_0042>");
    const int end = xml.indexOf("</PCVIEWER_0042>", start) + int(strlen("</PCVIEWER_0042>"));
    // Greater than 0 also excludes -1, the value indexOf gives when the tag is missing.
    ASSERT_GT(start, 0);
    QByteArray emptied = xml;
    emptied.replace(start, end - start, "<PCVIEWER_0042></PCVIEWER_0042>");
    ASSERT_TRUE(WriteFile(InstallDir() + "/Interface.xml", emptied));
    // With the element present but empty, the table still loads and the guide URL is empty. With
    // the element removed, loading the group fails.
    ASSERT_TRUE(ReadInterfaceXml(folders.strInstallDir, "LKS", &table));
    EXPECT_TRUE(table.strGuideUrl.isEmpty());
    QByteArray dropped = xml;
    dropped.remove(start, end - start);
    ASSERT_TRUE(WriteFile(InstallDir() + "/Interface.xml", dropped));
    EXPECT_FALSE(ReadInterfaceXml(folders.strInstallDir, "LKS", &table));
}

// IpdLastPage gives -1 when the file does not exist. WriteIpdLastPage creates the file when there
// is none; when there is one, it changes only the lastpage values and keeps the rest, such as the
// annotations.
TEST(ReaderIpdFile, LastPageIsRewrittenAloneAndRead)
{
    const QString path = lks::platform::SystemRoot() + "/book.ipd";
    QFile::remove(path);
    EXPECT_EQ(IpdLastPage(path), -1);
    ASSERT_TRUE(WriteIpdLastPage(path, 0, 12));
    EXPECT_EQ(IpdLastPage(path), 0);
    // A file the manager wrote (UTF-8, with annotations): only lastpage changes.
    ASSERT_TRUE(WriteFile(path,
                          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ebookcontent>"
                          "<lastpage pageno=\"3\" pagecount=\"12\"/><annotations><annotation "
                          "type=\"Note\" pageno=\"1\"/></annotations></ebookcontent>"));
    EXPECT_EQ(IpdLastPage(path), 3);
    ASSERT_TRUE(WriteIpdLastPage(path, 7, 12));
    EXPECT_EQ(IpdLastPage(path), 7);
    EXPECT_TRUE(ReadFile(path).contains("<annotation type=\"Note\""));
}

// Reads the real install folder named by LKS_BIN_DIR and fails at once if that variable is unset.
TEST(ReaderInstallFolder, BookFontBookmarkPictureAndPdfTextsAreLaidOut)
{
    // What the build puts in the install folder for the reader to read.
    const QString bin = qEnvironmentVariable("LKS_BIN_DIR");
    ASSERT_FALSE(bin.isEmpty());
    const int font = QFontDatabase::addApplicationFont(bin + "/fonts/LARKSPIRE_MJ43.ttf");
    ASSERT_GE(font, 0);
    const QStringList families = QFontDatabase::applicationFontFamilies(font);
    ASSERT_FALSE(families.isEmpty());
    // The bundled font must register, name at least one family, and have a glyph for a Hangul
    // syllable.
    EXPECT_TRUE(QFontMetrics(QFont(families.first())).inFont(QChar(u'한')));

    const QImage bookmark(bin + "/module/bookmark.bmp");
    ASSERT_FALSE(bookmark.isNull());
    EXPECT_EQ(bookmark.size(), QSize(49, 77));
    // A ribbon on the page's white.
    EXPECT_EQ(QColor(bookmark.pixel(1, 1)), QColor(Qt::white));
    // A pixel in the middle column (24 of 49) must be red-dominant, with red above 150 and green
    // below 120, rather than one exact colour.
    EXPECT_GT(QColor(bookmark.pixel(24, 30)).red(), 150);
    EXPECT_LT(QColor(bookmark.pixel(24, 30)).green(), 120);

    // The PDF control's Korean texts: every text it uses, each in Korean.
    lks::pdf::CPdfTexts texts;
    ASSERT_TRUE(texts.Load(bin + "/module/lang_ko_kr.xml"));
    // Defaults() pairs each text id with its English text. Every loaded text must differ from its
    // English one and contain at least one Hangul syllable in U+AC00 to U+D7A3.
    for (const auto& [id, english] : lks::pdf::CPdfTexts::Defaults()) {
        const QString text = texts.Get(id);
        EXPECT_NE(text, english) << id.toStdString();
        EXPECT_TRUE(std::any_of(text.begin(), text.end(), [](QChar c) {
            return c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3;
        })) << id.toStdString();
    }
    // The control uses them for its menu once the file is loaded; a broken file changes nothing.
    lks::pdf::COrvexPDFSDK pdf;
    // The menu is held in unique_ptr here; before any language file is loaded, its first action
    // carries the English default.
    std::unique_ptr<QMenu> english(pdf.BuildContextMenu());
    EXPECT_EQ(english->actions().first()->text(), QStringLiteral("Copy"));
    pdf.LoadLanguageFile(bin + "/module/lang_ko_kr.xml");
    std::unique_ptr<QMenu> korean(pdf.BuildContextMenu());
    EXPECT_EQ(korean->actions().first()->text(), QStringLiteral("복사"));
    // Loading a file that does not exist leaves the Korean texts loaded before in place, rather
    // than going back to English.
    pdf.LoadLanguageFile(bin + "/module/missing.xml");
    EXPECT_EQ(pdf.Texts().Get("menu.copy"), QStringLiteral("복사"));
}

// HitContext returns at most 50 characters that start a little before the hit, keep a whole word
// where one was cut, and turn line breaks and runs of blanks into single blanks.
TEST(ReaderSearchRows, HitContextKeepsTheHitEarlyWithTextAround)
{
    using lks::text::HitContext;
    const QString body = QStringLiteral(
        "Alpha second needle and then the rest of the line goes on "
        "for a while longer than any row shows");
    const qsizetype at = body.indexOf("needle");
    struct SCase {
        QString body;
        qsizetype pos;
        qsizetype len;
        QString starts;
    };
    // Worked positions: needle is at 13, just after "second ", so the result reaches back to that
    // whole word. In the third body, the hit is at 17 because the paragraph separator counts as
    // one character. In the last body, 14 syllables with no blank come before the blank at 14, so
    // the hit at 15 is not preceded by a whole word and the result starts with the hit.
    const SCase cases[] = {
        // A word cut into a few characters before the hit is taken whole.
        {body, at, 6, QStringLiteral("second needle and")},
        // At the start of the text: the hit first.
        {body, 0, 5, QStringLiteral("Alpha second")},
        // Line breaks and runs of blanks become single blanks.
        {QStringLiteral("one\n\n  two\u2029three needle four"), 17, 6,
         QStringLiteral("three needle four")},
        // A long unbroken run before the hit: cut a few characters before it.
        {QStringLiteral("가나다라마바사아자차카타파하 바람이 분다"), 15, 2,
         QStringLiteral("바람이 분다")},
    };
    for (const SCase& c : cases) {
        const QString text = HitContext(c.body, c.pos, c.len);
        EXPECT_TRUE(text.startsWith(c.starts)) << text.toStdString();
        EXPECT_LE(text.size(), 50);
    }
    // A hit longer than the row's text still starts it.
    const QString longHit(80, QChar('x'));
    // "ab " plus an 80-character hit is cut to 50 characters, "ab " and 47 x's: the text before
    // the hit stays and the end is dropped.
    EXPECT_EQ(HitContext("ab " + longHit, 3, 80), QString(50, QChar('x')).prepend("ab ").left(50));
    // Out-of-range positions are held to the text.
    EXPECT_EQ(HitContext("abc", 10, 5), QStringLiteral("abc"));
}

// StartOpeningBookAhead reads the command line and starts opening the book ahead as a PDF, setting
// the CJK font found in the install folder, or as an EPUB without a font. A command line without a
// book name, or with non-digit book numbers, starts neither. EndOpeningBookAhead clears both
// pending states.
TEST(ReaderFiles, ABookOnAStartingCommandLineIsOpenedAheadAPdfWithTheInstalledCjkFont)
{
    QDir().mkpath(InstallDir() + "/module");
    SetRegValue(QStringLiteral("InstallDir"), InstallDir());
    // The font file is made at the path PdfCjkFontFile derives from the install folder that
    // InstallDir in the registry points to. The cases compare CjkFontFile with this path.
    const QString font = PdfCjkFontFile(InstallDir());
    {
        QFile f(font);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("font");
    }
    const QString book = lks::platform::SystemRoot() + "/1_2.lkb";
    struct SCase {
        const char* name;
        QStringList args;
        bool bPdf, bEpub;  // opened ahead as
    };
    const SCase cases[] = {
        {"PDF book from the library",
         {book, "/ebname", "책", "/stackno", "2", "/ebfileno", "1", "/contenttype", "pdf"},
         true,
         false},
        {"PDF file of the user's own", {book, "/ebname", "책", "/contenttype", "pdf"}, true, false},
        {"EPUB book", {book, "/ebname", "책", "/contenttype", "epub"}, false, true},
        {"no content type: the view opens it as a PDF", {book, "/ebname", "책"}, true, false},
        {"no book name: the program will not start", {book, "/contenttype", "pdf"}, false, false},
        {"book numbers not digits",
         {book, "/ebname", "책", "/stackno", "x", "/contenttype", "pdf"},
         false,
         false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The font setting is static and lasts across cases, so it is cleared first. Otherwise an
        // EPUB case or a refused case would still report the font set by an earlier PDF case.
        lks::pdf::CPdfDocument::SetCjkFontFile(QString());
        StartOpeningBookAhead(c.args);
        EXPECT_EQ(lks::pdf::CPdfOpenAhead::Pending(), c.bPdf);
        EXPECT_EQ(lks::epub::CEpubOpenAhead::Pending(), c.bEpub);
        EXPECT_EQ(lks::pdf::CPdfDocument::CjkFontFile(), c.bPdf ? font : QString());
        // Pending() is static state as well, so it is ended before the next case, and the two
        // checks after it confirm both are clear.
        EndOpeningBookAhead();
        EXPECT_FALSE(lks::pdf::CPdfOpenAhead::Pending());
        EXPECT_FALSE(lks::epub::CEpubOpenAhead::Pending());
    }
    // Leaves the static font path empty for any tests that run after this one.
    lks::pdf::CPdfDocument::SetCjkFontFile(QString());
}
