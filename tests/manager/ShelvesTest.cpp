// Shelves and myfolder.xml, the choice of list and the refresh's merge, without windows.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "common/text/Cp949.h"
#include "viewer/core/Refresh.h"
#include "viewer/core/Shelves.h"

using namespace lks::viewer;


// Lets gtest print a QString in a failed check as quoted readable text, such as the Korean shelf
// names below, instead of raw bytes.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}


namespace {

// Builds list-0 records from "ebFileNo_stackNo" keys; both parts go through toInt, so leading
// zeros are lost. prdNm keeps the key as written, giving "책 050_1".
ContentMap Books(std::initializer_list<const char*> keys)
{
    ContentMap map;
    for (const char* k : keys) {
        ST_CONTENT_INFO b;
        const QStringList parts = QString::fromLatin1(k).split('_');
        b.ebFileNo = parts[0].toInt();
        b.stackNo = parts[1].toInt();
        b.prdNm = QStringLiteral("책 ") + k;
        // Stored under the record's own Key(), not the literal: "050_1" lands under "50_1", which
        // is why the refresh test looks that key up.
        map[b.Key()] = b;
    }
    return map;
}

// A file that cannot be opened reads as an empty array, so a missing file and an empty file
// compare equal here.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test gets a fresh temporary directory with myfolder.xml inside it. m_shelves writes there
// from its first change on.
class Shelves : public ::testing::Test {
protected:
    void SetUp() override
    {
        // If the temporary directory could not be made, this stops the test before any shelf file
        // is touched.
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.path() + QStringLiteral("/myfolder.xml");
        m_shelves.SetPath(m_path);
    }

    // A second reader of the same file, as the next start of the program.
    std::vector<SShelf> Reread()
    {
        CShelves again;
        again.SetPath(m_path);
        // Load checks shelf books against list 0 as it is when Reread runs. A test that reassigns
        // m_list0 changes which books survive the reread.
        again.Load(m_list0);
        return again.Snapshot();
    }

    QTemporaryDir m_dir;
    QString m_path;
    ContentMap m_list0 = Books({"100_1", "200_1", "300_2", "400_1"});
    CShelves m_shelves;
};

}  // namespace

