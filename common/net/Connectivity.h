#pragma once

#include <QString>

namespace lks::net {

inline constexpr int kProbeTimeoutMs = 5000;
inline constexpr const char* kDefaultProbeUrl = "http://www.naver.com/";

// The probe's address: $LARKSPIRE_PROBE_URL, else the registry value "ProbeUrl" under the
// product key, else the default portal page.
QString ProbeUrl();

// Non-zero when a connection to the probe address can be made within kProbeTimeoutMs.
int CheckInternetConnection();

}  // namespace lks::net
