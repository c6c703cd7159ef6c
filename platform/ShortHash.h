#pragma once

#include <QByteArray>
#include <QString>

namespace lks::platform::detail {

// First 32 hex digits of SHA-256 of data: short, file-name safe.
QString ShortHash(const QByteArray& data);

}  // namespace lks::platform::detail
