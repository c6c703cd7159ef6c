// The floor of reading a purchase list: pugixml filling plain records from the reply, its text
// fields decoded from CP949 to UTF-8 with iconv (the reply is CP949, so any reader must decode
// them), with none of the checks the manager makes.
#pragma once

#include <iconv.h>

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

// One CP949 to UTF-8 converter; plain ASCII is copied as it stands.
class CCp949Decoder {
public:
    CCp949Decoder() : m_cd(iconv_open("UTF-8", "CP949")) {}
    ~CCp949Decoder()
    {
        if (Ok())
            iconv_close(m_cd);
    }
    CCp949Decoder(const CCp949Decoder&) = delete;
    CCp949Decoder& operator=(const CCp949Decoder&) = delete;
    bool Ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // False at a byte sequence CP949 does not have.
    bool Decode(const char* in, std::string* out)
    {
        const std::size_t size = std::strlen(in);
        bool ascii = true;
        for (std::size_t i = 0; i < size && ascii; ++i)
            ascii = static_cast<unsigned char>(in[i]) < 0x80;
        if (ascii) {
            out->assign(in, size);
            return true;
        }
        out->resize(size * 3 / 2 + 4);  // a CP949 pair is three UTF-8 bytes at most
        char* src = const_cast<char*>(in);
        char* dst = out->data();
        std::size_t srcLeft = size, dstLeft = out->size();
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(m_cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1))
            return false;
        out->resize(out->size() - dstLeft);
        return true;
    }

private:
    iconv_t m_cd;
};

inline bool ParsePlain(const QByteArray& reply, std::vector<SPlainRecord>* records)
{
    CCp949Decoder decoder;
    if (!decoder.Ok())
        return false;
    // CP949 bytes pass through pugixml untouched when it is told the bytes are UTF-8.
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
                else if (!decoder.Decode(value, field.text))
                    return false;
                break;
            }
        }
    }
    return true;
}

}  // namespace lksbench
