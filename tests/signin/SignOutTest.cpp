// Signing out: a refused password offers the dialog again, the right one deregisters the PC,
// closes the readers and starts the sign-in; "already deregistered" ends the sign-out too.
#include <QProcess>

#include "SignInTestSupport.h"

using namespace signintest;

namespace {

const QString kReaderLookalike = QStringLiteral(LKS_SIGNIN_READER_LOOKALIKE);

}  // namespace

class SignOutFixture : public SignInFixture {
protected:
    // A signed-in program with the library on screen.
    void StartSignedIn()
    {
        ASSERT_TRUE(RegisterDevice(kPuid));
        WriteSignedInSettings();
        StartProgram();
        WAIT_TRUE(LibraryShown(m_pDlg.get()));
        m_sim.ClearRequests();
    }

    void Unregister(const QString& pwd)
    {
        WAIT_TRUE(LogoutDialog());
        CLogoutDlg* dlg = LogoutDialog();
        EXPECT_EQ(dlg->m_pIdEdit->GetText(), "demo");
        EXPECT_FALSE(dlg->m_pIdEdit->isEnabled());
        Type(dlg->m_pPwdEdit, pwd);
        QTest::mouseClick(dlg->m_pUnregisterButton, Qt::LeftButton);
    }
};

TEST_F(SignOutFixture, WrongPasswordThenRightOneSignsOutAndClosesTheReader)
{
    StartSignedIn();
    const QString marker = lks::platform::SystemRoot() + "/reader-closed";
    const QString ready = lks::platform::SystemRoot() + "/reader-ready";
    QProcess reader;
    reader.start(kReaderLookalike, {marker, ready});
    ASSERT_TRUE(reader.waitForStarted(10000));
    WAIT_TRUE(QFile::exists(ready));

    m_pDlg->OnMenuMybookLogout();
    Unregister(QStringLiteral("wrong&pw=#"));
    WAIT_TRUE(m_boxes.Has(QStringLiteral("비밀번호 오류입니다.")));
    ASSERT_EQ(RequestCodes(), QStringList{"PCVIEWER_0003"});
    EXPECT_EQ(QueryValue(m_sim.Requests().back(), "pwd"), "wrong&pw=#");
    EXPECT_EQ(QueryValue(m_sim.Requests().back(), "memberId"), "demo");

    // The dialog is offered again; the right password deregisters the PC.
    Unregister(QStringLiteral("demo1234"));
    WAIT_TRUE(m_boxes.Has(QStringLiteral("해지 완료 되었습니다.")));
    WAIT_TRUE(LoginDialog());
    EXPECT_EQ(ReadSettings()["memberNo"], "");
    EXPECT_TRUE(m_pDlg->m_strUnregisterPwd.isEmpty());  // not kept once sent
    // The reader was asked to close and did.
    WAIT_TRUE(reader.state() == QProcess::NotRunning);
    QFile f(marker);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "closed\n");
    // Nothing of the account stays on screen for the next one.
    EXPECT_TRUE(Library0Keys().isEmpty());
}

TEST_F(SignOutFixture, AlreadyDeregisteredCompletesTheSignOut)
{
    StartSignedIn();
    m_sim.AddFaults({ResultFault("PCVIEWER_0003", 522)});
    m_pDlg->OnMenuMybookLogout();
    Unregister(QStringLiteral("demo1234"));
    WAIT_TRUE(LoginDialog());
    EXPECT_EQ(m_boxes.Texts(), QStringList{QStringLiteral("이미 해지된 단말기입니다.")});
    EXPECT_EQ(ReadSettings()["memberNo"], "");
    EXPECT_EQ(LogoutDialog(), nullptr);
    EXPECT_FALSE(m_pDlg->m_bRegistered);
}

TEST_F(SignOutFixture, EmptyPasswordOrCancelLeavesTheUserSignedIn)
{
    StartSignedIn();
    m_pDlg->OnMenuMybookLogout();
    Unregister(QStringLiteral("  "));
    WAIT_TRUE(m_boxes.Has(QStringLiteral("패스워드를 입력해 주세요.")));
    ASSERT_TRUE(LogoutDialog());
    QTest::keyClick(LogoutDialog()->m_pPwdEdit->InnerEdit(), Qt::Key_Escape);
    QApplication::processEvents();
    ASSERT_TRUE(LogoutDialog());  // Escape does not close it
    LogoutDialog()->close();
    WAIT_TRUE(!LogoutDialog() && lks::platform::CWorkerRegistry::Instance().RunningCount() == 0);
    EXPECT_TRUE(RequestCodes().isEmpty());
    EXPECT_EQ(ReadSettings()["memberNo"], "100001");
    EXPECT_EQ(m_pDlg->m_hLoginDlg, nullptr);
}

TEST_F(SignOutFixture, OfflineSignOutShowsTheNetworkTextOnly)
{
    StartSignedIn();
    qputenv("LARKSPIRE_PROBE_URL", "http://127.0.0.1:1/");
    m_pDlg->OnMenuMybookLogout();
    WAIT_TRUE(lks::platform::CWorkerRegistry::Instance().RunningCount() == 0);
    EXPECT_EQ(
        m_boxes.Texts(),
        QStringList{QStringLiteral("인터넷 연결 오류입니다. 네트워크 연결 설정을 확인하십시오.")});
    EXPECT_EQ(LogoutDialog(), nullptr);
    EXPECT_TRUE(RequestCodes().isEmpty());
}
