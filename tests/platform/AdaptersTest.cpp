/*
 * Checks the network adapter listing. A table pins how each Linux ARPHRD hardware type, together
 * with a wireless flag, maps onto the adapter type constants. The live system list is checked for
 * index order and for its loopback entry. A provider set with SetAdapterProvider stands in for the
 * system list until nullptr clears it.
 */
#include <gtest/gtest.h>
#include <net/if_arp.h>

#include <QFileInfo>
#include <algorithm>

#include "platform/Adapters.h"

using namespace lks::platform;

TEST(Adapters, LinuxTypesMapOntoAdapterTypes)
{
    struct Case {
        int arphrd;
        bool wireless;
        int expected;
    };
    // The same hardware type can give different results. ARPHRD_ETHER becomes wireless when the
    // flag is set, and SLIP and CSLIP both map to the one slip type.
    const Case cases[] = {
        {ARPHRD_ETHER, false, kAdapterEthernet},    {ARPHRD_ETHER, true, kAdapterWireless},
        {ARPHRD_LOOPBACK, false, kAdapterLoopback}, {ARPHRD_PPP, false, kAdapterPpp},
        {ARPHRD_SLIP, false, kAdapterSlip},         {ARPHRD_CSLIP, false, kAdapterSlip},
        {ARPHRD_FDDI, false, kAdapterFddi},         {ARPHRD_IEEE802_TR, false, kAdapterTokenRing},
        {ARPHRD_NONE, false, kAdapterOther},  // tun, wireguard
        {ARPHRD_TUNNEL, false, kAdapterOther},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AdapterTypeFromArphrd(c.arphrd, c.wireless), c.expected) << c.arphrd;
    // Ethernet must not be taken for "other": the device id skips "other" adapters.
    EXPECT_NE(int(kAdapterEthernet), int(kAdapterOther));
}

TEST(Adapters, SystemListIsInIndexOrderWithLoopbackTyped)
{
    const std::vector<AdapterInfo> list = ListAdapters();
    // The list is read before the check, so ListAdapters is also exercised on systems without
    // /sys/class/net.
    if (!QFileInfo::exists("/sys/class/net/lo"))
        GTEST_SKIP() << "no /sys/class/net here";
    ASSERT_FALSE(list.empty());
    EXPECT_TRUE(std::is_sorted(
        list.begin(), list.end(),
        [](const AdapterInfo& a, const AdapterInfo& b) { return a.index < b.index; }));
    auto lo =
        std::find_if(list.begin(), list.end(), [](const AdapterInfo& a) { return a.name == "lo"; });
    ASSERT_NE(lo, list.end());
    EXPECT_EQ(lo->type, kAdapterLoopback);
    // An empty physAddress, not six zero bytes, is how the loopback's address shows.
    EXPECT_TRUE(lo->physAddress.isEmpty()) << "the all-zero loopback address counts as none";
    EXPECT_TRUE(lo->ipv4.contains("127.0.0.1"));
    for (const AdapterInfo& a : list) {
        EXPECT_FALSE(a.ipv4.contains("0.0.0.0"));
        if (a.type == kAdapterEthernet) {
            EXPECT_EQ(a.physAddress.size(), 6) << a.name.toStdString();
        }
    }
}

TEST(Adapters, ProviderReplacesTheSystemListUntilCleared)
{
    std::vector<AdapterInfo> fake(2);
    fake[0].index = 1;
    fake[0].name = "ppp0";
    fake[0].type = kAdapterPpp;
    fake[1].index = 2;
    fake[1].name = "eth9";
    fake[1].type = kAdapterEthernet;
    fake[1].physAddress = QByteArray::fromHex("001122aabbcc");
    fake[1].ipv4 = QStringList{"10.0.0.5"};
    // Counts provider calls, so that after clearing, the count still at 1 proves the system list
    // is read and the fake is not.
    int calls = 0;
    SetAdapterProvider([&] {
        ++calls;
        return fake;
    });
    const std::vector<AdapterInfo> got = ListAdapters();
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].name, "eth9");
    EXPECT_EQ(got[1].physAddress.toHex(), "001122aabbcc");

    SetAdapterProvider(nullptr);
    const std::vector<AdapterInfo> real = ListAdapters();
    EXPECT_EQ(calls, 1);
    // The fake eth9 must be gone once the provider is cleared.
    EXPECT_TRUE(std::none_of(real.begin(), real.end(),
                             [](const AdapterInfo& a) { return a.name == "eth9"; }));
}
