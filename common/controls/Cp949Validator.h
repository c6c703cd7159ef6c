#pragma once

#include <QValidator>

namespace lks::kit {

// For edits whose text is stored in a CP949 file: a character the code page has no code for is
// refused as it is typed or pasted, so the user never sees it turn into "?" later.
class CCp949Validator : public QValidator {
    Q_OBJECT
public:
    explicit CCp949Validator(QObject* parent = nullptr) : QValidator(parent) {}
    State validate(QString& input, int& pos) const override;
};

}  // namespace lks::kit
