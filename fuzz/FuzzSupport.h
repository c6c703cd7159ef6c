#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace lksfuzz {

inline QByteArray Bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// A file in this process's own temporary folder (removed at exit) holding bytes; name tells
// several files of one input apart. Readers that take a path read the input from there.
QString WriteInputFile(const QByteArray& bytes, const QString& name = QStringLiteral("input"));

// A path in that folder that holds nothing yet.
QString ScratchPath(const QString& name);

}  // namespace lksfuzz
