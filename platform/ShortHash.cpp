/*
 * Hashes bytes with SHA-256, hex-encodes the digest to 64 characters and keeps the first half.
 */
#include "platform/ShortHash.h"

#include <QCryptographicHash>

namespace lks::platform::detail {

QString ShortHash(const QByteArray& data)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex().left(32));
}

}  // namespace lks::platform::detail
