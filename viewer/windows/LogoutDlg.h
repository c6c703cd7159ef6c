#pragma once

#include <QDialog>
#include <QPointer>

class COrvexBooksReaderDlg;

namespace lks::kit {
class CHoverButton;
class CThemeEdit;
class CThemeRadio;
}  // namespace lks::kit

// Deregistration dialog: shows the signed-in id and store and takes the password, which it
// hands to the main window (m_strUnregisterPwd) before it ends with Accepted.
class CLogoutDlg : public QDialog {
    Q_OBJECT
public:
    enum { IDD = 221 };
    enum {
        IDC_EDIT_ID = 1046,
        IDC_EDIT_PWD = 1047,
        IDC_BUTTON_UNREGISTER = 1048,
        IDC_BUTTON_FIND_ACCOUNT = 1050,
        IDC_RADIO_DOMESTIC = 1052,
        IDC_RADIO_GLOBAL = 1053,
    };

    explicit CLogoutDlg(COrvexBooksReaderDlg* pMainDlg);
    ~CLogoutDlg() override;

    void OnBnClickedButtonUnregister();
    void OnBnClickedButtonFindAccount();

    lks::kit::CThemeEdit* m_pIdEdit = nullptr;
    lks::kit::CThemeEdit* m_pPwdEdit = nullptr;
    lks::kit::CHoverButton* m_pUnregisterButton = nullptr;
    lks::kit::CHoverButton* m_pFindButton = nullptr;
    lks::kit::CThemeRadio* m_pRadioDomestic = nullptr;
    lks::kit::CThemeRadio* m_pRadioGlobal = nullptr;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void OnInitDialog();
    bool HandleKey(QKeyEvent* e);

    // The main window outlives the dialog in every run, but not necessarily its deletion.
    QPointer<COrvexBooksReaderDlg> m_pMainDlg;
};
