#pragma once

#include <QString>
#include <memory>

#include "engines/epub/EpubPackage.h"

namespace lks::epub {

// Opens an EPUB book's package (archive, container, package document, contents) on a thread of
// its own while the program is still starting, for the view that opens the same file a moment
// later (CEpubCtrl::Open takes it). Only the same file, unchanged since (path, device and inode,
// size, time of change), is taken; otherwise the work is dropped and the view opens the file
// itself. One file at a time, process-wide.
class CEpubOpenAhead {
public:
    // Starts the work for a file; work started earlier is dropped.
    static void Start(const QString& strFile);
    // The package opened ahead, when it is this file as described above (waits for the work
    // to end); null otherwise. Either way the work is over afterwards.
    static std::shared_ptr<CEpubPackage> Take(const QString& strFile);
    // Ends and forgets the work (a program that did not take it, before it ends).
    static void Drop();
    // Whether work was started and neither taken nor dropped.
    static bool Pending();
};

}  // namespace lks::epub
