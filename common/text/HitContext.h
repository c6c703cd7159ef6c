#pragma once

#include <QString>

namespace lks::text {

// The text a search result shows in a list row: a few characters before the hit (from the start
// of a word where there is one), the hit, and what follows, at most nTotal characters with line
// breaks and runs of white space made single blanks. A list row shows only its first dozen or so
// characters, so the hit must come early: nBefore is kept small.
QString HitContext(const QString& body, qsizetype nPos, qsizetype nLength, int nBefore = 6,
                   int nTotal = 50);

}  // namespace lks::text
