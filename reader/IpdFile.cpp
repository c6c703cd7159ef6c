#include "reader/IpdFile.h"

#include <cstring>
#include <memory>

#include "common/text/IntParse.h"
#include "common/text/Xml.h"

namespace lks::reader {

int ReadIpdLastPage(const QString& path)
{
    lks::text::CXmlDoc doc;
    if (!doc.LoadFile(path))
        return -1;
    const pugi::xml_node root = doc.Root();
    if (!root || std::strcmp(root.name(), "ebookcontent") != 0)
        return -1;
    const pugi::xml_node last = lks::text::FirstChildElement(root, "lastpage");
    if (!last)
        return -1;
    return lks::text::ToInt(doc.Attribute(last, "pageno"));
}

bool WriteIpdLastPage(const QString& path, int nPage, int nPageCount)
{
    auto doc = std::make_unique<lks::text::CXmlDoc>();
    pugi::xml_node root = doc->LoadFile(path) ? doc->Root() : pugi::xml_node();
    if (!root || std::strcmp(root.name(), "ebookcontent") != 0) {
        doc = std::make_unique<lks::text::CXmlDoc>();
        root = doc->NewDocument("ebookcontent", lks::text::XmlEncoding::Cp949);
    }
    pugi::xml_node last = lks::text::FirstChildElement(root, "lastpage");
    if (!last)
        last = root.append_child("lastpage");
    doc->SetAttribute(last, "pageno", QString::number(nPage));
    doc->SetAttribute(last, "pagecount", QString::number(nPageCount));
    return doc->SaveFileAtomic(path);
}

}  // namespace lks::reader
