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
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains("pageno=\"5\""));
    EXPECT_TRUE(text.contains("<annotations>"));
    EXPECT_TRUE(text.contains(QString::fromUtf8("메모"))) << text.toStdString();
    EXPECT_TRUE(text.contains("encoding=\"UTF-8\""));
}

TEST(EpubReadingData, MissingOrBrokenFileGivesEmptyData)
{
    QTemporaryDir dir;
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
    const QByteArray damaged = "<ebookcontent><epubmemos><memo type=\"Note\" spine=\"1\"";
    for (int round = 0; round < 2; ++round) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
        file.close();
        ReadingData data;
        data.nLastPage = 3;
        data.nPageCount = 10;
        ASSERT_TRUE(SaveReadingData(path, data));
        EXPECT_EQ(LoadReadingData(path).nLastPage, 3);
    }
    for (const char* aside : {"book.ipd.broken", "book.ipd.broken-2"}) {
        QFile kept(dir.filePath(aside));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << aside;
        EXPECT_EQ(kept.readAll(), damaged);
    }
}
