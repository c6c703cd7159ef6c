#include "reader/IpdFile.h"

#include <memory>
#include <string>

#include "common/text/IntParse.h"
#include "common/text/Xml.h"

namespace lks::reader {

int ReadIpdLastPage(const QString& path)
{
    lks::text::CXmlDoc doc;
    if (!doc.LoadFile(path))
        return -1;
    TiXmlElement* root = doc.Root();
    if (!root || std::string(root->Value()) != "ebookcontent")
        return -1;
    const TiXmlElement* last = root->FirstChildElement("lastpage");
    if (!last)
        return -1;
    return lks::text::ToInt(doc.Attribute(last, "pageno"));
}

bool WriteIpdLastPage(const QString& path, int nPage, int nPageCount)
{
    auto doc = std::make_unique<lks::text::CXmlDoc>();
    TiXmlElement* root = doc->LoadFile(path) ? doc->Root() : nullptr;
    if (!root || std::string(root->Value()) != "ebookcontent") {
        doc = std::make_unique<lks::text::CXmlDoc>();
        root = doc->NewDocument("ebookcontent", lks::text::XmlEncoding::Cp949);
    }
    TiXmlElement* last = root->FirstChildElement("lastpage");
    if (!last)
        last = root->LinkEndChild(new TiXmlElement("lastpage"))->ToElement();
    doc->SetAttribute(last, "pageno", QString::number(nPage));
    doc->SetAttribute(last, "pagecount", QString::number(nPageCount));
    return doc->SaveFileAtomic(path);
}

}  // namespace lks::reader