TEST_F(Shelves, CreateRenameDeleteAndBooksRoundTripThroughTheFile)
{
    QSignalSpy changed(&m_shelves, &CShelves::changed);
    int row = -1;
    // Leading and trailing spaces are trimmed, so the key becomes "소설_0". The out pointer receives
    // the new shelf's row.
    ASSERT_EQ(m_shelves.Create(QStringLiteral("  소설  "), &row), CShelves::Done);
    EXPECT_EQ(row, 0);
    ASSERT_EQ(m_shelves.Create(QStringLiteral("만화"), &row), CShelves::Done);
    // A name holding an underscore still comes back whole: its key "잡지_2024_2" is cut only at the
    // last underscore.
    ASSERT_EQ(m_shelves.Create(QStringLiteral("잡지_2024"), &row), CShelves::Done);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(m_shelves.AddBook(0, "300_2"), CShelves::Done);
    EXPECT_EQ(m_shelves.AddBook(0, "100_1"), CShelves::Done);
    // Adding a book a second time is refused and, per the count below, raises no changed signal.
    EXPECT_EQ(m_shelves.AddBook(0, "100_1"), CShelves::AlreadyOnShelf);
    EXPECT_EQ(m_shelves.AddBook(1, "200_1"), CShelves::Done);
    EXPECT_EQ(m_shelves.AddBook(2, "400_1"), CShelves::Done);
    // Only rows 0 to 2 exist, so row 3 is refused rather than created.
    EXPECT_EQ(m_shelves.AddBook(3, "400_1"), CShelves::NoSuchShelf);
    EXPECT_EQ(m_shelves.Keys(), (QStringList{"소설_0", "만화_1", "잡지_2024_2"}));

    // The file: declaration, root, one Folder per row, names as CDATA, books in key order.
    // (Compared without the printer's indentation.)
    const QString text =
        lks::text::FromCp949(ReadFile(m_path)).replace(QRegularExpression(">\\s+<"), "><");
    // FromCp949 decodes the file bytes before the euc-kr declaration at the head is checked.
    EXPECT_TRUE(text.startsWith(R"(<?xml version="1.0" encoding="euc-kr")")) << text.toStdString();
    // The books come out sorted: 100_1 before 300_2, although 300_2 was added first.
    EXPECT_TRUE(text.contains(
        R"(<Folder stackNo="0"><FolderName><![CDATA[소설_0]]></FolderName><ebFileNo>100_1</ebFileNo><ebFileNo>300_2</ebFileNo></Folder>)"))
        << text.toStdString();
    EXPECT_TRUE(text.contains(R"(<FolderName><![CDATA[잡지_2024_2]]></FolderName>)")) << text.toStdString();

    // Renaming keeps the books; deleting row 0 moves the rest up with theirs.
    EXPECT_EQ(m_shelves.Rename(1, QStringLiteral(" 웹툰 ")), CShelves::Done);
    // Deleting row 0 shifts the renamed 웹툰 to row 0 and 잡지_2024 to row 1. The RemoveBook on row 1
    // therefore takes 400_1 from 잡지_2024.
    EXPECT_EQ(m_shelves.Delete(0), CShelves::Done);
    EXPECT_EQ(m_shelves.RemoveBook(1, "400_1"), CShelves::Done);
    EXPECT_EQ(m_shelves.RemoveBook(1, "400_1"), CShelves::NotOnShelf);
    const std::vector<SShelf> read = Reread();
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].name, "웹툰");
    EXPECT_EQ(read[0].books, (std::set<QString>{"200_1"}));
    EXPECT_EQ(read[1].name, "잡지_2024");
    EXPECT_TRUE(read[1].books.empty());
    // stackNo is written from the current row, so after the delete 잡지_2024 is saved with stackNo
    // 1.
    EXPECT_TRUE(lks::text::FromCp949(ReadFile(m_path)).contains(R"(<Folder stackNo="1")"));
    // Ten changes: three creates, four accepted adds, one rename, one delete and one remove. The
    // refused add, the bad row and the repeated remove emit nothing.
    EXPECT_EQ(changed.count(), 10);  // one per change made, none for a refused one

    // The shelf lists are numbered 3 + row and hold list 0's records.
    LibraryMap library;
    library[0] = m_list0;
    library[7] = Books({"100_1"});  // a list of a shelf that no longer exists
    // With two shelves, FillLists fills lists 3 and 4 from list 0's records and drops list 7,
    // which no shelf row maps to.
    m_shelves.FillLists(library);
    EXPECT_EQ(library.count(7), 0u);
    ASSERT_EQ(library[3].size(), 1u);
    EXPECT_EQ(library[3].begin()->second.prdNm, "책 200_1");
    EXPECT_TRUE(library[4].empty());
}

TEST_F(Shelves, NamesAreTrimmedAndDefaulted)
{
    // A name that trims to nothing takes the default name instead of being refused.
    EXPECT_EQ(m_shelves.Create(QStringLiteral("   ")), CShelves::Done);
    EXPECT_EQ(m_shelves.Names(), QStringList{CShelves::DefaultName()});
    EXPECT_EQ(m_shelves.Create(QStringLiteral(" 역사 ")), CShelves::Done);
    // After trimming, the new name equals the shelf's own name, and the rename still succeeds.
    EXPECT_EQ(m_shelves.Rename(1, QStringLiteral("역사 ")), CShelves::Done);  // its own name
    EXPECT_EQ(m_shelves.Rename(5, QStringLiteral("x")), CShelves::NoSuchShelf);
    EXPECT_EQ(CShelves::Message(CShelves::AlreadyOnShelf), "이미 등록된 책 입니다.");
    EXPECT_EQ(m_shelves.Names(), (QStringList{CShelves::DefaultName(), QStringLiteral("역사")}));
    // Both shelves reach the file, the defaulted one included.
    EXPECT_EQ(Reread().size(), 2u);
}

