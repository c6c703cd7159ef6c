#pragma once

#include <QString>
#include <map>

namespace lks::reader {

// What the reader reads of the library manager's files and keeps in its own settings.xml.

struct SReaderFolders {
    QString strDataDir;     // <common app data>/Larkspire Tessaly PC Viewer
    QString strEbookDir;    // <data>/ebook
    QString strLogDir;      // <data>/log
    QString strInstallDir;  // registry InstallDir, else the current folder
    bool bWriteLog = false;
};

// Makes the data folder with "ebook" and "log" and reads InstallDir and WriteLog.
SReaderFolders MakeDataFolders();
// The registry's InstallDir, else the current folder.
QString ReaderInstallDir();
// The font file the PDF control is given for Korean text a book does not embed.
QString PdfCjkFontFile(const QString& installDir);

// The registry's device id, trimmed; empty when missing.
QString ReadPuid();

struct SLocalInfo {
    QString strMemberNo, strUserID, strCountry, strPuid;
};

// Localsettings.xml of the data folder and the registry's device id. True only when the root,
// Settings, memberNo, userID and country exist and the device id is not empty.
bool GetLocalInfoXML(const QString& dataDir, SLocalInfo* info);

// The account's group of Interface.xml is "LKS" for a home-store account, else "USA".
bool IsHomeStore(const QString& country);

struct SInterfaceInfo {
    QString strSnsUrl, strReviewUrl, strGuideUrl;
    // The store's addresses by code: the 27 codes the reader may ask for, those with a text.
    std::map<QString, QString> mapInterface;
};

// Interface.xml of the install folder: true when the root, the account's group and the five
// codes the reader uses (0033, 0036, 0037, 0038, 0042) exist. The last-read page requests
// (0036, 0037) take their addresses from mapInterface.
bool ReadInterfaceXml(const QString& installDir, const QString& country, SInterfaceInfo* info);
// The whole table's address for a code (the last-read page requests take theirs from it).
QString InterfaceAddress(const SInterfaceInfo& info, const char* code);

// settings.xml of the user's Myebook folder.
struct SUserSettings {
    int nPdfLayout = 0;   // 0 one page, 1 two pages, 2 four pages
    int nEpubLayout = 1;  // 0 one page, 1 two pages
    int nWidth = -1;      // -1: not stored
    int nHeight = -1;
    int nPanelWidth = -1;  // where the splitter bar was left (viewsetting@splitter); -1: not stored
};

// "<ebook>/USER/<id>/Myebook/settings.xml" (GLOBAL_USER for other countries); empty for a user
// id that cannot name a folder.
QString UserSettingsPath(const QString& ebookDir, const QString& country, const QString& userId);

// Reads the file; missing values keep their defaults and every value is brought into its range.
SUserSettings GetUserSettingsXML(const QString& path);
// Updates the file in place (other content is kept) and replaces it atomically.
bool SetUserSettingsXML(const QString& path, const SUserSettings& settings);

}  // namespace lks::reader
