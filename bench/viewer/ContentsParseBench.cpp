// bench_viewer_contents_parse [books]: the purchase list parsed into the book lists, against
// pugixml alone filling plain records from the same bytes. Each round runs in a fresh process,
// the two sides alternating; each process times several parses and reports their median.
// Not a test; prints its figures.
#include <pugixml.hpp>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/viewer/BenchSupport.h"
#include "viewer/core/PurchaseList.h"

namespace {

constexpr int kParsesPerProcess = 5;
constexpr int kRounds = 7;

// The floor: what pugixml costs when it only has to fill records of plain bytes.
struct SPlainRecord {
    int prdNo = 0, ebFileNo = 0, stackNo = 0, ebPrdTp = 0, pblctTp = 0, ebSaleTp = 0,
        fileSize = 0, downloadTp = 0, downCnt = 0, downCntPolicy = 0;
    std::string prdNm, ebFileName, writer, readEndDts, buyDts, ebImgUrl, downloadUrl, downEndDts,
        usePeriodStr, fileVer, publisher, category, fileType, userNo;
};

bool ParsePlain(const QByteArray& reply, std::vector<SPlainRecord>* records)
{
    pugi::xml_document doc;
    if (!doc.load_buffer(reply.constData(), size_t(reply.size()), pugi::parse_default,
                         pugi::encoding_utf8))
        return false;
    const pugi::xml_node list = doc.child("ebook-response").child("myContents");
    for (pugi::xml_node c = list.child("content"); c; c = c.next_sibling("content")) {
        SPlainRecord& r = records->emplace_back();
        for (pugi::xml_node f = c.first_child(); f; f = f.next_sibling()) {
            const char* name = f.name();
            const char* value = f.child_value();
            struct {
                const char* name;
                int* number;
                std::string* text;
            } const fields[] = {
                {"prdNo", &r.prdNo, nullptr},
                {"ebFileNo", &r.ebFileNo, nullptr},
                {"stackNo", &r.stackNo, nullptr},
                {"prdNm", nullptr, &r.prdNm},
                {"ebFileName", nullptr, &r.ebFileName},
                {"writer", nullptr, &r.writer},
                {"ebPrdTp", &r.ebPrdTp, nullptr},
                {"pblctTp", &r.pblctTp, nullptr},
                {"ebSaleTp", &r.ebSaleTp, nullptr},
                {"fileSize", &r.fileSize, nullptr},
                {"downloadTp", &r.downloadTp, nullptr},
                {"downCnt", &r.downCnt, nullptr},
                {"downCntPolicy", &r.downCntPolicy, nullptr},
                {"readEndDts", nullptr, &r.readEndDts},
                {"buyDts", nullptr, &r.buyDts},
                {"ebImgUrl", nullptr, &r.ebImgUrl},
                {"downloadUrl", nullptr, &r.downloadUrl},
                {"downEndDts", nullptr, &r.downEndDts},
                {"usePeriodStr", nullptr, &r.usePeriodStr},
                {"fileVer", nullptr, &r.fileVer},
                {"publisher", nullptr, &r.publisher},
                {"category", nullptr, &r.category},
                {"fileType", nullptr, &r.fileType},
                {"userNo", nullptr, &r.userNo},
            };
            for (const auto& field : fields) {
                if (std::strcmp(field.name, name) != 0)
                    continue;
                if (field.number)
                    *field.number = std::atoi(value);
                else
                    *field.text = value;
                break;
            }
        }
    }
    return true;
}

// One process: several parses of one side, their median.
int RunSide(const QString& side, int books)
{
    const QByteArray reply = lksbench::MakeReply(books);
    std::vector<double> times;
    std::size_t count = 0;
    for (int i = 0; i < kParsesPerProcess; ++i) {
        QElapsedTimer t;
        t.start();
        if (side == QLatin1String("ours")) {
            lks::viewer::SContentsReply parsed;
            if (!lks::viewer::ParseContentsReply(reply, &parsed) || !parsed.IsOk())
                return 1;
            LibraryMap library;
            library[0] = std::move(parsed.contents);
            times.push_back(t.nsecsElapsed() / 1e6);
            count = library[0].size();
        } else {
            std::vector<SPlainRecord> records;
            if (!ParsePlain(reply, &records))
                return 1;
            times.push_back(t.nsecsElapsed() / 1e6);
            count = records.size();
        }
    }
    if (count != std::size_t(books))
        return 1;
    std::printf("%.3f %.1f %.3f\n", lksbench::Median(times), reply.size() / 1048576.0, times[0]);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args[1] == QLatin1String("--side"))
        return RunSide(args[2], args[3].toInt());

    const int books = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    std::vector<double> ours, floor, oursFirst, floorFirst;
    double megabytes = 0;
    for (int r = 0; r < kRounds; ++r) {
        // Alternate which side runs first in a round.
        const char* const order[2][2] = {{"ours", "floor"}, {"floor", "ours"}};
        for (const char* side : order[r % 2]) {
            const std::vector<double> v =
                lksbench::RunRound({"--side", side, QString::number(books)});
            const bool isOurs = std::strcmp(side, "ours") == 0;
            (isOurs ? ours : floor).push_back(v.at(0));
            (isOurs ? oursFirst : floorFirst).push_back(v.at(2));
            megabytes = v.at(1);
        }
    }
    const double o = lksbench::Median(ours), f = lksbench::Median(floor);
    std::printf("purchase list: %d books, %.1f MB reply; %d rounds in fresh processes, each the "
                "median of %d parses\n",
                books, megabytes, kRounds, kParsesPerProcess);
    std::printf("pugixml alone filling plain records:  %8.1f ms (median); first parse of a "
                "process %.1f ms\n",
                f, lksbench::Median(floorFirst));
    std::printf("parsed into the book lists:           %8.1f ms (median); first parse of a "
                "process %.1f ms\n",
                o, lksbench::Median(oursFirst));
    std::printf("ratio: %.2f; goal: under 60 ms -> %s\n", o / f, o < 60 ? "met" : "missed");
    return 0;
}
