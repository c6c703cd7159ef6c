/*
 * Tests for LoadReadingData and SaveReadingData on reading-data files: full round trips, keeping
 * elements the engine does not own, reading CP949 files, and moving damaged files aside. Two table
 * tests pin down which entries a load refuses and what a save rewrites. The helpers EpubIpd,
 * Write, Read and Shape build files and describe their structure so the tables stay short. Every
 * test works in its own QTemporaryDir, so no files are left behind.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <pugixml.hpp>

#include "engines/epub/EpubReadingData.h"

using namespace lks::epub;

TEST(EpubReadingData, RoundTripsEverythingAndWritesLastPageFirst)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("book.ipd");
    ReadingData data;
    data.nLastPage = 12;
    data.nPageCount = 340;
    data.nPosSpine = 3;
    data.nPosOffset = 1234;
    // The memo texts include markup characters, quotes, a newline and a CDATA end marker. They
    // must come back unchanged, so the save has to escape them.
    data.arrMemos = {{false, 1, 10, 30, QString::fromUtf8("강물은 <천천히> & \"흘렀다\""), {}},
                     {true, 2, 5, 9, "word", QString::fromUtf8("첫 줄\n둘째 줄 ]]> 끝")}};
    data.arrBookmarks = {{0, 0, "Chapter One"}, {4, 777, QString::fromUtf8("제2장")}};
    ASSERT_TRUE(SaveReadingData(path, data));

    const ReadingData back = LoadReadingData(path);
    EXPECT_EQ(back.nLastPage, 12);
    EXPECT_EQ(back.nPageCount, 340);
    EXPECT_EQ(back.nPosSpine, 3);
    EXPECT_EQ(back.nPosOffset, 1234);
    EXPECT_EQ(back.arrMemos, data.arrMemos);
    EXPECT_EQ(back.arrBookmarks, data.arrBookmarks);

    // What the library manager reads: the root's first element is lastpage with both values.
    pugi::xml_document doc;
    // The file is parsed directly with pugixml, separately from LoadReadingData, to check the
    // layout on disk.
    ASSERT_TRUE(doc.load_file(path.toLocal8Bit().constData()));
    pugi::xml_node root = doc.document_element();
    ASSERT_STREQ(root.name(), "ebookcontent");
    pugi::xml_node last = root.first_child();
    ASSERT_STREQ(last.name(), "lastpage");
    EXPECT_STREQ(last.attribute("pageno").value(), "12");
    EXPECT_STREQ(last.attribute("pagecount").value(), "340");
}

TEST(EpubReadingData, KeepsForeignElementsAndReadsCp949Files)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("book.ipd");
    // Written elsewhere, with a euc-kr declaration: "메모" in CP949 is B8 DE B8 F0.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Raw bytes are written directly, so the declaration and the CP949 bytes are exactly as given.
    file.write(
        "<?xml version=\"1.0\" encoding=\"euc-kr\" ?>\n<ebookcontent>"
        "<lastpage pageno=\"4\" pagecount=\"10\" />"
        "<annotations><annotation type=\"Note\"><Contents><![CDATA[\xB8\xDE\xB8\xF0]]>"
        "</Contents></annotation></annotations></ebookcontent>");
    file.close();

    ReadingData data = LoadReadingData(path);
    EXPECT_EQ(data.nLastPage, 4);
    EXPECT_EQ(data.nPageCount, 10);
    data.nLastPage = 5;
    ASSERT_TRUE(SaveReadingData(path, data));

    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Decoding as UTF-8 only finds the Korean text if the save transcoded the foreign CDATA
    // instead of copying the old bytes.
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains("pageno=\"5\""));
    EXPECT_TRUE(text.contains("<annotations>"));
    EXPECT_TRUE(text.contains(QString::fromUtf8("메모"))) << text.toStdString();
    EXPECT_TRUE(text.contains("encoding=\"UTF-8\""));
}

TEST(EpubReadingData, MissingOrBrokenFileGivesEmptyData)
{
    QTemporaryDir dir;
    // -1 is the "no last page" value, for a file that is missing and for one that cannot be
    // parsed.
    EXPECT_EQ(LoadReadingData(dir.filePath("none.ipd")).nLastPage, -1);
    QFile file(dir.filePath("bad.ipd"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<ebookcontent><lastpage pageno=");
    file.close();
    const ReadingData data = LoadReadingData(dir.filePath("bad.ipd"));
    EXPECT_EQ(data.nLastPage, -1);
    EXPECT_TRUE(data.arrMemos.isEmpty());
}

// Notes are worth more than a fresh file: a damaged one is kept beside the book.
TEST(EpubReadingData, ABrokenFileIsMovedAsideNotOverwritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("book.ipd");
    // The file is cut off inside a memo tag, so it cannot be parsed.
    const QByteArray damaged = "<ebookcontent><epubmemos><memo type=\"Note\" spine=\"1\"";
    // Two rounds: the first damaged file goes to .broken, and the second must not overwrite it, so
    // it goes to .broken-2.
    for (int round = 0; round < 2; ++round) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
        file.close();
        ReadingData data;
        data.nLastPage = 3;
        data.nPageCount = 10;
        ASSERT_TRUE(SaveReadingData(path, data));
        // Each save writes a fresh file that loads again, even though the damaged one was in the
        // way.
        EXPECT_EQ(LoadReadingData(path).nLastPage, 3);
    }
    for (const char* aside : {"book.ipd.broken", "book.ipd.broken-2"}) {
        QFile kept(dir.filePath(aside));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << aside;
        EXPECT_EQ(kept.readAll(), damaged);
    }
}

namespace {

QByteArray EpubIpd(const QByteArray& inner)
{
    // Wraps the inner elements in a UTF-8 declaration and the ebookcontent root.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ebookcontent>" + inner + "</ebookcontent>";
}

bool Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // True only if the file opened and every byte was written.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray Read(const QString& path)
{
    QFile f(path);
    // The "<missing>" marker makes a missing file differ from any expected contents, including an
    // empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// How many elements of each name the root holds, and how many entries each list.
QString Shape(const QString& path)
{
    pugi::xml_document doc;
    // A marker string instead of a failure, so EXPECT_EQ shows the shape mismatch.
    if (!doc.load_file(path.toLocal8Bit().constData()))
        return QStringLiteral("<unreadable>");
    QStringList parts;
    for (pugi::xml_node n = doc.document_element().first_child(); n; n = n.next_sibling()) {
        // Text and comment nodes under the root are not counted.
        if (n.type() != pugi::node_element)
            continue;
        int entries = 0;
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
            entries += c.type() == pugi::node_element;
        parts << QString::fromUtf8(n.name()) +
                     (entries ? "(" + QString::number(entries) + ")" : "");
    }
    return parts.join(' ');
}

}  // namespace

// Every entry the engine cannot place is refused on load, one by one; the rest is read.
TEST(EpubReadingData, WhatALoadRefuses)
{
    const QByteArray good =
        "<memo type=\"Note\" spine=\"1\" start=\"2\" end=\"5\"><Text>t</Text>"
        "<Note>n</Note></memo>";
    struct Case {
        const char* name;
        QByteArray inner;
        // The expected number of memos and bookmarks read, and the expected nLastPage and
        // nPosSpine.
        int memos, bookmarks, lastPage, posSpine;
    } cases[] = {
        {"a good memo", "<epubmemos>" + good + "</epubmemos>", 1, 0, -1, -1},
        {"a memo without a spine",
         "<epubmemos><memo spine=\"-1\" start=\"1\" end=\"2\"/>" + good + "</epubmemos>", 1, 0, -1,
         -1},
        {"an empty range", "<epubmemos><memo spine=\"1\" start=\"5\" end=\"5\"/></epubmemos>", 0, 0,
         -1, -1},
        {"a range without an end", "<epubmemos><memo spine=\"1\" start=\"5\"/></epubmemos>", 0, 0,
         -1, -1},
        {"a bookmark without an offset",
         "<epubbookmarks><bookmark spine=\"2\" offset=\"-1\"/><bookmark spine=\"2\" offset=\"9\"/>"
         "</epubbookmarks>",
         0, 1, -1, -1},
        {"a negative page", "<lastpage pageno=\"-3\" pagecount=\"-1\"/>", 0, 0, 0, -1},
        {"a position without a spine", "<epubposition offset=\"40\"/>", 0, 0, -1, -1},
        {"a position", "<epubposition spine=\"4\" offset=\"40\"/>", 0, 0, -1, 4},
        {"a second list is not read",
         "<epubmemos>" + good + "</epubmemos><epubmemos>" + good + good + "</epubmemos>", 1, 0, -1,
         -1},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("book.ipd");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same path is rewritten for each case, and SCOPED_TRACE names the case on failure.
        ASSERT_TRUE(Write(path, EpubIpd(c.inner)));
        const ReadingData data = LoadReadingData(path);
        EXPECT_EQ(data.arrMemos.size(), c.memos);
        EXPECT_EQ(data.arrBookmarks.size(), c.bookmarks);
        EXPECT_EQ(data.nLastPage, c.lastPage);
        EXPECT_EQ(data.nPosSpine, c.posSpine);
    }
    // A memo whose type is no "Note" (a byte invalid in the file's encoding makes one) is a
    // highlight: its note text is not read, as a save would not write it.
    ASSERT_TRUE(Write(path,
                      "<?xml version=\"1.0\" encoding=\"euc-kr\"?><ebookcontent><epubmemos>"
                      "<memo type=\"N\xFFte\" spine=\"1\" start=\"0\" end=\"2\"><Text>a"
                      "</Text><Note>b</Note></memo></epubmemos></ebookcontent>"));
    const ReadingData highlight = LoadReadingData(path);
    ASSERT_EQ(highlight.arrMemos.size(), 1);
    EXPECT_FALSE(highlight.arrMemos[0].bNote);
    EXPECT_TRUE(highlight.arrMemos[0].strNote.isEmpty());
    // Saving and loading the highlight again must give the same memo, which shows that the dropped
    // note text was not lost in a second step.
    ASSERT_TRUE(SaveReadingData(path, highlight));
    EXPECT_EQ(LoadReadingData(path).arrMemos, highlight.arrMemos);
}

// A save replaces every element of the engine's own, leaving no stale one behind, keeps what
// it does not know once, and keeps a copy of the old file whenever the old file held entries
// the load refused (they would be gone otherwise).
TEST(EpubReadingData, WhatASaveReplaces)
{
    // A highlight memo with no Note child, used in the old files below.
    const QByteArray memo =
        "<memo type=\"Highlight\" spine=\"1\" start=\"2\" end=\"5\"><Text>old"
        "</Text></memo>";
    struct Case {
        const char* name;
        QByteArray old;
        QString shape;
        bool copyKept;
    } cases[] = {
        {"no file yet", {}, "lastpage epubmemos(1)", false},
        {"every own element replaced, a foreign one kept",
         EpubIpd("<lastpage pageno=\"2\" pagecount=\"9\"/><syncinfo><who>x</who></syncinfo>"
                 "<epubposition spine=\"1\" offset=\"3\"/><epubmemos>" +
                 memo + memo +
                 "</epubmemos><epubbookmarks><bookmark spine=\"1\" offset=\"0\"/></epubbookmarks>"),
         "lastpage syncinfo(1) epubmemos(1)", false},
        {"two lists of one kind leave none behind",
         EpubIpd("<epubmemos>" + memo + "</epubmemos><epubbookmarks/><epubmemos>" + memo +
                 "</epubmemos>"),
         "lastpage epubmemos(1)", true},
        {"a refused entry is kept in the copy",
         EpubIpd("<epubmemos><memo spine=\"-1\" start=\"0\" end=\"1\"/></epubmemos>"),
         "lastpage epubmemos(1)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("book.ipd");
        // An empty old value means no file exists before the save.
        if (!c.old.isEmpty()) {
            ASSERT_TRUE(Write(path, c.old));
        }
        ReadingData data;
        data.nLastPage = 7;
        data.nPageCount = 9;
        data.arrMemos = {{true, 3, 1, 4, "new", "note"}};
        ASSERT_TRUE(SaveReadingData(path, data));
        EXPECT_EQ(Shape(path), c.shape);
        const ReadingData back = LoadReadingData(path);
        EXPECT_EQ(back.nLastPage, 7);
        EXPECT_EQ(back.arrMemos, data.arrMemos);
        // Old bookmarks and an old position are gone, because the saved data has neither.
        EXPECT_TRUE(back.arrBookmarks.isEmpty());
        EXPECT_EQ(back.nPosSpine, -1);
        EXPECT_EQ(QFile::exists(path + ".broken"), c.copyKept);
        if (c.copyKept) {
            EXPECT_EQ(Read(path + ".broken"), c.old);
            // The next save has nothing left to lose: no second copy.
            ASSERT_TRUE(SaveReadingData(path, data));
            EXPECT_FALSE(QFile::exists(path + ".broken-2"));
        }
    }
}
