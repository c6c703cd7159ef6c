/*
 * Lists the machine's network interfaces for the device-id code. SystemAdapters makes one
 * AdapterInfo for each folder under /sys/class/net that has a numeric ifindex. It reads the type,
 * the wireless marker and the hardware address from files in that folder. It then adds IPv4
 * addresses from getifaddrs to the entry whose name matches, and sorts the list by index.
 * ListAdapters copies the provider set by SetAdapterProvider while holding g_providerMutex, calls
 * it after the lock is released, and falls back to SystemAdapters when no provider is set.
 */
#include "platform/Adapters.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <map>
#include <mutex>

namespace lks::platform {

namespace {

// Guards only the copy and the assignment of g_provider. The provider runs unlocked, so a provider
// that itself calls SetAdapterProvider does not block.
std::mutex g_providerMutex;
std::function<std::vector<AdapterInfo>()> g_provider;

QByteArray ReadSysFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    // Reads at most 4096 bytes, and trimmed drops the trailing newline, so "2\n" parses as 2. An
    // unopenable file gives an empty array, which then fails toInt.
    return f.read(4096).trimmed();
}

// "aa:bb:cc:dd:ee:ff" to raw bytes; an all-zero address (loopback, tunnels) counts as none.
QByteArray ParseHardwareAddress(const QByteArray& text)
{
    QByteArray bytes;
    bool nonZero = false;
    for (const QByteArray& part : text.split(':')) {
        bool ok = false;
        const uint v = part.toUInt(&ok, 16);
        // A part that is empty, not hex or above 0xFF makes the whole address none. For example,
        // "aa::bb" and "100:00:00:00:00:01" both give an empty result.
        if (!ok || v > 0xFF || part.isEmpty())
            return QByteArray();
        bytes.append(char(v));
        nonZero = nonZero || v != 0;
    }
    // For example, "00:00:00:00:00:00" parses to six zero bytes and is still returned as empty.
    return nonZero ? bytes : QByteArray();
}

std::vector<AdapterInfo> SystemAdapters()
{
    std::vector<AdapterInfo> out;
    const QString base = QStringLiteral("/sys/class/net");
    const QStringList names =
        QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    for (const QString& name : names) {
        const QString dir = base + QLatin1Char('/') + name;
        bool ok = false;
        // An interface without a readable numeric ifindex is skipped entirely. It then also
        // receives no addresses in the getifaddrs pass below.
        const int index = ReadSysFile(dir + QStringLiteral("/ifindex")).toInt(&ok);
        if (!ok)
            continue;
        // No ok flag is checked here: an unreadable type reads as 0 and goes through
        // AdapterTypeFromArphrd like any other value.
        const int arphrd = ReadSysFile(dir + QStringLiteral("/type")).toInt();
        // Either the wireless folder or the phy80211 entry marks the device as 802.11. This only
        // changes the result for ARPHRD_ETHER.
        const bool wireless = QFileInfo::exists(dir + QStringLiteral("/wireless")) ||
                              QFileInfo::exists(dir + QStringLiteral("/phy80211"));
        AdapterInfo a;
        a.index = index;
        a.name = name;
        a.type = AdapterTypeFromArphrd(arphrd, wireless);
        a.physAddress = ParseHardwareAddress(ReadSysFile(dir + QStringLiteral("/address")));
        out.push_back(a);
    }

    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* i = list; i; i = i->ifa_next) {
            // Only AF_INET entries that have both an address and a name are used. IPv6 and
            // link-layer entries are passed over.
            if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !i->ifa_name)
                continue;
            char text[INET_ADDRSTRLEN] = {};
            const auto* sin = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
            if (!inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text))
                continue;
            const QString ip = QString::fromLatin1(text);
            if (ip == QLatin1String("0.0.0.0"))
                continue;
            // An alias ("eth0:1") belongs to its interface.
            const QString ifName =
                QString::fromLocal8Bit(i->ifa_name).section(QLatin1Char(':'), 0, 0);
            // Addresses go only to adapters already found in sysfs. The same address reported
            // twice for one interface is kept once.
            for (AdapterInfo& a : out)
                if (a.name == ifName && !a.ipv4.contains(ip))
                    a.ipv4.append(ip);
        }
        freeifaddrs(list);
    }

    // stable_sort keeps the directory listing order among adapters with equal indexes.
    std::stable_sort(out.begin(), out.end(),
                     [](const AdapterInfo& a, const AdapterInfo& b) { return a.index < b.index; });
    return out;
}

}  // namespace

// Only ARPHRD_ETHER consults wireless. For example, (ARPHRD_ETHER, true) gives kAdapterWireless
// (71), while (ARPHRD_LOOPBACK, true) still gives kAdapterLoopback (772).
int AdapterTypeFromArphrd(int arphrd, bool wireless)
{
    switch (arphrd) {
        case ARPHRD_ETHER:
            return wireless ? kAdapterWireless : kAdapterEthernet;
        case ARPHRD_LOOPBACK:
            return kAdapterLoopback;
        case ARPHRD_PPP:
            return kAdapterPpp;
        case ARPHRD_SLIP:
        case ARPHRD_CSLIP:
        case ARPHRD_SLIP6:
        case ARPHRD_CSLIP6:
            return kAdapterSlip;
        case ARPHRD_FDDI:
            return kAdapterFddi;
        case ARPHRD_IEEE802_TR:
            return kAdapterTokenRing;
        default:
            return kAdapterOther;
    }
}

std::vector<AdapterInfo> ListAdapters()
{
    std::function<std::vector<AdapterInfo>()> provider;
    {
        std::lock_guard<std::mutex> lock(g_providerMutex);
        provider = g_provider;
    }
    // An empty std::function means no provider is set, including after
    // SetAdapterProvider(nullptr).
    return provider ? provider() : SystemAdapters();
}

void SetAdapterProvider(std::function<std::vector<AdapterInfo>()> provider)
{
    std::lock_guard<std::mutex> lock(g_providerMutex);
    // The new provider applies to later ListAdapters calls; a call already running keeps the copy
    // it took.
    g_provider = std::move(provider);
}

}  // namespace lks::platform
