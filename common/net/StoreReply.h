#pragma once

#include <QString>

#include "common/text/Xml.h"

namespace lks::net {

// The one rule for a store reply's result code, shared by every fetch and every reader: the
// code is the text of <ebook-response><result><resultCode>, white space around it aside, and
// only "200" is success ("0200", "200 OK" or a resultCode elsewhere are not).

// False (code cleared) when the document has no such element.
bool ReadReplyCode(const lks::text::CXmlDoc& doc, QString* code);
bool IsSuccessCode(const QString& code);

}  // namespace lks::net
