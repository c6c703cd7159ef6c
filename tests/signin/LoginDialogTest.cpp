// The sign-in dialog driven with QTest: refusals keep it open with the store's text, every value
// arrives exactly as typed, and only a reply with a member number signs anyone in.
#include <QFile>

#include "SignInTestSupport.h"

using namespace signintest;

TEST_F(SignInFixture, RefusalsKeepTheDialogOpenWithTheStoreText)
{
    SetRegValue("WriteLog", "true");
    StartProgram();
    WAIT_TRUE(LoginDialog() && LoginDialog()->isVisible());

    // A password with query characters and Korean letters reaches the store as typed.
    const QString odd = QStringLiteral("p&w=1#한글 %2B+");
    SignIn(QStringLiteral("demo"), odd);
    WAIT_TRUE(m_boxes.Texts().size() == 1);
    EXPECT_EQ(m_boxes.Texts().last(), QStringLiteral("비밀번호 오류입니다."));
    ASSERT_EQ(RequestCodes(), QStringList{"PCVIEWER_0002"});
    EXPECT_EQ(QueryValue(m_sim.Requests().back(), "pwd"), odd.trimmed());
    EXPECT_FALSE(m_sim.Requests().back().query.contains("#"));
    WAIT_TRUE(!LoginDialog()->IsBusy());
    EXPECT_TRUE(LoginDialog()->isVisible());
    EXPECT_EQ(LoginDialog()->m_pIdEdit->GetText(), "demo");  // fields keep their text
    EXPECT_FALSE(m_pDlg->m_bRegistered);

    // Empty fields are refused before anything is sent.
    SignIn(QStringLiteral("demo"), QStringLiteral("   "));
    WAIT_TRUE(m_boxes.Texts().size() == 2);
    EXPECT_EQ(m_boxes.Texts().last(), QStringLiteral("패스워드를 입력해 주세요."));
    SignIn(QString(), QStringLiteral("x"));
    WAIT_TRUE(m_boxes.Texts().size() == 3);
    EXPECT_EQ(m_boxes.Texts().last(), QStringLiteral("아이디를 입력해 주세요."));
    EXPECT_EQ(RequestCodes().size(), 1);

    // Five other PCs on the account: a sixth is refused.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(RegisterDevice(QStringLiteral("00AA000000%1").arg(i, 2, 10, QLatin1Char('0'))));
    WAIT_TRUE(!LoginDialog()->IsBusy());
    SignIn(QStringLiteral("demo"), QStringLiteral("demo1234"));
    WAIT_TRUE(m_boxes.Texts().size() == 4);
    EXPECT_EQ(m_boxes.Texts().last(),
              QStringLiteral("등록대수 초과 오류\n\n(하나의 계정에 등록가능한 단말의 개수는 5개)"));
    WAIT_TRUE(!LoginDialog()->IsBusy());
    EXPECT_TRUE(LoginDialog()->isVisible());
    EXPECT_EQ(ReadSettings()["memberNo"], "");

    // No log line carries the password.
    const QString log = LogText();
    EXPECT_FALSE(log.isEmpty());
    EXPECT_FALSE(log.contains(QStringLiteral("demo1234")));
    EXPECT_FALSE(log.contains(QStringLiteral("한글")));
}

TEST_F(SignInFixture, SuccessWithoutMemberNumberIsNoSignIn)
{
    StartProgram();
    WAIT_TRUE(LoginDialog());
    lks::storesim::SFault drop;
    drop.match = QStringLiteral("PCVIEWER_0002");
    drop.dropElement = QStringLiteral("memberNo");
    m_sim.AddFaults({drop});

    SignIn(QStringLiteral("demo"), QStringLiteral("demo1234"));
    WAIT_TRUE(RequestCodes().size() == 1 && !LoginDialog()->IsBusy());
    EXPECT_TRUE(LoginDialog()->isVisible());
    EXPECT_FALSE(m_pDlg->m_bRegistered);
    EXPECT_TRUE(m_pDlg->LocalInfo("memberNo").isEmpty());

    // The next try, answered in full, signs in.
    SignIn(QStringLiteral("demo"), QStringLiteral("demo1234"));
    WAIT_TRUE(LibraryShown(m_pDlg.get()));
    EXPECT_EQ(ReadSettings()["memberNo"], "100001");
}

TEST_F(SignInFixture, GlobalStoreAccountUsesTheGlobalGroup)
{
    StartProgram();
    WAIT_TRUE(LoginDialog());
    SignIn(QStringLiteral("globaldemo"), QStringLiteral("demo1234"), true);
    WAIT_TRUE(LibraryShown(m_pDlg.get()));
    lks::viewer::TextMap settings = ReadSettings();
    EXPECT_EQ(settings["country"], "USA");
    EXPECT_EQ(settings["memberNo"], "200001");
    EXPECT_TRUE(QFile::exists(DataRoot() + "/ebook/GLOBAL_USER/globaldemo/Myebook/contents.xml"));
    // (The update check before the dialog uses the table of the country known then.)
    for (const auto& r : m_sim.Requests()) {
        if (!r.code.isEmpty() && r.code != QLatin1String("PCVIEWER_0027")) {
            EXPECT_TRUE(r.query.contains("site=USA")) << r.query.toStdString();
        }
    }
}

TEST_F(SignInFixture, KeysAndClosingTheDialog)
{
    StartProgram();
    WAIT_TRUE(LoginDialog() && LoginDialog()->isVisible());
    CLoginDlg* login = LoginDialog();

    // Escape and Alt+F4 leave it open; Escape in the id field empties it (its start text is
    // empty) and gives the focus to its frame; Tab moves between the two fields.
    Type(login->m_pIdEdit, QStringLiteral("demo"));
    QTest::keyClick(login->m_pIdEdit->InnerEdit(), Qt::Key_Escape);
    EXPECT_EQ(login->m_pIdEdit->InnerEdit()->text(), QString());
    EXPECT_EQ(login->focusWidget(), login->m_pIdEdit);
    QTest::keyClick(login->m_pIdEdit->InnerEdit(), Qt::Key_F4, Qt::AltModifier);
    QApplication::processEvents();
    EXPECT_TRUE(login->isVisible());
    EXPECT_TRUE(login->m_bFocusId);
    QTest::keyClick(login->m_pIdEdit->InnerEdit(), Qt::Key_Tab);
    EXPECT_FALSE(login->m_bFocusId);

    // Enter in the password field signs in.
    Type(login->m_pIdEdit, QStringLiteral("demo"));
    Type(login->m_pPwdEdit, QStringLiteral("wrong"));
    QTest::keyClick(login->m_pPwdEdit->InnerEdit(), Qt::Key_Return);
    WAIT_TRUE(RequestCodes() == QStringList{"PCVIEWER_0002"});
    WAIT_TRUE(!login->IsBusy());

    // Offline: the network text, nothing sent, the dialog stays.
    qputenv("LARKSPIRE_PROBE_URL", "http://127.0.0.1:1/");
    QTest::mouseClick(login->m_pLoginButton, Qt::LeftButton);
    WAIT_TRUE(m_boxes.Has(QStringLiteral("인터넷 연결 오류")) && !login->IsBusy());
    EXPECT_EQ(RequestCodes(), QStringList{"PCVIEWER_0002"});
    EXPECT_TRUE(login->isVisible());

    // The caption's close button cancels: the program ends.
    login->close();
    WAIT_TRUE(m_pDlg->IsEnded());
    EXPECT_FALSE(m_pDlg->m_bLibraryReady);
}
