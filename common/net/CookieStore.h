#pragma once

#include <QString>
#include <utility>
#include <vector>

namespace lks::net {

// Process-wide cookie store: base address text -> cookie text ("a=1; b=2; path=/").
// Every access holds the store's lock.
namespace CookieStore {

QString Get(const QString& strUrl);
void Clear();

// Merges a cookie header text ("a=1; path=/sub; flag") into the entry of strUrl: later pairs
// win, "path" is dropped from the pairs and "; path=/" ends a non-empty result.
void Merge(const QString& strUrl, const QString& strCookieHeader);

using Pairs = std::vector<std::pair<QString, QString>>;
// Splits at ";", trims blanks, splits each pair at its first "=" or blank; later pairs of the
// same name replace earlier ones (in place).
Pairs SplitPairs(const QString& strText);

}  // namespace CookieStore

}  // namespace lks::net
