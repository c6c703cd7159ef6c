/*
 * Reads the result code out of a parsed store reply and tests it, trimming white space both when
 * reading and when comparing, so a code from either source compares alike.
 */
#include "common/net/StoreReply.h"

namespace lks::net {

bool ReadReplyCode(const lks::text::CXmlDoc& doc, QString* code)
{
    using lks::text::FirstChildElement;
    const pugi::xml_node resultCode = FirstChildElement(
        FirstChildElement(FirstChildElement(doc.Doc(), "ebook-response"), "result"),
        "resultCode");
    *code = resultCode ? doc.Text(resultCode).trimmed() : QString();
    return bool(resultCode);
}

bool IsSuccessCode(const QString& code)
{
    return code.trimmed() == QLatin1String("200");
}

}  // namespace lks::net
