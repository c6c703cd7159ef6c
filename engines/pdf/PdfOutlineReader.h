#pragma once

#include <QString>
#include <vector>

class QPdfDocument;

namespace lks::pdf {

struct PdfOutlineItem {
    int nDepth = 0;
    int nPage = -1;
    QString strTitle;
};

// Reads the document outline in depth-first order. QtPdf's outline model loops for ever on an
// outline whose entries point back at each other, so the model is run in a forked copy of this
// process that is killed after nTimeoutMs; a hostile outline then reads as none.
// No other thread may be inside QtPdf while this runs.
std::vector<PdfOutlineItem> ReadOutlineIsolated(QPdfDocument* pDoc, int nTimeoutMs);

// The same in this process, for callers that know the file is sound.
std::vector<PdfOutlineItem> ReadOutline(QPdfDocument* pDoc);

}  // namespace lks::pdf
