#pragma once

#include <QLineEdit>
#include <QWidget>

#include "common/controls/WinGeom.h"

namespace lks::kit {

// Bordered edit with a plain inner edit (id 1002) and a "맑은 고딕" font. Marked as the search
// box, it reports focus, change and focus loss to the main window through the kit hooks.
class CSkinEdit : public QWidget {
    Q_OBJECT
public:
    explicit CSkinEdit(QWidget* parent = nullptr, bool readerBuild = false);

    bool Create(unsigned style, const WinRect& rect, QWidget* parent, int id);
    void SetText(const QString& text);
    QString GetText() const;
    void SetFont(bool bold, int height);
    QLineEdit* InnerEdit() const { return m_pEdit; }

    int m_nAlign = 1;  // 1 centred, 2 right, else left
    int m_nFontHeight = 14;
    int m_bBold = 0;
    COLORREF m_crText = 0x3C3C3C;
    COLORREF m_crBack = 0xFFFFFF;
    COLORREF m_crBorderLT = 0xA47B4E;
    COLORREF m_crBorderRB = 0xC8C3C0;
    int m_nBorderWidth = 1;
    int m_bSearchFocus = 0;
    int m_bSearchBox = 0;
    QString m_strText;  // the reader's copy of the inner text

signals:
    void notify(int id, int code);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void ApplyColors();
    QLineEdit* m_pEdit = nullptr;
    bool m_bReaderBuild = false;
};

}  // namespace lks::kit
