// Registry values, data folders, local settings and options of the main window.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "viewer/core/OrvexBooksReaderApp.h"
#include "viewer/core/OrvexBooksReaderDlg.h"
#include "viewer/core/ViewerMessageBox.h"
#include "viewer/core/ViewerTexts.h"

using namespace lks::viewer;

namespace {
const char* const kTextOptionsNotSaved = "설정을 저장하지 못했습니다.";
}  // namespace

void COrvexBooksReaderDlg::ReadInstallDir()
{
    m_strInstallDir.clear();
    QString value;
    if (lks::platform::RegQueryString(QString::fromLatin1(lks::platform::kProductKey),
                                      QStringLiteral("InstallDir"), &value)) {
        m_strInstallDir = value;
        return;
    }
    m_strInstallDir = QDir::currentPath();
    // Started from its own folder (as the desktop entry starts it): that is the install folder.
    // Record it for what starts elsewhere later, the reader from a file manager or the uninstall
    // tool in the package's removal.
    const QString own = QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath();
    if (!own.isEmpty() && own == QFileInfo(m_strInstallDir).canonicalFilePath())
        lks::platform::RegSetString(QString::fromLatin1(lks::platform::kProductKey),
                                    QStringLiteral("InstallDir"), m_strInstallDir);
}

bool COrvexBooksReaderDlg::ReadWriteLog()
{
    QString value;
    if (!lks::platform::RegQueryString(QString::fromLatin1(lks::platform::kProductKey),
                                       QStringLiteral("WriteLog"), &value))
        return false;
    return value.toLower() == QLatin1String("true");
}

bool COrvexBooksReaderDlg::CreateDataFolder(QString* pUnusable)
{
    m_strDataDir = (lks::platform::CommonAppDataFolder() + QLatin1Char('/') +
                    QString::fromUtf8(kDataFolderName))
                       .trimmed();
    m_strEbookDir = (m_strDataDir + QStringLiteral("/ebook")).trimmed();
    m_strTempDir = (m_strDataDir + QStringLiteral("/Temp")).trimmed();
    m_strLogDir = (m_strDataDir + QStringLiteral("/log")).trimmed();
    m_strLocalSettingsPath =
        m_strDataDir + QLatin1Char('/') + QString::fromUtf8(kLocalSettingsName);
    QString unusable;
    for (const QString& dir : {m_strDataDir, m_strEbookDir, m_strTempDir, m_strLogDir}) {
        if (!lks::platform::MakePrivateDirs(dir) || !lks::platform::IsWritableDir(dir)) {
            if (unusable.isEmpty())
                unusable = dir;
            continue;
        }
        // What a killed earlier run left half written.
        lks::text::RemoveLeftovers(dir);
    }
    m_bWriteLog = ReadWriteLog();
    if (pUnusable)
        *pUnusable = unusable;
    return unusable.isEmpty();
}

void COrvexBooksReaderDlg::InitLocalXmlList()
{
    m_strLocalSettingsPath =
        m_strDataDir + QLatin1Char('/') + QString::fromUtf8(kLocalSettingsName);
    GetLocalInfoXML(m_strLocalSettingsPath);
    SetLocalInfo(QStringLiteral("puid"), m_strPuid);
}

int COrvexBooksReaderDlg::GetLocalInfoXML(const QString& strPath)
{
    std::lock_guard lock(m_csMaps);
    ReadLocalSettings(strPath, &m_mapLocalInfo);
    return 0;
}

void COrvexBooksReaderDlg::SetLocalInfoXML()
{
    // A file that cannot be written is skipped; the old one stays whole.
    TextMap map;
    {
        std::lock_guard lock(m_csMaps);
        map = m_mapLocalInfo;
    }
    WriteLocalSettings(m_strLocalSettingsPath, map);
}

int COrvexBooksReaderDlg::GetUserOptionParseXML(const QString& strPath)
{
    TextMap map;
    const int r = ReadUserOptions(strPath, &map);
    // The next sort choice or logo rewrites the file: a damaged one (the logo in it) is kept.
    if (r == 0)
        lks::text::MoveAsideIfKept(strPath);
    std::lock_guard lock(m_csMaps);
    m_mapUserOption = std::move(map);
    return r;
}

bool COrvexBooksReaderDlg::SetUserOptionXML()
{
    if (m_strOptionPath.isEmpty())
        return true;
    TextMap map;
    {
        std::lock_guard lock(m_csMaps);
        map = m_mapUserOption;
    }
    if (WriteUserOptions(m_strOptionPath, map))
        return true;
    // The choice is shown for now but would be gone at the next start (a full disk).
    ViewerMessageBox(QString::fromUtf8(kTextOptionsNotSaved), QString::fromUtf8(kMainTitle),
                     lks::platform::MB_OK, this);
    return false;
}

bool COrvexBooksReaderDlg::DeleteFolder(const QString& strPath, bool bRemoveSelf)
{
    if (m_strDataDir.isEmpty())
        return false;
    return DeleteFolderInside(strPath, bRemoveSelf, m_strDataDir);
}

bool COrvexBooksReaderDlg::CreateUserFolder(QString* pUnusable)
{
    const COrvexBooksReaderApp* app = GetTheApp();
    const QString userId = LocalInfo(QStringLiteral("userID"));
    UserPaths paths;
    if (!BuildUserPaths(m_strEbookDir, app && app->m_bGlobalUser, userId, &paths))
        return false;
    for (const QString& dir :
         {paths.account, paths.user, paths.contents, paths.thumb, paths.myebook}) {
        if (!lks::platform::MakePrivateDirs(dir) || !lks::platform::IsWritableDir(dir)) {
            if (pUnusable)
                *pUnusable = dir;
            return false;
        }
        // Unfinished downloads and saves of a killed earlier run.
        lks::text::RemoveLeftovers(dir);
    }
    m_strContentsDir = paths.contents;
    m_strThumbDir = paths.thumb;
    m_strMyebookDir = paths.myebook;
    m_strOptionPath = paths.option;
    return true;
}
