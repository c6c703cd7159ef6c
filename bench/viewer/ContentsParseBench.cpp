// Purchase-list parsing: a 10,000-book reply parsed into the book lists, against a bare pugixml
// parse of the same bytes in the same run. Not a test; prints its figures.
#include <pugixml.hpp>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/text/Cp949.h"
#include "viewer/core/PurchaseList.h"

namespace {

QByteArray MakeReply(int books)
{
    QString xml = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"euc-kr\"?><ebook-response><result><resultCode>200"
        "</resultCode></result><myContents>");
    for (int i = 0; i < books; ++i) {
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
                   .arg(i)
                   .arg(100000 + i)
                   .arg(i % 7 + 1)
                   .arg(i % 12)
                   .arg(1000000 + i * 37)
                   .arg(i % 10);
    }
    xml += QStringLiteral("</myContents></ebook-response>");
    return lks::text::ToCp949(xml);
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int books = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    const int runs = 15;
    const QByteArray reply = MakeReply(books);

    std::vector<double> bare, ours;
    std::size_t count = 0;
    const auto runBare = [&] {
        QElapsedTimer t;
        t.start();
        pugi::xml_document doc;
        if (!doc.load_buffer(reply.constData(), size_t(reply.size()), pugi::parse_default,
                             pugi::encoding_utf8))
            std::exit(1);
        doc.reset();
        bare.push_back(t.nsecsElapsed() / 1e6);
    };
    const auto runOurs = [&] {
        QElapsedTimer t;
        t.start();
        lks::viewer::SContentsReply parsed;
        if (!lks::viewer::ParseContentsReply(reply, &parsed) || !parsed.IsOk())
            std::exit(1);
        LibraryMap library;
        library[0] = std::move(parsed.contents);
        count = library[0].size();
        library.clear();
        ours.push_back(t.nsecsElapsed() / 1e6);
    };
    // Alternate the order so neither side always runs on the other's freed memory.
    for (int r = 0; r < runs; ++r) {
        if (r % 2) {
            runBare();
            runOurs();
        } else {
            runOurs();
            runBare();
        }
    }

    const double b = Median(bare), o = Median(ours);
    std::printf("purchase list: %d books, %.1f MB reply, %zu records\n", books,
                reply.size() / 1048576.0, count);
    std::printf("bare pugixml parse:          %8.1f ms (median of %d)\n", b, runs);
    std::printf("parse into the book lists:   %8.1f ms (median of %d)\n", o, runs);
    std::printf("ratio: %.2f (goal: under 100 ms and at most 2.00)\n", o / b);
    return 0;
}
