/*
 * Runs the dialog that asks for the password before the signed-in PC is unregistered. The id field
 * and both store radios only show the stored userID and country and are disabled, so the password
 * is the only input. Unregister or Enter checks that a password was typed, leaves it in the main
 * window's m_strUnregisterPwd and accepts; the dialog itself sends nothing. Keys go through one
 * HandleKey, both from the password edit's event filter and from keyPressEvent.
 */
#include "viewer/windows/LogoutDlg.h"

#include <QKeyEvent>

#include "common/controls/HoverButton.h"
#include "common/controls/KitResources.h"
#include "common/controls/ThemeCheck.h"
#include "common/controls/ThemeEdit.h"
#include "platform/MessageBox.h"
#include "viewer/core/OrvexBooksReaderDlg.h"
#include "viewer/core/ViewerTexts.h"
#include "viewer/windows/LoginDlg.h"

using namespace lks::kit;

// There is no minimise button here, unlike the sign-in dialog.
CLogoutDlg::CLogoutDlg(COrvexBooksReaderDlg* pMainDlg) : QDialog(nullptr), m_pMainDlg(pMainDlg)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    OnInitDialog();
}

CLogoutDlg::~CLogoutDlg() = default;

void CLogoutDlg::OnInitDialog()
{
    lks::viewer::CreateAccountEdits(this, &m_pIdEdit, &m_pPwdEdit);
    m_pIdEdit->SetText(m_pMainDlg->LocalInfo(QStringLiteral("userID")));
    m_pIdEdit->setEnabled(false);
    // Only the password edit gets the filter, since the id edit is disabled.
    m_pPwdEdit->InnerEdit()->installEventFilter(this);

    m_pUnregisterButton = new CHoverButton(this);
    SetCtrlId(m_pUnregisterButton, IDC_BUTTON_UNREGISTER);
    m_pUnregisterButton->LoadFrameBitmap(225);
    m_pUnregisterButton->setGeometry(320, 92, 89, 64);
    m_pFindButton = new CHoverButton(this);
    SetCtrlId(m_pFindButton, IDC_BUTTON_FIND_ACCOUNT);
    m_pFindButton->LoadFrameBitmap(179);
    m_pFindButton->setGeometry(226, 182, 84, 19);
    connect(m_pUnregisterButton, &QAbstractButton::clicked, this,
            [this] { OnBnClickedButtonUnregister(); });
    connect(m_pFindButton, &QAbstractButton::clicked, this,
            [this] { OnBnClickedButtonFindAccount(); });

    lks::viewer::CreateStoreRadios(this, IDC_RADIO_DOMESTIC, IDC_RADIO_GLOBAL, &m_pRadioDomestic,
                                   &m_pRadioGlobal);
    // Only an exact LKS counts as the home store here, so an empty country shows the global radio
    // checked.
    const bool bDomestic = m_pMainDlg->LocalInfo(QStringLiteral("country")) == QLatin1String("LKS");
    (bDomestic ? m_pRadioDomestic : m_pRadioGlobal)->m_bChecked = 1;
    m_pRadioDomestic->setEnabled(false);
    m_pRadioGlobal->setEnabled(false);

    setFixedSize(449, 249);
    // 249 / 2 is 124 in integer arithmetic, so dyHalf 124 shifts by 0 and the dialog is centred.
    move(lks::viewer::CentreOnMainWindow(m_pMainDlg, 449, 249, 124));
    setWindowTitle(QString::fromUtf8(lks::viewer::kMainTitle));
}

void CLogoutDlg::OnBnClickedButtonUnregister()
{
    const QString pwd = m_pPwdEdit->GetText().trimmed();
    // An empty or all-space password shows a message and keeps the dialog open.
    if (pwd.isEmpty()) {
        lks::platform::ShowMessageBox(QStringLiteral("패스워드를 입력해 주세요."),
                                      QString::fromUtf8(lks::viewer::kMainTitle),
                                      lks::platform::MB_OK, this);
        return;
    }
    // The trimmed password is left in the main window for whoever opened the dialog.
    m_pMainDlg->m_strUnregisterPwd = pwd;
    accept();
}

void CLogoutDlg::OnBnClickedButtonFindAccount()
{
    lks::viewer::OpenInterfacePage(m_pMainDlg, "PCVIEWER_0040");
}

// Escape and Alt+F4 are consumed, so neither closes the dialog. There is no Tab handling, since
// the password is the only enabled field.
bool CLogoutDlg::HandleKey(QKeyEvent* e)
{
    switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            OnBnClickedButtonUnregister();
            return true;
        case Qt::Key_Escape:
            return true;
        case Qt::Key_F4:
            return (e->modifiers() & Qt::AltModifier) != 0;
        default:
            return false;
    }
}

bool CLogoutDlg::eventFilter(QObject* o, QEvent* e)
{
    // This filter has no exception for Escape, so Escape on the password field is consumed as
    // well.
    if (e->type() == QEvent::KeyPress && HandleKey(static_cast<QKeyEvent*>(e)))
        return true;
    return QDialog::eventFilter(o, e);
}

void CLogoutDlg::keyPressEvent(QKeyEvent* e)
{
    if (!HandleKey(e))
        QDialog::keyPressEvent(e);
}

void CLogoutDlg::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!e->spontaneous())
        move(lks::viewer::CentreOnMainWindow(m_pMainDlg, 449, 249, 124));
    // Focus goes to the password field on every show.
    m_pPwdEdit->InnerEdit()->setFocus(Qt::OtherFocusReason);
}

void CLogoutDlg::paintEvent(QPaintEvent*)
{
    lks::viewer::PaintDialogBack(this, 220);
}
