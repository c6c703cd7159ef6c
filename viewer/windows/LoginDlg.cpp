/*
 * Runs the sign-in dialog and holds the helpers the account dialogs share. The Login button or
 * Enter sets the dialog busy and probes the connection on a pool thread. Back on the GUI thread,
 * ContinueLogin checks the fields, stores the chosen store and sends the encoded sign-in request
 * off the GUI thread again. GetLoginParseXML then reads the reply, storing memberNo and setting
 * the main window's m_bRegistered before the dialog accepts. m_bBusy keeps a second sign-in from
 * starting while one runs, and the shared stop flag is handed to the request so the destructor can
 * raise it.
 */
#include "viewer/windows/LoginDlg.h"

#include <QFutureWatcher>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QSysInfo>
#include <QtConcurrent/QtConcurrentRun>

#include "common/controls/HoverButton.h"
#include "common/controls/KitResources.h"
#include "common/controls/ThemeCheck.h"
#include "common/controls/ThemeEdit.h"
#include "common/controls/WinGeom.h"
#include "common/net/Connectivity.h"
#include "common/net/HttpForm.h"
#include "common/net/StoreReply.h"
#include "common/net/URLEncode.h"
#include "common/text/Cp949.h"
#include "common/text/Xml.h"
#include "platform/MessageBox.h"
#include "platform/ShellOpen.h"
#include "viewer/core/OrvexBooksReaderApp.h"
#include "viewer/core/OrvexBooksReaderDlg.h"
#include "viewer/core/ViewerTexts.h"

using namespace lks::kit;