// Shelves are known by their row: a second "새 책장", or a rename onto another shelf's name,
// makes two shelves of one name whose books stay apart, in memory and in the file.
TEST_F(Shelves, ShelvesOfOneNameKeepTheirBooksApart)
{
    // Narrows the books a reread accepts to the two added below.
    m_list0 = Books({"100_1", "200_1"});
    ASSERT_EQ(m_shelves.Create(QString()), CShelves::Done);
    ASSERT_EQ(m_shelves.Create(QString()), CShelves::Done);
    ASSERT_EQ(m_shelves.Create(QStringLiteral("소설")), CShelves::Done);
    // Renaming row 2 to the default name gives three shelves with one name. Only the row suffix in
    // their keys tells them apart.
    ASSERT_EQ(m_shelves.Rename(2, CShelves::DefaultName()), CShelves::Done);
    ASSERT_EQ(m_shelves.AddBook(0, QStringLiteral("100_1")), CShelves::Done);
    ASSERT_EQ(m_shelves.AddBook(1, QStringLiteral("200_1")), CShelves::Done);
    EXPECT_EQ(m_shelves.Names(), QStringList(3, CShelves::DefaultName()));

    const QByteArray file = ReadFile(m_path);
    const QString name = CShelves::DefaultName();
    // Every shelf's key must appear in the file; otherwise two same-named shelves would be saved
    // as one.
    for (int row = 0; row < 3; ++row)
        EXPECT_TRUE(lks::text::FromCp949(file).contains(ShelfKey(name, row))) << row;

    const std::vector<SShelf> read = Reread();
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].books, std::set<QString>{QStringLiteral("100_1")});
    EXPECT_EQ(read[1].books, std::set<QString>{QStringLiteral("200_1")});
    EXPECT_TRUE(read[2].books.empty());

    // The delete takes the row asked for, not the first shelf of that name.
    ASSERT_EQ(m_shelves.Delete(1), CShelves::Done);
    // Row 1 held 200_1. What remains is row 0 with 100_1 and the former row 2, now row 1 and
    // empty.
    const std::vector<SShelf> after = Reread();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].books, std::set<QString>{QStringLiteral("100_1")});
    EXPECT_TRUE(after[1].books.empty());
}

TEST_F(Shelves, AwkwardNamesSurviveTheRoundTrip)
{
    // The names hold a CDATA terminator, quotes, markup characters and %-placeholders. Each must
    // come back exactly as typed.
    const QStringList names = {QStringLiteral("a]]>b"), QStringLiteral("\"따옴표\" & 'x'"),
                               QStringLiteral("<태그>"), QStringLiteral("]]>"),
                               QStringLiteral("%1 %2")};
    for (const QString& n : names) ASSERT_EQ(m_shelves.Create(n), CShelves::Done) << n.toStdString();
    // The raw bytes never hold "a]]>b", so a "]]>" inside a name cannot end the CDATA section
    // early.
    EXPECT_FALSE(ReadFile(m_path).contains("a]]>b"));  // never as is inside CDATA
    std::vector<QString> read;
    for (const SShelf& s : Reread()) read.push_back(s.name);
    EXPECT_EQ(QStringList(read.begin(), read.end()), names);
}

