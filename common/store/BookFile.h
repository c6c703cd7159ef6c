#pragma once

#include <QString>

namespace lks::store {

// Whether the file at path is a whole book of its content type ("epub" or "pdf", any letter
// case): an EPUB is a zip whose end record and central directory are in place, a PDF starts
// with its header and ends with "startxref" and "%%EOF". A download cut short, or one whose
// announced length was smaller than the book, fails. Other types are not checked (true).
bool IsWholeBookFile(const QString& path, const QString& fileType);

}  // namespace lks::store
