// Interface table, result codes and the account's server replies.
#include "common/store/StoreProtocol.h"
#include "platform/MessageBox.h"
#include "viewer/core/OrvexBooksReaderApp.h"
#include "viewer/core/OrvexBooksReaderDlg.h"
#include "viewer/core/ViewerMessageBox.h"
#include "viewer/core/ViewerTexts.h"
#include "viewer/windows/SpinDlg.h"
#include "viewer/windows/SplashDlg.h"

using namespace lks::viewer;

void COrvexBooksReaderDlg::InitInterfaceXmlList()
{
    // The interface table is read from its file in the install folder.
    GetInterfaceParseXML(m_strInstallDir + QLatin1Char('/') + QString::fromUtf8(kInterfaceName));
}

void COrvexBooksReaderDlg::GetInterfaceParseXML(const QString& strPath)
{
    const COrvexBooksReaderApp* app = GetTheApp();
    // The table is parsed into a local copy: the versions are read under m_csMaps, parsing runs
    // without the lock, and the results are swapped in under the lock, so readers never see a
    // half-filled map.
    InterfaceTable table;
    {
        std::lock_guard lock(m_csMaps);
        table.strVersion = m_strVersion;
        table.strInterfaceVersion = m_strInterfaceVersion;
    }
    // A missing application object counts as not a global user.
    ParseInterfaceXml(strPath, app && app->m_bGlobalUser, &table);
    std::lock_guard lock(m_csMaps);
    m_mapInterface = table.map;
    m_strVersion = table.strVersion;
    m_strInterfaceVersion = table.strInterfaceVersion;
}

void COrvexBooksReaderDlg::InitErrorCode()
{
    // Clearing first means codes from an earlier fill do not remain.
    m_mapErrorCode.clear();
    FillErrorCodes(&m_mapErrorCode);
}

QString COrvexBooksReaderDlg::GetErrorText(const QString& strCode) const
{
    const auto it = m_mapErrorCode.find(strCode);
    // An unknown code gives an empty text, so the message box below shows an empty message.
    return it == m_mapErrorCode.end() ? QString() : it->second;
}

bool COrvexBooksReaderDlg::GetDeviceInfoParseXML(const QByteArray& reply, bool* pbUnregistered)
{
    WriteLog(QStringLiteral("COrvexBooksReaderDlg::GetDeviceInfoParseXML"));
    QString code;
    // An unreadable reply returns false with no message and leaves *pbUnregistered unchanged.
    if (!ReadResultCode(reply, &code))
        return false;
    if (code == QLatin1String("200")) {
        m_bRegistered = true;
        return true;
    }
    // Only 512 and 522 set the flag; any other failure leaves it as the caller set it.
    if (code == QLatin1String("512") || code == QLatin1String("522"))
        *pbUnregistered = true;
    // The splash and spinner are hidden on the GUI thread before the error message is shown.
    OnGuiThread([] {
        if (COrvexBooksReaderApp* app = GetTheApp()) {
            if (app->m_pSplashDlg)
                app->m_pSplashDlg->ShowSplashWindow(false);
            if (app->m_pSpinDlg)
                app->m_pSpinDlg->ShowSpinWindow(false);
        }
    });
    ViewerMessageBox(GetErrorText(code), QString::fromUtf8(kMainTitle), lks::platform::MB_OK, this);
    return false;
}

bool COrvexBooksReaderDlg::GetUnRegisterParseXML(QWidget* pOwner, const QByteArray& reply,
                                                 bool* pbUnregistered)
{
    QString code;
    if (!ReadResultCode(reply, &code))
        return false;
    if (code == QLatin1String("200")) {
        m_bRegistered = false;
        return true;
    }
    // With 512 or 522 the device counts as unregistered.
    if (code == QLatin1String("512") || code == QLatin1String("522")) {
        *pbUnregistered = true;
        m_bRegistered = false;
    } else {
        m_bRegistered = true;  // the device stays registered
    }
    // The message is shown over pOwner, while the device-info check always uses the main window.
    ViewerMessageBox(GetErrorText(code), QString::fromUtf8(kMainTitle), lks::platform::MB_OK,
                     pOwner);
    return false;
}
