#pragma once

#include <QDialog>
#include <QFont>
#include <QFontMetrics>
#include <QRect>

class QPushButton;

namespace lks::kit {
class CThemeEdit;
}

namespace lks::reader {

// "페이지 이동": asks for a page between 1 and the book's page count. Enter and "이동" close
// it only with a page in range and show the range message with one outside; Esc and "취소"
// close it without a check.
class CGotoPageDlg : public QDialog {
    Q_OBJECT
public:
    explicit CGotoPageDlg(QWidget* parent = nullptr);

    // Call after setting the two members, before exec.
    void OnInitDialog();
    lks::kit::CThemeEdit* Edit() const { return m_pEdit; }
    QPushButton* OkButton() const { return m_pOk; }
    QPushButton* CancelButton() const { return m_pCancel; }

    // The page the text names (its leading decimal number, trimmed), or 0 outside 1..nCount.
    static int PageOf(const QString& text, int nCount);
    // Where "페이지 번호:" is drawn: left of the box, right-aligned, never under it.
    static QRect LabelRect(const QFontMetrics& fm);
    // The dialog's font, made smaller if need be so that the label starts inside the group
    // box (at kLabelMinLeft or right of it).
    static QFont LabelFont(const QFont& base);
    static constexpr int kGroupLeft = 10;
    static constexpr int kLabelMinLeft = kGroupLeft + 4;

    int m_nPageCount = 1;
    int m_nPage = 1;  // in: the current page + 1; out: the page entered

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* e) override;
    void reject() override;

private:
    void TryAccept(bool bTellWhy);
    void FocusEdit();
    lks::kit::CThemeEdit* m_pEdit = nullptr;
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pCancel = nullptr;
};

}  // namespace lks::reader
