#pragma once

#include <QPlainTextEdit>

#include "common/controls/Cp949Validator.h"

class QWidget;

namespace lks::kit {

// A multi-line edit whose text goes to a CP949 file or request: a piece of text the code page
// has no code for is refused as it is typed, pasted or dropped, as CCp949Validator refuses it
// in a line edit (a plain-text edit takes no validator).
class CCp949TextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CCp949TextEdit(QWidget* parent = nullptr);

    // Whether text may go in.
    bool Accepts(const QString& text) const;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    CCp949Validator m_validator;
};

// A modal box asking for a multi-line text in a CCp949TextEdit, text in and out; false when it
// was cancelled.
bool EditCp949Text(QWidget* parent, const QString& title, const QString& label, QString* text);

}  // namespace lks::kit
