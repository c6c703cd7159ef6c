#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

#include "platform/Adapters.h"

namespace lks::viewer {

// Each byte as two upper-case hexadecimal digits, no separators ("0011AABBCCDD").
QString PhysicalAddressText(const QByteArray& address);

// Types that never give the device id: other, token ring, FDDI, PPP, loopback, SLIP.
bool IsSkippedAdapterType(int type);

// The device id from the first adapter, in the given order, of a usable type with a physical
// address and a first IPv4 address other than "0.0.0.0". Empty when none qualifies.
QString ChooseDeviceId(const std::vector<lks::platform::AdapterInfo>& adapters);

}  // namespace lks::viewer
