// Device id: read from the registry, or made once from a network adapter's physical address.
#include "platform/Adapters.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "viewer/core/DeviceId.h"
#include "viewer/core/OrvexBooksReaderDlg.h"
#include "viewer/core/ViewerMessageBox.h"
#include "viewer/core/ViewerTexts.h"

using namespace lks::viewer;

void COrvexBooksReaderDlg::InitMacAddress()
{
    WriteLog(QStringLiteral("COrvexBooksReaderDlg::InitMacAddress"));
    // Only an empty id, meaning a missing value or one that is blank after trimming, leads on to
    // the first-run message and a new id.
    m_strPuid = ReadPuid();
    if (!m_strPuid.isEmpty())
        return;
    // The user sees this message before the id is derived.
    ViewerMessageBox(QString::fromUtf8(kTextFirstRun), QString::fromUtf8(kMainTitle),
                     lks::platform::MB_OK, this);
    GetPhysicalAddress();
}

QString COrvexBooksReaderDlg::ReadPuid()
{
    WriteLog(QStringLiteral("COrvexBooksReaderDlg::ReadPuid"));
    QString value;
    if (!lks::platform::RegQueryString(QString::fromLatin1(lks::platform::kProductKey),
                                       QStringLiteral("Puid"), &value))
        return {};
    // Trimming makes a whitespace-only registry value count as missing.
    return value.trimmed();
}

void COrvexBooksReaderDlg::GetPhysicalAddress()
{
    WriteLog(QStringLiteral("COrvexBooksReaderDlg::GetPhysicalAddress"));
    // Cleared first, so when ChooseDeviceId finds nothing, m_strPuid stays empty and nothing is
    // written to the registry.
    m_strPuid.clear();
    const QString id = ChooseDeviceId(lks::platform::ListAdapters());
    if (id.isEmpty())
        return;
    m_strPuid = id;
    WritePuid(m_strPuid);
}

void COrvexBooksReaderDlg::WritePuid(const QString& strPuid)
{
    WriteLog(QStringLiteral("COrvexBooksReaderDlg::WritePuid"));
    // Without rights the id serves this run only; the next start derives it anew.
    lks::platform::RegSetString(QString::fromLatin1(lks::platform::kProductKey),
                                QStringLiteral("Puid"), strPuid);
}
