/*
 * Judges the whole input with FitsCp949, with no intermediate state: text that doesn't fit is
 * Invalid.
 */
#include "common/controls/Cp949Validator.h"

#include "common/text/Cp949.h"

namespace lks::kit {

QValidator::State CCp949Validator::validate(QString& input, int&) const
{
    return lks::text::FitsCp949(input) ? Acceptable : Invalid;
}

}  // namespace lks::kit
