#include "viewer/windows/LogoutDlg.h"

#include <QKeyEvent>
#include <QPainter>

#include "common/controls/HoverButton.h"
#include "common/controls/KitResources.h"
#include "common/controls/ThemeCheck.h"
#include "common/controls/ThemeEdit.h"
#include "common/controls/WinGeom.h"
#include "platform/MessageBox.h"
#include "platform/ShellOpen.h"
#include "viewer/core/OrvexBooksReaderDlg.h"
#include "viewer/core/ViewerTexts.h"
#include "viewer/windows/LoginDlg.h"

using namespace lks::kit;

CLogoutDlg::CLogoutDlg(COrvexBooksReaderDlg* pMainDlg) : QDialog(nullptr), m_pMainDlg(pMainDlg)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    OnInitDialog();
}

CLogoutDlg::~CLogoutDlg() = default;

void CLogoutDlg::OnInitDialog()
{
    const auto value = [this](const char* key) {
        const auto it = m_pMainDlg->m_mapLocalInfo.find(QString::fromLatin1(key));
        return it == m_pMainDlg->m_mapLocalInfo.end() ? QString() : it->second;
    };

    m_pIdEdit = new CThemeEdit(this);
    m_pIdEdit->m_crBack = Rgb(250, 250, 250);
    m_pIdEdit->m_crText = Rgb(90, 90, 90);
    m_pIdEdit->Create(WS_VISIBLE, WinRect{90, 97, 90 + 216, 97 + 18}, this, IDC_EDIT_ID);
    m_pIdEdit->SetText(value("userID"));
    m_pIdEdit->setEnabled(false);

    m_pPwdEdit = new CThemeEdit(this);
    m_pPwdEdit->m_crBack = Rgb(250, 250, 250);
    m_pPwdEdit->m_crText = Rgb(90, 90, 90);
    m_pPwdEdit->Create(WS_VISIBLE | ES_PASSWORD, WinRect{90, 133, 90 + 216, 133 + 18}, this,
                       IDC_EDIT_PWD);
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

    m_pRadioDomestic = new CThemeRadio(this);
    m_pRadioDomestic->LoadDefaultBitmap();
    m_pRadioDomestic->Create(WS_VISIBLE, WinRect{27, 65, 127, 85}, this, IDC_RADIO_DOMESTIC);
    m_pRadioDomestic->SetText(QStringLiteral("Larkspire도서"));
    m_pRadioGlobal = new CThemeRadio(this);
    m_pRadioGlobal->LoadDefaultBitmap();
    m_pRadioGlobal->Create(WS_VISIBLE, WinRect{145, 65, 258, 85}, this, IDC_RADIO_GLOBAL);
    m_pRadioGlobal->SetText(QStringLiteral("Larkspire글로벌"));
    (value("country") == QLatin1String("LKS") ? m_pRadioDomestic : m_pRadioGlobal)->m_bChecked = 1;
    m_pRadioDomestic->setEnabled(false);
    m_pRadioGlobal->setEnabled(false);

    setFixedSize(449, 249);
    move(lks::viewer::CentreOnMainWindow(m_pMainDlg, 449, 249, 124));
    setWindowTitle(QString::fromUtf8(lks::viewer::kMainTitle));
}

void CLogoutDlg::OnBnClickedButtonUnregister()
{
    const QString pwd = m_pPwdEdit->GetText().trimmed();
    if (pwd.isEmpty()) {
        lks::platform::ShowMessageBox(QStringLiteral("패스워드를 입력해 주세요."),
                                      QString::fromUtf8(lks::viewer::kMainTitle),
                                      lks::platform::MB_OK, this);
        return;
    }
    m_pMainDlg->m_strUnregisterPwd = pwd;
    accept();
}

void CLogoutDlg::OnBnClickedButtonFindAccount()
{
    const auto it = m_pMainDlg->m_mapInterface.find(QStringLiteral("PCVIEWER_0040"));
    if (it != m_pMainDlg->m_mapInterface.end())
        lks::platform::ShellOpenUrl(it->second);
}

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
    m_pPwdEdit->InnerEdit()->setFocus(Qt::OtherFocusReason);
}

void CLogoutDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QImage back = LoadBitmapResource(220);
    if (back.isNull())
        p.fillRect(rect(), QColor(240, 240, 240));
    else
        p.drawImage(QPoint(0, 0), back);
}