namespace lks::viewer {

// The watcher is a child of owner, and its finished connection uses owner as context, so if owner
// is deleted first the watcher goes with it and done never runs. Otherwise done runs on owner's
// thread, after the watcher has been scheduled for deletion.
void RunOffGuiThread(QObject* owner, std::function<QByteArray()> work,
                     std::function<void(const QByteArray&)> done)
{
    auto* watcher = new QFutureWatcher<QByteArray>(owner);
    QObject::connect(watcher, &QFutureWatcher<QByteArray>::finished, owner,
                     [watcher, done = std::move(done)] {
                         const QByteArray result = watcher->result();
                         watcher->deleteLater();
                         done(result);
                     });
    // The slot is connected before the future is set, so the finished signal cannot come before
    // anyone listens.
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

// Both fields are 216 by 18 pixels at x 90: the id at y 97 and the password 36 pixels lower at y
// 133, with ES_PASSWORD. The dialog owns both as Qt children, and the caller receives them through
// the out-pointers.
void CreateAccountEdits(QDialog* pDlg, CThemeEdit** ppId, CThemeEdit** ppPwd)
{
    auto* id = new CThemeEdit(pDlg);
    id->m_crBack = Rgb(250, 250, 250);
    id->m_crText = Rgb(90, 90, 90);
    id->Create(WS_VISIBLE, WinRect{90, 97, 90 + 216, 97 + 18}, pDlg, CLoginDlg::IDC_EDIT_ID);

    auto* pwd = new CThemeEdit(pDlg);
    pwd->m_crBack = Rgb(250, 250, 250);
    pwd->m_crText = Rgb(90, 90, 90);
    pwd->Create(WS_VISIBLE | ES_PASSWORD, WinRect{90, 133, 90 + 216, 133 + 18}, pDlg,
                CLoginDlg::IDC_EDIT_PWD);
    *ppId = id;
    *ppPwd = pwd;
}

// The control ids come from the caller, so each dialog keeps its own. Neither radio is checked
// here; the caller sets the start state.
void CreateStoreRadios(QDialog* pDlg, int nDomesticId, int nGlobalId, CThemeRadio** ppDomestic,
                       CThemeRadio** ppGlobal)
{
    auto* domestic = new CThemeRadio(pDlg);
    domestic->LoadDefaultBitmap();
    domestic->Create(WS_VISIBLE, WinRect{27, 65, 127, 85}, pDlg, nDomesticId);
    domestic->SetText(QStringLiteral("Larkspire도서"));
    auto* global = new CThemeRadio(pDlg);
    global->LoadDefaultBitmap();
    global->Create(WS_VISIBLE, WinRect{145, 65, 258, 85}, pDlg, nGlobalId);
    global->SetText(QStringLiteral("Larkspire글로벌"));
    *ppDomestic = domestic;
    *ppGlobal = global;
}

// The image is drawn at its own size from the top-left corner, not scaled to the widget.
void PaintDialogBack(QWidget* pDlg, int nBitmapId)
{
    QPainter p(pDlg);
    const QImage back = LoadBitmapResource(nBitmapId);
    if (back.isNull())
        p.fillRect(pDlg->rect(), QColor(240, 240, 240));
    else
        p.drawImage(QPoint(0, 0), back);
}

// The code is converted as Latin-1, so it must be plain ASCII text.
void OpenInterfacePage(const COrvexBooksReaderDlg* pMainDlg, const char* code)
{
    const QString url = pMainDlg->InterfaceAddress(QString::fromLatin1(code));
    if (!url.isEmpty())
        lks::platform::ShellOpenUrl(url);
}

QPoint CentreOnMainWindow(const QWidget* pMain, int w, int h, int dyHalf)
{
    // Centred across; dyHalf above the middle (half the height unless told otherwise).
    const QPoint p = lks::platform::CentreOnOwner(pMain, QSize(w, h));
    // Adding h / 2 and taking off dyHalf shifts the centred position. With h 318 and dyHalf 159
    // the shift is 0 and the dialog stays exactly centred; a smaller dyHalf would push it down.
    return {p.x(), p.y() + h / 2 - dyHalf};
}

}  // namespace lks::viewer

namespace {

// Message texts are kept as UTF-8 bytes and turned into QString with fromUtf8 when they are shown.
const char* const kTextNetworkError = "인터넷 연결 오류";
const char* const kTextEnterId = "아이디를 입력해 주세요.";
const char* const kTextEnterPassword = "패스워드를 입력해 주세요.";

QString Caption()
{
    return QString::fromUtf8(lks::viewer::kMainTitle);
}

}  // namespace

// OnInitDialog runs from the constructor, so the controls exist and the main window's m_hLoginDlg
// names this dialog as soon as construction ends.
CLoginDlg::CLoginDlg(COrvexBooksReaderDlg* pMainDlg) : QDialog(nullptr), m_pMainDlg(pMainDlg)
{
    // No parent: the main window is disabled while the sign-in thread runs, and a child window
    // would be disabled with it.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    OnInitDialog();
}

// m_hLoginDlg is cleared only while it still names this dialog, so a dialog registered later keeps
// its entry. The QPointer test covers a main window that is already gone.
CLoginDlg::~CLoginDlg()
{
    // A request still under way has nobody left to answer: it ends at once.
    m_pStop->store(true);
    if (m_pMainDlg && m_pMainDlg->m_hLoginDlg == this)
        m_pMainDlg->m_hLoginDlg = nullptr;
}

void CLoginDlg::OnInitDialog()
{
    lks::viewer::CreateAccountEdits(this, &m_pIdEdit, &m_pPwdEdit);
    // The id field starts with the last stored userID, so a returning user types only the
    // password.
    m_pIdEdit->SetText(m_pMainDlg->LocalInfo(QStringLiteral("userID")));

    // Each button gets its control id, its frame bitmap and a fixed x, y, width and height.
    auto makeButton = [this](int id, int bitmap, int x, int y, int w, int h) {
        auto* b = new CHoverButton(this);
        SetCtrlId(b, id);
        b->LoadFrameBitmap(bitmap);
        b->setGeometry(x, y, w, h);
        b->show();
        return b;
    };
    m_pLoginButton = makeButton(IDC_BUTTON_LOGIN, 161, 320, 92, 89, 64);
    m_pJoinButton = makeButton(IDC_BUTTON_JOIN, 180, 226, 182, 84, 19);
    m_pFindButton = makeButton(IDC_BUTTON_FIND_ACCOUNT, 179, 226, 204, 84, 19);
    connect(m_pLoginButton, &QAbstractButton::clicked, this, [this] { OnBnClickedButtonLogin(); });
    connect(m_pJoinButton, &QAbstractButton::clicked, this, [this] { OnBnClickedButtonJoin(); });
    connect(m_pFindButton, &QAbstractButton::clicked, this,
            [this] { OnBnClickedButtonFindAccount(); });

    lks::viewer::CreateStoreRadios(this, IDC_RADIO_DOMESTIC, IDC_RADIO_GLOBAL, &m_pRadioDomestic,
                                   &m_pRadioGlobal);
    connect(m_pRadioDomestic, &QAbstractButton::clicked, this,
            [this] { OnBnClickedRadioDomestic(); });
    connect(m_pRadioGlobal, &QAbstractButton::clicked, this, [this] { OnBnClickedRadioGlobal(); });

    const QString country = m_pMainDlg->LocalInfo(QStringLiteral("country"));
    // An empty country counts as the home store. Any other value than LKS, such as the USA that
    // ContinueLogin writes, selects global.
    const bool global = !country.isEmpty() && country != QLatin1String("LKS");
    // The start state is set as it is: SetCheck would post an uncheck to the other radio that
    // could land after the user's first click.
    (global ? m_pRadioGlobal : m_pRadioDomestic)->m_bChecked = 1;
    // The app's global flag is set to match the checked radio before any click.
    if (COrvexBooksReaderApp* app = GetTheApp())
        app->m_bGlobalUser = global;

    // Key events go to the focused inner edit, not to the dialog, so this filter lets eventFilter
    // see Enter, Tab and Escape first.
    for (CThemeEdit* edit : {m_pIdEdit, m_pPwdEdit}) edit->InnerEdit()->installEventFilter(this);

    setFixedSize(449, 318);
    // 449 x 318 with dyHalf 159, half of 318, keeps the dialog exactly centred; showEvent repeats
    // the same move.
    move(lks::viewer::CentreOnMainWindow(m_pMainDlg, 449, 318, 159));

    // Registers the dialog with the main window; the destructor undoes this.
    m_pMainDlg->m_hLoginDlg = this;
    setWindowTitle(Caption());
}

// Only the Login button is disabled. Enter still reaches OnBnClickedButtonLogin, which returns at
// once while m_bBusy is set.
void CLoginDlg::SetBusy(bool bBusy)
{
    m_bBusy = bBusy;
    m_pLoginButton->setEnabled(!bBusy);
    emit busyChanged(bBusy);
}

void CLoginDlg::OnBnClickedButtonLogin()
{
    // Rejects a second click or Enter while the probe or the request is still running. Busy is
    // cleared on every early return of ContinueLogin and in the reply callback.
    if (m_bBusy)
        return;
    SetBusy(true);
    // The probe may take seconds: off the GUI thread.
    lks::viewer::RunOffGuiThread(
        this, [] { return QByteArray(lks::net::CheckInternetConnection() ? "1" : ""); },
        [this](const QByteArray& online) { ContinueLogin(!online.isEmpty()); });
}

void CLoginDlg::ContinueLogin(bool bOnline)
{
    using lks::platform::MB_OK;
    // Every early return clears busy first, so the user can try again after the message box.
    if (!bOnline) {
        SetBusy(false);
        lks::platform::ShowMessageBox(QString::fromUtf8(kTextNetworkError), Caption(), MB_OK, this);
        return;
    }
    const QString id = m_pIdEdit->GetText().trimmed();
    // Both fields are trimmed, so a field holding only spaces counts as empty, and spaces around
    // the password are not sent.
    const QString pwd = m_pPwdEdit->GetText().trimmed();
    if (id.isEmpty() || pwd.isEmpty()) {
        SetBusy(false);
        // The id is checked before the password: with both fields empty, only the id message
        // appears.
        lks::platform::ShowMessageBox(
            QString::fromUtf8(id.isEmpty() ? kTextEnterId : kTextEnterPassword), Caption(), MB_OK,
            this);
        return;
    }

    // The store is stored as USA or LKS and pushed to the app before InitInterfaceXmlList runs.
    // The request address is looked up only after that.
    const bool global = m_pRadioGlobal->GetCheck();
    m_pMainDlg->SetLocalInfo(QStringLiteral("country"),
                             global ? QStringLiteral("USA") : QStringLiteral("LKS"));
    if (COrvexBooksReaderApp* app = GetTheApp())
        app->m_bGlobalUser = global;
    m_pMainDlg->InitInterfaceXmlList();

    // A puid from the local settings wins; without one, the main window's m_strPuid is used.
    QString puid = m_pMainDlg->LocalInfo(QStringLiteral("puid"));
    if (puid.isEmpty())
        puid = m_pMainDlg->m_strPuid;

    // The computer name as a 100-byte buffer would hold it.
    QByteArray name = lks::text::ToCp949(QSysInfo::machineHostName());
    // A host name of, say, 120 CP949 bytes keeps its first 99 bytes, then is converted back and
    // trimmed.
    if (name.size() > 99)
        name.truncate(99);
    const QString nickName = lks::text::FromCp949(name).trimmed();

    // userID is stored before the reply arrives, so it stays even when the sign-in then fails.
    m_pMainDlg->SetLocalInfo(QStringLiteral("userID"), id);

    // Every value is encoded: a password holding "&", "=" or "#" must arrive as typed.
    const lks::net::CURLEncode enc;
    const QString base = m_pMainDlg->InterfaceAddress(QStringLiteral("PCVIEWER_0002"));
    const QString url =
        QStringLiteral("%1&puid=%2&memberId=%3&pwd=%4&nickNm=%5")
            .arg(base, enc.Encode(puid), enc.Encode(id), enc.Encode(pwd), enc.Encode(nickName));
    // The work copies url and the shared stop flag, not this. The flag lives on through its own
    // shared_ptr even after the dialog is destroyed.
    lks::viewer::RunOffGuiThread(
        this,
        [url, stop = m_pStop] {
            lks::net::CHttpForm form(url, 80);
            form.SetStopFlag(stop.get());
            // A non-positive result from Get yields an empty reply for GetLoginParseXML.
            return form.Get(url) > 0 ? form.GetResponse() : QByteArray();
        },
        [this](const QByteArray& reply) {
            // Busy is cleared before parsing, so an error message box appears with Login enabled
            // again. The dialog accepts only when parsing succeeds and the main window reports
            // m_bRegistered.
            SetBusy(false);
            if (GetLoginParseXML(reply) && m_pMainDlg->m_bRegistered)
                accept();
        });
}

// An unparsable reply, a missing ebook-response root or a missing reply code return false with no
// message. Only a code that is not a success code shows the main window's error text for that
// code.
bool CLoginDlg::GetLoginParseXML(const QByteArray& reply)
{
    lks::text::CXmlDoc doc;
    if (!doc.Parse(reply))
        return false;
    pugi::xml_node response = lks::text::FirstChildElement(doc.Doc(), "ebook-response");
    if (!response)
        return false;
    QString strCode;
    if (!lks::net::ReadReplyCode(doc, &strCode))
        return false;
    if (!lks::net::IsSuccessCode(strCode)) {
        lks::platform::ShowMessageBox(m_pMainDlg->GetErrorText(strCode), Caption(),
                                      lks::platform::MB_OK, this);
        return false;
    }
    // Without a member number nobody is signed in, whatever the code says.
    const QString memberNo = doc.ChildText(response, "memberNo").trimmed();
    if (memberNo.isEmpty())
        return false;
    // m_bRegistered and memberNo are set only on this last path, so every failed parse leaves them
    // as they were.
    m_pMainDlg->m_bRegistered = true;
    m_pMainDlg->SetLocalInfo(QStringLiteral("memberNo"), memberNo);
    return true;
}

// Each radio switches the app's global flag and rebuilds the interface table at once, before any
// sign-in. The stored country is written only by ContinueLogin.
void CLoginDlg::OnBnClickedRadioDomestic()
{
    if (COrvexBooksReaderApp* app = GetTheApp())
        app->m_bGlobalUser = false;
    m_pMainDlg->InitInterfaceXmlList();
}

void CLoginDlg::OnBnClickedRadioGlobal()
{
    if (COrvexBooksReaderApp* app = GetTheApp())
        app->m_bGlobalUser = true;
    m_pMainDlg->InitInterfaceXmlList();
}

void CLoginDlg::OnBnClickedButtonJoin()
{
    lks::viewer::OpenInterfacePage(m_pMainDlg, "PCVIEWER_0039");
}

void CLoginDlg::OnBnClickedButtonFindAccount()
{
    lks::viewer::OpenInterfacePage(m_pMainDlg, "PCVIEWER_0040");
}

// Enter starts a sign-in from either field. Tab and Backtab both flip between the two fields.
// Alt+F4 is consumed, so the dialog does not close, while F4 alone is passed on.
bool CLoginDlg::HandleKey(QKeyEvent* e)
{
    switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            OnBnClickedButtonLogin();
            return true;
        case Qt::Key_Escape:
            return true;  // Escape never closes the dialog
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            m_bFocusId = !m_bFocusId;
            PutCaret();
            return true;
        case Qt::Key_F4:
            return (e->modifiers() & Qt::AltModifier) != 0;
        default:
            return false;
    }
}

