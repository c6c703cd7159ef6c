#include "viewer/core/DeviceId.h"

namespace lks::viewer {

using lks::platform::AdapterInfo;

QString PhysicalAddressText(const QByteArray& address)
{
    return QString::fromLatin1(address.toHex().toUpper()).trimmed();
}

bool IsSkippedAdapterType(int type)
{
    using namespace lks::platform;
    switch (type) {
        case kAdapterOther:
        case kAdapterTokenRing:
        case kAdapterFddi:
        case kAdapterPpp:
        case kAdapterLoopback:
        case kAdapterSlip:
            return true;
        default:
            return false;
    }
}

QString ChooseDeviceId(const std::vector<AdapterInfo>& adapters)
{
    for (const AdapterInfo& a : adapters) {
        if (IsSkippedAdapterType(a.type))
            continue;
        // An adapter without a physical address cannot name the device; taking it would end
        // the walk with an empty id although a later adapter qualifies.
        const QString id = PhysicalAddressText(a.physAddress);
        if (id.isEmpty())
            continue;
        const QString ip = a.ipv4.isEmpty() ? QStringLiteral("0.0.0.0") : a.ipv4.first();
        if (ip != QLatin1String("0.0.0.0"))
            return id;
    }
    return {};
}

}  // namespace lks::viewer
