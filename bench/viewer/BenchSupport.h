// Shared by the library manager's benchmarks: the 10,000-book purchase list they parse, and
// rounds run in fresh processes (the allocator state of one run never distorts the next).
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "common/text/Cp949.h"

namespace lksbench {

// A purchase-list reply as the store writes it: euc-kr, one line, every field of a book.
inline QByteArray MakeReply(int books)
{
    QString xml = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"euc-kr\"?><ebook-response><result><resultCode>200"
        "</resultCode></result><myContents>");
    for (int i = 0; i < books; ++i) {
        const QString n = QString::number(i), file = QString::number(100000 + i),
                      stack = QString::number(i % 7 + 1);
        xml += QStringLiteral(
                   "<content><prdNo>%1</prdNo><ebFileNo>%2</ebFileNo><stackNo>%3</stackNo>"
                   "<prdNm>봄날의 이야기 제%1권 - 긴 제목의 한국어 책</prdNm>"
                   "<ebFileName>봄날의 이야기 %1</ebFileName><writer>김작가</writer>"
                   "<ebPrdTp>%4</ebPrdTp><pblctTp>1</pblctTp><ebSaleTp>1</ebSaleTp>"
                   "<fileSize>%5</fileSize><downloadTp>1</downloadTp><downCnt>0</downCnt>"
                   "<downCntPolicy>0</downCntPolicy><readEndDts>20301231235959</readEndDts>"
                   "<buyDts>20260101120000</buyDts>"
                   "<ebImgUrl>http://127.0.0.1:8080/img/covers/%2.jpg</ebImgUrl>"
                   "<downloadUrl>http://127.0.0.1:8080/ebook/download.do?memberNo=100001&amp;"
                   "ebFileNo=%2&amp;stackNo=%3</downloadUrl>"
                   "<downEndDts>20301231235959</downEndDts><usePeriodStr>무제한</usePeriodStr>"
                   "<fileVer>1.0.%6</fileVer><publisher>라크스파이어 출판</publisher>"
                   "<category>소설</category><fileType>epub</fileType><userNo>U100001</userNo>"
                   "</content>")
                   .arg(n, file, stack, QString::number(i % 12),
                        QString::number(1000000 + i * 37), QString::number(i % 10));
    }
    xml += QStringLiteral("</myContents></ebook-response>");
    return lks::text::ToCp949(xml);
}

inline double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs this program again with arguments and returns the numbers its last line prints.
inline std::vector<double> RunRound(const QStringList& arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(600000) || child.exitCode() != 0) {
        std::fprintf(stderr, "round %s failed\n", qPrintable(arguments.join(' ')));
        std::exit(1);
    }
    const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
    std::vector<double> values;
    for (const QByteArray& field : lines.last().simplified().split(' '))
        values.push_back(field.toDouble());
    return values;
}

}  // namespace lksbench
