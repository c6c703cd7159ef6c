#pragma once

#include <QByteArray>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class COrvexBooksReaderDlg;

namespace lks::kit {
class CHoverButton;
class CThemeEdit;
class CThemeRadio;
}  // namespace lks::kit

// Sign-in dialog: the store (home or global), the account id and the password. A successful
// sign-in registers this PC, stores memberNo, userID and country in the main window's local
// settings, sets its m_bRegistered and ends the dialog with Accepted. Closing it cancels.
// The network work runs off the GUI thread: the dialog stays responsive meanwhile.
class CLoginDlg : public QDialog {
    Q_OBJECT
public:
    enum { IDD = 150 };
    enum {
        IDC_BUTTON_LOGIN = 1029,
        IDC_BUTTON_FIND_ACCOUNT = 1030,
        IDC_BUTTON_JOIN = 1031,
        IDC_RADIO_DOMESTIC = 1033,
        IDC_RADIO_GLOBAL = 1034,
        IDC_EDIT_ID = 1046,
        IDC_EDIT_PWD = 1047,
    };

    explicit CLoginDlg(COrvexBooksReaderDlg* pMainDlg);
    ~CLoginDlg() override;

    void OnBnClickedButtonLogin();
    // Parses a sign-in reply; true for "200" with a member number (then stored).
    bool GetLoginParseXML(const QByteArray& reply);
    void OnBnClickedRadioDomestic();
    void OnBnClickedRadioGlobal();
    void OnBnClickedButtonJoin();
    void OnBnClickedButtonFindAccount();

    // A sign-in is under way (its probe or request has not answered yet).
    bool IsBusy() const { return m_bBusy; }

    lks::kit::CThemeEdit* m_pIdEdit = nullptr;
    lks::kit::CThemeEdit* m_pPwdEdit = nullptr;
    lks::kit::CHoverButton* m_pLoginButton = nullptr;
    lks::kit::CHoverButton* m_pJoinButton = nullptr;
    lks::kit::CHoverButton* m_pFindButton = nullptr;
    lks::kit::CThemeRadio* m_pRadioDomestic = nullptr;
    lks::kit::CThemeRadio* m_pRadioGlobal = nullptr;
    bool m_bFocusId = true;  // which field takes the caret

signals:
    // The busy state changed (a request started or answered).
    void busyChanged(bool busy);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void OnInitDialog();
    void ContinueLogin(bool bOnline);
    void SetBusy(bool bBusy);
    void PutCaret();
    // Keys the dialog handles before any control: true when consumed.
    bool HandleKey(QKeyEvent* e);

    // The main window outlives the dialog in every run, but not necessarily its deletion.
    QPointer<COrvexBooksReaderDlg> m_pMainDlg;
    bool m_bBusy = false;
    // Raised when the dialog goes; shared with the request running off the GUI thread.
    std::shared_ptr<std::atomic<bool>> m_pStop = std::make_shared<std::atomic<bool>>(false);
};

namespace lks::viewer {

// Runs work on a pool thread and then done(result) on the GUI thread, unless owner is gone.
void RunOffGuiThread(QObject* owner, std::function<QByteArray()> work,
                     std::function<void(const QByteArray&)> done);

// Centres a w x h dialog on the main window's client area, or on the screen when the main
// window is not on screen.
QPoint CentreOnMainWindow(const QWidget* pMain, int w, int h, int dyHalf);

// The account dialogs' shared parts: the id and password fields (IDC_EDIT_ID, IDC_EDIT_PWD),
// the two store radios, the background bitmap and the store's pages.
void CreateAccountEdits(QDialog* pDlg, lks::kit::CThemeEdit** ppId, lks::kit::CThemeEdit** ppPwd);
void CreateStoreRadios(QDialog* pDlg, int nDomesticId, int nGlobalId,
                       lks::kit::CThemeRadio** ppDomestic, lks::kit::CThemeRadio** ppGlobal);
// The bitmap, or plain grey when it is missing.
void PaintDialogBack(QWidget* pDlg, int nBitmapId);
// Opens the page of the interface code in the browser, when the table has it.
void OpenInterfacePage(const COrvexBooksReaderDlg* pMainDlg, const char* code);

}  // namespace lks::viewer
