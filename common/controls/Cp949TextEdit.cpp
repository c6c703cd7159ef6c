/*
 * Wraps a plain-text edit so that every way text comes in is screened by Accepts, which runs the
 * CP949 validator on just the incoming piece: key text, input-method commits, and pasted or
 * dropped mime data. Refused key text is swallowed, a refused commit is replaced by an event
 * carrying only the composition, and refused mime data is turned down before and at insertion.
 * EditCp949Text puts one such edit into a modal dialog and writes the text back only when OK is
 * pressed.
 */
#include "common/controls/Cp949TextEdit.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QVBoxLayout>

namespace lks::kit {

CCp949TextEdit::CCp949TextEdit(QWidget* parent) : QPlainTextEdit(parent) {}

bool CCp949TextEdit::Accepts(const QString& text) const
{
    // What the edit holds already fits: the text fits as a whole when the new piece does.
    QString copy = text;
    int pos = 0;
    // The cursor position is a dummy; the validator judges the string alone.
    return m_validator.validate(copy, pos) != QValidator::Invalid;
}

void CCp949TextEdit::keyPressEvent(QKeyEvent* e)
{
    // Keys without text, such as arrows or shortcuts, always reach the edit.
    if (!e->text().isEmpty() && !Accepts(e->text())) {
        // Accepting the event consumes the refused key, so it is not passed on to the parent.
        e->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

void CCp949TextEdit::inputMethodEvent(QInputMethodEvent* e)
{
    if (e->commitString().isEmpty() || Accepts(e->commitString())) {
        QPlainTextEdit::inputMethodEvent(e);
        return;
    }
    // The composition goes on; only the refused text stays out.
    QInputMethodEvent kept(e->preeditString(), e->attributes());
    QPlainTextEdit::inputMethodEvent(&kept);
}

bool CCp949TextEdit::canInsertFromMimeData(const QMimeData* source) const
{
    // A source without text is left to the base check alone.
    return QPlainTextEdit::canInsertFromMimeData(source) &&
           (!source->hasText() || Accepts(source->text()));
}

void CCp949TextEdit::insertFromMimeData(const QMimeData* source)
{
    // A paste or a drop goes in whole or not at all.
    if (source && source->hasText() && !Accepts(source->text()))
        return;
    // A null source goes to the base class unchecked.
    QPlainTextEdit::insertFromMimeData(source);
}

bool EditCp949Text(QWidget* parent, const QString& title, const QString& label, QString* text)
{
    QDialog dlg(parent);
    dlg.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dlg);
    layout->addWidget(new QLabel(label, &dlg));
    auto* edit = new CCp949TextEdit(&dlg);
    edit->setPlainText(*text);
    // The cursor is put at the end so that typing appends to the existing text.
    edit->moveCursor(QTextCursor::End);
    layout->addWidget(edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    layout->addWidget(buttons);
    edit->setFocus();
    // On cancel *text keeps its value.
    if (dlg.exec() != QDialog::Accepted)
        return false;
    *text = edit->toPlainText();
    return true;
}

}  // namespace lks::kit
