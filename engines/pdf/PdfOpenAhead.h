#pragma once

#include <QString>
#include <memory>

#include "engines/pdf/PdfDocument.h"

namespace lks::pdf {

// Opens a PDF file on a thread of its own and interprets its first page, while the program is
// still starting, for the view that opens the same file a moment later (COrvexPDFSDK::OpenFile
// takes it). Only the same file, unchanged since (path, device and inode, size, time of change),
// opened with the same password and the same CJK font file, is taken; otherwise the work is
// dropped and the view opens the file itself. One file at a time, process-wide.
class CPdfOpenAhead {
public:
    // Starts the work for a file with the CJK font file set now (CPdfDocument::SetCjkFontFile);
    // work started earlier is dropped.
    static void Start(const QString& strFile);
    // The document opened ahead, when it is this file as described above (waits for the work
    // to end); null otherwise. Either way the work is over afterwards.
    static std::shared_ptr<CPdfDocument> Take(const QString& strFile, const QString& strPassword);
    // Ends and forgets the work (a program that did not take it, before it ends).
    static void Drop();
    // Whether work was started and neither taken nor dropped.
    static bool Pending();
};

}  // namespace lks::pdf
