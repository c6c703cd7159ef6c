#pragma once

#include <QDialog>

// The about box of both programs: the product line with its version, a copyright line and the
// program's pictures; OK closes it.
class CAboutBoxEx : public QDialog {
    Q_OBJECT
public:
    enum { IDD = 272, IDD_READER = 207 };
    // The window menu's item that opens the box (both programs).
    static constexpr const char* kMenuText = "LARKSPIRE eBook Viewer 정보(&A)...";

    // bReader: the reader's box (its own version).
    explicit CAboutBoxEx(QWidget* parent = nullptr, bool bReader = false);

    static QString ProductLine(bool bReader);
    bool IsReaderBox() const { return m_bReader; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool m_bReader;
};
