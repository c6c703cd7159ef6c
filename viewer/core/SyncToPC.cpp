#include "viewer/core/SyncToPC.h"

#include "common/text/IntParse.h"
#include "common/net/StoreReply.h"
#include "common/text/Xml.h"

namespace lks::viewer {

namespace {

// ASCII lower case: markup never holds a CP949 lead byte, so a match found in the lowered copy
// sits at the same place in the original.
QByteArray LowerAscii(const QByteArray& bytes)
{
    QByteArray out = bytes;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

// The reply with each xmlBody's markup taken out, so that the frame parses as XML whatever
// the data or the letter case of its end tag.
QByteArray WithoutXmlBodies(const QByteArray& reply)
{
    QByteArray out;
    const QByteArray lower = LowerAscii(reply);
    qsizetype from = 0;
    for (;;) {
        qsizetype open = lower.indexOf("<xmlbody", from);
        if (open < 0)
            break;
        const char after = open + 8 < lower.size() ? lower[open + 8] : '\0';
        const qsizetype tagEnd = lower.indexOf('>', open);
        if (tagEnd < 0)
            break;
        if ((after != '>' && after != ' ' && after != '/') || lower[tagEnd - 1] == '/') {
            out += reply.mid(from, tagEnd + 1 - from);
            from = tagEnd + 1;
            continue;
        }
        const qsizetype close = lower.indexOf("</xmlbody", tagEnd);
        const qsizetype closeEnd = close < 0 ? -1 : lower.indexOf('>', close);
        if (closeEnd < 0)
            break;
        out += reply.mid(from, open - from);
        out += "<xmlBody/>";
        from = closeEnd + 1;
    }
    out += reply.mid(from);
    return out;
}

// text from its first `start` up to, not including, the first end tag of xmlBody after it.
bool Cut(const QString& text, const QString& start, QString* out)
{
    const qsizetype s = text.indexOf(start);
    if (s < 0)
        return false;
    const qsizetype e = text.indexOf(QStringLiteral("</xmlbody>"), s, Qt::CaseInsensitive);
    if (e < 0)
        return false;
    *out = text.mid(s, e - s);
    return true;
}

}  // namespace

bool ParseSyncToPCReply(const QByteArray& reply, SSyncToPCReply* out)
{
    *out = SSyncToPCReply();
    lks::text::CXmlDoc doc;
    if (!doc.Parse(WithoutXmlBodies(reply)))
        return false;
    QString code;
    if (!lks::net::ReadReplyCode(doc, &code) || !lks::net::IsSuccessCode(code))
        return false;
    pugi::xml_node response = lks::text::FirstChildElement(doc.Doc(), "ebook-response");
    out->bOk = true;

    pugi::xml_node list = lks::text::FirstChildElement(response, "myContents");
    pugi::xml_node first = list ? lks::text::FirstChildElement(list, "content") : pugi::xml_node();
    const QString text = lks::text::DecodeXmlBytes(reply);
    for (pugi::xml_node c = first; c; c = lks::text::NextSiblingElement(c)) {
        if (!lks::text::FirstChildElement(c, "xmlBody"))
            continue;
        SSyncContent content;
        content.dataTp = doc.ChildText(c, "dataTp").trimmed();
        content.stackNo = lks::text::ToInt(doc.ChildText(c, "stackNo"));
        content.ebFileNo = lks::text::ToInt(doc.ChildText(c, "ebFileNo"));
        out->contents.push_back(content);

        QString cut;
        if (content.dataTp == QLatin1String("02") && !out->bHasIpd &&
            Cut(text, QStringLiteral("<ebookcontent>"), &cut)) {
            out->bHasIpd = true;
            out->ipdFile = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + cut.toUtf8();
        } else if (content.dataTp == QLatin1String("01") && !out->bHasShelves &&
                   Cut(text, QStringLiteral("<MyLibrary>"), &cut)) {
            out->bHasShelves = true;
            out->shelvesXml = QStringLiteral(
                                  "<?xml version=\"1.0\" encoding=\"euc-kr\"?>\n"
                                  "<TessalyPCViewerSyncData>\n") +
                              cut + QStringLiteral("</TessalyPCViewerSyncData>");
        }
    }
    return true;
}

}  // namespace lks::viewer