// myfolder.xml is CP949: a name with letters it has no code for used to be shown as typed
// while the file held "?" for them, so the shelf was renamed at the next start or sync.
TEST_F(Shelves, NameOutsideTheFilesCodePageIsKeptAsTheFileHoldsIt)
{
    // Characters CP949 has no code for (Ç, ü, the emoji) become "?". Spaces are trimmed. Hangul
    // and Hanja are kept unchanged.
    const struct {
        QString typed;
        QString kept;
    } cases[] = {
        {QStringLiteral("Ça va ü"), QStringLiteral("?a va ?")},
        {QStringLiteral(" 책장 😀 "), QStringLiteral("책장 ?")},
        {QStringLiteral("한글 English 漢字"), QStringLiteral("한글 English 漢字")},
    };
    // Each case goes through both paths: a shelf "x" renamed to the typed text, and a new shelf
    // created with it.
    for (const auto& c : cases) {
        int row = -1;
        ASSERT_EQ(m_shelves.Create(QStringLiteral("x"), &row), CShelves::Done);
        ASSERT_EQ(m_shelves.AddBook(row, QStringLiteral("100_1")), CShelves::Done);
        ASSERT_EQ(m_shelves.Rename(row, c.typed), CShelves::Done) << c.typed.toStdString();
        EXPECT_EQ(m_shelves.Names().at(row), c.kept) << c.typed.toStdString();
        // The key is built from the kept name, so it matches what the file will hold.
        EXPECT_EQ(m_shelves.Keys().at(row), ShelfKey(c.kept, row));
        ASSERT_EQ(m_shelves.Create(c.typed, &row), CShelves::Done);
        EXPECT_EQ(m_shelves.Names().at(row), c.kept) << c.typed.toStdString();
    }
    // What the next start reads is what was shown, books included.
    const std::vector<SShelf> read = Reread();
    // Two shelves per case make six, and every one reads back with the same name and books.
    ASSERT_EQ(read.size(), size_t(m_shelves.Count()));
    for (size_t row = 0; row < read.size(); ++row) {
        EXPECT_EQ(read[row].name, m_shelves.Names().at(int(row))) << row;
        EXPECT_EQ(read[row].books, m_shelves.Snapshot()[row].books) << row;
    }
}

TEST_F(Shelves, ReadingSkipsNamelessFoldersDropsUnknownBooksAndIgnoresStackNo)
{
    QFile f(m_path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file carries spaced text, an unknown book, an empty ebFileNo, a nameless folder,
    // negative stackNo values and a name without CDATA.
    f.write(lks::text::ToCp949(QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"euc-kr\"?><TessalyPCViewerSyncData><MyLibrary>"
        "<Folder stackNo=\"-3\"><FolderName><![CDATA[ 첫째_5 ]]></FolderName>"
        "<ebFileNo> 100_1 </ebFileNo><ebFileNo>999_9</ebFileNo><ebFileNo></ebFileNo></Folder>"
        "<Folder stackNo=\"1\"><FolderName></FolderName><ebFileNo>200_1</ebFileNo></Folder>"
        "<Folder stackNo=\"-1\"><FolderName>둘째_1</FolderName><ebFileNo>300_2</ebFileNo></Folder>"
        "</MyLibrary></TessalyPCViewerSyncData>")));
    f.close();
    m_shelves.Load(m_list0);
    // " 첫째_5 " is trimmed and cut at its last underscore. The folder with an empty name is
    // skipped.
    EXPECT_EQ(m_shelves.Names(), (QStringList{"첫째", "둘째"}));
    LibraryMap library;
    library[0] = m_list0;
    *library.Keys(1) = {"200_1"};
    *library.Keys(2) = {"100_1"};
    m_shelves.FillLists(library);
    // Whatever stackNo says, shelves are lists 3 and 4: lists 0 to 2 stay what they were.
    EXPECT_EQ(library[0].size(), 4u);
    EXPECT_EQ(*library.Keys(1), KeyList{"200_1"});
    EXPECT_EQ(*library.Keys(2), KeyList{"100_1"});
    // " 100_1 " is trimmed and kept. 999_9, which is not in list 0, and the empty entry are
    // dropped, leaving one book.
    EXPECT_EQ(library[3].count("100_1"), 1u);
    EXPECT_EQ(library[3].size(), 1u);
    // The second named folder becomes list 4 even though its stackNo says -1.
    EXPECT_EQ(library[4].count("300_2"), 1u);

    // Neither a missing nor a broken file leaves a shelf.
    f.open(QIODevice::WriteOnly);
    // A document cut off mid-element counts as broken and loads no shelves.
    f.write("<TessalyPCViewerSyncData><MyLibrary><Folder>");
    f.close();
    m_shelves.Load(m_list0);
    EXPECT_EQ(m_shelves.Count(), 0);
    // A missing file also loads as no shelves.
    QFile::remove(m_path);
    m_shelves.Load(m_list0);
    EXPECT_EQ(m_shelves.Count(), 0);
}

