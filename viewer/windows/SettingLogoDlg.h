#pragma once

#include <QDialog>
#include <functional>

#include "common/store/LocalFiles.h"

class QCheckBox;
namespace lks::kit {
class CSkinEdit;
}

// The text-logo dialog: the user's own text in place of the logo in the top strip. The text is
// the options map's "title" (empty: no text logo).
class CSettingLogoDlg : public QDialog {
    Q_OBJECT
public:
    enum { IDD = 256, IDC_CHECK_USE = 1104, IDC_EDIT_TEXT = 1041 };

    // apply runs after OK stored the text: show or hide the logo, repaint, save the options.
    CSettingLogoDlg(lks::viewer::TextMap& options, std::function<void()> apply,
                    QWidget* parent = nullptr);

    QCheckBox* UseCheck() const { return m_pCheck; }
    lks::kit::CSkinEdit* TextEdit() const { return m_pEdit; }

public slots:
    void accept() override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void OnCheckUse(bool bChecked);

    lks::viewer::TextMap& m_options;
    std::function<void()> m_apply;
    QCheckBox* m_pCheck = nullptr;
    lks::kit::CSkinEdit* m_pEdit = nullptr;
};