// Plain Escape on an inner edit returns false before HandleKey and the base filter, so the edit
// handles it itself. Escape with a modifier falls through to HandleKey, which consumes it.
bool CLoginDlg::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Esc is the field's own: it takes back the start text and gives the focus to the
        // field's frame, and goes no further, so the dialog stays.
        if (k->key() == Qt::Key_Escape && k->modifiers() == Qt::NoModifier)
            return false;
        if (HandleKey(k))
            return true;
    }
    return QDialog::eventFilter(o, e);
}

// Keys that reach the dialog itself go through the same HandleKey; the ones it does not handle get
// QDialog's default handling.
void CLoginDlg::keyPressEvent(QKeyEvent* e)
{
    if (!HandleKey(e))
        QDialog::keyPressEvent(e);
}

void CLoginDlg::PutCaret()
{
    CThemeEdit* edit = m_bFocusId ? m_pIdEdit : m_pPwdEdit;
    edit->InnerEdit()->setFocus(Qt::TabFocusReason);
    // Selects the field's text up to 50 characters, so typing replaces what was there.
    edit->InnerEdit()->setSelection(0, 50);
}

void CLoginDlg::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The main window may have been maximised since the dialog was made.
    if (!e->spontaneous())
        move(lks::viewer::CentreOnMainWindow(m_pMainDlg, 449, 318, 159));
    // The caret goes to the field m_bFocusId names, which is the id field on the first show.
    PutCaret();
}

void CLoginDlg::paintEvent(QPaintEvent*)
{
    // Paints the shared background, which falls back to grey when the bitmap is missing.
    lks::viewer::PaintDialogBack(this, 160);
}
