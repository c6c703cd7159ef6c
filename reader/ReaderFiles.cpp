/*
 * Finds the reader's folders and install path in the registry and reads the library manager's
 * Localsettings.xml and Interface.xml into SLocalInfo and SInterfaceInfo. It also reads and writes
 * the per-user settings.xml. Registry values all come through RegValue under the product key.
 * Reading settings.xml falls back to defaults at each missing step and clamps what it reads.
 * Writing edits the existing document in place, or starts a new one with the expected root, then
 * saves it atomically.
 */
#include "reader/ReaderFiles.h"

#include <QDir>
#include <algorithm>
#include <cstring>
#include <memory>

#include "common/store/LocalFiles.h"
#include "common/store/StoreProtocol.h"
#include "common/text/IntParse.h"
#include "common/text/Xml.h"
#include "platform/Paths.h"
#include "platform/Registry.h"

namespace lks::reader {

namespace {

// Gives an empty string on failure; found separates a missing value from a stored empty one, which
// ReaderInstallDir relies on.
QString RegValue(const char* name, bool* found = nullptr)
{
    QString value;
    const bool ok = lks::platform::RegQueryString(QString::fromLatin1(lks::platform::kProductKey),
                                                  QString::fromLatin1(name), &value);
    if (found)
        *found = ok;
    return ok ? value : QString();
}

const char* const kSettingsRoot = "PCViewerUserSettings";

}  // namespace

SReaderFolders MakeDataFolders()
{
    SReaderFolders f;
    f.strDataDir =
        lks::platform::CommonAppDataFolder() + QStringLiteral("/Larkspire Tessaly PC Viewer");
    f.strEbookDir = f.strDataDir + QStringLiteral("/ebook");
    f.strLogDir = f.strDataDir + QStringLiteral("/log");
    for (const QString& dir : {f.strDataDir, f.strEbookDir, f.strLogDir})
        lks::platform::MakePrivateDirs(dir);
    f.strInstallDir = ReaderInstallDir();
    // Only "true" in any letter case turns logging on; a missing value gives an empty string and
    // so false.
    f.bWriteLog = RegValue("WriteLog").toLower() == QLatin1String("true");
    return f;
}

QString ReaderInstallDir()
{
    bool found = false;
    const QString dir = RegValue("InstallDir", &found);
    // A stored but empty InstallDir is returned as it is, not replaced by the current folder.
    return found ? dir : QDir::currentPath();
}

QString PdfCjkFontFile(const QString& installDir)
{
    return installDir + QStringLiteral("/module/opdfcjk.bin");
}

QString ReadPuid()
{
    return RegValue("Puid").trimmed();
}

bool GetLocalInfoXML(const QString& dataDir, SLocalInfo* info)
{
    lks::viewer::TextMap map;
    const bool read =
        lks::viewer::ReadLocalSettings(dataDir + QStringLiteral("/Localsettings.xml"), &map);
    auto take = [&](const char* key, QString* out) {
        const auto it = map.find(QString::fromLatin1(key));
        if (it == map.end())
            return false;
        *out = it->second;
        return true;
    };
    // memberNo and the device id stop the && chain, but ReadPuid always runs, so strPuid is filled
    // even when the file could not be read.
    bool ok = read && take("memberNo", &info->strMemberNo);
    info->strPuid = ReadPuid();
    ok = ok && !info->strPuid.isEmpty();
    // take is placed before ok so userID and country are copied even after an earlier failure; the
    // result still reports that failure.
    ok = take("userID", &info->strUserID) && ok;
    ok = take("country", &info->strCountry) && ok;
    return ok;
}

bool IsHomeStore(const QString& country)
{
    return country == QLatin1String("LKS");
}

bool ReadInterfaceXml(const QString& installDir, const QString& country, SInterfaceInfo* info)
{
    lks::viewer::InterfaceTable table;
    if (!lks::viewer::ParseInterfaceXml(installDir + QStringLiteral("/Interface.xml"),
                                        !IsHomeStore(country), &table))
        return false;
    // Codes with nullptr only have to exist. A missing code returns false before mapInterface is
    // cleared, so it keeps its earlier content.
    const std::pair<const char*, QString*> needed[] = {{"PCVIEWER_0033", &info->strSnsUrl},
                                                       {"PCVIEWER_0036", nullptr},
                                                       {"PCVIEWER_0037", nullptr},
                                                       {"PCVIEWER_0038", &info->strReviewUrl},
                                                       {"PCVIEWER_0042", &info->strGuideUrl}};
    for (const auto& [code, member] : needed) {
        const auto it = table.map.find(QString::fromLatin1(code));
        if (it == table.map.end())
            return false;
        if (member)
            *member = it->second;
    }
    static const int kTableCodes[] = {1,  2,  3,  4,  6,  8,  10, 11, 16, 19, 20, 24, 25, 26,
                                      27, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41};
    info->mapInterface.clear();
    for (const int n : kTableCodes) {
        // Zero-padded to four digits, e.g. 6 gives "PCVIEWER_0006".
        const QString code = QStringLiteral("PCVIEWER_%1").arg(n, 4, 10, QLatin1Char('0'));
        const auto it = table.map.find(code);
        // Empty addresses are left out, so InterfaceAddress returns empty for a missing code and
        // an empty one alike.
        if (it != table.map.end() && !it->second.isEmpty())
            info->mapInterface[code] = it->second;
    }
    return true;
}

QString InterfaceAddress(const SInterfaceInfo& info, const char* code)
{
    const auto it = info.mapInterface.find(QString::fromLatin1(code));
    return it == info.mapInterface.end() ? QString() : it->second;
}

QString UserSettingsPath(const QString& ebookDir, const QString& country, const QString& userId)
{
    lks::viewer::UserPaths paths;
    if (!lks::viewer::BuildUserPaths(ebookDir, !IsHomeStore(country), userId, &paths))
        return QString();
    return paths.myebook + QStringLiteral("/settings.xml");
}

// --- settings.xml --------------------------------------------------------------------------

SUserSettings GetUserSettingsXML(const QString& path)
{
    using lks::text::FirstChildElement;
    SUserSettings s;
    if (path.isEmpty())
        return s;
    lks::text::CXmlDoc doc;
    if (!doc.LoadFile(path))
        return s;
    const pugi::xml_node root = doc.Root();
    if (!root || std::strcmp(root.name(), kSettingsRoot) != 0)
        return s;
    const pugi::xml_node settings = FirstChildElement(root, "Settings");
    if (!settings)
        return s;
    // One working value for both layouts: an element without the attribute takes the value
    // the one before it left.
    int layout = 1;
    // A missing element leaves its field at its default. For example, pdfsetting layout="2"
    // followed by epubsetting without the attribute gives nEpubLayout 2, which is clamped to 1
    // below.
    auto readLayout = [&](const char* name, int* out) {
        if (const pugi::xml_node e = FirstChildElement(settings, name)) {
            if (e.attribute("layout"))
                layout = lks::text::ToInt(doc.Attribute(e, "layout"));
            *out = layout;
        }
    };
    readLayout("pdfsetting", &s.nPdfLayout);
    readLayout("epubsetting", &s.nEpubLayout);
    if (const pugi::xml_node view = FirstChildElement(settings, "viewsetting")) {
        if (view.attribute("width"))
            s.nWidth = lks::text::ToInt(doc.Attribute(view, "width"));
        if (view.attribute("height"))
            s.nHeight = lks::text::ToInt(doc.Attribute(view, "height"));
        if (view.attribute("splitter"))
            s.nPanelWidth =
                std::clamp(lks::text::ToInt(doc.Attribute(view, "splitter")), -1, 16384);
    }
    // A hand-edited or damaged file never gives a layout the views do not have or a size
    // that cannot be a window.
    s.nPdfLayout = std::clamp(s.nPdfLayout, 0, 2);
    s.nEpubLayout = std::clamp(s.nEpubLayout, 0, 1);
    // If either size is missing or not positive, both become -1, so a window is never given half a
    // stored size.
    if (s.nWidth <= 0 || s.nHeight <= 0) {
        s.nWidth = -1;
        s.nHeight = -1;
    }
    // -1 passes through std::min unchanged; only sizes above 16384 are cut.
    s.nWidth = std::min(s.nWidth, 16384);
    s.nHeight = std::min(s.nHeight, 16384);
    return s;
}

bool SetUserSettingsXML(const QString& path, const SUserSettings& s)
{
    using lks::text::FirstChildElement;
    if (path.isEmpty())
        return false;
    auto doc = std::make_unique<lks::text::CXmlDoc>();
    // A failed load gives a null node, which the next check treats like a wrong root.
    pugi::xml_node root = doc->LoadFile(path) ? doc->Root() : pugi::xml_node();
    if (!root || std::strcmp(root.name(), kSettingsRoot) != 0) {
        // Missing, broken or someone else's file: a new one.
        doc = std::make_unique<lks::text::CXmlDoc>();
        root = doc->NewDocument(kSettingsRoot, lks::text::XmlEncoding::Cp949);
    }
    pugi::xml_node settings = FirstChildElement(root, "Settings");
    if (!settings)
        settings = root.append_child("Settings");
    auto element = [&](const char* name) {
        const pugi::xml_node e = FirstChildElement(settings, name);
        // The first existing element is reused and a missing one is appended, so repeated saves do
        // not add duplicates.
        return e ? e : settings.append_child(name);
    };
    doc->SetAttribute(element("pdfsetting"), "layout", QString::number(s.nPdfLayout));
    doc->SetAttribute(element("epubsetting"), "layout", QString::number(s.nEpubLayout));
    const pugi::xml_node view = element("viewsetting");
    doc->SetAttribute(view, "width", QString::number(s.nWidth));
    doc->SetAttribute(view, "height", QString::number(s.nHeight));
    // A negative panel width writes nothing, so a splitter value already in the file stays as it
    // was.
    if (s.nPanelWidth >= 0)
        doc->SetAttribute(view, "splitter", QString::number(s.nPanelWidth));
    return doc->SaveFileAtomic(path);
}

}  // namespace lks::reader
