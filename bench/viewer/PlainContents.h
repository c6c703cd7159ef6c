// The floor of reading a purchase list: pugixml alone filling records of plain bytes from the
// reply, with none of the text conversion or checks the manager makes.
#pragma once

#include <QByteArray>
#include <cstdlib>
#include <cstring>
#include <pugixml.hpp>
#include <string>
#include <vector>

namespace lksbench {

struct SPlainRecord {
    int prdNo = 0, ebFileNo = 0, stackNo = 0, ebPrdTp = 0, pblctTp = 0, ebSaleTp = 0, fileSize = 0,
        downloadTp = 0, downCnt = 0, downCntPolicy = 0;
    std::string prdNm, ebFileName, writer, readEndDts, buyDts, ebImgUrl, downloadUrl, downEndDts,
        usePeriodStr, fileVer, publisher, category, fileType, userNo;
};

inline bool ParsePlain(const QByteArray& reply, std::vector<SPlainRecord>* records)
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

}  // namespace lksbench
