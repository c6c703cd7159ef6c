#pragma once

#include <QString>

namespace lks::reader {

// The page kept in a per-book file (ebookcontent/lastpage@pageno); -1 when the file or the
// element is missing.
int ReadIpdLastPage(const QString& path);

// Rewrites only ebookcontent/lastpage (pageno, pagecount); everything else in the file stays.
// A missing or broken file becomes a new one holding just that.
bool WriteIpdLastPage(const QString& path, int nPage, int nPageCount);

}  // namespace lks::reader
