#pragma once

#include <QByteArray>
#include <QString>

namespace lks::viewer {

// What a PCVIEWER_0027 reply says.
struct SUpdateReply {
    QString strVersion;           // versionInfo/versionNo
    QString strDownloadUrl;       // versionInfo/downloadUrl
    QString strInterfaceVersion;  // interfaceInfo/versionNo
    // The interface table it carries, as the new Interface.xml (UTF-8 declaration, then the
    // table); empty when the reply has no whole table.
    QByteArray interfaceFile;
};

// False unless the reply's result code is "200". Elements that are missing stay empty.
bool ParseUpdateReply(const QByteArray& reply, SUpdateReply* out);

// True when offered is a newer version than installed: part by part, as numbers ("1.0.10" is
// newer than "1.0.9", "1.1" newer than "1.0.9"). An empty offer is never newer.
bool IsNewerVersion(const QString& installed, const QString& offered);

// The table cut from the reply, from "<TessalyPCViewerInterfaceSettings>" to the end of its
// element, checked to be a readable table with that root. Empty when there is none.
QByteArray InterfaceFileFromReply(const QByteArray& reply);

}  // namespace lks::viewer
