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
// No other thread may be inside QtPdf with the same document while this runs (they share the
// file's read position); other threads that use QtPdf must do so under CQtPdfUse.
std::vector<PdfOutlineItem> ReadOutlineIsolated(QPdfDocument* pDoc, int nTimeoutMs);

// Held by a thread for the time it is inside QtPdf. The forked copy that reads the outline has
// only the forking thread, so QtPdf's process-wide lock must not be held by any other thread at
// the moment of the fork, or the copy waits on it for ever and the outline is lost.
class CQtPdfUse {
public:
    CQtPdfUse();
    ~CQtPdfUse();
    CQtPdfUse(const CQtPdfUse&) = delete;
    CQtPdfUse& operator=(const CQtPdfUse&) = delete;
};

// The same in this process, for callers that know the file is sound.
std::vector<PdfOutlineItem> ReadOutline(QPdfDocument* pDoc);

}  // namespace lks::pdf
