#pragma once

namespace lks::epub {

// Loads libzip now, if not yet loaded (it is loaded when the first book is opened otherwise):
// a thread may do it while the program starts, before the first EPUB book opens.
void LoadZipLibrary();

}  // namespace lks::epub