// A damaged myfolder.xml reads as no shelves, and the next shelf made writes the file anew: the
// shelves it still holds must not go with it.
TEST_F(Shelves, DamagedFileIsKeptWhenTheNextChangeIsWritten)
{
    // Cut off inside ebFileNo, so the file cannot be parsed, yet it still holds a shelf with a
    // book.
    const QByteArray damaged = lks::text::ToCp949(
        QStringLiteral("<?xml version=\"1.0\" encoding=\"euc-kr\" ?>\n"
                       "<TessalyPCViewerSyncData><MyLibrary><Folder stackNo=\"0\">"
                       "<FolderName><![CDATA[소설_0]]></FolderName><ebFileNo>100_1"));
    QFile f(m_path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(damaged);
    f.close();
    m_shelves.Load(m_list0);
    EXPECT_EQ(m_shelves.Count(), 0);

    ASSERT_EQ(m_shelves.Create(QStringLiteral("새 책장")), CShelves::Done);
    EXPECT_EQ(Reread().size(), 1u);
    // Before the new file is written, the unreadable one is kept beside it under a ".broken"
    // suffix.
    EXPECT_EQ(ReadFile(m_path + QStringLiteral(".broken")), damaged);
}

TEST_F(Shelves, AChangeThatCannotBeWrittenChangesNothing)
{
    ASSERT_EQ(m_shelves.Create(QStringLiteral("책장")), CShelves::Done);
    const QByteArray before = ReadFile(m_path);
    // The folder becomes a file: nothing can be written there any more.
    m_shelves.SetPath(m_dir.path() + QStringLiteral("/blocked/myfolder.xml"));
    // A plain file named "blocked" stands where the shelf file's directory would have to be, so
    // every write there fails.
    QFile blocker(m_dir.path() + QStringLiteral("/blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A failed write leaves memory unchanged: no second shelf appears and no book is added, as the
    // next checks show.
    EXPECT_EQ(m_shelves.Create(QStringLiteral("새것")), CShelves::WriteFailed);
    EXPECT_EQ(m_shelves.AddBook(0, "100_1"), CShelves::WriteFailed);
    EXPECT_EQ(m_shelves.Names(), QStringList{"책장"});
    EXPECT_TRUE(m_shelves.Snapshot()[0].books.empty());
    // The file at the old path keeps its earlier bytes.
    EXPECT_EQ(ReadFile(m_path), before);
}

TEST_F(Shelves, ServerShelvesReplaceTheLocalOnes)
{
    ASSERT_EQ(m_shelves.Create(QStringLiteral("로컬")), CShelves::Done);
    const QByteArray server = lks::text::ToCp949(QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"euc-kr\"?>\n<TessalyPCViewerSyncData>\n<MyLibrary>"
        "<Folder stackNo=\"0\"><FolderName><![CDATA[서버_0]]></FolderName>"
        "<ebFileNo>400_1</ebFileNo></Folder>"
        "<Folder stackNo=\"1\"><FolderName><![CDATA[둘_1]]></FolderName></Folder>"
        "</MyLibrary></TessalyPCViewerSyncData>"));
    // The server document replaces the local shelf entirely. Names are read from keys with the row
    // suffix cut off, and the result is written to disk.
    EXPECT_TRUE(m_shelves.ApplyServerXml(server, m_list0));
    EXPECT_EQ(m_shelves.Names(), (QStringList{"서버", "둘"}));
    EXPECT_EQ(Reread().size(), 2u);
    // Unparsable input returns false and leaves the current shelves as they were.
    EXPECT_FALSE(m_shelves.ApplyServerXml("not xml <", m_list0));
    EXPECT_EQ(m_shelves.Names(), (QStringList{"서버", "둘"}));
}

TEST(ShelfKeys, NameIsTheTextBeforeTheLastUnderscore)
{
    // The row is appended after an underscore. Reading cuts at the last underscore, so a key
    // without one is the whole name, and "_0" gives an empty name.
    EXPECT_EQ(ShelfKey(QStringLiteral("a_b"), 3), "a_b_3");
    EXPECT_EQ(ShelfNameOfKey(QStringLiteral("a_b_3")), "a_b");
    EXPECT_EQ(ShelfNameOfKey(QStringLiteral("plain")), "plain");
    EXPECT_EQ(ShelfNameOfKey(QStringLiteral("_0")), "");
}

TEST(LibraryChoice, CurSelLibraryFollowsKindAndRow)
{
    struct Case {
        int kind, downloadRow, shelfRow, list;
    };
    const Case cases[] = {
        {0, -1, -1, 0}, {0, 1, 4, 0},   {1, 0, -1, 1},  {1, 1, -1, 2}, {1, -1, -1, 0},
        {1, -7, 3, 0},  {2, -1, 0, 3},  {2, -1, 5, 8},  {2, 1, -1, 2}, {2, 0, -9, 2},
        {3, -1, 1, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CurSelLibrary(c.kind, c.downloadRow, c.shelfRow), c.list)
            << c.kind << " " << c.downloadRow << " " << c.shelfRow;
}

TEST(RefreshMerge, NewBooksGetZeroDatesOrTheirDownloadEntryAndRemovedOnesStay)
{
    ContentMap list0 = Books({"100_1", "200_1", "300_2"});
    list0["100_1"].lastDate = "20240101000000";
    SRefreshDiff diff;
    // Against the old keys, 200_1 is gone, while 050_1 (keyed "50_1") and 500_1 are new.
    DiffRefresh({"100_1", "200_1", "300_2"}, Books({"050_1", "100_1", "300_2", "500_1"}), &diff);
    EXPECT_EQ(diff.removedKeys, QStringList{"200_1"});
    ASSERT_EQ(diff.newBooks.size(), 2u);
    EXPECT_EQ(diff.newBooks.count("50_1"), 1u);
    EXPECT_EQ(diff.newBooks.count("500_1"), 1u);

    DownloadInfoMap info;
    info["500_1"] = {"20230101000000", "20230505000000", 1, "1.0"};
    // Both new books are added. A book without a download entry gets zero dates, while 500_1 takes
    // its lastDate from the entry.
    EXPECT_EQ(MergeNewBooks(list0, diff.newBooks, info), 2);
    EXPECT_EQ(list0.size(), 5u);
    EXPECT_EQ(list0["50_1"].firstDate, "00000000000000");
    EXPECT_EQ(list0["50_1"].lastDate, "00000000000000");
    EXPECT_EQ(list0["500_1"].lastDate, "20230505000000");
    EXPECT_EQ(list0["200_1"].prdNm, "책 200_1");  // removed: still there until the next sign-in
    // An existing record keeps its own dates; the merge does not overwrite them.
    EXPECT_EQ(list0["100_1"].lastDate, "20240101000000");

    // The diff reused from above comes back empty, so DiffRefresh clears earlier results before
    // filling them.
    DiffRefresh({}, {}, &diff);
    EXPECT_TRUE(diff.Empty());
}
