#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace lks::platform {

// Adapter types as the device-id code knows them.
enum AdapterType {
    kAdapterOther = 1,
    kAdapterEthernet = 6,   // wired Ethernet and everything that frames like it
    kAdapterWireless = 71,  // IEEE 802.11
    kAdapterSlip = 256,
    kAdapterPpp = 512,
    kAdapterLoopback = 772,
    kAdapterFddi = 774,
    kAdapterTokenRing = 800,
};

struct AdapterInfo {
    int index = 0;             // interface index
    QString name;              // "eth0"
    int type = kAdapterOther;  // AdapterType
    QByteArray physAddress;    // raw bytes (6 for Ethernet), may be empty
    QStringList ipv4;          // dotted addresses; empty when none ("0.0.0.0" is not listed)
};

// Adapters in interface-index order, from /sys/class/net and getifaddrs, or from the
// provider set for tests.
std::vector<AdapterInfo> ListAdapters();
void SetAdapterProvider(std::function<std::vector<AdapterInfo>()> provider);  // nullptr: real one

// The AdapterType of a Linux interface, from its ARPHRD_* type and whether it is a wireless device.
int AdapterTypeFromArphrd(int arphrd, bool wireless);

}  // namespace lks::platform
