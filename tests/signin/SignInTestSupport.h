#pragma once

#include "TestSupport.h"
#include "tests/viewer-common/ViewerTestCommon.h"

// A store simulator on a free port, the program's settings pointed at it, a recorder of message
// boxes, and the application object with its main window started as the program starts it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QThread>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <vector>

#include "common/controls/HoverButton.h"
#include "common/controls/ThemeCheck.h"
#include "common/controls/ThemeEdit.h"
#include "common/store/LocalFiles.h"
#include "common/text/Cp949.h"
#include "platform/GuiBridge.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "tools/store-sim/StoreSim.h"
#include "viewer/core/OrvexBooksReaderApp.h"
#include "viewer/core/OrvexBooksReaderDlg.h"
#include "viewer/windows/LoginDlg.h"
#include "viewer/windows/LogoutDlg.h"

// Readable failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

#define WAIT_TRUE(expr) LKS_WAIT_TRUE(expr)

namespace signintest {

inline constexpr int kWaitMs = 30000;
inline const QString kPuid = QStringLiteral("0011AABBCCDD");

using viewertest::BoxRecorder;
using viewertest::DataRoot;
using viewertest::LogText;
using viewertest::SetRegValue;
using viewertest::StopWorkers;

inline QString UserMyebook(const QString& userId = QStringLiteral("demo"))
{
    return DataRoot() + QStringLiteral("/ebook/USER/") + userId + QStringLiteral("/Myebook");
}
using ::lkstest::WaitFor;

// A scripted fault: the next request of that interface code gets the result code.
inline lks::storesim::SFault ResultFault(const char* code, int result)
{
    lks::storesim::SFault f;
    f.match = QString::fromLatin1(code);
    f.resultCode = result;
    return f;
}

// The value of one query parameter of a logged request, decoded as the store decodes it.
inline QString QueryValue(const lks::storesim::SSimRequest& r, const char* name)
{
    for (const QByteArray& pair : r.query.split('&')) {
        const int eq = pair.indexOf('=');
        if (eq > 0 && pair.left(eq) == name)
            return lks::text::FromCp949(lks::storesim::PercentDecode(pair.mid(eq + 1)));
    }
    return QString();
}

class SignInFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(m_sim.Start(lks::storesim::SSimOptions(), &error)) << error.toStdString();
        const QString install = lks::platform::SystemRoot() + QStringLiteral("/install");
        ASSERT_TRUE(QDir().mkpath(install));
        ASSERT_TRUE(m_sim.WriteInterfaceXml(install + QStringLiteral("/Interface.xml"), &error));
        SetRegValue(QStringLiteral("InstallDir"), install);
        SetRegValue(QStringLiteral("Puid"), kPuid);
        qputenv("LARKSPIRE_PROBE_URL", (m_sim.BaseUrl() + QStringLiteral("/")).toUtf8());
        qputenv("LARKSPIRE_URL_LOG", (lks::platform::SystemRoot() + "/urls.log").toUtf8());
    }

    void TearDown() override
    {
        StopProgram();
        m_sim.Stop();
    }

    // The program's start-up up to the sign-in thread, as the application object runs it.
    void StartProgram()
    {
        m_pApp = std::make_unique<COrvexBooksReaderApp>();
        m_pDlg = std::make_unique<COrvexBooksReaderDlg>();
        ASSERT_TRUE(m_pDlg->OnInitDialog());
    }

    void StopProgram()
    {
        EXPECT_TRUE(StopWorkers(kWaitMs));
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<CLoginDlg*>(w) || qobject_cast<CLogoutDlg*>(w))
                delete w;
        m_pDlg.reset();
        m_pApp.reset();
    }

    // Local settings of a signed-in demo user, as a sign-in leaves them.
    void WriteSignedInSettings(const QString& memberNo = QStringLiteral("100001"))
    {
        lks::viewer::TextMap map{{QStringLiteral("memberNo"), memberNo},
                                 {QStringLiteral("puid"), kPuid},
                                 {QStringLiteral("userID"), QStringLiteral("demo")},
                                 {QStringLiteral("country"), QStringLiteral("LKS")}};
        ASSERT_TRUE(QDir().mkpath(DataRoot()));
        ASSERT_TRUE(lks::viewer::WriteLocalSettings(DataRoot() + "/Localsettings.xml", map));
    }

    lks::viewer::TextMap ReadSettings()
    {
        lks::viewer::TextMap map;
        lks::viewer::ReadLocalSettings(DataRoot() + "/Localsettings.xml", &map);
        return map;
    }

    // Registers a device under the demo account straight at the store.
    bool RegisterDevice(const QString& puid)
    {
        return m_sim.RegisterDevice(QStringLiteral("demo"), puid);
    }

    // A cached purchase list of two books that the store does not sell.
    void WriteCachedContents()
    {
        ASSERT_TRUE(QDir().mkpath(UserMyebook()));
        QFile f(UserMyebook() + QStringLiteral("/contents.xml"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(lks::text::ToCp949(QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"euc-kr\"?><ebook-response><result><resultCode>200"
            "</resultCode></result><myContents>"
            "<content><ebFileNo>901</ebFileNo><stackNo>1</stackNo><prdNm>캐시 책</prdNm></content>"
            "<content><ebFileNo>902</ebFileNo><stackNo>1</stackNo><prdNm>두번째</prdNm></content>"
            "</myContents></ebook-response>")));
    }

    QStringList Library0Keys()
    {
        QStringList keys;
        lks::platform::GuiSend([&] {
            const auto it = m_pApp->m_mapLibrary.find(0);
            if (it != m_pApp->m_mapLibrary.end())
                for (const auto& item : it->second) keys << item.first;
        });
        return keys;
    }

    QStringList StoreKeys()
    {
        QStringList keys;
        for (const auto& b : m_sim.Catalogue().books) keys << b.Key();
        keys.sort();
        return keys;
    }

    // The account's requests, in order. The update check (0027) and the notices (0034) run
    // beside them and go straight to the store; their own tests follow them.
    QStringList RequestCodes()
    {
        QStringList codes;
        for (const auto& r : m_sim.Requests())
            if (!r.code.isEmpty() && r.code != QLatin1String("PCVIEWER_0027") &&
                r.code != QLatin1String("PCVIEWER_0034"))
                codes << r.code;
        return codes;
    }

    // The sign-in thread has finished with the library on screen.
    static bool LibraryShown(const COrvexBooksReaderDlg* dlg)
    {
        return dlg->m_bLibraryReady &&
               lks::platform::CWorkerRegistry::Instance().RunningCount() == 0;
    }

    CLoginDlg* LoginDialog() { return qobject_cast<CLoginDlg*>(m_pDlg->m_hLoginDlg); }

    CLogoutDlg* LogoutDialog()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<CLogoutDlg*>(w); d && d->isVisible())
                return d;
        return nullptr;
    }

    static void Type(lks::kit::CThemeEdit* edit, const QString& text)
    {
        edit->InnerEdit()->clear();
        // QTest types ASCII only; other letters arrive as an input method would put them.
        bool ascii = true;
        for (QChar c : text) ascii = ascii && c.unicode() < 0x80;
        if (ascii)
            QTest::keyClicks(edit->InnerEdit(), text);
        else
            edit->InnerEdit()->insert(text);
    }

    // Types into the sign-in dialog and presses its sign-in button.
    void SignIn(const QString& id, const QString& pwd, bool global = false)
    {
        CLoginDlg* login = LoginDialog();
        ASSERT_TRUE(login);
        if (global)
            QTest::mouseClick(login->m_pRadioGlobal, Qt::LeftButton);
        Type(login->m_pIdEdit, id);
        Type(login->m_pPwdEdit, pwd);
        QTest::mouseClick(login->m_pLoginButton, Qt::LeftButton);
    }

    lks::storesim::CStoreSim m_sim;
    BoxRecorder m_boxes;
    std::unique_ptr<COrvexBooksReaderApp> m_pApp;
    std::unique_ptr<COrvexBooksReaderDlg> m_pDlg;
};

}  // namespace signintest
