#pragma once

#include <QByteArray>
#include <QString>

#include "common/store/LocalFiles.h"

namespace lks::viewer {

// The interface codes read from a group of Interface.xml, in reading order.
extern const char* const kInterfaceCodes[];
extern const int kInterfaceCodeCount;

struct InterfaceTable {
    TextMap map;         // code -> address
    QString strVersion;  // VERSION, untouched when absent
    QString strInterfaceVersion;
};

// Loads Interface.xml: the map is emptied, then filled from group USA (global account) or LKS.
// False when the file, its root or the group is missing (the map then stays empty).
bool ParseInterfaceXml(const QString& path, bool bGlobalUser, InterfaceTable* table);

// The result-code table, in its order (code -> message).
void FillErrorCodes(TextMap* map);

// ebook-response/result/resultCode of a reply. False when the reply is not XML or one of the
// three elements is missing.
bool ReadResultCode(const QByteArray& reply, QString* code);

}  // namespace lks::viewer
