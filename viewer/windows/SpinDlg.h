#pragma once

#include <QImage>

#include "common/controls/ThemeDialog.h"
#include "viewer/windows/SingletonWindow.h"

class QLineEdit;

// The waiting window: a small bitmap-shaped card with a line of text, shown while the program
// works on something the user asked for.
class CSpinDlg : public lks::kit::CThemeDialog, public CSingletonWindow<CSpinDlg> {
    Q_OBJECT
public:
    enum { IDD = 185, IDC_TEXT = 1034 };

    explicit CSpinDlg(QWidget* parent = nullptr);
    ~CSpinDlg() override;

    void SetText(const QString& text);
    QString Text() const { return m_strText; }
    // Shows the window in the middle of the main window (or the screen), or hides it.
    void ShowSpinWindow(bool bShow);
    QLineEdit* TextEdit() const { return m_pEdit; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    QLineEdit* m_pEdit = nullptr;
    QString m_strText;
};
