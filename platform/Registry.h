#pragma once

#include <QString>

namespace lks::platform {

// The product key, as the rest of the system names it.
inline constexpr const char* kProductKey =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\LARKSPIRE tessaly\\LARKSPIRE eBook Viewer";

// Values are kept in <system root>/registry.ini, grouped by key path. A value is at most
// kRegValueMax bytes including its terminating zero (as the callers' 512-byte buffers).
inline constexpr int kRegValueMax = 512;

// Reads a text value. False when the key or value is missing or the value does not fit in
// kRegValueMax bytes (the caller then uses its default).
bool RegQueryString(const QString& keyPath, const QString& name, QString* value);

// Writes a text value, creating the key. The file is replaced atomically.
bool RegSetString(const QString& keyPath, const QString& name, const QString& value);

// Removes a value; true when it is gone afterwards.
bool RegDeleteValue(const QString& keyPath, const QString& name);

}  // namespace lks::platform
