#pragma once

#include <QLineEdit>

namespace lks::kit {

// The reader's inner edit of a skin edit (id 1002): it can show a cue text while it is empty
// and has no focus. The text equal to the cue is cleared when the box gets the focus.
class CMyEditCtrl : public QLineEdit {
    Q_OBJECT
public:
    explicit CMyEditCtrl(QWidget* parent = nullptr);

    // Turns the cue on; an empty box without the focus shows it at once.
    void SetCueText(const QString& text);
    bool HasCue() const { return m_bCue; }
    QString CueText() const { return m_strCue; }

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    bool m_bCue = false;
    QString m_strCue;
};

}  // namespace lks::kit
