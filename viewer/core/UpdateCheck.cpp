/*
 * Reads the store's update reply. ParseUpdateReply checks the root element and the result code,
 * collects the offered program and interface versions, and takes the interface table through
 * InterfaceFileFromReply. That function cuts the table from the raw reply text and parses it
 * again, so that only a table that reads back is returned. IsNewerVersion decides whether the
 * offered version is newer than the installed one.
 */
#include "viewer/core/UpdateCheck.h"

#include "common/text/Xml.h"
#include "viewer/core/DownloadInfo.h"

namespace lks::viewer {

namespace {
const char* const kTableRoot = "TessalyPCViewerInterfaceSettings";
}

bool ParseUpdateReply(const QByteArray& reply, SUpdateReply* out)
{
    *out = SUpdateReply();
    lks::text::CXmlDoc doc;
    if (!doc.Parse(reply))
        return false;
    // Any other root makes the parse fail, with *out left at its defaults.
    const pugi::xml_node response = doc.Root();
    if (!response || std::string(response.name()) != "ebook-response")
        return false;
    const pugi::xml_node result = lks::text::FirstChildElement(response, "result");
    // A missing result or resultCode element reads as empty text, which fails the check.
    if (doc.ChildText(result, "resultCode").trimmed() != QLatin1String("200"))
        return false;
    const pugi::xml_node version = lks::text::FirstChildElement(response, "versionInfo");
    out->strVersion = doc.ChildText(version, "versionNo").trimmed();
    out->strDownloadUrl = doc.ChildText(version, "downloadUrl").trimmed();
    const pugi::xml_node iface = lks::text::FirstChildElement(response, "interfaceInfo");
    out->strInterfaceVersion = doc.ChildText(iface, "versionNo").trimmed();
    // A reply without a whole table still parses; only interfaceFile stays empty.
    out->interfaceFile = InterfaceFileFromReply(reply);
    return true;
}

bool IsNewerVersion(const QString& installed, const QString& offered)
{
    if (offered.trimmed().isEmpty())
        return false;
    // The test is strictly greater, so an equal version is not newer.
    return CompareFileVersions(offered.trimmed(), installed.trimmed()) > 0;
}

QByteArray InterfaceFileFromReply(const QByteArray& reply)
{
    const QString text = lks::text::DecodeXmlBytes(reply);
    const QString start = QStringLiteral("<") + QLatin1String(kTableRoot) + QStringLiteral(">");
    const QString end = QStringLiteral("</") + QLatin1String(kTableRoot) + QStringLiteral(">");
    const qsizetype s = text.indexOf(start);
    // e is -1 when either tag is missing, so one test covers both cases.
    const qsizetype e = s < 0 ? -1 : text.indexOf(end, s);
    if (e < 0)
        return {};
    // The length includes the end tag: the root name is 32 characters, so end is 35, and s 40 with
    // e 500 gives mid(40, 495). The text is encoded again as UTF-8 to match the declaration.
    const QByteArray file = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" +
                            text.mid(s, e + end.size() - s).toUtf8();
    // Only a table that reads back replaces the installed one.
    lks::text::CXmlDoc check;
    // A table that fails to parse, or has another root, gives an empty result, and the installed
    // table stays.
    if (!check.Parse(file) || std::string(check.Root().name()) != kTableRoot)
        return {};
    return file;
}

}  // namespace lks::viewer
