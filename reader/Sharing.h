#pragma once

#include <QString>

namespace lks::reader {

// The four web pages selected text goes to.
enum class ShareTarget { Sns, Dictionary, WebSearch, SearchEngine };

// The page's address for text. Sns: base is the interface table's share address and the book's
// file number goes along for a book of the library (0 for a local file). The others: base is
// the page's host (ShareHost). Every value is percent-encoded: CP949 bytes, UTF-8 for the
// dictionary.
QString ShareAddress(ShareTarget target, const QString& base, const QString& text,
                     const QString& ebFileNo = QString(), bool bLibraryBook = false);

// Host of the dictionary, portal search and search-engine pages: the registry value
// DictionaryUrl, PortalSearchUrl or SearchEngineUrl of the product key, else a public default.
QString ShareHost(ShareTarget target);

}  // namespace lks::reader
