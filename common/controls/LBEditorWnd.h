#pragma once

#include <QLineEdit>

namespace lks::kit {

class CTransparentListBox;

// The in-place shelf-name editor over a row of the shelf list (a child of the list). It deletes
// itself when it ends.
class CLBEditorWnd : public QLineEdit {
    Q_OBJECT
public:
    explicit CLBEditorWnd(CTransparentListBox* list);

    // Opens over row; false (and the editor deletes itself) when the row is outside the list.
    bool Edit(int row);
    void EndEdit(bool commit);
    // The name shown for a row: the shelf key's part before its last "_", else the row text,
    // trimmed; empty becomes "새 책장".
    static QString ShelfNameForEdit(const QString& shelfKey, const QString& rowText);

    int m_nRow = -1;
    CTransparentListBox* m_pList = nullptr;
    bool m_bEnded = false;

signals:
    void ended(bool committed, const QString& name);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool event(QEvent* e) override;
};

}  // namespace lks::kit
